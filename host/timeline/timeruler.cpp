#include "host/timeline/timeruler.h"

#include "host/edit/editor.h"
#include "host/timeline/timecode.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

TimeRuler::TimeRuler(Editor *editor, QGraphicsView *view, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_view(view)
{
    setObjectName(QStringLiteral("timeRuler"));
    setFixedHeight(Height);
    auto repaint = [this] { update(); };
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::rangeChanged, this, repaint);
    connect(editor, &Editor::frameRateChanged, this, repaint);
    connect(editor, &Editor::timeChanged, this, repaint);
}

qreal TimeRuler::xOf(qint64 frame) const
{
    return m_view->mapFromScene(QPointF(frame * Editor::PixelsPerFrame, 0)).x() +
           m_view->viewport()->x();
}

int TimeRuler::step() const
{
    const int fps = qMax(1, m_editor->frameRate());
    const qreal pixelsPerFrame = Editor::PixelsPerFrame * m_view->transform().m11();
    const int room = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00:00")) + 16;
    for (int seconds : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600})
        if (qint64(seconds) * fps * pixelsPerFrame >= room)
            return seconds * fps;
    return 7200 * fps;
}

void TimeRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    const int fps = qMax(1, m_editor->frameRate());
    const int labelled = step();
    // Five small ticks between labels.
    const int minor = qMax(1, labelled / 5);
    const qreal left = m_view->mapToScene(QPoint(0, 0)).x() / Editor::PixelsPerFrame;
    const qreal right =
        m_view->mapToScene(QPoint(m_view->viewport()->width(), 0)).x() / Editor::PixelsPerFrame;
    for (qint64 frame = qMax<qint64>(0, qint64(std::floor(left / minor)) * minor);
         frame <= right + minor; frame += minor) {
        const qreal x = xOf(frame);
        const bool major = frame % labelled == 0;
        painter.drawLine(QPointF(x, height() - (major ? 8 : 4)), QPointF(x, height()));
        if (major)
            painter.drawText(QPointF(x + 3, height() - 9), timecode::format(frame, fps));
    }
    // The playhead's place on the scale.
    const qreal now = xOf(m_editor->currentTime());
    painter.setPen(QColor(230, 60, 60));
    painter.drawLine(QPointF(now, 0), QPointF(now, height()));
}

void TimeRuler::seekTo(int x)
{
    const QPointF scene = m_view->mapToScene(QPoint(x - m_view->viewport()->x(), 0));
    m_editor->seek(int(qMax(0.0, std::round(scene.x() / Editor::PixelsPerFrame))));
    m_editor->playFrame();
}

void TimeRuler::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        seekTo(event->pos().x());
}

void TimeRuler::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        seekTo(event->pos().x());
}
