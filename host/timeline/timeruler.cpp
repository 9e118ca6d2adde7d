/*
 * Paints the time scale above the timeline view and turns presses and drags on it into seeks. It
 * places ticks from the view's transform and scroll position, so it repaints when the view's
 * horizontal scroll bar moves or changes range, the time format changes or the playhead moves.
 * stepSeconds picks the label spacing, paintEvent walks labelled seconds across the visible
 * frames, and seekTo maps a ruler x back through the view to a frame.
 */
#include "host/timeline/timeruler.h"

#include "host/edit/editor.h"
#include "host/timeline/objectnames.h"
#include "host/project/timecode.h"
#include "host/timeline/timelinescene.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

TimeRuler::TimeRuler(Editor *editor, QGraphicsView *view, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_view(view)
{
    setObjectName(QLatin1String(ObjectName::TimeRuler));
    setFixedHeight(Height);
    auto repaint = [this] { update(); };
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::rangeChanged, this, repaint);
    connect(editor, &Editor::timeFormatChanged, this, repaint);
    connect(editor->playhead(), &Playhead::timeChanged, this, repaint);
}

qreal TimeRuler::xOf(qint64 frame) const
{
    // Adding viewport()->x() gives the x within the view's own frame; seekTo subtracts it again.
    return m_view->mapFromScene(QPointF(frame * TimelineScene::PixelsPerFrame, 0)).x() +
           m_view->viewport()->x();
}

int TimeRuler::step() const
{
    return int(
        timecode::frameOfSecond(stepSeconds(), m_editor->frameRate(), m_editor->timecodeStyle()));
}

int TimeRuler::stepSeconds() const
{
    const FrameRate &rate = m_editor->frameRate();
    const qreal pixelsPerFrame = TimelineScene::PixelsPerFrame * m_view->transform().m11();
    // Room for one label: the width of the timecode at 3599 seconds plus 16 pixels of gap.
    const int room =
        fontMetrics().horizontalAdvance(m_editor->timecode(rate.frameAtSeconds(3599))) + 16;
    // The first step whose on-screen width reaches the room wins: with 25 frames to a second, zoom
    // 1 and room 100, 1 second is 50 pixels and 2 seconds is 100, so 2 is chosen.
    for (int seconds : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600})
        if (timecode::frameOfSecond(seconds, rate, m_editor->timecodeStyle()) * pixelsPerFrame >=
            room)
            return seconds;
    return 7200;
}

void TimeRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    const FrameRate &rate = m_editor->frameRate();
    const timecode::Style style = m_editor->timecodeStyle();
    // Labels where the timecode shows whole seconds, with five small ticks between them.
    const qint64 stepped = stepSeconds();
    const qreal left = m_view->mapToScene(QPoint(0, 0)).x() / TimelineScene::PixelsPerFrame;
    const qreal right = m_view->mapToScene(QPoint(m_view->viewport()->width(), 0)).x() /
                        TimelineScene::PixelsPerFrame;
    // Starts a step before the second at the left edge, no earlier than 0, then rounds down to a
    // multiple of the step, so a label partly off the left edge still has its ticks.
    const qint64 firstSecond = qMax<qint64>(0, qint64(rate.secondsAt(qint64(left))) - stepped);
    for (qint64 second = firstSecond / stepped * stepped;; second += stepped) {
        const qint64 frame = timecode::frameOfSecond(second, rate, style);
        if (frame > right)
            break;
        const qint64 next = timecode::frameOfSecond(second + stepped, rate, style);
        // The first tick of each step is 8 pixels tall and carries the label; four 4-pixel ticks
        // split the step into fifths.
        for (int minor = 0; minor < 5; ++minor) {
            const qreal x = xOf(frame + (next - frame) * minor / 5);
            painter.drawLine(QPointF(x, height() - (minor == 0 ? 8 : 4)), QPointF(x, height()));
        }
        painter.drawText(QPointF(xOf(frame) + 3, height() - 9), m_editor->timecode(frame));
    }
    // The playhead's place on the scale.
    const qreal now = xOf(m_editor->currentTime());
    painter.setPen(QColor(230, 60, 60));
    painter.drawLine(QPointF(now, 0), QPointF(now, height()));
}

void TimeRuler::seekTo(int x)
{
    // Ruler x becomes viewport x before mapping into the scene; the frame is rounded and never
    // below 0.
    const QPointF scene = m_view->mapToScene(QPoint(x - m_view->viewport()->x(), 0));
    m_editor->playhead()->seek(
        int(qMax(0.0, std::round(scene.x() / TimelineScene::PixelsPerFrame))));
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
