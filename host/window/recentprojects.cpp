/*
 * Keeps absolute project paths under one QSettings key, newest first and at most MaxCount long.
 * Each change reads the whole list, edits it and writes it back, and an empty list removes the
 * key.
 */
#include "host/window/recentprojects.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const QString Key = QStringLiteral("recentProjects");
}

QStringList RecentProjects::paths()
{
    return QSettings().value(Key).toStringList();
}

QString RecentProjects::last()
{
    for (const QString &path : paths())
        if (QFileInfo(path).isFile())
            return path;
    return QString();
}

void RecentProjects::add(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = paths();
    // Removing before prepending moves a reopened project to the front instead of listing it
    // twice.
    list.removeAll(absolute);
    list.prepend(absolute);
    store(list.mid(0, MaxCount));
}

void RecentProjects::remove(const QString &path)
{
    QStringList list = paths();
    list.removeAll(QFileInfo(path).absoluteFilePath());
    store(list);
}

void RecentProjects::clear()
{
    store({});
}

void RecentProjects::store(const QStringList &paths)
{
    QSettings settings;
    if (paths.isEmpty())
        settings.remove(Key);
    else
        settings.setValue(Key, paths);
}
