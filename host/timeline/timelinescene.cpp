#include "host/timeline/timelinescene.h"

#include "host/edit/caption.h"
#include "host/project/moduleloader.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "kxalib/markup.h"

#include <QCoreApplication>
#include <QGraphicsLineItem>
#include <QPen>
#include <QUuid>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// Where a clip keeps its caption's data object.
constexpr int ClipCaptionKey = 0x5458;
} // namespace

TimelineScene *TimelineScene::of(Editor *editor)
{
    // The timeline is the one clip view an editor has.
    if (Editor::ClipView *view = editor->clipView())
        return static_cast<TimelineScene *>(view);
    auto *timeline = new TimelineScene(editor);
    editor->setClipView(std::unique_ptr<Editor::ClipView>(timeline));
    return timeline;
}

TimelineScene::TimelineScene(Editor *editor) : m_editor(editor)
{
    m_cursor = m_scene.addLine(0, 0, 0, TrackHeight * 8, QPen(QColor(230, 60, 60), 0));
    m_cursor->setZValue(1000);
    m_clipPrototype.reset(editor->module().newTimelinePrototype());
    m_clipPrototypeObject.reset(m_clipPrototype->dataObject());
}

TimelineScene::~TimelineScene() = default;

kxa::KXObjectItem *TimelineScene::clip(int i)
{
    // A clip is a view of the caption, made when looked at.
    Editor::Caption *c = m_editor->record(i);
    return c ? clipOf(*c) : nullptr;
}

void TimelineScene::setClipNote(int i, bool marked, const QString &note)
{
    Editor::Caption *found = m_editor->record(i);
    if (!found)
        return;
    Editor::Caption &c = *found;
    if (c.marked == marked && c.note == note)
        return;
    c.marked = marked;
    c.note = note;
    if (!c.clip)
        return;
    c.clip->setData(ClipMarkKey, marked ? QVariant(true) : QVariant());
    c.clip->setToolTip(note);
    c.clip->update();
}

QString TimelineScene::clipNote(int i) const
{
    const Editor::Caption *c = m_editor->record(i);
    return c ? c->note : QString();
}

QString TimelineScene::clipText(const QGraphicsItem *clip) const
{
    const auto *o =
        clip ? reinterpret_cast<const kxa::DObject *>(clip->data(ClipCaptionKey).value<quintptr>())
             : nullptr;
    if (!o)
        return QString();
    const QString text =
        QString::fromUtf8(o->get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes());
    // A caption with inline tags is labelled with what a viewer reads.
    return o->get_data(kxa::Key::Markup, kxa::Value::boolean(false), false).toBool()
               ? kxa::markup::visibleText(text)
               : text;
}

// A caption in the project gets its clip on the timeline, laid out where its span and track say.
kxa::KXObjectItem *TimelineScene::clipOf(Editor::Caption &c)
{
    if (c.clip)
        return c.clip.get();
    c.clipObject = std::make_unique<kxa::DObject>(*m_clipPrototypeObject);
    c.clipObject->id = QUuid::createUuid();
    delete c.clipObject->user;
    c.clipObject->user = c.object->user->clone();
    c.clipObject->user->assignState(*c.object->user);
    c.clipObject->name = c.object->name;
    placeClip(*c.clipObject, kxa::spanOf(*c.object), c.track);
    c.clip.reset(static_cast<kxa::KXObjectItem *>(m_clipPrototype->clone()));
    c.clip->setSceneModel(m_editor->model(), c.clipObject.get());
    c.clip->setFlag(QGraphicsItem::ItemIsSelectable);
    c.clip->setData(ClipCaptionKey,
                    QVariant::fromValue(reinterpret_cast<quintptr>(c.object.get())));
    c.clip->setData(Editor::CaptionKey, QVariant::fromValue(reinterpret_cast<quintptr>(&c)));
    if (c.marked)
        c.clip->setData(ClipMarkKey, true);
    if (!c.note.isEmpty())
        c.clip->setToolTip(c.note);
    if (c.canvas) {
        c.canvas->setPeerItem(c.clip.get());
        c.clip->setPeerItem(c.canvas.get());
    }
    c.clip->update();
    m_scene.addItem(c.clip.get());
    m_withClip.insert(&c);
    return c.clip.get();
}

// A caption back in the project brings back the clip it had.
void TimelineScene::rejoin(Editor::Caption &c)
{
    if (!c.clip)
        return;
    m_scene.addItem(c.clip.get());
    m_withClip.insert(&c);
}

// Out of the project, a caption keeps its clip off the timeline; it comes back with it.
void TimelineScene::detach(Editor::Caption &c)
{
    if (!c.clip)
        return;
    m_scene.removeItem(c.clip.get());
    m_withClip.erase(&c);
}

void TimelineScene::clearSelection()
{
    m_scene.clearSelection();
}

