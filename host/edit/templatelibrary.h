#pragma once

#include <QGraphicsScene>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <memory>
#include <vector>

namespace kxa {
class DObject;
class DObj_User;
class KXObjectItem;
class SceneModel;
} // namespace kxa

// The caption templates of the library, as tiles in one scene: the editor's own first (built
// in, then the ones the user saved), then the open project's. The editor's templates are there
// for every project, a new one included; the project's are saved with it, as they were read.
class TemplateLibrary final
{
public:
    enum class Origin { BuiltIn, User, Project };

    // Tiles are cloned from tilePrototype; userPrototype reads caption records in the files.
    TemplateLibrary(kxa::SceneModel *model, kxa::KXObjectItem *tilePrototype,
                    const kxa::DObj_User *userPrototype);
    ~TemplateLibrary();

    // Where the user's templates are kept unless told otherwise.
    static QString defaultUserFile();

    QGraphicsScene *scene() { return &m_scene; }
    int count() const { return int(m_shown.size()); }
    kxa::KXObjectItem *tile(int i) const;
    Origin origin(int i) const;
    // The box the template gives its captions; empty when it gives none.
    QSizeF box(int i) const;
    // The template's own id, which stays when the library is rebuilt; null when out of range.
    QUuid id(int i) const;
    // The index of the template with that id, else -1.
    int indexOf(const QUuid &id) const;

    // Reads the user's templates from path, which later additions are written to. A file that
    // does not exist yet is an empty list.
    bool loadUserTemplates(const QString &path, QString *error);
    // A template with the caption's look (its properties without the text) and box, under the
    // name given, saved at once.
    bool saveAsTemplate(const kxa::DObject &caption, const QString &name, QString *error);
    // Renames or removes one of the user's templates; the others cannot be changed.
    bool renameUserTemplate(int i, const QString &name, QString *error);
    bool removeUserTemplate(int i, QString *error);

    void setProjectTemplates(std::vector<std::unique_ptr<kxa::DObject>> templates);
    std::vector<std::unique_ptr<kxa::DObject>> projectTemplates() const;

private:
    struct Tile;
    bool writeUserTemplates(const std::vector<std::unique_ptr<kxa::DObject>> &templates,
                            QString *error);
    void rebuild();

    kxa::SceneModel *m_model;
    kxa::KXObjectItem *m_tilePrototype;
    const kxa::DObj_User *m_userPrototype;
    QGraphicsScene m_scene;
    std::vector<std::unique_ptr<kxa::DObject>> m_builtIn;
    std::vector<std::unique_ptr<kxa::DObject>> m_user;
    std::vector<std::unique_ptr<kxa::DObject>> m_project;
    std::vector<std::unique_ptr<Tile>> m_shown;
    QString m_userFile;
};
