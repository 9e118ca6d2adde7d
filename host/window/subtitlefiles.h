#pragma once

#include "host/subtitles/cue.h"

#include <QString>
#include <functional>
#include <vector>

class Editor;
class QWidget;

// Subtitle files in and out of the open project. With a parent window the file work runs on a
// worker thread behind a progress dialog that can cancel it; without one (headless use) it runs
// at once. The project is only touched on the calling (GUI) thread. In a window whose video's
// frame times are still being read, both wait for them first, so that times are exact.
namespace subtitlefiles {

struct ImportReport
{
    int added = 0;
    std::vector<subtitles::Skipped> skipped;
    std::vector<subtitles::Skipped> notes; // imported, but not quite as the file has them
    QString characterEncoding;             // what a file neither UTF-8 nor UTF-16 was read as
};

// Imports every readable cue as a caption in the template's style (templateIndex below 0: the
// first built-in template that fits its captions to the canvas), placed on the canvas's real
// size, as one undo step. On failure
// the project is as it was and error says why (FFmpeg's reason and the file's name).
bool importFile(Editor *editor, const QString &path, const QString &characterEncoding,
                int templateIndex, QWidget *parent, ImportReport *report, QString *error);

// Writes the project's captions in the format the file's extension names, atomically. Captions
// whose text the format cannot hold exactly are listed in altered (their number in the file).
bool exportFile(Editor *editor, const QString &path, QWidget *parent, QString *error,
                std::vector<subtitles::Skipped> *altered = nullptr);

// Runs work on a worker thread while a progress dialog over parent (shown after half a second)
// says how far it got; Cancel sets the progress's flag, which the work checks. Without a parent
// the work runs at once.
void runWithProgress(QWidget *parent, const QString &label, subtitles::Progress &progress,
                     const std::function<void()> &work);

// "line 12: it ends before it starts", one line per skipped cue.
// With cues set: "cue 3: ...", for what an export changed.
QString describe(const std::vector<subtitles::Skipped> &skipped, bool cues = false);

} // namespace subtitlefiles
