#include "host/window/projectsession.h"

#include "host/edit/editor.h"
#include "host/window/recentprojects.h"
#include "kxalib/dobject.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUndoStack>

namespace {
QString fileFilter()
{
    return QObject::tr("Caption projects (*.textitem);;All files (*)");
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
    setFilePath(QString());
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
    QString error;
    emit aboutToReplace();
    if (!m_editor->open(path, &error)) {
        if (!QFileInfo::exists(path))
            RecentProjects::remove(path);
        QMessageBox::critical(
            m_window, tr("Open Project"),
            tr("%1 cannot be opened:\n%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    m_recovery.discard();
    RecentProjects::add(path);
    setFilePath(path);
    return true;
}

bool ProjectSession::save()
{
    return m_path.isEmpty() ? saveAsWithDialog() : saveTo(m_path);
}

bool ProjectSession::saveAsWithDialog()
{
    QString path = QFileDialog::getSaveFileName(m_window, tr("Save Project"), m_path, fileFilter());
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".textitem");
    return saveTo(path);
}

bool ProjectSession::saveTo(const QString &path)
{
    QString error;
    if (!m_editor->save(path, &error)) {
        QMessageBox::critical(m_window, tr("Save Project"),
                              tr("Cannot save %1:\n%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    m_editor->undoStack()->setClean();
    m_recovery.discard();
    RecentProjects::add(path);
    setFilePath(path);
    return true;
}

bool ProjectSession::maybeSave()
{
    if (m_editor->undoStack()->isClean())
        return true;
    const auto answer = QMessageBox::question(
        m_window, tr("Unsaved Changes"), tr("Save the changes to this project first?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Save)
        return save();
    if (answer != QMessageBox::Discard)
        return false;
    m_recovery.discard();
    return true;
}

void ProjectSession::startNew(const QString &path)
{
    emit aboutToReplace();
    m_editor->newProject();
    m_recovery.discard();
    setFilePath(path);
    emit message(tr("%1: file not found; a new project will be saved there.")
                     .arg(QDir::toNativeSeparators(path)));
}

void ProjectSession::autosave()
{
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
    if (!m_editor->open(copy.file, &error)) {
        QMessageBox::critical(m_window, tr("Recover Unsaved Changes"),
                              tr("The recovery copy cannot be read:\n%1").arg(error));
        return;
    }
    setFilePath(copy.project);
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
    menu->addAction(tr("&Clear Menu"), this, [] { RecentProjects::clear(); })
        ->setEnabled(!paths.isEmpty());
}
