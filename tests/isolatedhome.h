#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

// The user's settings, data and cache folders, pointed at a fresh temporary folder for the life of
// the test program, so tests neither read nor write the person's own. Define one at namespace
// scope: it must exist before anything reads a setting.
struct IsolatedHome
{
    QTemporaryDir dir;

    IsolatedHome()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    }
};
