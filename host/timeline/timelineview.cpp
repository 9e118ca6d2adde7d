#include "host/timeline/timelineview.h"

#include "host/edit/editor.h"

#include <QWheelEvent>

TimelineView::TimelineView(Editor *editor, QWidget *parent)
    : QGraphicsView(editor->timelineScene(), parent), m_editor(editor)
{
    setObjectName(QStringLiteral("timelineView"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(QColor(40, 40, 46));
}

void TimelineView::setZoom(qreal zoom)
{
    setTransform(QTransform::fromScale(qBound(0.05, zoom, 64.0), 1.0));
}

void TimelineView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        setZoom(zoom() * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void TimelineView::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    if (!itemAt(event->pos())) {
        m_editor->seek(int(mapToScene(event->pos()).x() / Editor::PixelsPerFrame));
        m_editor->playFrame();
    }
}
