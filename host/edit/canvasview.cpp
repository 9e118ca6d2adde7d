/*
 * Shows the editor's scene as a zoomable, pannable canvas, and draws safe frames, snap guides and
 * selection handles over it in screen pixels. Mouse presses are split up: the middle button pans,
 * the right button picks the caption for the context menu, a left press on a handle starts a
 * resize or rotate drag, and all other presses go to the scene. Handle drags and caption moves
 * snap to lines that collectSnapLines gathers once per drag. Moves are snapped through the model's
 * move guide, which calls snapMove. m_fit decides whether size changes refit the canvas; while a
 * button is down a refit is only noted in m_fitPending and is done on release.
 */
#include "host/edit/canvasview.h"

#include "host/edit/editor.h"
#include "host/edit/objectnames.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSettings>
#include <QWheelEvent>
#include <QtMath>
#include <cmath>

const char *const TemplateMimeType = "application/x-textitem-template";

using handles::Handle;

namespace {

// Both frame toggles are stored under these keys; a missing key means the frame is hidden.
const QString ActionSafeKey = QStringLiteral("canvas/actionSafe");
const QString TitleSafeKey = QStringLiteral("canvas/titleSafe");
// One zoom step, or one wheel notch, scales by this: 1.0 → 1.25 → 1.5625.
constexpr qreal ZoomStep = 1.25;
// Room to pan the zoomed canvas far beyond its edges.
constexpr qreal PanRoom = 100000;

// This order settles ties in handleAt: when handles overlap, the first one listed here wins.
constexpr Handle ResizeHandles[] = {Handle::TopLeft,    Handle::Top,         Handle::TopRight,
                                    Handle::Right,      Handle::BottomRight, Handle::Bottom,
                                    Handle::BottomLeft, Handle::Left};

const QColor HandleColor(70, 150, 255);
const QColor GuideColor(255, 60, 200);

// A circular arrow: there is no standard cursor for turning things.
QCursor rotateCursor()
{
    // Built once on first use and reused afterwards.
    static const QCursor cursor = [] {
        QPixmap pixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath arc;
        // Three quarters of a circle starting at its top, with the arrowhead drawn at that start.
        arc.arcMoveTo(4, 4, 16, 16, 90);
        arc.arcTo(4, 4, 16, 16, 90, 270);
        QPolygonF head;
        head << QPointF(12, 0) << QPointF(17, 4) << QPointF(12, 8);
        // Each shape is painted twice, a wide white stroke and then a narrow black one on top, so
        // the arrow has an outline on both light and dark canvases.
        for (const auto &[width, color] :
             {std::pair(4.0, QColor(Qt::white)), std::pair(2.0, QColor(Qt::black))}) {
            p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(arc);
            p.setBrush(color);
            p.drawPolygon(head);
        }
        p.end();
        return QCursor(pixmap, 12, 12);
    }();
    return cursor;
}

// The resize cursor that points the way a handle at direction (on screen) pulls.
Qt::CursorShape resizeCursor(const QPointF &direction)
{
    // y is negated because screen y grows downward, which makes the angle count counter-clockwise
    // from the right. For example, up-right (1, -1) gives 45°, which is sector 1, the "/" cursor.
    qreal angle = qRadiansToDegrees(std::atan2(-direction.y(), direction.x()));
    const int sector = qRound(angle / 45.0);
    // Opposite directions share a cursor: -135° gives sector -3, and ((-3 % 4) + 4) % 4 = 1, the
    // same "/" as 45°; 180° gives sector 4, which folds to 0.
    switch (((sector % 4) + 4) % 4) {
    case 0:
        return Qt::SizeHorCursor;
    case 1:
        return Qt::SizeBDiagCursor;
    case 2:
        return Qt::SizeVerCursor;
    default:
        return Qt::SizeFDiagCursor;
    }
}

QPointF unitVector(const QPointF &v)
{
    const qreal length = std::hypot(v.x(), v.y());
    // A zero-length vector points straight up instead of dividing by zero.
    return length > 0 ? v / length : QPointF(0, -1);
}

} // namespace

