/*
 * Ties the editor's project to one file on disk, covering opening, saving, locking, change
 * detection and recovery of unsaved work. newProject and the open paths first ask maybeSave. The
 * paths that replace the project emit aboutToReplace, load into the editor and end in adoptFile.
 * adoptFile records the lock, the read-only state and a SHA-256 digest of the file as it is now.
 * saveTo checks the lock and compares that digest with the file before writing. A timer keeps a
 * recovery copy of unsaved work, and offerRecovery offers a copy left behind back to the user.
 */
#include "host/window/projectsession.h"

#include "host/edit/editor.h"
#include "host/window/objectnames.h"
#include "host/window/recentprojects.h"
#include "kxalib/dobject.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUndoStack>

namespace {
QString fileFilter()
{
    return QObject::tr("Caption projects (*.textitem);;All files (*)");
}

// What the file holds now; empty when it cannot be read.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file, or a folder, gives an empty digest, which mayOverwrite treats
    // as removed.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result();
}
} // namespace

ProjectSession::ProjectSession(Editor *editor, QWidget *window)
    : QObject(window), m_editor(editor), m_window(window)
{
    m_autosave.setInterval(AutosaveInterval);
    connect(&m_autosave, &QTimer::timeout, this, &ProjectSession::autosave);
    m_autosave.start();
}

ProjectSession::~ProjectSession() = default;

QString ProjectSession::lockPath(const QString &projectPath)
{
    const QFileInfo info(projectPath);
    // For example, /work/show.textitem is locked by /work/.show.textitem.lock in the same folder.
    return info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() +
                                       QStringLiteral(".lock"));
}

ProjectSession::Lock ProjectSession::lockProject(const QString &path, bool ask,
                                                 std::unique_ptr<QLockFile> *lock)
{
    // The lock already held for the open file counts as taken. *lock is left empty, and the
    // callers move m_lock over themselves.
    if (m_lock && QFileInfo(path) == QFileInfo(m_path))
        return Lock::Taken; // ours already
    auto candidate = std::make_unique<QLockFile>(lockPath(path));
    // Held as long as the project is open, however long that is: only a lock whose editor is
    // gone is stale.
    candidate->setStaleLockTime(0);
    if (candidate->tryLock(0)) {
        *lock = std::move(candidate);
        return Lock::Taken;
    }
    if (candidate->error() != QLockFile::LockFailedError)
        return Lock::Taken; // a folder that takes no lock file takes no project either
    qint64 pid = 0;
    QString host, application;
    candidate->getLockInfo(&pid, &host, &application);
    // This reads as, for example, "editor (process 4120 on studio)", with fallbacks for an empty
    // name or host.
    const QString holder = tr("%1 (process %2 on %3)")
                               .arg(application.isEmpty() ? tr("another editor") : application)
                               .arg(pid)
                               .arg(host.isEmpty() ? tr("this computer") : host);
    // Saving never asks: a held lock refuses with a message. Opening lets the user go on read-only
    // or cancel.
    if (!ask) {
        QMessageBox::critical(m_window, tr("Save Project"),
                              tr("%1 is open in %2; it cannot be saved from here.")
                                  .arg(QDir::toNativeSeparators(path), holder));
        return Lock::Refused;
    }
    QMessageBox box(QMessageBox::Warning, tr("Project in Use"),
                    tr("%1 is open in %2. Changes made here could overwrite changes made there.")
                        .arg(QDir::toNativeSeparators(path), holder),
                    QMessageBox::Cancel, m_window);
    box.setObjectName(QLatin1String(ObjectName::ProjectLockedBox));
    QPushButton *readOnly = box.addButton(tr("Open Read-Only"), QMessageBox::AcceptRole);
    readOnly->setObjectName(QLatin1String(ObjectName::OpenReadOnlyButton));
    box.setDefaultButton(readOnly);
    box.exec();
    // Cancel, or closing the box, gives Refused.
    return box.clickedButton() == readOnly ? Lock::ReadOnly : Lock::Refused;
}

