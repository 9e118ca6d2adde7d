#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

class QLockFile;
struct ProjectData;

// A copy of the unsaved work in a folder under the user's data folder, for when the editor ends
// without being closed. Every running editor writes its own copy and holds a lock beside it
// while the copy exists; a copy whose lock nobody holds was left by an editor that crashed.
class Recovery final
{
public:
    // A copy left by an editor that is no longer running.
    struct Copy
    {
        QString file;    // the project as it was, in the project file format
        QString project; // the file it was opened from or saved to; empty when untitled
        QDateTime written;
    };

    explicit Recovery(const QString &folder = defaultFolder());
    // A normal end: this editor's copy goes.
    ~Recovery();

    static QString defaultFolder();
    QString folder() const { return m_folder; }

    // Writes this editor's copy, atomically; projectPath is what it belongs to (kept absolute
    // and canonical, so that a restart from another folder finds the same project).
    bool write(const ProjectData &project, const QString &projectPath, QString *error);
    // Removes this editor's copy.
    void discard();
    bool hasCopy() const { return m_lock != nullptr; }
    QString copyFile() const;

    // Copies whose editors ended without removing them, newest first.
    QList<Copy> leftBehind() const;
    static void remove(const Copy &copy);

private:
    QString m_folder;
    QString m_id;
    std::unique_ptr<QLockFile> m_lock;
};
