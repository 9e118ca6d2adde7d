#include "host/edit/editor.h"

#include "host/project/moduleloader.h"
#include "kxalib/configlistener.h"
#include "kxalib/dobject.h"
#include "kxalib/dragdata.h"
#include "kxalib/kxobjectitem.h"

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QPen>
#include <QTimer>

struct Editor::Caption
{
    std::unique_ptr<kxa::DObject> object;
    std::unique_ptr<kxa::DObject> clipObject;
    std::unique_ptr<kxa::KXObjectItem> canvas;
    std::unique_ptr<kxa::KXObjectItem> clip;
};

struct Editor::Template
{
    std::unique_ptr<kxa::DObject> object;
    std::unique_ptr<kxa::KXObjectItem> tile;
};

// Puts a caption into the project or takes it out. While out, the caption lives here, so
// edits recorded against it stay valid.
class Editor::CaptionCommand : public QUndoCommand
{
protected:
    CaptionCommand(Editor *editor, int at, std::unique_ptr<Caption> caption, const QString &text)
        : m_editor(editor), m_at(at), m_caption(std::move(caption))
    {
        setText(text);
    }
    void put() { m_editor->insertCaption(m_at, std::move(m_caption)); }
    void take() { m_caption = m_editor->takeCaption(m_at); }

private:
    Editor *m_editor;
    int m_at;
    std::unique_ptr<Caption> m_caption;
};

class Editor::AddCaption final : public CaptionCommand
{
public:
    AddCaption(Editor *editor, int at, std::unique_ptr<Caption> caption)
        : CaptionCommand(editor, at, std::move(caption),
                         QCoreApplication::translate("Editor", "Add caption"))
    {
    }
    void redo() override { put(); }
    void undo() override { take(); }
};

class Editor::RemoveCaption final : public CaptionCommand
{
public:
    RemoveCaption(Editor *editor, int at)
        : CaptionCommand(editor, at, nullptr,
                         QCoreApplication::translate("Editor", "Delete caption"))
    {
    }
    void redo() override { take(); }
    void undo() override { put(); }
};

Editor::Editor(const ModuleLoader &module, QObject *parent) : QObject(parent), m_module(module)
{
    m_canvasScene.setSceneRect(-200, -200, CanvasSize.width() + 400, CanvasSize.height() + 400);
    m_canvas = m_canvasScene.addRect(QRectF(QPointF(0, 0), QSizeF(CanvasSize)), QPen(Qt::NoPen),
                                     QColor(32, 32, 40));
    m_canvas->setZValue(-1000);

    // Captions float on the desktop relative to this canvas.
    if (share::AppConfig *config = share::AppConfig::published())
        config->setCanvas(m_canvas, m_canvas->rect());

    m_cursor = m_timelineScene.addLine(0, 0, 0, TrackHeight * 8, QPen(QColor(230, 60, 60), 0));
    m_cursor->setZValue(1000);

    m_canvasPrototype.reset(m_module.newCanvasPrototype());
    m_canvasPrototypeObject.reset(m_canvasPrototype->dataObject());
    m_clipPrototype.reset(m_module.newTimelinePrototype());
    m_clipPrototypeObject.reset(m_clipPrototype->dataObject());
    m_tilePrototype.reset(m_module.newLibraryPrototype());
    m_tilePrototypeObject.reset(m_tilePrototype->dataObject());

    connect(m_model.undoStack(), &QUndoStack::indexChanged, this, &Editor::scheduleLayout);
}

Editor::~Editor()
{
    // Removed captions live in the history; they go first, while the scenes still exist.
    m_model.undoStack()->clear();
    clearProject();
}

void Editor::newProject()
{
    m_model.undoStack()->clear();
    clearProject();
    seek(0);
    emit projectChanged();
}

bool Editor::open(const QString &path, QString *error)
{
    ProjectData data;
    if (!projectfile::load(path, m_canvasPrototypeObject->user, &data, error))
        return false;
    adopt(std::move(data));
    return true;
}

bool Editor::openBytes(const QByteArray &bytes, QString *error)
{
    ProjectData data;
    if (!projectfile::read(bytes, m_canvasPrototypeObject->user, &data, error))
        return false;
    adopt(std::move(data));
    return true;
}

void Editor::adopt(ProjectData data)
{
    m_model.undoStack()->clear();
    clearProject();
    // A film has thousands of captions: each is bound on its own, the clips are laid out once.
    m_captions.reserve(data.captions.size());
    for (auto &object : data.captions) {
        m_captions.push_back(bind(std::move(object)));
        m_timelineScene.addItem(m_captions.back()->clip.get());
    }
    layoutClips();
    for (auto &object : data.templates)
        addTemplate(std::move(object));
    seek(0);
    playFrame();
    emit projectChanged();
}

