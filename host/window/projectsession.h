#pragma once

#include "host/project/recovery.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <memory>

class QLockFile;

class Editor;
class QMenu;
class QWidget;

// The open project's file and what keeps it safe: new, open, save, the recent projects, and a
// recovery copy of unsaved work written every minute. Dialogs open over the window.
class ProjectSession final : public QObject
{
    Q_OBJECT
public:
    static constexpr int AutosaveInterval = 60 * 1000; // milliseconds

    ProjectSession(Editor *editor, QWidget *window);
    ~ProjectSession() override;

    // Empty while the project has no file.
    QString filePath() const { return m_path; }
    void setFilePath(const QString &path);
    // Opened while another editor holds the project: saved only under another name.
    bool isReadOnly() const { return m_readOnly; }
    // The lock file beside a project while an editor has it open.
    static QString lockPath(const QString &projectPath);

    // Each asks before unsaved changes are lost; false when nothing happened.
    bool newProject();
    bool openWithDialog();
    bool open(const QString &path);
    bool save();
    bool saveAsWithDialog();
    // Writes the project to path, which becomes its file; on failure says why and the project
    // keeps the file it had.
    bool saveTo(const QString &path);
    // True when the open project may go: saved, or its changes saved or discarded on request.
    bool maybeSave();

    // A new project that is saved to path when saved (a path given that does not exist yet).
    void startNew(const QString &path);
    // Offers to restore the unsaved work an editor left when it ended without closing.
    void offerRecovery();
    Recovery *recovery() { return &m_recovery; }
    void setAutosaveInterval(int msec) { m_autosave.setInterval(msec); }
    void autosave();

    void fillRecentMenu(QMenu *menu);

signals:
    // Before the project is replaced by a new or opened one.
    void aboutToReplace();
    void filePathChanged(const QString &path);
    void message(const QString &text);

private:
    bool openFile(const QString &path);
    enum class Lock { Taken, ReadOnly, Refused };
    // Locks path for this editor; when another editor holds it, asks whether to go on read-only
    // (ask) or refuses. The lock goes to *lock.
    Lock lockProject(const QString &path, bool ask, std::unique_ptr<QLockFile> *lock);
    // Hands the project's file over to path, with its lock and what was read from disk.
    void adoptFile(const QString &path, std::unique_ptr<QLockFile> lock, bool readOnly);
    // Whether the file at path is still what this editor last read or wrote there, or the user
    // lets the save overwrite what changed.
    bool mayOverwrite(const QString &path);

    Editor *m_editor;
    QWidget *m_window;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_readOnly = false;
    QByteArray m_diskDigest; // of the file as last opened or saved; empty when there is none
    Recovery m_recovery;
    QTimer m_autosave;
};
