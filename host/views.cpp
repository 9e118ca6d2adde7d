/*
 * Three graphics views over the editor's scenes that together drag templates onto the canvas and
 * move the playhead. The library view turns a press on a template tile, followed by a left-button
 * drag past the start distance, into a drag whose data is the tile's index as decimal text under
 * TemplateMimeType. The canvas view accepts only that format and, on a drop, asks the editor to
 * add a caption from that template at the drop point, then selects it. The timeline view scales
 * horizontally only and seeks when a click lands on empty space.
 */
#include "views.h"

#include "editor.h"
#include "kxobjectitem.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsRectItem>
#include <QMimeData>
#include <QScrollBar>

// The payload is the template index written with QByteArray::number; dropEvent parses it back with
// toInt.
const char *const TemplateMimeType = "application/x-textitem-template";

CanvasView::CanvasView(Editor *editor, QWidget *parent)
    : QGraphicsView(editor->canvasScene(), parent), m_editor(editor)
{
    setObjectName(QStringLiteral("canvasView"));
    setAcceptDrops(true);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setBackgroundBrush(QColor(60, 60, 66));
    setDragMode(QGraphicsView::RubberBandDrag);
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The canvas rectangle plus a 20-unit margin on each side is refitted on every resize, so the
    // whole canvas stays visible at the largest scale that keeps its aspect.
    fitInView(m_editor->canvasItem()->rect().adjusted(-20, -20, 20, 20), Qt::KeepAspectRatio);
}

void CanvasView::dragEnterEvent(QDragEnterEvent *event)
{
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
    // Data that does not parse as a number leaves ok false, and the drop is ignored.
    const int index = event->mimeData()->data(QLatin1String(TemplateMimeType)).toInt(&ok);
    if (!ok)
        return;
    // The drop point goes from view to scene coordinates and then to the canvas item's own
    // coordinates, so the position passed on is relative to the canvas, not the scene.
    const QPointF at = m_editor->canvasItem()->mapFromScene(mapToScene(event->pos()));
    // The drop is accepted only when the editor returns a caption; a null result leaves the drag
    // unaccepted.
    if (kxa::KXObjectItem *caption = m_editor->addFromTemplate(index, at)) {
        scene()->clearSelection();
        caption->setSelected(true);
        event->acceptProposedAction();
    }
}

LibraryView::LibraryView(Editor *editor, QWidget *parent)
    : QGraphicsView(editor->libraryScene(), parent), m_editor(editor)
{
    setObjectName(QStringLiteral("libraryView"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
}

void LibraryView::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    m_pressPos = event->pos();
    m_pressed = -1;
    // Every tile is compared with the topmost item under the press; m_pressed stays -1 when the
    // press misses all tiles.
    for (int i = 0; i < m_editor->templateCount(); ++i)
        if (itemAt(event->pos()) == m_editor->templateTile(i))
            m_pressed = i;
}

void LibraryView::mouseMoveEvent(QMouseEvent *event)
{
    // Without a pressed tile, without the left button, or before the pointer has moved the start
    // distance (Manhattan length), the move goes to the base view.
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton) ||
        (event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(TemplateMimeType), QByteArray::number(m_pressed));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const QRectF tile = m_editor->templateTile(m_pressed)->sceneBoundingRect();
    // The drag image is a grab of the view area the tile covers.
    drag->setPixmap(grab(mapFromScene(tile).boundingRect()));
    // Cleared before exec, which runs the drag to its end, so later moves of the same press cannot
    // start a second drag.
    m_pressed = -1;
    drag->exec(Qt::CopyAction);
}

TimelineView::TimelineView(Editor *editor, QWidget *parent)
    : QGraphicsView(editor->timelineScene(), parent), m_editor(editor)
{
    setObjectName(QStringLiteral("timelineView"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(QColor(40, 40, 46));
}

void TimelineView::setZoom(qreal zoom)
{
    // Only x is scaled, clamped to 0.05..64; y stays 1.
    setTransform(QTransform::fromScale(qBound(0.05, zoom, 64.0), 1.0));
}

void TimelineView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch up multiplies by 1.25, down by 0.8, so 1.0 goes to 1.25 and back to 1.0.
        setZoom(zoom() * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void TimelineView::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    // Only a click with no item under it seeks; clicks on items are left to the base class alone.
    if (!itemAt(event->pos())) {
        // The scene x divided by Editor::PixelsPerFrame, truncated by the int conversion, is the
        // frame to seek to.
        m_editor->seek(int(mapToScene(event->pos()).x() / Editor::PixelsPerFrame));
        m_editor->playFrame();
    }
}