bool Editor::save(const QString &path, QString *error)
{
    return projectfile::save(path, projectData(), error);
}

ProjectData Editor::projectData() const
{
    ProjectData data;
    for (const auto &c : m_captions)
        data.captions.push_back(std::make_unique<kxa::DObject>(*c->object));
    for (const auto &t : m_templates)
        data.templates.push_back(std::make_unique<kxa::DObject>(*t->object));
    return data;
}

kxa::KXObjectItem *Editor::caption(int i)
{
    return i >= 0 && i < captionCount() ? itemOf(*m_captions[size_t(i)]) : nullptr;
}

const kxa::DObject *Editor::captionObject(int i) const
{
    return i >= 0 && i < captionCount() ? m_captions[size_t(i)]->object.get() : nullptr;
}

kxa::KXObjectItem *Editor::clip(int i) const
{
    return i >= 0 && i < captionCount() ? m_captions[size_t(i)]->clip.get() : nullptr;
}

int Editor::indexOf(const QGraphicsItem *item) const
{
    // Captions not yet on the canvas have no item there: nothing matches null.
    if (!item)
        return -1;
    for (size_t i = 0; i < m_captions.size(); ++i)
        if (m_captions[i]->canvas.get() == item || m_captions[i]->clip.get() == item)
            return int(i);
    return -1;
}

kxa::KXObjectItem *Editor::templateTile(int i) const
{
    return i >= 0 && i < templateCount() ? m_templates[size_t(i)]->tile.get() : nullptr;
}

kxa::KXObjectItem *Editor::addFromTemplate(int templateIndex, const QPointF &canvasPos)
{
    kxa::KXObjectItem *tile = templateTile(templateIndex);
    share::DragData *drag = tile ? tile->dragPayload() : nullptr;
    if (!drag)
        return nullptr;

    auto object = std::make_unique<kxa::DObject>(*m_canvasPrototypeObject);
    object->id = QUuid::createUuid();
    object->name = tile->dataObject()->name;
    object->properties = drag->properties;
    object->position = canvasPos;
    object->rect = QRectF(0, 0, 480, 120);
    delete object->user;
    object->user = m_canvasPrototypeObject->user->clone();
    object->user->initBy(drag);
    object->user->startPts = m_time;

    const int at = captionCount();
    m_model.undoStack()->push(new AddCaption(this, at, bind(std::move(object))));
    return caption(at);
}

void Editor::removeCaption(kxa::KXObjectItem *canvasItem)
{
    const int at = indexOf(canvasItem);
    if (at < 0)
        return;
    m_model.undoStack()->push(new RemoveCaption(this, at));
}

int Editor::endTime() const
{
    qint64 end = 10 * FramesPerSecond;
    for (const auto &c : m_captions)
        if (c->object->user)
            end = qMax(end, qint64(c->object->user->startPts) + c->object->user->duration);
    return int(qMin<qint64>(end, INT_MAX));
}

void Editor::seek(int time)
{
    m_time = qBound(0, time, endTime());
    placeCursor();
    emit timeChanged(m_time);
}

void Editor::playFrame()
{
    // The canvas shows what plays at the current time.
    for (const auto &c : m_captions)
        playFrame(*c);
}

// Captions outside the play position leave the canvas scene, so that a frame costs what the
// shown ones cost however many the project holds.
void Editor::show(Caption &c, bool shown)
{
    kxa::KXObjectItem *item = c.canvas.get();
    if (shown && !item->scene())
        m_canvasScene.addItem(item);
    item->setVisible(shown);
    if (!shown && item->scene())
        m_canvasScene.removeItem(item);
}

// A caption's clip is made at once; its canvas item when it is first shown or asked for, so
// that opening a film binds only what plays at the start.
std::unique_ptr<Editor::Caption> Editor::bind(std::unique_ptr<kxa::DObject> object)
{
    auto c = std::make_unique<Caption>();
    c->object = std::move(object);
    if (!c->object->user)
        c->object->user = m_canvasPrototypeObject->user->clone();
    c->clipObject = std::make_unique<kxa::DObject>(*m_clipPrototypeObject);
    c->clipObject->id = QUuid::createUuid();
    c->clipObject->user = c->object->user->clone();
    c->clip.reset(static_cast<kxa::KXObjectItem *>(m_clipPrototype->clone()));
    c->clip->setSceneModel(&m_model, c->clipObject.get());
    c->clip->setFlag(QGraphicsItem::ItemIsSelectable);
    return c;
}

