/*
 * Imports subtitle files as captions and exports captions as subtitle files. Both first wait, if
 * the user agrees, for the window's video frame times, then read or write the file on a worker
 * thread behind a progress dialog through runWithProgress. Import chooses a caption template,
 * turns the read cues into captions and adds them in one editor call. Export turns each caption
 * into a cue and drops those with no visible text or no duration. describe gives each skipped
 * entry one line of a message.
 */
#include "host/window/subtitlefiles.h"

#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/project/jobrunner.h"
#include "host/subtitles/captions.h"
#include "host/subtitles/subtitlereader.h"
#include "host/subtitles/subtitlewriter.h"
#include "host/window/objectnames.h"
#include "host/window/translate.h"
#include "host/window/videoactions.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <functional>
#include <memory>

namespace subtitlefiles {

namespace {

using windowroom::tr;

// In the window, a file's times meet the project's frames only once the video's frame times
// are known. False when the user would rather not wait.
bool frameTimesRead(QWidget *parent, const QString &title)
{
    // With no parent, no window, or no video actions among the window's direct children, there is
    // nothing to wait for and the file goes ahead.
    QWidget *window = parent ? parent->window() : nullptr;
    auto *video = window ? window->findChild<VideoActions *>(
                               QLatin1String(ObjectName::VideoActions), Qt::FindDirectChildrenOnly)
                         : nullptr;
    return !video || video->waitForFrameTimes(title);
}

} // namespace

// Runs work on a worker thread while a progress dialog shows how far it got; Cancel sets the
// progress's flag, which the work checks, and the work ends as it sees fit.
void runWithProgress(QWidget *parent, const QString &label, subtitles::Progress &progress,
                     const std::function<void()> &work)
{
    // Without a parent the work runs on the calling thread, with no dialog and no way to cancel.
    if (!parent) {
        work();
        return;
    }
    QProgressDialog dialog(label, tr("Cancel"), 0, 1000, parent);
    dialog.setObjectName(QLatin1String(ObjectName::SubtitleProgress));
    // The 0 to 1000 range matches progress.permille, which the runner polls every 50 ms. The
    // dialog appears only when the work takes longer than half a second. Auto reset and auto close
    // are off, so the dialog stays up at its maximum until the loop ends.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    QEventLoop loop;
    JobRunner runner;
    runner.setPollInterval(50);
    QObject::connect(&runner, &JobRunner::progress, &dialog, &QProgressDialog::setValue);
    QObject::connect(&runner, &JobRunner::finished, &loop, &QEventLoop::quit);
    QObject::connect(&runner, &JobRunner::failed, &loop, &QEventLoop::quit);
    // Cancel only sets the flag. The loop quits when the runner reports finished or failed, so the
    // dialog stays until the work has stopped.
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop,
                     [&progress] { progress.cancelled = true; });
    runner.start(
        [&work](QString *) {
            work();
            return true;
        },
        &progress.permille, &progress.cancelled);
    loop.exec();
}

bool importFile(Editor *editor, const QString &path, const QString &characterEncoding,
                int templateIndex, QWidget *parent, ImportReport *report, QString *error)
{
    if (!frameTimesRead(parent, tr("Import Subtitles"))) {
        *error = tr("The import of %1 was cancelled.").arg(QFileInfo(path).fileName());
        return false;
    }
    subtitles::Progress progress;
    subtitles::ReadResult result;
    bool read = false;
    runWithProgress(parent, tr("Importing %1...").arg(QFileInfo(path).fileName()), progress, [&] {
        read = subtitles::read(path, characterEncoding, &result, error, &progress);
    });
    if (!read)
        return false;

    // A negative index picks the first template that fits the canvas, or template 0 when none
    // does.
    if (templateIndex < 0) {
        templateIndex = 0;
        for (int i = 0; i < editor->templateCount(); ++i)
            if (editor->fitsCanvas(i)) {
                templateIndex = i;
                break;
            }
    }
    std::unique_ptr<kxa::DObject> style = editor->captionFromTemplate(templateIndex);
    // The cues are let go as they become captions: a film's worth would sit beside them.
    auto captions = subtitles::toCaptions(
        std::move(result.cues), *style, editor->frameRate(), editor->canvasSize(), &result.skipped,
        editor->fitsCanvas(templateIndex) ? CanvasView::TitleSafe : 0.0);
    // stable_sort orders the skipped entries by line and keeps entries that share a line in the
    // order they were reported.
    std::stable_sort(
        result.skipped.begin(), result.skipped.end(),
        [](const subtitles::Skipped &a, const subtitles::Skipped &b) { return a.line < b.line; });
    if (captions.empty()) {
        *error = tr("Cannot import %1: it holds no cue that can be read.")
                     .arg(QFileInfo(path).fileName());
        if (!result.skipped.empty())
            *error += QLatin1Char('\n') + describe(result.skipped);
        return false;
    }
    // report is written only here, after the captions have been added as one undoable import.
    report->added = editor->addCaptions(std::move(captions), tr("Import Subtitles"));
    report->skipped = std::move(result.skipped);
    report->notes = std::move(result.notes);
    report->characterEncoding = result.characterEncoding;
    return true;
}

bool exportFile(Editor *editor, const QString &path, QWidget *parent, QString *error,
                std::vector<subtitles::Skipped> *altered)
{
    const auto format = subtitles::formatForPath(path);
    if (!format) {
        *error = tr("Cannot export %1: name the file .srt, .vtt or .ass to choose the format.")
                     .arg(QFileInfo(path).fileName());
        return false;
    }
    if (!frameTimesRead(parent, tr("Export Subtitles"))) {
        *error = tr("The export of %1 was cancelled; nothing was written.")
                     .arg(QFileInfo(path).fileName());
        return false;
    }
    std::vector<subtitles::Cue> cues;
    cues.reserve(size_t(editor->captionCount()));
    for (int i = 0; i < editor->captionCount(); ++i) {
        subtitles::Cue cue = subtitles::toCue(*editor->captionObject(i), editor->frameRate(),
                                              *format == subtitles::Format::Ass);
        // Captions with no visible text, or whose end is not after their start, are left out, so
        // the file may hold fewer cues than the project has captions.
        if (subtitles::hasVisibleText(cue.text) && cue.endMs > cue.startMs)
            cues.push_back(std::move(cue));
    }
    subtitles::Progress progress;
    bool written = false;
    runWithProgress(parent, tr("Exporting %1...").arg(QFileInfo(path).fileName()), progress, [&] {
        written = subtitles::write(path, *format, std::move(cues), editor->canvasSize(), error,
                                   &progress, altered);
    });
    return written;
}

QString describe(const std::vector<subtitles::Skipped> &skipped, bool cues)
{
    QStringList lines;
    for (const subtitles::Skipped &s : skipped)
        lines.append(s.line <= 0 ? s.reason
                     : cues      ? tr("cue %1: %2").arg(s.line).arg(s.reason)
                                 : tr("line %1: %2").arg(s.line).arg(s.reason));
    return lines.join(QLatin1Char('\n'));
}

} // namespace subtitlefiles
