#pragma once

#include "host/video/videoexporter.h"

#include <QObject>
#include <QPointer>

class Editor;
class FrameTimesReader;
class QAction;
class QLabel;
class QProgressBar;
class QToolButton;
class QMenu;
class QMessageBox;
class QWidget;
class Transport;
class VideoPreview;

// The File menu's video commands and the preview they feed: Open Video, Relink Video and
// Export Video, and the message when a project's video cannot be found.
class VideoActions final : public QObject
{
    Q_OBJECT
public:
    VideoActions(Editor *editor, Transport *transport, QMenu *fileMenu, QWidget *window);
    ~VideoActions() override;

    VideoPreview *preview() const { return m_preview; }

    // Each says why in a message box over the window when it fails.
    bool openVideo(const QString &path);
    // Exports with a progress dialog that can cancel it.
    bool exportVideo(const VideoExporter::Settings &settings);
    // Times in and out of the project are exact once the video's frame times are read: work
    // started while they are being read waits for them behind a progress dialog titled title.
    // False when the user would rather not wait (the reading goes on).
    bool waitForFrameTimes(const QString &title);

signals:
    void message(const QString &text);

private:
    void openWithDialog(bool relink);
    void exportWithDialog();
    void videoChanged();
    void readFrameTimes();
    void showReading(int percent);
    void warn(const QString &title, const QString &text);

    Editor *m_editor;
    Transport *m_transport;
    QWidget *m_window;
    VideoPreview *m_preview;
    QAction *m_relink = nullptr;
    QAction *m_export = nullptr;
    QPointer<QMessageBox> m_warning;
    QString m_describedPath;
    FrameTimesReader *m_frameTimes;
    QString m_frameTimesPath;
    QLabel *m_readingLabel = nullptr;
    QProgressBar *m_reading = nullptr;
    QToolButton *m_cancelReading = nullptr;
};
