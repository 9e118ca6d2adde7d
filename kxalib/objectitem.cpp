/*
 * A QGraphicsObject that shows one DObject of a SceneModel and edits it. The data object holds
 * position, size, rotation and transparency. Each edit writes the data object first, then
 * applyGeometry copies it onto the graphics item and caches the centred rect as the bounding rect.
 * Mouse drags and arrow keys move, resize or rotate this item and the others selected with it,
 * recording undo snapshots through the model. Without a data object the geometry methods do
 * nothing.
 */
#include "kxalib/objectitem.h"

#include "kxalib/dobject.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineF>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace kxa {

ObjectItem::ObjectItem(SceneModel *model, DObject *object, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_model(model), m_object(object)
{
}

ObjectItem::~ObjectItem() = default;

ObjectItem *ObjectItem::clone()
{
    return nullptr;
}

// Rebinding applies the geometry at once, so the item shows the new object's place without waiting
// for an edit.
void ObjectItem::setSceneModel(SceneModel *model, DObject *object)
{
    m_model = model;
    m_object = object;
    applyGeometry();
}

void ObjectItem::applyValues()
{
    applyGeometry();
}

QGraphicsView *ObjectItem::view() const
{
    if (!scene() || scene()->views().isEmpty())
        return nullptr;
    return scene()->views().constFirst();
}

int ObjectItem::type() const
{
    return m_object ? int(m_object->type) : QGraphicsObject::type();
}

QUuid ObjectItem::uuid() const
{
    return m_object ? m_object->id : QUuid();
}

// Reads the data object, not the graphics item: during a dragDelta the item is drawn at this
// position plus the delta.
QPointF ObjectItem::pos() const
{
    return m_object ? m_object->position : QGraphicsItem::pos();
}

// Only the stored size counts, centred on the origin. A 100 by 40 rect gives (-50, -20, 100, 40),
// so the position is the centre and rotation turns about it.
QRectF ObjectItem::rect() const
{
    if (!m_object)
        return QRectF();
    const double w = m_object->rect.width();
    const double h = m_object->rect.height();
    return QRectF(-w * 0.5, -h * 0.5, w, h);
}

double ObjectItem::rot() const
{
    return m_object ? m_object->rotation : 0.0;
}

QSizeF ObjectItem::minimumSize() const
{
    return QSizeF(1, 1);
}

QSizeF ObjectItem::maximumSize() const
{
    return QSizeF(100000, 100000);
}

void ObjectItem::setPosAndRect(const QPointF &pos, const QRectF &rect, const QPointF &anchor,
                               const QPointF &delta, double rotation, double scale)
{
    // Only the rect's size is kept; anchor, delta and scale play no part here.
    Q_UNUSED(anchor)
    Q_UNUSED(delta)
    Q_UNUSED(scale)
    if (!m_object)
        return;
    m_object->position = pos;
    m_object->rect.setSize(rect.size());
    m_object->rotation = rotation;
    applyGeometry();
}

void ObjectItem::alignItemSizeToRaster(double w, double h)
{
    if (!m_object)
        return;
    // Rounds to the nearest multiple of the raster: width 47 on a raster of 10 becomes 50. A
    // raster of zero or less leaves that side alone.
    if (w > 0)
        m_object->rect.setWidth(std::round(m_object->rect.width() / w) * w);
    if (h > 0)
        m_object->rect.setHeight(std::round(m_object->rect.height() / h) * h);
    applyGeometry();
}

int ObjectItem::resizeState() const
{
    return 0;
}

QPointF ObjectItem::moveDelta() const
{
    return m_moveDelta;
}

QRectF ObjectItem::positionBounding() const
{
    return mapRectToScene(rect());
}

void ObjectItem::alignItemPositionToRaster(double x, double y)
{
    if (!m_object)
        return;
    // The same rounding applies to the position: x 23 on a raster of 10 becomes 20.
    if (x > 0)
        m_object->position.setX(std::round(m_object->position.x() / x) * x);
    if (y > 0)
        m_object->position.setY(std::round(m_object->position.y() / y) * y);
    applyGeometry();
}

bool ObjectItem::isSecondarySelected() const
{
    return m_secondarySelected;
}

void ObjectItem::setSecondarySelected(bool on)
{
    m_secondarySelected = on;
}

bool ObjectItem::isFocusSelected() const
{
    return m_focusSelected;
}

void ObjectItem::setFocusSelected(bool on)
{
    m_focusSelected = on;
}

QWidget *ObjectItem::menuForEdit()
{
    return nullptr;
}

QWidget *ObjectItem::menuForContent()
{
    return nullptr;
}

QWidget *ObjectItem::menuForFloating()
{
    return nullptr;
}

void ObjectItem::dragDelta(const QPointF &delta)
{
    // Each delta replaces the last, because it is measured from the stored position, which stays
    // put until dragDone.
    m_moveDelta = delta;
    QGraphicsItem::setPos(pos() + delta);
}

void ObjectItem::dragDone()
{
    // A drag that ends where it started records no undo step.
    if (m_moveDelta.isNull() || !m_object)
        return;
    // The snapshot is taken before the position changes; update() then applies the new position.
    snapshot(Undo_Geometry, Undo_NoCode);
    m_object->position += m_moveDelta;
    m_moveDelta = QPointF();
    update();
}

void ObjectItem::restoreSnapshot()
{
    // Drops any pending drag delta so the item goes back to the data object's geometry.
    m_moveDelta = QPointF();
    applyGeometry();
}

void ObjectItem::update()
{
    // Geometry is synced before the repaint, so every update also brings the item in line with the
    // data object.
    applyGeometry();
    QGraphicsItem::update();
}

void ObjectItem::up_level()
{
    setZValue(zValue() + 1);
}

void ObjectItem::down_level()
{
    setZValue(zValue() - 1);
}

QRectF ObjectItem::boundingRect() const
{
    return m_bounds;
}

void ObjectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    Q_UNUSED(widget)
    if (option->state & QStyle::State_Selected) {
        painter->setPen(QPen(Qt::darkGray, 0, Qt::DashLine));
        painter->drawRect(rect());
    }
}

