/*
 * Keeps one recovery copy per running editor in a folder, named by a random id, with a ".path"
 * file beside it holding the project's lasting path and a ".lock" file the editor holds while the
 * copy exists. write takes the lock on first use, then rewrites the path file and the project;
 * discard removes both and releases the lock. leftBehind lists the other copies whose locks can be
 * taken, meaning no running editor holds them, newest first.
 */
#include "host/project/recovery.h"

#include "host/project/projectfile.h"
#include "host/project/translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>

namespace {

const QString Suffix = QStringLiteral(".textitem");

// Swaps the ".textitem" ending for another; file must end with Suffix, so "r/ab.textitem" with
// ".path" gives "r/ab.path".
QString sibling(const QString &file, const QString &suffix)
{
    return file.left(file.size() - Suffix.size()) + suffix;
}

// The project path beside the copy, as UTF-8 text.
QString projectPathOf(const QString &copy)
{
    QFile file(sibling(copy, QStringLiteral(".path")));
    // A missing or unreadable path file gives an empty path, the same as an untitled project.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The project's path as it stays true from any working folder and through links: absolute and
// canonical (for a project not saved yet, its folder's canonical path and its name).
QString lastingPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // If the folder does not exist either, the cleaned absolute path is the best that remains.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : QDir(folder).filePath(info.fileName());
}

} // namespace

// A fresh id per editor, so two running editors never share a copy or a lock.
Recovery::Recovery(const QString &folder)
    : m_folder(folder), m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Recovery::~Recovery()
{
    discard();
}

QString Recovery::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("recovery"));
}

QString Recovery::copyFile() const
{
    return QDir(m_folder).filePath(m_id + Suffix);
}

bool Recovery::write(const ProjectData &project, const QString &projectPath, QString *error)
{
    // The lock is taken on the first write and kept until discard; a failed attempt leaves m_lock
    // empty, so the next write tries again.
    if (!m_lock) {
        if (!QDir().mkpath(m_folder)) {
            *error = projectroom::tr("cannot create %1").arg(QDir::toNativeSeparators(m_folder));
            return false;
        }
        auto lock = std::make_unique<QLockFile>(sibling(copyFile(), QStringLiteral(".lock")));
        if (!lock->tryLock(0)) {
            *error = projectroom::tr("cannot lock the recovery copy");
            return false;
        }
        m_lock = std::move(lock);
    }
    QSaveFile path(sibling(copyFile(), QStringLiteral(".path")));
    // The path file goes first; each file is replaced atomically.
    if (!path.open(QIODevice::WriteOnly) || path.write(lastingPath(projectPath).toUtf8()) < 0 ||
        !path.commit()) {
        *error = path.errorString();
        return false;
    }
    return projectfile::save(copyFile(), project, error);
}

void Recovery::discard()
{
    // Without the lock this editor has written nothing.
    if (!m_lock)
        return;
    // Files go before the lock is released, so another editor scanning meanwhile never sees this
    // copy unlocked and offers it as left behind.
    QFile::remove(copyFile());
    QFile::remove(sibling(copyFile(), QStringLiteral(".path")));
    m_lock.reset(); // unlocking removes the lock file
}

QList<Recovery::Copy> Recovery::leftBehind() const
{
    QList<Copy> copies;
    const QFileInfoList files =
        QDir(m_folder).entryInfoList({QLatin1Char('*') + Suffix}, QDir::Files);
    for (const QFileInfo &info : files) {
        const QString file = info.absoluteFilePath();
        if (m_lock && file == QFileInfo(copyFile()).absoluteFilePath())
            continue;
        // Held by a running editor unless its owner is gone; age alone never frees it.
        QLockFile lock(sibling(file, QStringLiteral(".lock")));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        // The lock was only a test: the copy is listed, not claimed.
        lock.unlock();
        copies << Copy{file, projectPathOf(file), info.lastModified()};
    }
    std::sort(copies.begin(), copies.end(),
              [](const Copy &a, const Copy &b) { return a.written > b.written; });
    return copies;
}

void Recovery::remove(const Copy &copy)
{
    QFile::remove(copy.file);
    QFile::remove(sibling(copy.file, QStringLiteral(".path")));
}
