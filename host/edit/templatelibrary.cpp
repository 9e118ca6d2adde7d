/*
 * Keeps three lists of caption templates (built in, the user's, the project's) and rebuilds a
 * scene of tiles from them after each change. The built-in list is read once in the constructor,
 * the user list is loaded from a path by loadUserTemplates, and the project list is handed in by
 * setProjectTemplates. A user edit copies the list, changes the copy, writes it to the user file,
 * and replaces m_user only when the write succeeds, so a failed save leaves memory as it was.
 * Every change ends in rebuild, which recreates all tiles; an index from before a change must be
 * found again through its id.
 */
#include "host/edit/templatelibrary.h"

#include "host/edit/translate.h"
#include "host/project/projectfile.h"
#include "host/subtitles/captions.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {
// The ":/" prefix reads from Qt's compiled-in resources.
const QString BuiltInFile = QStringLiteral(":/sample/templates.textitem");
// Margin is the gap around the column; Spacing is the gap between neighbouring tiles.
constexpr qreal Margin = 8;
constexpr qreal Spacing = 12;
} // namespace

struct TemplateLibrary::Tile
{
    // A tile sizes its data object to itself, so it works on a copy of the template.
    std::unique_ptr<kxa::DObject> object;
    std::unique_ptr<kxa::KXObjectItem> item;
    Origin origin;
    // The template's size as read, kept apart from the object copy that the tile may resize.
    QSizeF box;
    QUuid id;
};

TemplateLibrary::TemplateLibrary(kxa::SceneModel *model, kxa::KXObjectItem *tilePrototype,
                                 const kxa::DObj_User *userPrototype)
    : m_model(model), m_tilePrototype(tilePrototype), m_userPrototype(userPrototype)
{
    QFile file(BuiltInFile);
    ProjectData builtIn;
    QString error;
    // A failed open or read is only logged and leaves m_builtIn empty; the library still shows
    // user and project templates.
    if (file.open(QIODevice::ReadOnly) &&
        projectfile::read(file.readAll(), m_userPrototype, &builtIn, &error))
        m_builtIn = std::move(builtIn.templates);
    else
        qWarning("The built-in caption templates cannot be read: %s", qPrintable(error));
    rebuild();
}

TemplateLibrary::~TemplateLibrary()
{
    // The tiles are destroyed first, while the scene and every other member still exist.
    m_shown.clear();
}

QString TemplateLibrary::defaultUserFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("templates.textitem"));
}

kxa::KXObjectItem *TemplateLibrary::tile(int i) const
{
    // An index out of range gives nullptr rather than failing. origin, box and id below do the
    // same with their own defaults, and origin's default is Project, which the user-template edits
    // reject.
    return i >= 0 && i < count() ? m_shown[size_t(i)]->item.get() : nullptr;
}

TemplateLibrary::Origin TemplateLibrary::origin(int i) const
{
    return i >= 0 && i < count() ? m_shown[size_t(i)]->origin : Origin::Project;
}

QSizeF TemplateLibrary::box(int i) const
{
    return i >= 0 && i < count() ? m_shown[size_t(i)]->box : QSizeF();
}

QUuid TemplateLibrary::id(int i) const
{
    return i >= 0 && i < count() ? m_shown[size_t(i)]->id : QUuid();
}

int TemplateLibrary::indexOf(const QUuid &id) const
{
    // A null id never matches, even though rebuild may show several templates whose id is null.
    for (int i = 0; !id.isNull() && i < count(); ++i)
        if (m_shown[size_t(i)]->id == id)
            return i;
    return -1;
}

bool TemplateLibrary::loadUserTemplates(const QString &path, QString *error)
{
    m_userFile = path;
    // The path is kept and the old list dropped before reading. A load that fails therefore shows
    // no user templates, and later saves still go to the new path.
    m_user.clear();
    if (QFileInfo::exists(path)) {
        ProjectData data;
        if (!projectfile::load(path, m_userPrototype, &data, error)) {
            rebuild();
            return false;
        }
        m_user = std::move(data.templates);
    }
    rebuild();
    return true;
}

bool TemplateLibrary::saveAsTemplate(const kxa::DObject &caption, const QString &name,
                                     QString *error)
{
    // The template gets a fresh id and a rect at the origin with the caption's size.
    auto object = std::make_unique<kxa::DObject>();
    object->kind = kxa::LibraryKind;
    object->type = caption.type;
    object->id = QUuid::createUuid();
    object->name = name;
    object->rect = QRectF(QPointF(0, 0), caption.rect.size());
    object->properties = caption.properties;
    object->properties.remove(kxa::Key::Content);
    // A template is a look; the times a caption was imported with are no part of it.
    object->properties.remove(subtitles::SourceTimesKey);

    // The edit is made on copies, so m_user is left untouched when the write fails.
    std::vector<std::unique_ptr<kxa::DObject>> user;
    for (const auto &o : m_user)
        user.push_back(std::make_unique<kxa::DObject>(*o));
    user.push_back(std::move(object));
    if (!writeUserTemplates(user, error))
        return false;
    m_user = std::move(user);
    rebuild();
    return true;
}

