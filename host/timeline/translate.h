#pragma once

#include <QCoreApplication>

// The timeline room's texts outside its QObject classes share one translation context, the room's
// name. A file takes the functions with "using timelineroom::tr;".
namespace timelineroom {

constexpr char Context[] = "timeline";

inline QString tr(const char *text, const char *disambiguation = nullptr, int n = -1)
{
    return QCoreApplication::translate(Context, text, disambiguation, n);
}

inline QString tr(const char *text, int n)
{
    return QCoreApplication::translate(Context, text, nullptr, n);
}

} // namespace timelineroom
