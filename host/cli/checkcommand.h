#pragma once

#include <QStringList>

class ModuleLoader;
class QTextStream;

// The readability checks from the command line, for a delivery pipeline: each file (a project
// or a subtitle file) is read and checked, and every fault printed.
namespace checkcommand {

enum Exit { Clean = 0, Faults = 1, Failed = 2 };

// profile names a built-in or the user's profile (id or name); without one a project's own
// guidelines apply, else the user's own limits. format is "text" (a line per fault) or "json".
// With a video the captions are also checked against its shot changes (found at the user's
// threshold, or read from the cache), and subtitle files take its frame rate.
// Files that cannot be read are reported on err; the result is Failed then, else Faults when
// any fault was found.
int run(const ModuleLoader &module, const QStringList &files, const QString &profile,
        const QString &format, QTextStream &out, QTextStream &err,
        const QString &video = QString());

} // namespace checkcommand
