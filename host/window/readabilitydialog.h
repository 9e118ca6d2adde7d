#pragma once

#include "host/subtitles/readability.h"

#include <QDialog>

class QDoubleSpinBox;
class QSpinBox;

// The limits the readability checks hold captions to.
class ReadabilityDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ReadabilityDialog(const readability::Thresholds &thresholds,
                               QWidget *parent = nullptr);
    readability::Thresholds thresholds() const;

private:
    QDoubleSpinBox *m_cps = nullptr;
    QSpinBox *m_lineLength = nullptr;
    QSpinBox *m_lines = nullptr;
    QDoubleSpinBox *m_minSeconds = nullptr;
    QDoubleSpinBox *m_maxSeconds = nullptr;
    QSpinBox *m_gap = nullptr;
};