void ProjectSession::adoptFile(const QString &path, std::unique_ptr<QLockFile> lock, bool readOnly)
{
    m_lock = std::move(lock);
    m_readOnly = readOnly;
    // The digest describes the file as this editor last read or wrote it, so mayOverwrite can tell
    // later outside changes.
    m_diskDigest = path.isEmpty() ? QByteArray() : digestOf(path);
    // Absolute, so that nothing depends on the folder the editor was started in.
    setFilePath(path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (readOnly)
        emit message(tr("%1 is open read-only: save it under another name.")
                         .arg(QDir::toNativeSeparators(path)));
}

bool ProjectSession::mayOverwrite(const QString &path)
{
    // The check applies only when saving over the adopted file, and only if a digest was taken.
    // Saving to a new path, or to a file that was unreadable when adopted, writes without asking.
    if (m_diskDigest.isEmpty() || QFileInfo(path) != QFileInfo(m_path))
        return true;
    const QByteArray now = digestOf(path);
    if (now == m_diskDigest)
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Save Project"),
                    now.isEmpty() ? tr("%1 was removed or moved since it was opened here. "
                                       "Save it again?")
                                        .arg(QDir::toNativeSeparators(path))
                                  : tr("%1 was changed by another program since it was opened "
                                       "here. Saving replaces those changes with this "
                                       "project.")
                                        .arg(QDir::toNativeSeparators(path)),
                    QMessageBox::Save | QMessageBox::Cancel, m_window);
    box.setObjectName(QLatin1String(ObjectName::ChangedOnDiskBox));
    // Cancel is the default, so Enter keeps what the other program wrote.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Save;
}

void ProjectSession::setFilePath(const QString &path)
{
    m_path = path;
    emit filePathChanged(path);
}

bool ProjectSession::newProject()
{
    if (!maybeSave())
        return false;
    emit aboutToReplace();
    m_editor->newProject();
    m_recovery.discard();
    adoptFile(QString(), nullptr, false);
    return true;
}

bool ProjectSession::openWithDialog()
{
    if (!maybeSave())
        return false;
    const QString path =
        QFileDialog::getOpenFileName(m_window, tr("Open Project"), m_path, fileFilter());
    return !path.isEmpty() && openFile(path);
}

bool ProjectSession::open(const QString &path)
{
    return maybeSave() && openFile(path);
}

