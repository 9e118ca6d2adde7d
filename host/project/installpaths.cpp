#include "host/project/installpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The program's folder with a path relative to it, which the build gives as the installed
// layout's distance between the program's folder and the library or data folder.
QString fromProgram(const char *relativeFolder, const QString &name)
{
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                               .filePath(QLatin1String(relativeFolder) + QLatin1Char('/') + name));
}

} // namespace

namespace installpaths {

QString moduleFile()
{
    const QString name = QStringLiteral("libtextItem.so");
    const QString beside = fromProgram(".", name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = fromProgram(TEXTITEM_MODULE_DIR, name);
    return QFileInfo::exists(installed) ? installed : beside;
}

QString dataFile(const QString &name)
{
    for (const QString &path : {fromProgram(".", name), fromProgram(TEXTITEM_DATA_DIR, name)})
        if (QFileInfo::exists(path))
            return path;
    return QString();
}

} // namespace installpaths