kxa::KXObjectItem *Editor::itemOf(Caption &c)
{
    if (c.canvas)
        return c.canvas.get();
    c.canvas.reset(static_cast<kxa::KXObjectItem *>(m_canvasPrototype->clone()));
    c.canvas->setSceneModel(&m_model, c.object.get());
    c.canvas->applyValues();
    c.canvas->update();
    for (auto flag : {QGraphicsItem::ItemIsSelectable, QGraphicsItem::ItemIsMovable,
                      QGraphicsItem::ItemIsFocusable})
        c.canvas->setFlag(flag);
    // Off the canvas until a played frame shows it.
    c.canvas->setVisible(false);
    c.canvas->setPeerItem(c.clip.get());
    c.clip->setPeerItem(c.canvas.get());
    return c.canvas.get();
}

// Plays the current frame on one caption. One without a canvas item yet is only looked at when
// the frame lies in its span; it has no floating copy to remove.
void Editor::playFrame(Caption &c)
{
    if (!c.canvas && !kxa::spanContains(c.object->user, m_time))
        return;
    kxa::PlayCtx ctx;
    ctx.frame = m_time;
    ctx.pts = m_time;
    show(c, itemOf(c)->playFrame(ctx));
}

void Editor::insertCaption(int at, std::unique_ptr<Caption> caption)
{
    playFrame(*caption);
    m_timelineScene.addItem(caption->clip.get());
    m_captions.insert(m_captions.begin() + at, std::move(caption));
    layoutClips();
    emit projectChanged();
}

std::unique_ptr<Editor::Caption> Editor::takeCaption(int at)
{
    std::unique_ptr<Caption> caption = std::move(m_captions[size_t(at)]);
    m_captions.erase(m_captions.begin() + at);
    if (caption->canvas) {
        // A caption taken off the canvas must not keep floating on the desktop.
        kxa::PlayCtx outside;
        outside.pts = INT_MIN;
        caption->canvas->playFrame(outside);
        caption->canvas->setSelected(false);
        if (caption->canvas->scene())
            m_canvasScene.removeItem(caption->canvas.get());
    }
    m_timelineScene.removeItem(caption->clip.get());
    layoutClips();
    emit projectChanged();
    return caption;
}

void Editor::addTemplate(std::unique_ptr<kxa::DObject> object)
{
    auto t = std::make_unique<Template>();
    t->object = std::move(object);
    t->tile.reset(static_cast<kxa::KXObjectItem *>(m_tilePrototype->clone()));
    t->tile->setSceneModel(&m_model, t->object.get());
    t->tile->update();
    t->tile->setFlag(QGraphicsItem::ItemIsSelectable);
    const QSizeF size = t->object->rect.size();
    const int i = templateCount();
    t->tile->setPos(size.width() / 2 + 8, size.height() / 2 + 8 + i * (size.height() + 12));
    t->object->position = t->tile->QGraphicsItem::pos();
    m_libraryScene.addItem(t->tile.get());
    m_templates.push_back(std::move(t));
}

void Editor::clearProject()
{
    // Last first: a scene finds its last item at once, and an earlier one only by search.
    while (!m_captions.empty())
        m_captions.pop_back();
    while (!m_templates.empty())
        m_templates.pop_back();
}

void Editor::scheduleLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QTimer::singleShot(0, this, [this] {
        m_layoutPending = false;
        layoutClips();
    });
}

// Clips follow their captions: span, name and track. This is the one way a caption's name
// reaches its clip from the host; the module's panel renames the clip itself while editing.
void Editor::layoutClips()
{
    for (size_t i = 0; i < m_captions.size(); ++i) {
        Caption &c = *m_captions[i];
        kxa::DObject &clip = *c.clipObject;
        if (c.object->user && clip.user)
            clip.user->assignState(*c.object->user);
        const qreal w = clip.user ? qMax(1.0, clip.user->duration * PixelsPerFrame) : 1.0;
        const qreal start = clip.user ? clip.user->startPts * PixelsPerFrame : 0.0;
        clip.rect.setSize(QSizeF(w, TrackHeight - 4));
        clip.position = QPointF(start + w / 2, i * TrackHeight + TrackHeight / 2);
        if (clip.name != c.object->name) {
            clip.name = c.object->name;
            c.clip->setSceneModel(&m_model, &clip);
        }
        c.clip->update();
    }
    m_timelineScene.setSceneRect(0, 0, qMax<qreal>(endTime() * PixelsPerFrame, 200),
                                 qMax<size_t>(m_captions.size(), 3) * TrackHeight);
    placeCursor();
}

void Editor::placeCursor()
{
    const qreal x = m_time * PixelsPerFrame;
    m_cursor->setLine(x, 0, x, qMax(1, captionCount()) * TrackHeight);
}