CanvasView::CanvasView(Editor *editor, QWidget *parent)
    : QGraphicsView(editor->canvasScene(), parent), m_editor(editor)
{
    setObjectName(QLatin1String(ObjectName::CanvasView));
    setAcceptDrops(true);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setBackgroundBrush(QColor(60, 60, 66));
    setDragMode(QGraphicsView::RubberBandDrag);
    // No scroll bars: fitted, they would only come and go with each fit, and each change of the
    // view's size refits it; zoomed, the canvas pans with the middle button and the wheel.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sets the pannable scene rect before the anchors are chosen.
    followCanvasSize();
    // No anchor, because applyZoom keeps the point under the pointer fixed by scrolling itself.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    // Handles and guides lie outside the items they belong to.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    viewport()->setMouseTracking(true);
    // The handles are drawn in the foreground, so a change of selection has to repaint the
    // viewport.
    connect(scene(), &QGraphicsScene::selectionChanged, viewport(),
            QOverload<>::of(&QWidget::update));
    // The model asks this view to snap each move offset. The destructor clears the callback so the
    // model never calls a destroyed view.
    m_editor->model()->setMoveGuide(
        [this](const QList<kxa::ObjectItem *> &items, const QPointF &offset,
               Qt::KeyboardModifiers modifiers) { return snapMove(items, offset, modifiers); });
    // A video of another size gives the canvas its size, and the view room to pan around it.
    connect(editor, &Editor::videoChanged, this, [this] {
        followCanvasSize();
        // Only a fitted view refits; a zoomed one keeps its scale.
        if (!m_fit)
            return;
        // While a button is down the refit waits until release, so the scene does not shift under
        // the press.
        if (m_buttonDown)
            m_fitPending = true;
        else
            fit();
    });
    readSettings();
}

void CanvasView::followCanvasSize()
{
    // For a 1920×1080 canvas the scene rect runs from (-100000, -100000) to (101920, 101080). This
    // gives the hidden scroll bars their range for panning and zoom anchoring.
    const QRectF room = QRectF(QPointF(0, 0), QSizeF(m_editor->canvasSize()))
                            .adjusted(-PanRoom, -PanRoom, PanRoom, PanRoom);
    // The rect is set only when it differs from the current one.
    if (room != sceneRect())
        setSceneRect(room);
}

CanvasView::~CanvasView()
{
    // Clears the callback given to the model in the constructor.
    m_editor->model()->setMoveGuide(nullptr);
}

void CanvasView::readSettings()
{
    const QSettings settings;
    m_actionSafe = settings.value(ActionSafeKey, false).toBool();
    m_titleSafe = settings.value(TitleSafeKey, false).toBool();
}

void CanvasView::setShowActionSafe(bool on)
{
    m_actionSafe = on;
    // Each toggle is saved at once and repainted.
    QSettings().setValue(ActionSafeKey, on);
    viewport()->update();
}

void CanvasView::setShowTitleSafe(bool on)
{
    m_titleSafe = on;
    QSettings().setValue(TitleSafeKey, on);
    viewport()->update();
}

qreal CanvasView::zoom() const
{
    // Reads the horizontal scale. applyZoom sets equal scales on both axes, and fitInView keeps
    // the aspect ratio, so this is the zoom on both axes.
    return transform().m11();
}

void CanvasView::setZoom(qreal factor, std::optional<QPoint> at)
{
    // Any explicit zoom leaves fit mode, so later resizes and video changes stop refitting.
    m_fit = false;
    // The factor is clamped first: zooming in at 8 asks for 10 and gets 8.
    applyZoom(qBound(MinZoom, factor, MaxZoom), at ? *at : viewport()->rect().center());
}

void CanvasView::zoomIn()
{
    setZoom(zoom() * ZoomStep);
}

void CanvasView::zoomOut()
{
    setZoom(zoom() / ZoomStep);
}

void CanvasView::fitToView()
{
    m_fit = true;
    fit();
}

void CanvasView::showActualSize()
{
    setZoom(1.0);
}

void CanvasView::applyZoom(qreal factor, const QPoint &at)
{
    // Finds the scene point under the anchor before scaling, then after scaling scrolls by however
    // far that point has moved on screen. If it ends up 30 px to the right, the view scrolls +30
    // to bring it back under the anchor. Sub-pixel remainders are rounded away.
    const QPointF anchor(at);
    const QPointF fixed = viewportTransform().inverted().map(anchor);
    setTransform(QTransform::fromScale(factor, factor));
    const QPointF moved = viewportTransform().map(fixed) - anchor;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(moved.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(moved.y()));
    emit zoomChanged(zoom());
}

