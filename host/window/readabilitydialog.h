#pragma once

#include "host/subtitles/readability.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

// The limits the readability checks hold captions to: a profile's numbers to start from, each
// editable, and the numbers kept as a profile of the user's own.
class ReadabilityDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ReadabilityDialog(const readability::Thresholds &thresholds,
                               QWidget *parent = nullptr);
    readability::Thresholds thresholds() const;
    void setThresholds(const readability::Thresholds &thresholds);

private:
    void fillProfiles();
    void saveAsProfile();

    QComboBox *m_profiles = nullptr;
    QDoubleSpinBox *m_cps = nullptr;
    QDoubleSpinBox *m_wpm = nullptr;
    QSpinBox *m_lineLength = nullptr;
    QSpinBox *m_lines = nullptr;
    QDoubleSpinBox *m_minSeconds = nullptr;
    QDoubleSpinBox *m_maxSeconds = nullptr;
    QSpinBox *m_gap = nullptr;
    // A profile's 5/6 s shows as 0.83 s; unless edited it stays 5/6 s.
    double m_exactMinSeconds = 0;
    double m_exactMaxSeconds = 0;
};