void TimelineScene::clear(std::vector<std::unique_ptr<Editor::Caption>> &captions)
{
    // A scene takes its items out one by one with a search each; a film's clips leave in one
    // pass instead: the scene is cleared, keeping whatever else it shows, and then they are freed.
    QList<QGraphicsItem *> others;
    for (QGraphicsItem *item : m_scene.items(Qt::AscendingOrder))
        if (!item->parentItem() && !item->data(Editor::CaptionKey).isValid())
            others.append(item);
    for (QGraphicsItem *item : others)
        m_scene.removeItem(item);
    for (auto &c : captions)
        c->clip.release();
    m_withClip.clear();
    // Items added since the event loop last ran wait in the scene's polish list, and each one
    // deleted is looked up there: deliver the scene's queued polish first, or a film's teardown
    // is quadratic.
    QCoreApplication::sendPostedEvents(&m_scene, QEvent::MetaCall);
    m_scene.clear();
    for (QGraphicsItem *item : others)
        m_scene.addItem(item);
}

void TimelineScene::releaseClip(Editor::Caption &c)
{
    if (!c.clip)
        return;
    if (c.canvas)
        c.canvas->setPeerItem(nullptr);
    if (c.clip->scene())
        m_scene.removeItem(c.clip.get());
    c.clip.reset();
    c.clipObject.reset();
    m_withClip.erase(&c);
}

void TimelineScene::setClipWindow(const QRectF &sceneRect)
{
    if (sceneRect == m_clipWindow)
        return;
    m_clipWindow = sceneRect;
    updateClips(true);
}

// Clips are made for the captions within a window's size of the one shown, and let go beyond
// three, so that scrolling back and forth a little neither makes nor frees any. Selected clips,
// and one being pressed or holding the focus, stay.
void TimelineScene::updateClips(bool release)
{
    if (m_clipWindow.isEmpty())
        return;
    const qreal w = m_clipWindow.width();
    const qreal h = m_clipWindow.height();
    auto boxOf = [](qint64 start, qint64 duration, int track) {
        return QRectF(start * PixelsPerFrame, track * TrackHeight,
                      qMax<qreal>(1, duration * PixelsPerFrame), TrackHeight);
    };
    if (release) {
        const QRectF far = m_clipWindow.adjusted(-3 * w, -3 * h, 3 * w, 3 * h);
        const QGraphicsItem *grabber = m_scene.mouseGrabberItem();
        const QGraphicsItem *focus = m_scene.focusItem();
        std::vector<Editor::Caption *> gone;
        for (Editor::Caption *c : m_withClip) {
            const QGraphicsItem *clip = c->clip.get();
            if (clip->isSelected() || clip == grabber || clip == focus || !c->object->user)
                continue;
            if (!boxOf(c->object->user->startPts, c->object->user->duration, c->track)
                     .intersects(far))
                gone.push_back(c);
        }
        for (Editor::Caption *c : gone)
            releaseClip(*c);
    }
    const QRectF near = m_clipWindow.adjusted(-w, -h, w, h);
    const qint64 first = qint64(std::floor(near.left() / PixelsPerFrame));
    const qint64 last = qint64(std::ceil(near.right() / PixelsPerFrame));
    const std::vector<Editor::TimeEntry> &index = m_editor->byStart();
    auto e =
        std::upper_bound(index.begin(), index.end(), first - m_editor->longestSpan() - 1,
                         [](qint64 t, const Editor::TimeEntry &entry) { return t < entry.start; });
    for (; e != index.end() && e->start <= last; ++e) {
        Editor::Caption *c = e->caption;
        if (c->clip)
            continue;
        if (boxOf(e->start, c->object->user->duration, c->track).intersects(near))
            clipOf(*c);
    }
}

// Clips follow their captions: span, name and track. This is the one way a caption's name
// reaches its clip from the host; the module's panel renames the clip itself while editing.
void TimelineScene::layoutClips()
{
    for (Editor::Caption *c : m_withClip) {
        const kxa::Span s = kxa::spanOf(*c->object);
        kxa::DObject &clip = *c->clipObject;
        if (c->object->user && clip.user)
            clip.user->assignState(*c->object->user);
        placeClip(clip, s, c->track);
        if (clip.name != c->object->name) {
            clip.name = c->object->name;
            c->clip->setSceneModel(m_editor->model(), &clip);
        }
        c->clip->update();
    }
    // Room to drag clips past the end and onto a new track.
    m_scene.setSceneRect(
        0, 0,
        qMax<qreal>((qint64(m_editor->endTime()) + m_editor->frameRate().frameAtMs(10000)) *
                        PixelsPerFrame,
                    200),
        qMax(m_editor->trackCount() + 1, 3) * TrackHeight);
    placeCursor();
    // Captions that came into sight get their clips; none is let go while edits settle.
    updateClips(false);
}

void TimelineScene::placeClip(kxa::DObject &clip, const kxa::Span &span, int track) const
{
    const qreal w = qMax(1.0, span.duration * PixelsPerFrame);
    clip.rect.setSize(QSizeF(w, TrackHeight - 4));
    clip.position = QPointF(span.start * PixelsPerFrame + w / 2, (track + 0.5) * TrackHeight);
}

void TimelineScene::previewClip(int i, const kxa::Span &span)
{
    Editor::Caption *c = m_editor->record(i);
    if (!c)
        return;
    clipOf(*c);
    placeClip(*c->clipObject, span, int(qMin<quint32>(span.track, INT_MAX)));
    c->clip->update();
}

void TimelineScene::placeCursor()
{
    const qreal x = m_editor->currentTime() * PixelsPerFrame;
    m_cursor->setLine(x, 0, x, qMax(1, m_editor->trackCount()) * TrackHeight);
}