void CanvasView::fit()
{
    // Any refit that was waiting is satisfied by this one.
    m_fitPending = false;
    // The 20-unit margin is added in scene units, so it scales with the canvas rather than being
    // fixed in pixels.
    fitInView(canvasRect().adjusted(-20, -20, 20, 20), Qt::KeepAspectRatio);
    emit zoomChanged(zoom());
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    if (!m_fit)
        return;
    if (m_buttonDown)
        m_fitPending = true;
    else
        fit();
}

QRectF CanvasView::canvasRect() const
{
    // The canvas item's own rect mapped to the scene, so its position in the scene counts.
    return m_editor->canvasItem()->mapRectToScene(m_editor->canvasItem()->rect());
}

QRectF CanvasView::safeRect(qreal share) const
{
    // Centres a scaled copy of the canvas: share 0.9 of 1920×1080 gives 1728×972 at (96, 54).
    const QRectF canvas = canvasRect();
    const QSizeF size = canvas.size() * share;
    return QRectF(canvas.center() - QPointF(size.width(), size.height()) / 2, size);
}

QList<kxa::KXObjectItem *> CanvasView::selectedCaptions() const
{
    QList<kxa::KXObjectItem *> captions;
    // Each selected item is mapped through the editor's caption index. Items that map to no shown
    // caption, and hidden captions, are left out.
    for (QGraphicsItem *item : scene()->selectedItems())
        if (kxa::KXObjectItem *caption = m_editor->shownCaption(m_editor->indexOf(item));
            caption && caption->isVisible())
            captions.append(caption);
    return captions;
}

QPointF CanvasView::handlePos(const kxa::ObjectItem *item, Handle handle) const
{
    // Item units to viewport pixels, including the item's rotation and the zoom.
    const QTransform toView = item->sceneTransform() * viewportTransform();
    const QRectF r = item->rect();
    // Half the box on each axis, in the item's units, but at least half the handle spacing on
    // screen.
    const QPointF origin = toView.map(QPointF());
    // How many screen pixels one item unit spans along an axis, whatever the rotation.
    const auto screenLength = [&](const QPointF &unit) {
        const QPointF v = toView.map(unit) - origin;
        return std::hypot(v.x(), v.y());
    };
    const qreal sx = screenLength(QPointF(1, 0)), sy = screenLength(QPointF(0, 1));
    // A caption shown only a few pixels wide still spreads its handles at least HandleSpacing
    // screen pixels from its centre, so the handles do not pile up. A degenerate scale of zero
    // adds no floor.
    const qreal halfW = qMax(r.width() / 2, sx > 0 ? handles::HandleSpacing / sx : 0.0);
    const qreal halfH = qMax(r.height() / 2, sy > 0 ? handles::HandleSpacing / sy : 0.0);
    if (handle == Handle::Rotation) {
        const QPointF top = toView.map(QPointF(r.center().x(), r.center().y() - halfH));
        // The caption's "up" on screen, taken from one item unit further up, so the rotation knob
        // sits RotationDistance pixels beyond the top along the caption's own rotated axis.
        const QPointF up = toView.map(QPointF(r.center().x(), r.center().y() - halfH - 1)) - top;
        return top + unitVector(up) * handles::RotationDistance;
    }
    const QPointF u = handles::unitOf(handle);
    // The handle's unit offset is scaled by the half sizes and placed around the centre of the
    // box.
    return toView.map(r.center() + QPointF(u.x() * halfW, u.y() * halfH));
}

Handle CanvasView::handleAt(const QPoint &pos, kxa::ObjectItem **item) const
{
    const QPointF at(pos);
    // Each handle's square hit area is half its drawn size plus 2 px of slack.
    const qreal reach = handles::HandleSize / 2 + 2;
    // Captions are tried in selection order, and the first one with a handle under the pointer
    // wins.
    for (kxa::KXObjectItem *caption : selectedCaptions()) {
        // Captions that cannot be moved have no handles, the same rule drawForeground follows.
        if (!(caption->flags() & QGraphicsItem::ItemIsMovable))
            continue;
        Handle found = Handle::None;
        const QPointF rotation = handlePos(caption, Handle::Rotation);
        // The rotation knob is tested first and wins over any resize handle it overlaps, with 3 px
        // of slack around its circle.
        if (std::hypot(at.x() - rotation.x(), at.y() - rotation.y()) <= handles::RotationRadius + 3)
            found = Handle::Rotation;
        for (Handle h : ResizeHandles) {
            const QPointF p = handlePos(caption, h);
            if (found == Handle::None && qAbs(at.x() - p.x()) <= reach &&
                qAbs(at.y() - p.y()) <= reach)
                found = h;
        }
        if (found != Handle::None) {
            if (item)
                *item = caption;
            return found;
        }
    }
    return Handle::None;
}

