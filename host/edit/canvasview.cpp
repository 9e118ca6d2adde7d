#include "host/edit/canvasview.h"

#include "host/edit/editor.h"
#include "kxalib/kxobjectitem.h"

#include <QDragEnterEvent>
#include <QGraphicsRectItem>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>

const char *const TemplateMimeType = "application/x-textitem-template";

CanvasView::CanvasView(Editor *editor, QWidget *parent)
    : QGraphicsView(editor->canvasScene(), parent), m_editor(editor)
{
    setObjectName(QStringLiteral("canvasView"));
    setAcceptDrops(true);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setBackgroundBrush(QColor(60, 60, 66));
    setDragMode(QGraphicsView::RubberBandDrag);
    // The canvas always fits the view: scroll bars would only come and go with each fit, and
    // each change of the view's size refits it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    if (m_buttonDown)
        m_fitPending = true;
    else
        fit();
}

void CanvasView::mousePressEvent(QMouseEvent *event)
{
    m_buttonDown = true;
    QGraphicsView::mousePressEvent(event);
}

void CanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
    m_buttonDown = event->buttons() != Qt::NoButton;
    if (!m_buttonDown && m_fitPending)
        fit();
}

void CanvasView::keyPressEvent(QKeyEvent *event)
{
    QGraphicsItem *focus = scene()->focusItem();
    const auto selected = scene()->selectedItems();
    if ((!focus || !focus->isSelected()) && !selected.isEmpty())
        scene()->setFocusItem(selected.first());
    QGraphicsView::keyPressEvent(event);
}

void CanvasView::fit()
{
    m_fitPending = false;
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
    const int index = event->mimeData()->data(QLatin1String(TemplateMimeType)).toInt(&ok);
    if (!ok)
        return;
    const QPointF at = m_editor->canvasItem()->mapFromScene(mapToScene(event->pos()));
    if (kxa::KXObjectItem *caption = m_editor->addFromTemplate(index, at)) {
        scene()->clearSelection();
        caption->setSelected(true);
        event->acceptProposedAction();
    }
}
