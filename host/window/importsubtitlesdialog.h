#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

// Asks for the subtitle file to import and, for files that are neither UTF-8 nor UTF-16, the
// character encoding they are written in.
class ImportSubtitlesDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ImportSubtitlesDialog(QWidget *parent = nullptr);

    QString path() const;
    void setPath(const QString &path);
    // FFmpeg's name for the encoding; empty for UTF-8 or UTF-16.
    QString characterEncoding() const;

private:
    void browse();
    // Chooses the encoding the file looks written in, when it is neither UTF-8 nor UTF-16.
    void detectEncoding();

    QLineEdit *m_path = nullptr;
    QComboBox *m_encoding = nullptr;
    QLabel *m_detected = nullptr;
};