void CanvasView::mousePressEvent(QMouseEvent *event)
{
    // Marks a press so refits wait, and forgets the last move's box so a new move starts fresh.
    m_buttonDown = true;
    m_moveStart.reset();
    // Middle-button panning never reaches the scene.
    if (event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_panLast = event->pos();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The context menu acts on the caption under the pointer: one not selected yet becomes
        // the selection. The scene would otherwise take the press as one on empty canvas.
        for (QGraphicsItem *item : items(event->pos())) {
            // items() lists the topmost item first, so the break below stops at the caption the
            // user sees.
            auto *caption = dynamic_cast<kxa::KXObjectItem *>(item->topLevelItem());
            if (!caption || m_editor->indexOf(caption) < 0)
                continue;
            if (!caption->isSelected()) {
                // Announced as an unmodified press before the selection is replaced with this
                // caption alone.
                emit pressed(Qt::NoModifier);
                scene()->clearSelection();
                caption->setSelected(true);
            }
            break;
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        emit pressed(event->modifiers());
    kxa::ObjectItem *item = nullptr;
    const Handle handle =
        event->button() == Qt::LeftButton ? handleAt(event->pos(), &item) : Handle::None;
    if (handle != Handle::None) {
        // Records the start geometry and the press point in both view and scene coordinates.
        // Nothing changes until the pointer has moved far enough to count as a drag.
        m_handleDrag = HandleDrag{item,
                                  handle,
                                  {item->pos(), item->rect().size(), item->rot()},
                                  event->pos(),
                                  viewportTransform().inverted().map(event->localPos()),
                                  false};
        event->accept();
        return;
    }
    // Left presses on a caption body or on empty canvas go to the scene, which moves captions or
    // draws a rubber band.
    QGraphicsView::mousePressEvent(event);
}

void CanvasView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_panning) {
        const QPoint delta = event->pos() - m_panLast;
        m_panLast = event->pos();
        // Panning leaves fit mode; dragging right scrolls left, so the canvas follows the pointer.
        m_fit = false;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        event->accept();
        return;
    }
    // item is a QPointer: if the caption is deleted mid-drag it becomes null, and moves pass to
    // the scene instead.
    if (m_handleDrag.item) {
        dragHandle(event->pos(), event->modifiers());
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
    // The cursor shape changes only while hovering, never during a drag.
    if (event->buttons() == Qt::NoButton)
        showCursor(event->pos());
}

void CanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    // A middle release ends panning and a left release ends a handle drag. Other buttons are only
    // swallowed.
    if (m_panning || m_handleDrag.handle != Handle::None) {
        if (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton) {
            m_panning = m_panning && event->button() != Qt::MiddleButton;
            if (event->button() == Qt::LeftButton)
                m_handleDrag = HandleDrag();
        }
        event->accept();
    } else {
        QGraphicsView::mouseReleaseEvent(event);
    }
    // Every release drops the move box and the guides.
    m_moveStart.reset();
    setGuides(std::nullopt, std::nullopt);
    // Counts the buttons still held, so releasing one of two keeps a refit deferred.
    m_buttonDown = event->buttons() != Qt::NoButton;
    if (!m_buttonDown && m_fitPending)
        fit();
    if (!m_buttonDown)
        showCursor(event->pos());
}

