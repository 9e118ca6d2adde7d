#pragma once

#include <QStringList>

// The projects opened or saved last, newest first, kept in the user's settings.
class RecentProjects final
{
public:
    static constexpr int MaxCount = 10;

    static QStringList paths();
    // The newest that still exists; empty when there is none.
    static QString last();
    static void add(const QString &path);
    static void remove(const QString &path);
    static void clear();

private:
    static void store(const QStringList &paths);
};
