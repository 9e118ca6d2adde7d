/*
 * Wires the File menu's Open, Relink and Export Video commands to the editor and keeps the
 * editor's frame times in step with its video. Every change of the editor's video goes through
 * videoChanged, which enables the commands, starts a background read of frame times once the
 * video's frames are known, or describes a just-opened project's video from its file and warns
 * when that fails. The reader's progress shows in the status bar, and its end, failure or
 * cancelling each hide that display and post a message. Export first waits for a running read,
 * then burns the captions in behind a cancellable progress dialog.
 */
#include "host/window/videoactions.h"

#include "host/edit/editor.h"
#include "host/transport/transport.h"
#include "host/video/captionoverlay.h"
#include "host/media/mediainfo.h"
#include "host/video/frametimes.h"
#include "host/video/videofile.h"
#include "host/video/videopreview.h"
#include "host/window/exportvideodialog.h"
#include "host/window/objectnames.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace {

// The file dialog's filter: a named list of video extensions, then a catch-all, translated in the
// VideoActions context.
QString videoFilter()
{
    return QCoreApplication::translate(
        "VideoActions", "Videos (*.mp4 *.mkv *.mov *.webm *.avi *.m4v);;All files (*)");
}

} // namespace

VideoActions::VideoActions(Editor *editor, Transport *transport, QMenu *fileMenu, QWidget *window)
    : QObject(window), m_editor(editor), m_transport(transport), m_window(window),
      m_preview(new VideoPreview(editor, transport, this)), m_frameTimes(new FrameTimesReader(this))
{
    setObjectName(QLatin1String(ObjectName::VideoActions));
    // The status-bar display exists only when the window is a QMainWindow; otherwise m_reading
    // stays null and showReading does nothing.
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        QStatusBar *status = main->statusBar();
        m_readingLabel = new QLabel(tr("Reading the video's frame times..."), status);
        m_reading = new QProgressBar(status);
        m_reading->setObjectName(QLatin1String(ObjectName::FrameTimesProgress));
        m_reading->setRange(0, 100);
        m_reading->setMaximumWidth(160);
        m_cancelReading = new QToolButton(status);
        m_cancelReading->setObjectName(QLatin1String(ObjectName::CancelFrameTimesButton));
        m_cancelReading->setText(tr("Cancel"));
        m_cancelReading->setFocusPolicy(Qt::NoFocus);
        // Each of the three is a permanent status widget, hidden until a read reports progress.
        for (QWidget *w :
             {static_cast<QWidget *>(m_readingLabel), static_cast<QWidget *>(m_reading),
              static_cast<QWidget *>(m_cancelReading)}) {
            status->addPermanentWidget(w);
            w->hide();
        }
        connect(m_cancelReading, &QToolButton::clicked, m_frameTimes, &FrameTimesReader::cancel);
    }
    connect(m_frameTimes, &FrameTimesReader::progress, this, &VideoActions::showReading);
    connect(m_frameTimes, &FrameTimesReader::finished, this,
            [this](const QString &path, const FrameRate &rate,
                   std::shared_ptr<const FrameTimes> times) {
                // The status display is hidden before the editor takes the path, rate and times.
                showReading(-1);
                m_editor->setFrameTimes(path, rate, times);
                // A variable rate means frames now stand at the video's own times; otherwise, if
                // times came back anyway, the project keeps its fixed rate and the message names
                // it.
                if (m_editor->frameRate().isVariable())
                    emit message(tr("The video's frame rate varies: frames stand at the times "
                                    "the video gives them"));
                else if (times)
                    emit message(tr("The video's frame rate varies; the project counts frames "
                                    "at %1, not at the video's own times")
                                     .arg(m_editor->frameRate().label()));
            });
    connect(m_frameTimes, &FrameTimesReader::failed, this, [this](const QString &reason) {
        showReading(-1);
        emit message(tr("The video's frame times cannot be read (%1); frames are counted at "
                        "its average rate")
                         .arg(reason));
    });
    connect(m_frameTimes, &FrameTimesReader::cancelled, this, [this] {
        showReading(-1);
        emit message(tr("Reading the video's frame times was cancelled; frames are counted at "
                        "its average rate"));
    });
    QAction *open =
        fileMenu->addAction(tr("Open &Video..."), this, [this] { openWithDialog(false); });
    open->setObjectName(QLatin1String(ObjectName::OpenVideoAction));
    m_relink = fileMenu->addAction(tr("Re&link Video..."), this, [this] { openWithDialog(true); });
    m_relink->setObjectName(QLatin1String(ObjectName::RelinkVideoAction));
    m_export = fileMenu->addAction(tr("E&xport Video..."), this, &VideoActions::exportWithDialog);
    m_export->setObjectName(QLatin1String(ObjectName::ExportVideoAction));
    connect(m_editor, &Editor::videoChanged, this, &VideoActions::videoChanged);
    // The video's length counts frames at the project's rate.
    connect(m_editor, &Editor::frameRateChanged, this, [this] {
        QString error;
        // Only a video with known frames is described again here; a video still undescribed is
        // left to videoChanged, and a failure here posts nothing.
        if (m_editor->video().frames > 0)
            videofile::describe(m_editor, &error);
    });
    connect(m_preview, &VideoPreview::failed, this, [this](const QString &reason) {
        emit message(tr("The video cannot be played: %1").arg(reason));
    });
    // Run once so the actions' enabled states and any frame-times read match the editor's video
    // from the start.
    videoChanged();
}

