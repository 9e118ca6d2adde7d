/*
 * Reads the project's video file through media::probe and hands the editor its picture size, its
 * length in frames and, for variable rates, its frame times. Opening a video sets the frame rate
 * and the video inside one undo macro. progressText formats an export's progress line.
 */
#include "host/video/videofile.h"

#include "host/edit/editor.h"
#include "host/media/mediainfo.h"
#include "host/video/frametimes.h"
#include "host/video/translate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <climits>

namespace videofile {

// The length is the frame-time count for a variable rate, or the probed count when the rates
// match; any other rate converts the duration, giving at least one frame.
int framesAt(const MediaInfo &info, const FrameRate &frameRate)
{
    if (const FrameTimes *times = frameRate.times())
        return int(qMin<qint64>(times->count(), INT_MAX));
    if (frameRate == info.frameRate)
        return int(qMin<qint64>(info.frames, INT_MAX));
    // Another rate counts the same length of time in its own frames, rounding up.
    qint64 frames = frameRate.frameAtUs(info.durationUs);
    if (frameRate.usAt(frames) < info.durationUs)
        ++frames;
    return int(qBound<qint64>(1, frames, INT_MAX));
}

bool readFrameTimes(Editor *editor, QString *error)
{
    const QString path = editor->video().path;
    MediaInfo info;
    std::shared_ptr<const FrameTimes> times;
    if (!media::probe(path, &info, error) ||
        !media::loadFrameTimes(path, info.frameRate, &times, nullptr, error))
        return false;
    editor->setFrameTimes(path, info.frameRate, times);
    // Only a variable rate recounts the length, since framesAt then counts the frame times just
    // given.
    if (editor->frameRate().isVariable())
        editor->setVideoFormat(info.size, framesAt(info, editor->frameRate()));
    return true;
}

bool describe(Editor *editor, QString *error)
{
    MediaInfo info;
    if (!media::probe(editor->video().path, &info, error))
        return false;
    editor->setVideoFormat(info.size, framesAt(info, editor->frameRate()));
    return true;
}

bool openFile(Editor *editor, const QString &path, QString *error)
{
    MediaInfo info;
    if (!media::probe(path, &info, error))
        return false;
    open(editor, path, info, editor->captionCount() == 0);
    return true;
}

void open(Editor *editor, const QString &path, const MediaInfo &info, bool takeFrameRate)
{
    QUndoStack *history = editor->undoStack();
    const QString step = videoroom::tr("Open Video");
    history->beginMacro(step);
    // The rate is set before setVideo so that framesAt counts the length at the new rate.
    if (takeFrameRate)
        editor->setFrameRate(info.frameRate);
    editor->setVideo(ProjectVideo{QFileInfo(path).absoluteFilePath(), info.size,
                                  framesAt(info, editor->frameRate())},
                     step);
    history->endMacro();
}

} // namespace videofile

namespace videofile {

QString progressText(qint64 frames, qint64 totalFrames, double framesPerSecond, double secondsLeft)
{
    // For example, 42 of 100 frames gives 42; the value is capped at 100, and an unknown total
    // gives 0.
    const int percent = totalFrames > 0 ? int(qMin<qint64>(100, frames * 100 / totalFrames)) : 0;
    // Rounds to the nearest second, so 71.6 seconds shows as "1:12".
    const qint64 left = qint64(secondsLeft + 0.5);
    return videoroom::tr("%1% · %2 fps · %3:%4 left")
        .arg(percent)
        .arg(framesPerSecond, 0, 'f', 1)
        .arg(left / 60)
        .arg(left % 60, 2, 10, QLatin1Char('0'));
}

} // namespace videofile