void CanvasView::dragHandle(const QPoint &at, Qt::KeyboardModifiers modifiers)
{
    HandleDrag &d = m_handleDrag;
    kxa::ObjectItem *item = d.item;
    // A click on a handle without a real drag changes nothing and leaves no undo step.
    if (!d.started) {
        if ((at - d.pressView).manhattanLength() < QApplication::startDragDistance())
            return;
        d.started = true;
        // One snapshot per drag, taken before the first change and never merged, so each drag
        // undoes as a single step.
        if (d.handle == Handle::Rotation)
            m_editor->model()->snapshot(item, kxa::Undo_Property, kxa::Undo_Rotation,
                                        kxa::SceneModel::Merge::Never);
        else
            m_editor->model()->snapshot(item, kxa::Undo_Geometry, kxa::Undo_NoCode,
                                        kxa::SceneModel::Merge::Never);
        // The snap targets are gathered once per drag and leave out the caption being dragged.
        collectSnapLines({item});
    }
    // The item's pos is in its parent's coordinates, so pointer positions are mapped there.
    auto toParent = [item](const QPointF &scenePos) {
        return item->parentItem() ? item->parentItem()->mapFromScene(scenePos) : scenePos;
    };
    const QPointF pointer = toParent(viewportTransform().inverted().map(QPointF(at)));
    const bool shift = modifiers & Qt::ShiftModifier;
    // Each move recomputes everything from the start geometry, so errors never build up across
    // moves.
    handles::Geometry g = d.start;
    std::optional<qreal> guideX;
    std::optional<qreal> guideY;
    if (d.handle == Handle::Rotation) {
        g.rotation =
            handles::rotated(d.start.rotation, d.start.pos, toParent(d.pressScene), pointer, shift);
    } else {
        // The handle follows the pointer's way from the press, wherever on the handle it was.
        const QPointF u = handles::unitOf(d.handle);
        // Where the grabbed handle sat in the unrotated caption at the press. The pointer's travel
        // is unrotated and added to it. For an upright caption 200 wide, the Right handle moved 30
        // px to the right gives local (130, 0).
        const QPointF grabbed(u.x() * d.start.size.width() / 2, u.y() * d.start.size.height() / 2);
        const QPointF local =
            grabbed +
            QTransform().rotate(d.start.rotation).inverted().map(pointer - toParent(d.pressScene));
        // Whatever the caption asks for, it never gets smaller than 8×8.
        const QSizeF minimum = item->minimumSize().expandedTo(QSizeF(8, 8));
        g = handles::resized(d.start, d.handle, local, shift, minimum);
        // Only a caption that stands upright has edges along the lines.
        if (!(modifiers & Qt::AltModifier) && qFuzzyIsNull(d.start.rotation)) {
            // Six screen pixels become 3 canvas units at zoom 2.
            const qreal tolerance = SnapDistance / zoom();
            // g.pos is the box's centre, as the rect set below is always centred on it.
            auto box = [](const handles::Geometry &geometry) {
                return QRectF(geometry.pos -
                                  QPointF(geometry.size.width(), geometry.size.height()) / 2,
                              geometry.size);
            };
            // Only the edges this handle moves are tested; the Top and Bottom handles have u.x()
            // == 0 and never snap in x.
            auto edgeX = [u](const QRectF &r) { return u.x() > 0 ? r.right() : r.left(); };
            auto edgeY = [u](const QRectF &r) { return u.y() > 0 ? r.bottom() : r.top(); };
            const QRectF before = box(g);
            std::optional<Snapper::Hit> hx;
            std::optional<Snapper::Hit> hy;
            if (u.x() != 0)
                hx = m_snapper.snapX({edgeX(before)}, tolerance);
            if (u.y() != 0)
                hy = m_snapper.snapY({edgeY(before)}, tolerance);
            const bool proportional = shift && handles::isCorner(d.handle);
            // Kept proportions let one edge snap, the nearer one.
            if (proportional && hx && hy) {
                // On a tie, the x snap is kept.
                if (qAbs(hx->offset) <= qAbs(hy->offset))
                    hy.reset();
                else
                    hx.reset();
            }
            if (hx || hy) {
                // The snap offset grows or shrinks the size in the handle's direction. For
                // example, a Right handle whose edge is at 995, near a line at 1000, gets +5 in
                // width; a Left handle with the same +5 loses 5.
                const double w = g.size.width() + (hx ? u.x() * hx->offset : 0);
                const double h = g.size.height() + (hy ? u.y() * hy->offset : 0);
                // With kept proportions, 0 is passed for the axis that did not snap.
                g = handles::resizedTo(d.start, d.handle, proportional && !hx ? 0 : w,
                                       proportional && !hy ? 0 : h, proportional, minimum);
                const QRectF after = box(g);
                // A size held at its minimum may not reach the line.
                if (hx && qAbs(edgeX(after) - hx->line) < 1e-6)
                    guideX = hx->line;
                if (hy && qAbs(edgeY(after) - hy->line) < 1e-6)
                    guideY = hy->line;
            }
        }
    }
    // Nothing snapped means both guides are null, which clears them.
    setGuides(guideX, guideY);
    const QSizeF size = g.size;
    // The new rect stays centred on the item's position.
    item->setPosAndRect(g.pos,
                        QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()),
                        d.start.pos, g.pos - d.start.pos, g.rotation, 1.0);
    item->update();
}