VideoActions::~VideoActions() = default;

void VideoActions::warn(const QString &title, const QString &text)
{
    // Not modal: a project opened with a missing video is still worth looking at.
    if (m_warning)
        m_warning->close();
    m_warning = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, m_window);
    m_warning->setObjectName(QLatin1String(ObjectName::VideoWarning));
    m_warning->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once rather than running a nested event loop as exec() would.
    m_warning->open();
}

void VideoActions::showReading(int percent)
{
    // A negative percent hides the label, bar and button; zero or more shows them with the bar at
    // that value.
    if (!m_reading)
        return;
    const bool busy = percent >= 0;
    if (busy)
        m_reading->setValue(percent);
    m_readingLabel->setVisible(busy);
    m_reading->setVisible(busy);
    m_cancelReading->setVisible(busy);
}

// A video whose frames do not keep to one rate is timed by its own frames' times, found once
// the video is known to be readable.
void VideoActions::readFrameTimes()
{
    const QString path = m_editor->video().path;
    // Repeated calls for the same path return here, so a read in progress or done is not
    // restarted.
    if (path == m_frameTimesPath)
        return;
    // The path is recorded before probing, so a file that fails to probe is not tried again until
    // the path changes.
    m_frameTimesPath = path;
    m_frameTimes->clear();
    showReading(-1);
    MediaInfo info;
    QString error;
    // An empty path or a file that cannot be probed leaves the reader cleared and no read started.
    if (path.isEmpty() || !media::probe(path, &info, &error))
        return;
    m_frameTimes->start(path, info.frameRate);
}

void VideoActions::videoChanged()
{
    const ProjectVideo &video = m_editor->video();
    // Frame times are read only for a video whose frame count is known.
    if (video.frames > 0)
        readFrameTimes();
    m_relink->setEnabled(!video.path.isEmpty());
    // Export also needs frames, so a named video that was never described can be relinked but not
    // exported.
    m_export->setEnabled(!video.path.isEmpty() && video.frames > 0);
    // A project just opened names its video; its size and length come from the file.
    if (video.path.isEmpty() || video.frames > 0) {
        // Forgetting the described path lets a later undescribed video with the same path be
        // described and warned about again.
        m_describedPath.clear();
        return;
    }
    // A path already described or warned about is not tried again, so one missing video gives one
    // warning.
    if (video.path == m_describedPath)
        return;
    m_describedPath = video.path;
    QString error;
    if (!videofile::describe(m_editor, &error)) {
        warn(tr("Video missing"),
             tr("The project's video %1 cannot be shown: %2.\n\nThe captions stay on a dark "
                "canvas. File > Relink Video... finds the video again.")
                 .arg(QDir::toNativeSeparators(video.path), error));
        emit message(tr("The video %1 is missing").arg(QDir::toNativeSeparators(video.path)));
    }
}

