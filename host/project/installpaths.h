#pragma once

#include <QString>

// Where the editor finds its module and its data. In the build folder both sit beside the
// program; an installation keeps the module in a private library folder and the data in a
// shared one, both found relative to the program, so the installed tree can be moved as a whole.
namespace installpaths {

// The caption module: beside the program, else in the installed library folder. When neither
// exists, the path beside the program (for the message that it is missing).
QString moduleFile();

// A data file such as the sample video: beside the program, else in the installed data folder;
// empty when there is none.
QString dataFile(const QString &name);

} // namespace installpaths