void CanvasView::collectSnapLines(const QList<kxa::ObjectItem *> &dragged)
{
    // The snap targets are the canvas, any safe frames that are shown, and every visible shown
    // caption not being dragged.
    m_snapper.clear();
    m_snapper.addRect(canvasRect());
    if (m_actionSafe)
        m_snapper.addRect(safeRect(ActionSafe));
    if (m_titleSafe)
        m_snapper.addRect(safeRect(TitleSafe));
    for (int i = 0; i < m_editor->captionCount(); ++i) {
        kxa::KXObjectItem *caption = m_editor->shownCaption(i);
        if (caption && caption->isVisible() && !dragged.contains(caption))
            m_snapper.addRect(caption->mapRectToScene(caption->rect()));
    }
}

// The dragged captions' common box snaps with its edges or centre; a held Alt lets it go
// where the pointer goes.
QPointF CanvasView::snapMove(const QList<kxa::ObjectItem *> &items, const QPointF &offset,
                             Qt::KeyboardModifiers modifiers)
{
    // Items of other scenes share the model.
    if (items.isEmpty() || items.first()->scene() != scene())
        return offset;
    // The box is taken once per drag, and every later offset is measured from it; press and
    // release reset it.
    if (!m_moveStart) {
        // Asked first before anything has moved.
        QRectF box;
        for (const kxa::ObjectItem *item : items)
            box |= item->mapRectToScene(item->rect());
        m_moveStart = box;
        collectSnapLines(items);
    }
    // Alt skips snapping and clears the guides, but the box stays cached in case Alt is let go
    // mid-drag.
    if (modifiers & Qt::AltModifier) {
        setGuides(std::nullopt, std::nullopt);
        return offset;
    }
    const QRectF box = m_moveStart->translated(offset);
    const qreal tolerance = SnapDistance / zoom();
    // Each axis offers its two edges and its centre as candidates for a line.
    const auto hx = m_snapper.snapX({box.left(), box.center().x(), box.right()}, tolerance);
    const auto hy = m_snapper.snapY({box.top(), box.center().y(), box.bottom()}, tolerance);
    setGuides(hx ? std::optional<qreal>(hx->line) : std::nullopt,
              hy ? std::optional<qreal>(hy->line) : std::nullopt);
    // A left edge at 97 snapping to a line at 100 adds +3 to the offset.
    return offset + QPointF(hx ? hx->offset : 0, hy ? hy->offset : 0);
}

void CanvasView::setGuides(std::optional<qreal> x, std::optional<qreal> y)
{
    // Repaints only when a guide has actually changed.
    if (x == m_guideX && y == m_guideY)
        return;
    m_guideX = x;
    m_guideY = y;
    viewport()->update();
}

void CanvasView::showCursor(const QPoint &at)
{
    kxa::ObjectItem *item = nullptr;
    const Handle handle = handleAt(at, &item);
    if (handle == Handle::Rotation) {
        viewport()->setCursor(rotateCursor());
        return;
    }
    if (handle != Handle::None) {
        // Corners pull diagonally whatever the caption's proportions; rotation turns them.
        const QTransform toView = item->sceneTransform() * viewportTransform();
        viewport()->setCursor(
            resizeCursor(toView.map(handles::unitOf(handle)) - toView.map(QPointF())));
        return;
    }
    // Hovering over any part of a movable caption shows the move cursor.
    for (QGraphicsItem *under : items(at))
        if (m_editor->indexOf(under->topLevelItem()) >= 0 &&
            (under->topLevelItem()->flags() & QGraphicsItem::ItemIsMovable)) {
            viewport()->setCursor(Qt::SizeAllCursor);
            return;
        }
    viewport()->unsetCursor();
}

