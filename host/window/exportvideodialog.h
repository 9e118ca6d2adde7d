#pragma once

#include "host/video/videoexporter.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

// Where the video with burned-in captions goes, and how it is encoded.
class ExportVideoDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ExportVideoDialog(QWidget *parent = nullptr);

    void setTarget(const QString &path);
    VideoExporter::Settings settings() const;

private:
    void browse();

    QLineEdit *m_target = nullptr;
    QSpinBox *m_crf = nullptr;
    QComboBox *m_preset = nullptr;
};