void ObjectItem::snapshot(Undo_UpdateAction action, int code)
{
    if (m_model)
        m_model->snapshot(this, action, code);
}

bool ObjectItem::isUndoRedoRunning() const
{
    return m_model && m_model->isUndoRedoRunning();
}

void ObjectItem::applyGeometry()
{
    if (!m_object)
        return;
    const QRectF r = rect();
    // prepareGeometryChange must come before the bounding rect changes so the scene's index stays
    // correct; an unchanged rect skips it.
    if (r != m_bounds) {
        prepareGeometryChange();
        m_bounds = r;
    }
    QGraphicsItem::setPos(m_object->position);
    setRotation(m_object->rotation);
    // Transparency is clamped to 0..255 and mapped to opacity: 128 gives about 0.5, 300 gives 1.
    setOpacity(qBound(0, m_object->transparency, 255) / 255.0);
}

// Drag moves the item and the others selected with it, Shift-drag resizes it about its centre,
// Ctrl-drag rotates it. The data object follows live; one snapshot, taken when the pointer has
// really moved, covers the whole drag. A click never changes the item, even when the view under it
// rescales.
void ObjectItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The base class handles selection first. m_drag is reset so that a press that starts no drag
    // leaves the later moves to the base class.
    QGraphicsObject::mousePressEvent(event);
    m_drag = Drag::None;
    if (!m_object || event->button() != Qt::LeftButton || !(flags() & ItemIsMovable))
        return;
    // Shift wins over Ctrl, so Shift+Ctrl resizes.
    m_drag = event->modifiers() & Qt::ShiftModifier     ? Drag::Resize
             : event->modifiers() & Qt::ControlModifier ? Drag::Rotate
                                                        : Drag::Move;
    m_dragStarted = false;
    m_pressScenePos = event->scenePos();
    m_pressPos = pos();
    m_pressRotation = rot();
    event->accept();
}

void ObjectItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_drag == Drag::None || !m_object) {
        QGraphicsObject::mouseMoveEvent(event);
        return;
    }
    if (!m_dragStarted) {
        // On screen when a view sends the event: the scene position of a pointer that stays
        // put changes when the view is refitted.
        const QPointF moved =
            event->widget()
                ? QPointF(event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton))
                : event->scenePos() - m_pressScenePos;
        // Below the platform's drag distance nothing changes and no snapshot is taken, so a click
        // leaves the item as it was.
        if (moved.manhattanLength() < QApplication::startDragDistance()) {
            event->accept();
            return;
        }
        // The selection is captured once, with each item's position at the start, so later moves
        // are all measured from the press.
        m_carried.clear();
        if (m_drag == Drag::Move)
            for (ObjectItem *item : movingSelection())
                m_carried.push_back({item, item->pos()});
        if (m_model) {
            // Merge::Never keeps each drag a separate undo step; a move records all carried items
            // together.
            if (m_drag == Drag::Rotate)
                m_model->snapshot(this, Undo_Property, Undo_Rotation, SceneModel::Merge::Never);
            else if (m_drag == Drag::Move)
                m_model->snapshot(carriedItems(), Undo_Geometry, Undo_NoCode,
                                  SceneModel::Merge::Never);
            else
                m_model->snapshot(this, Undo_Geometry, Undo_NoCode, SceneModel::Merge::Never);
        }
        m_dragStarted = true;
    }
    // Both points are in the parent's coordinates, the same space as pos(), so the offset and the
    // angle apply to positions directly.
    const QPointF parentPos =
        parentItem() ? parentItem()->mapFromScene(event->scenePos()) : event->scenePos();
    const QPointF pressParent =
        parentItem() ? parentItem()->mapFromScene(m_pressScenePos) : m_pressScenePos;
    switch (m_drag) {
    case Drag::Move: {
        QPointF offset = parentPos - pressParent;
        // guideMove may change the offset for the whole group, so the carried items keep their
        // relative places.
        if (m_model)
            offset = m_model->guideMove(carriedItems(), offset, event->modifiers());
        for (const Carried &c : m_carried) {
            // Null entries are skipped, and so is this item, which is placed last.
            if (!c.item || c.item == this)
                continue;
            c.item->setPosAndRect(c.pressPos + offset, c.item->rect(), c.pressPos, offset,
                                  c.item->rot(), 1.0);
            c.item->update();
        }
        setPosAndRect(m_pressPos + offset, rect(), m_pressPos, offset, rot(), 1.0);
        break;
    }
    case Drag::Resize: {
        // Item coordinates rotate with the item, so each side is twice the pointer's distance from
        // the centre along the item's own axis. Local (30, -12) gives 60 by 24, never below the
        // minimum size or 8.
        const QPointF local = mapFromScene(event->scenePos());
        const QSizeF min = minimumSize();
        const double w = qMax(qMax(min.width(), 8.0), 2 * qAbs(local.x()));
        const double h = qMax(qMax(min.height(), 8.0), 2 * qAbs(local.y()));
        setPosAndRect(pos(), QRectF(-w / 2, -h / 2, w, h), pos(), QPointF(), rot(), 1.0);
        break;
    }
    case Drag::Rotate: {
        const QPointF centre = pos();
        const QLineF from(centre, pressParent);
        const QLineF to(centre, parentPos);
        // to.angleTo(from) is the turn from the press direction to the current one, clockwise on
        // screen as item rotation is. Pressing right of the centre and then moving below it adds
        // 90. The result is kept in (-180, 180]: 170 plus 20 becomes -170.
        double angle = std::fmod(m_pressRotation + to.angleTo(from), 360.0);
        if (angle > 180.0)
            angle -= 360.0;
        else if (angle <= -180.0)
            angle += 360.0;
        setPosAndRect(pos(), rect(), pos(), QPointF(), angle, 1.0);
        break;
    }
    case Drag::None:
        break;
    }
    update();
}

void ObjectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Nothing is committed on release: the data object already followed the drag, and its snapshot
    // was taken at the start.
    m_drag = Drag::None;
    m_carried.clear();
    QGraphicsObject::mouseReleaseEvent(event);
}

void ObjectItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
}

// Arrow keys nudge the item and the others selected with it by a pixel, with Shift by ten; the
// snapshots of a held key merge into one step.
void ObjectItem::keyPressEvent(QKeyEvent *event)
{
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left:
        step = QPointF(-1, 0);
        break;
    case Qt::Key_Right:
        step = QPointF(1, 0);
        break;
    case Qt::Key_Up:
        step = QPointF(0, -1);
        break;
    case Qt::Key_Down:
        step = QPointF(0, 1);
        break;
    default:
        QGraphicsObject::keyPressEvent(event);
        return;
    }
    // An item that cannot move ignores the arrow key so it can go elsewhere.
    if (!m_object || !(flags() & ItemIsMovable)) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier)
        step *= 10;
    // The selection moves together, as one step.
    const QList<ObjectItem *> items = movingSelection();
    if (m_model)
        m_model->snapshot(items, Undo_Geometry, Undo_NoCode);
    for (ObjectItem *item : items) {
        // Each item moves from its own position by the same step.
        item->setPosAndRect(item->pos() + step, item->rect(), item->pos(), step, item->rot(), 1.0);
        item->update();
    }
}

// This item first, then the other movable items selected with it in the same model.
QList<ObjectItem *> ObjectItem::movingSelection()
{
    // This item comes first even when it is not selected; the cast skips scene items that are not
    // ObjectItems.
    QList<ObjectItem *> items{this};
    if (scene())
        for (QGraphicsItem *selected : scene()->selectedItems()) {
            auto *item = dynamic_cast<ObjectItem *>(selected);
            if (item && item != this && item->m_model == m_model && item->m_object &&
                (item->flags() & ItemIsMovable))
                items << item;
        }
    return items;
}

QList<ObjectItem *> ObjectItem::carriedItems() const
{
    QList<ObjectItem *> items;
    for (const Carried &c : m_carried)
        if (c.item)
            items << c.item;
    return items;
}

void ObjectItem::keyReleaseEvent(QKeyEvent *event)
{
    QGraphicsObject::keyReleaseEvent(event);
}

} // namespace kxa