bool VideoActions::openVideo(const QString &path)
{
    MediaInfo info;
    QString error;
    // On a failed probe the editor is left untouched.
    if (!media::probe(path, &info, &error)) {
        warn(tr("Open Video"), tr("%1 is no video this editor can show: %2.")
                                   .arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    bool takeRate = true;
    // The question is asked only when captions exist and the rates differ; an empty project takes
    // the video's rate without asking.
    if (m_editor->captionCount() > 0 && info.frameRate != m_editor->frameRate().fraction()) {
        const auto answer = QMessageBox::question(
            m_window, tr("Frame Rate"),
            tr("The video plays at %1, the project at %2. Should the project "
               "take the video's rate? Captions keep their frames, so their times change.")
                .arg(info.frameRate.label(), m_editor->frameRate().label()),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
        if (answer == QMessageBox::Cancel)
            return false;
        // No, the default, keeps the project's rate; Yes takes the video's; Cancel has already
        // returned without opening anything.
        takeRate = answer == QMessageBox::Yes;
    }
    // Playback is paused before the editor's video is replaced.
    m_transport->pause();
    videofile::open(m_editor, path, info, takeRate);
    emit message(tr("Video: %1, %2 x %3, %4")
                     .arg(QFileInfo(path).fileName())
                     .arg(info.size.width())
                     .arg(info.size.height())
                     .arg(info.frameRate.label()));
    return true;
}

void VideoActions::openWithDialog(bool relink)
{
    const QString old = m_editor->video().path;
    // The dialog starts in the current video's folder, or in the dialog's default when there is no
    // video.
    const QString path = QFileDialog::getOpenFileName(
        m_window, relink ? tr("Relink Video") : tr("Open Video"),
        old.isEmpty() ? QString() : QFileInfo(old).absolutePath(), videoFilter());
    if (!path.isEmpty())
        openVideo(path);
}

void VideoActions::exportWithDialog()
{
    ExportVideoDialog dialog(m_window);
    const QFileInfo video(m_editor->video().path);
    // The suggested target sits beside the video: /clips/talk.mp4 gives /clips/talk-captions.mp4.
    dialog.setTarget(
        video.absoluteDir().filePath(video.completeBaseName() + QStringLiteral("-captions.mp4")));
    if (dialog.exec() == QDialog::Accepted)
        exportVideo(dialog.settings());
}

bool VideoActions::waitForFrameTimes(const QString &title)
{
    // No read running: nothing to wait for.
    if (!m_frameTimes->isRunning())
        return true;
    QProgressDialog dialog(tr("Reading the video's frame times first, so that every time is "
                              "exact..."),
                           tr("Cancel"), 0, 100, m_window);
    dialog.setObjectName(QLatin1String(ObjectName::FrameTimesWait));
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::WindowModal);
    // Shown at once and, with auto reset and close off, never hidden by reaching 100; only the
    // loop below ends the wait.
    dialog.setMinimumDuration(0);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setValue(0);
    QEventLoop loop;
    connect(m_frameTimes, &FrameTimesReader::progress, &dialog, &QProgressDialog::setValue);
    connect(&dialog, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    // The reading ends in a word of its own, or without one when the video is replaced.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (!m_frameTimes->isRunning())
            loop.quit();
    });
    // Polling every 20 ms catches the end whichever way the reader stops.
    poll.start(20);
    loop.exec();
    // Cancel ends the loop only; the read itself goes on.
    return !dialog.wasCanceled();
}

bool VideoActions::exportVideo(const VideoExporter::Settings &settings)
{
    m_transport->pause();
    if (!waitForFrameTimes(tr("Export Video"))) {
        emit message(tr("Export cancelled; nothing was written"));
        return false;
    }
    QProgressDialog progress(tr("Exporting %1...").arg(QFileInfo(settings.target).fileName()),
                             tr("Cancel"), 0, 1000, m_window);
    progress.setObjectName(QLatin1String(ObjectName::ExportProgress));
    progress.setWindowTitle(tr("Export Video"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    QElapsedTimer shown;
    shown.start();
    // Called by burnCaptions as the export runs. The dialog is redrawn at most every 100 ms, and
    // always on the last frame. Returning false once Cancel was pressed asks the export to stop.
    const auto report = [&](const VideoExporter::Progress &p) {
        if (shown.elapsed() >= 100 || p.frames == p.totalFrames) {
            shown.restart();
            progress.setLabelText(
                tr("Exporting %1\n%2")
                    .arg(QFileInfo(settings.target).fileName(),
                         videofile::progressText(p.frames, p.totalFrames, p.framesPerSecond,
                                                 p.secondsLeft)));
            // The bar runs to 1000 but stops at 999, so the dialog, which resets on reaching its
            // maximum, stays up until the export returns; 450 of 1800 frames gives 250, and no
            // total gives 0.
            progress.setValue(
                p.totalFrames > 0 ? int(qMin<qint64>(999, p.frames * 1000 / p.totalFrames)) : 0);
        }
        return !progress.wasCanceled();
    };
    QString error;
    const bool done = burnCaptions(m_editor, settings, report, &error, {m_preview->layer()});
    // Read before reset(), which clears the cancelled flag.
    const bool cancelled = progress.wasCanceled();
    progress.reset();
    // A failure that was not cancelled gets a warning box with the exporter's error; a cancelled
    // export only a message.
    if (done) {
        emit message(tr("Exported %1").arg(QDir::toNativeSeparators(settings.target)));
    } else if (cancelled) {
        emit message(tr("Export cancelled; nothing was written"));
    } else {
        warn(tr("Export Video"),
             tr("%1 was not written: %2.").arg(QDir::toNativeSeparators(settings.target), error));
    }
    return done;
}