bool TemplateLibrary::renameUserTemplate(int i, const QString &name, QString *error)
{
    if (origin(i) != Origin::User)
        return false;
    // The id is taken from the tile because tile order, with built-ins first, differs from the
    // order of m_user.
    const QUuid id = m_shown[size_t(i)]->id;
    std::vector<std::unique_ptr<kxa::DObject>> user;
    for (const auto &o : m_user) {
        user.push_back(std::make_unique<kxa::DObject>(*o));
        if (o->id == id)
            user.back()->name = name;
    }
    if (!writeUserTemplates(user, error))
        return false;
    m_user = std::move(user);
    rebuild();
    return true;
}

bool TemplateLibrary::removeUserTemplate(int i, QString *error)
{
    if (origin(i) != Origin::User)
        return false;
    // Every user template with that id is left out of the new list.
    const QUuid id = m_shown[size_t(i)]->id;
    std::vector<std::unique_ptr<kxa::DObject>> user;
    for (const auto &o : m_user)
        if (o->id != id)
            user.push_back(std::make_unique<kxa::DObject>(*o));
    if (!writeUserTemplates(user, error))
        return false;
    m_user = std::move(user);
    rebuild();
    return true;
}

void TemplateLibrary::setProjectTemplates(std::vector<std::unique_ptr<kxa::DObject>> templates)
{
    // The new list replaces the old one at once, and the tiles are rebuilt from it.
    m_project = std::move(templates);
    rebuild();
}

std::vector<std::unique_ptr<kxa::DObject>> TemplateLibrary::projectTemplates() const
{
    // Deep copies are returned, so a caller can keep or change them without touching the library's
    // own.
    std::vector<std::unique_ptr<kxa::DObject>> copies;
    for (const auto &o : m_project)
        copies.push_back(std::make_unique<kxa::DObject>(*o));
    return copies;
}

bool TemplateLibrary::writeUserTemplates(
    const std::vector<std::unique_ptr<kxa::DObject>> &templates, QString *error)
{
    // Before loadUserTemplates has given a path there is nowhere to write, so every user edit
    // fails here.
    if (m_userFile.isEmpty()) {
        *error = editroom::tr("no file for the user's templates");
        return false;
    }
    // mkpath also succeeds when the folder already exists, so this fails only when the folder
    // cannot be made.
    if (!QDir().mkpath(QFileInfo(m_userFile).absolutePath())) {
        *error = editroom::tr("cannot create the folder of %1")
                     .arg(QDir::toNativeSeparators(m_userFile));
        return false;
    }
    ProjectData data;
    // ProjectData owns its templates, so the caller's list is copied once more for the save.
    for (const auto &o : templates)
        data.templates.push_back(std::make_unique<kxa::DObject>(*o));
    return projectfile::save(m_userFile, data, error);
}

// One column of tiles; a template the project shares with the editor (the sample's do) shows once.
void TemplateLibrary::rebuild()
{
    // A selected tile tells the scene it goes while it is destroyed, and the scene's listeners
    // may ask the library for its tiles then: they find none rather than the ones being freed.
    {
        auto old = std::move(m_shown);
        m_shown.clear();
    }
    QSet<QUuid> shown;
    qreal y = Margin;
    auto show = [&](const kxa::DObject &object, Origin origin) {
        // A template with a non-null id that is already shown is skipped, so the earlier list
        // wins: a built-in beats the user's, and both beat the project's. Templates with a null id
        // always pass.
        if (!object.id.isNull() && shown.contains(object.id))
            return;
        shown.insert(object.id);
        auto t = std::make_unique<Tile>();
        t->object = std::make_unique<kxa::DObject>(object);
        t->origin = origin;
        t->box = object.rect.size();
        t->id = object.id;
        // The editor's own templates speak the language of the panels.
        if (origin == Origin::BuiltIn)
            t->object->name =
                QCoreApplication::translate("BuiltInTemplates", object.name.toUtf8().constData());
        // Each tile is its own clone of the prototype item, bound to its own object copy.
        t->item.reset(static_cast<kxa::KXObjectItem *>(m_tilePrototype->clone()));
        t->item->setSceneModel(m_model, t->object.get());
        // A styled template's sample words take an outline, a shadow and a box to draw: each
        // tile keeps its picture until it changes, rather than drawing it at every scroll.
        t->item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        t->item->update();
        t->item->setFlag(QGraphicsItem::ItemIsSelectable);
        const QSizeF size = t->object->rect.size();
        // setPos places the centre. Half the width plus Margin puts the left edge at Margin, and y
        // stacks the tiles. With Margin 8, a first tile 40 high is centred at y 28, and the next
        // begins at 8 + 40 + 12 = 60.
        t->item->setPos(size.width() / 2 + Margin, y + size.height() / 2);
        // The object's position is copied from the base QGraphicsItem::pos just set, so it records
        // the tile's centre.
        t->object->position = t->item->QGraphicsItem::pos();
        y += size.height() + Spacing;
        m_scene.addItem(t->item.get());
        m_shown.push_back(std::move(t));
    };
    for (const auto &o : m_builtIn)
        show(*o, Origin::BuiltIn);
    for (const auto &o : m_user)
        show(*o, Origin::User);
    for (const auto &o : m_project)
        show(*o, Origin::Project);
    // The scene rect is the tiles' bounding box grown by Margin on every side.
    m_scene.setSceneRect(m_scene.itemsBoundingRect().adjusted(-Margin, -Margin, Margin, Margin));
}