bool ProjectSession::openFile(const QString &path)
{
    std::unique_ptr<QLockFile> lock;
    // A path with no file yet needs no lock and is treated as taken. editor->open then reports the
    // failure.
    const Lock locked = QFileInfo::exists(path) ? lockProject(path, true, &lock) : Lock::Taken;
    if (locked == Lock::Refused)
        return false;
    QString error;
    emit aboutToReplace();
    if (!m_editor->open(path, &error)) {
        // A recent entry whose file is gone is dropped from the list. One that exists but fails to
        // load stays.
        if (!QFileInfo::exists(path))
            RecentProjects::remove(path);
        QMessageBox::critical(
            m_window, tr("Open Project"),
            tr("%1 cannot be opened:\n%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    m_recovery.discard();
    RecentProjects::add(path);
    // When the open file is reopened, lockProject returned Taken with no new lock. The held lock
    // moves over; otherwise adoptFile would replace m_lock and release it.
    if (!lock && m_lock && QFileInfo(path) == QFileInfo(m_path))
        lock = std::move(m_lock);
    adoptFile(path, std::move(lock), locked == Lock::ReadOnly);
    return true;
}

bool ProjectSession::save()
{
    // An untitled project goes through the dialog; any other saves in place.
    return m_path.isEmpty() ? saveAsWithDialog() : saveTo(m_path);
}

bool ProjectSession::saveAsWithDialog()
{
    QString path = QFileDialog::getSaveFileName(m_window, tr("Save Project"), m_path, fileFilter());
    if (path.isEmpty())
        return false;
    // For example, "show" becomes "show.textitem", while a name that has any suffix is kept as
    // typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".textitem");
    return saveTo(path);
}

bool ProjectSession::saveTo(const QString &path)
{
    const bool samePath = !m_path.isEmpty() && QFileInfo(path) == QFileInfo(m_path);
    // The read-only check applies only to the path that was opened read-only; saving under any
    // other name goes through.
    if (m_readOnly && samePath) {
        QMessageBox::critical(m_window, tr("Save Project"),
                              tr("%1 is open read-only here; save it under another name.")
                                  .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    std::unique_ptr<QLockFile> lock;
    // Saving to another path takes that path's lock. If another editor holds it, the save stops
    // after the message lockProject shows.
    if (lockProject(path, false, &lock) == Lock::Refused)
        return false;
    if (!mayOverwrite(path))
        return false;
    QString error;
    if (!m_editor->save(path, &error)) {
        QMessageBox::critical(m_window, tr("Save Project"),
                              tr("Cannot save %1:\n%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    // Marking the stack clean makes maybeSave and autosave see no unsaved work, so the recovery
    // copy can go.
    m_editor->undoStack()->setClean();
    m_recovery.discard();
    RecentProjects::add(path);
    // A save to the open path keeps the held lock. A save elsewhere releases it when adoptFile
    // replaces m_lock with the new one.
    if (samePath && !lock && m_lock)
        lock = std::move(m_lock);
    adoptFile(path, std::move(lock), false);
    return true;
}

bool ProjectSession::maybeSave()
{
    if (m_editor->undoStack()->isClean())
        return true;
    const auto answer = QMessageBox::question(
        m_window, tr("Unsaved Changes"), tr("Save the changes to this project first?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // If the save fails or its dialog is cancelled, this returns false and the replacing action
    // stops.
    if (answer == QMessageBox::Save)
        return save();
    if (answer != QMessageBox::Discard)
        return false;
    // Discarding abandons the work, so its recovery copy is removed too.
    m_recovery.discard();
    return true;
}

void ProjectSession::startNew(const QString &path)
{
    emit aboutToReplace();
    m_editor->newProject();
    m_recovery.discard();
    std::unique_ptr<QLockFile> lock;
    // The lock is tried without asking. If another editor holds it, the refusal is shown and the
    // path is still adopted without a lock, so saveTo tries the lock again when saving.
    lockProject(path, false, &lock);
    adoptFile(path, std::move(lock), false);
    emit message(tr("%1: file not found; a new project will be saved there.")
                     .arg(QDir::toNativeSeparators(path)));
}

void ProjectSession::autosave()
{
    // A clean project keeps no copy. Unsaved work is written with m_path, which is empty for an
    // untitled project.
    if (m_editor->undoStack()->isClean()) {
        m_recovery.discard();
        return;
    }
    QString error;
    if (!m_recovery.write(m_editor->projectData(), m_path, &error))
        emit message(tr("The recovery copy cannot be written: %1").arg(error));
}

void ProjectSession::offerRecovery()
{
    const QList<Recovery::Copy> copies = m_recovery.leftBehind();
    if (copies.isEmpty())
        return;
    // Only the first copy left behind is handled per call. Discard removes it and Restore loads
    // it.
    const Recovery::Copy &copy = copies.first();
    const QString name =
        copy.project.isEmpty() ? tr("an untitled project") : QDir::toNativeSeparators(copy.project);
    QMessageBox box(QMessageBox::Question, tr("Recover Unsaved Changes"),
                    tr("The editor did not close properly. Restore the unsaved changes to %1 "
                       "from %2?")
                        .arg(name, QLocale().toString(copy.written, QLocale::ShortFormat)),
                    QMessageBox::NoButton, m_window);
    QPushButton *restore = box.addButton(tr("Restore"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Discard);
    box.setDefaultButton(restore);
    box.exec();
    if (box.clickedButton() != restore) {
        Recovery::remove(copy);
        return;
    }
    QString error;
    emit aboutToReplace();
    // If the copy cannot be read it is not removed, and the current project has already been told
    // it is being replaced.
    if (!m_editor->open(copy.file, &error)) {
        QMessageBox::critical(m_window, tr("Recover Unsaved Changes"),
                              tr("The recovery copy cannot be read:\n%1").arg(error));
        return;
    }
    std::unique_ptr<QLockFile> lock;
    // Refused and ReadOnly both lead to a read-only session, while an untitled or missing project
    // needs no lock.
    const Lock locked = copy.project.isEmpty() || !QFileInfo::exists(copy.project)
                            ? Lock::Taken
                            : lockProject(copy.project, true, &lock);
    // Restored work is never thrown away: a project another editor holds is kept read-only.
    adoptFile(copy.project, std::move(lock), locked != Lock::Taken);
    // Restored work is unsaved work: it is marked so, and safe again before the copy goes.
    m_editor->undoStack()->resetClean();
    autosave();
    if (m_recovery.hasCopy())
        Recovery::remove(copy);
    emit message(tr("Unsaved changes restored."));
}

void ProjectSession::fillRecentMenu(QMenu *menu)
{
    menu->clear();
    const QStringList paths = RecentProjects::paths();
    for (int i = 0; i < paths.size(); ++i) {
        const QString &path = paths[i];
        QAction *action = menu->addAction(
            tr("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName().replace('&', "&&")), this,
            [this, path] { open(path); });
        action->setToolTip(QDir::toNativeSeparators(path));
        action->setStatusTip(QDir::toNativeSeparators(path));
    }
    if (paths.isEmpty())
        menu->addAction(tr("No Recent Projects"))->setEnabled(false);
    menu->addSeparator();
    // Clear Menu is disabled when there is nothing to clear.
    menu->addAction(tr("&Clear Menu"), this, [] { RecentProjects::clear(); })
        ->setEnabled(!paths.isEmpty());
}