void CanvasView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch is 120 units: one up multiplies the zoom by 1.25, two down divide it by
        // 1.5625, and finer wheels give fractional steps.
        const qreal steps = event->angleDelta().y() / 120.0;
        if (steps != 0)
            setZoom(zoom() * std::pow(ZoomStep, steps), event->position().toPoint());
        event->accept();
        return;
    }
    // A fitted canvas stays put; a zoomed one scrolls.
    if (m_fit) {
        // The wheel is swallowed, so it cannot scroll the fitted canvas away.
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void CanvasView::keyPressEvent(QKeyEvent *event)
{
    QGraphicsItem *focus = scene()->focusItem();
    const auto selected = scene()->selectedItems();
    // When the focus is not on a selected item, it moves to the first selected one in the scene's
    // list.
    if ((!focus || !focus->isSelected()) && !selected.isEmpty())
        scene()->setFocusItem(selected.first());
    QGraphicsView::keyPressEvent(event);
}

void CanvasView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QGraphicsView::drawForeground(painter, rect);
    painter->save();
    painter->setBrush(Qt::NoBrush);
    if (m_actionSafe) {
        // Width 0 is Qt's cosmetic pen: one pixel wide at any zoom.
        painter->setPen(QPen(QColor(255, 255, 255, 120), 0, Qt::DashLine));
        painter->drawRect(safeRect(ActionSafe));
    }
    if (m_titleSafe) {
        painter->setPen(QPen(QColor(255, 220, 80, 150), 0, Qt::DashLine));
        painter->drawRect(safeRect(TitleSafe));
    }

    // The rest is as large on screen at any zoom.
    const QTransform toView = viewportTransform();
    // From here on, drawing is in viewport pixels.
    painter->resetTransform();
    // Sharp one-pixel lines, not two half-bright ones.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(GuideColor, 1));
    if (m_guideX) {
        // Rounded to a whole pixel, so the non-antialiased line is sharp.
        const int x = qRound(toView.map(QPointF(*m_guideX, 0)).x());
        painter->drawLine(x, 0, x, viewport()->height());
    }
    if (m_guideY) {
        const int y = qRound(toView.map(QPointF(0, *m_guideY)).y());
        painter->drawLine(0, y, viewport()->width(), y);
    }

    // Handles are drawn antialiased again.
    painter->setRenderHint(QPainter::Antialiasing, true);
    for (kxa::KXObjectItem *caption : selectedCaptions()) {
        if (!(caption->flags() & QGraphicsItem::ItemIsMovable))
            continue;
        const QTransform itemToView = caption->sceneTransform() * toView;
        painter->setPen(QPen(HandleColor, 1));
        painter->setBrush(Qt::NoBrush);
        // The outline is a polygon, so it turns with a rotated caption.
        painter->drawPolygon(itemToView.map(QPolygonF(caption->rect())));
        const QRectF r = caption->rect();
        // A stem from the middle of the top edge to the rotation knob.
        const QPointF top = itemToView.map(QPointF(r.center().x(), r.top()));
        const QPointF rotation = handlePos(caption, Handle::Rotation);
        painter->drawLine(top, rotation);
        painter->setBrush(Qt::white);
        painter->drawEllipse(rotation, handles::RotationRadius, handles::RotationRadius);
        const qreal half = handles::HandleSize / 2;
        // Each resize handle is a square HandleSize pixels across, centred on its position.
        for (Handle h : ResizeHandles)
            painter->drawRect(QRectF(handlePos(caption, h) - QPointF(half, half),
                                     QSizeF(handles::HandleSize, handles::HandleSize)));
    }
    painter->restore();
}

void CanvasView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only template drags are accepted; anything else gets no drop cursor.
    if (event->mimeData()->hasFormat(QLatin1String(TemplateMimeType)))
        event->acceptProposedAction();
}

void CanvasView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QLatin1String(TemplateMimeType)))
        event->acceptProposedAction();
}

void CanvasView::dropEvent(QDropEvent *event)
{
    bool ok = false;
    // The payload is the template index as decimal text; anything that is not a number is ignored.
    const int index = event->mimeData()->data(QLatin1String(TemplateMimeType)).toInt(&ok);
    if (!ok)
        return;
    // The drop point is given in the canvas item's coordinates.
    const QPointF at = m_editor->canvasItem()->mapFromScene(mapToScene(event->pos()));
    // The new caption becomes the only selection. When addFromTemplate returns null, the drop is
    // left unaccepted.
    if (kxa::KXObjectItem *caption = m_editor->addFromTemplate(index, at)) {
        scene()->clearSelection();
        caption->setSelected(true);
        event->acceptProposedAction();
    }
}
