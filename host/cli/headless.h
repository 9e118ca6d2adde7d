#pragma once

#include "host/cli/options.h"

class Editor;
class ModuleLoader;
class QWidget;

// The modes that run without the window and quit: checks, exports, imports, screenshots. The
// program's main() parses the command line and hands over here; a new headless mode is added
// here alone.
namespace cli {

// Before the application exists: a mode that needs no display runs without one.
void prepare(int argc, char *argv[]);

// A mode that needs no editor (the checks): its exit code, or -1 when none was asked for.
int runWithoutEditor(const ModuleLoader &module, const Options &options);

// Whether the command line asks for a mode that needs the editor but no window of its own.
bool isHeadless(const Options &options);
// Opens the project (or the sample), then imports, exports and takes screenshots as asked.
// Returns the process's exit code.
int runHeadless(Editor &editor, const ModuleLoader &module, const Options &options);

// Imports the --import file into the open project; a failure is reported on standard error, or
// in a message box over window when there is one. 0: every cue imported, 1: some left out (a
// pipeline must not take that for success), 2: nothing imported.
int importSubtitles(Editor *editor, const Options &options, QWidget *window);

// The sample captions in the language of the panels, over the video the build makes for them
// when it is there (without it they play on a dark canvas).
bool openSample(Editor &editor, const ModuleLoader &module, QString *error);

} // namespace cli
