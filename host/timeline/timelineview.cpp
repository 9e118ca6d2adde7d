/*
 * Shows the editor's timeline scene and turns mouse and wheel input on it into seeks, zooms and
 * clip drags. Scrolls, resizes, showing and zoom changes report the visible scene rectangle to the
 * TimelineScene, which makes clips for what is in sight. A left press on a clip builds a Drag
 * holding a ClipGesture. Moves past the start-drag distance feed dragTo, which only previews the
 * new span on the clip. A release, cancelDrag or the next press ends it through endDrag, which
 * either commits one setSpan to the editor or puts the original span back. Labels, warning marks
 * and the snap line are painted over the scene in drawForeground.
 */
#include "host/timeline/timelineview.h"

#include "host/edit/editor.h"
#include "host/timeline/checkmarks.h"
#include "host/timeline/objectnames.h"
#include "host/timeline/timelinescene.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QUndoStack>
#include <QWheelEvent>
#include <climits>
#include <cmath>

// TimelineScene::of is called for the base's scene and for m_timeline; both get the editor's one
// timeline.
TimelineView::TimelineView(Editor *editor, QWidget *parent)
    : QGraphicsView(TimelineScene::of(editor)->scene(), parent), m_editor(editor),
      m_timeline(TimelineScene::of(editor))
{
    setObjectName(QLatin1String(ObjectName::TimelineView));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(QColor(40, 40, 46));
    // Mouse tracking lets mouseMoveEvent see moves with no button held, so the resize cursor can
    // show over a clip's grips.
    viewport()->setMouseTracking(true);
    // The clips' labels show the captions' texts: any edit, undo or redo may change one.
    auto relabel = [this] { viewport()->update(); };
    connect(editor->undoStack(), &QUndoStack::indexChanged, this, relabel);
    connect(editor->model(), &kxa::SceneModel::snapshotTaken, this, relabel);
    connect(editor, &Editor::projectChanged, this, relabel);
}

void TimelineView::setZoomLevel(int level)
{
    level = qBound(MinZoomLevel, level, MaxZoomLevel);
    if (level == m_zoomLevel)
        return;
    m_zoomLevel = level;
    // Only x is scaled: level 10 gives 2.0, level -40 gives 1/16, level 60 gives 64; track heights
    // stay as they are.
    setTransform(QTransform::fromScale(std::pow(2.0, level / 10.0), 1.0));
    // The visible time range changes with the scale, so the scene is told before listeners hear of
    // the new level.
    reportWindow();
    emit zoomLevelChanged(level);
}

// The editor makes clips for what is in sight and lets go of those far from it.
void TimelineView::reportWindow()
{
    // The viewport rectangle is mapped into the scene, and boundingRect turns the mapped polygon
    // back into a rectangle.
    m_timeline->setClipWindow(mapToScene(viewport()->rect()).boundingRect());
}

void TimelineView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    reportWindow();
}

void TimelineView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    reportWindow();
}

void TimelineView::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    reportWindow();
}

void TimelineView::followTime(int time)
{
    // x is the time's position in viewport pixels.
    const int x = mapFromScene(QPointF(time * TimelineScene::PixelsPerFrame, 0)).x();
    const int width = viewport()->width();
    const int margin = width / 10;
    QScrollBar *bar = horizontalScrollBar();
    // Past the right margin the time is scrolled to a tenth of the width from the left; before the
    // left edge it is scrolled to a tenth from the right. E.g. width 800 gives margin 80; at x 750
    // the bar moves by 670 and the time lands at x 80.
    if (x > width - margin)
        bar->setValue(bar->value() + x - margin);
    else if (x < 0)
        bar->setValue(bar->value() + x - (width - margin));
}

QString TimelineView::clipToolTip(int caption) const
{
    const kxa::Span s = m_editor->span(caption);
    const QString length = m_editor->durationText(s.start, s.duration);
    QString tip = tr("Start %1\nEnd %2\nDuration %3")
                      .arg(m_editor->timecode(s.start), m_editor->timecode(s.end()), length);
    // The note is kept by the scene even while the caption has no clip; an empty note adds
    // nothing.
    const QString reasons = m_timeline->clipNote(caption);
    if (!reasons.isEmpty())
        tip += QLatin1String("\n\n") + reasons;
    return tip;
}

bool TimelineView::viewportEvent(QEvent *event)
{
    // Only tooltips over a clip are answered here; anywhere else the base handles the event.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int i = captionAt(help->pos());
        if (i >= 0) {
            QToolTip::showText(help->globalPos(), clipToolTip(i), viewport());
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

void TimelineView::wheelEvent(QWheelEvent *event)
{
    // Without Ctrl the wheel scrolls as usual.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // The time under the mouse stays where it is.
    const QPoint at = event->position().toPoint();
    const qreal sceneX = mapToScene(at).x();
    // Each wheel step moves three levels, a factor of about 1.23 in scale; setZoomLevel clamps the
    // level to its bounds.
    setZoomLevel(m_zoomLevel + (event->angleDelta().y() > 0 ? 3 : -3));
    QScrollBar *bar = horizontalScrollBar();
    // The remembered scene x now maps to a new viewport x; scrolling by the difference puts it
    // back under the mouse.
    bar->setValue(bar->value() + mapFromScene(QPointF(sceneX, 0)).x() - at.x());
    event->accept();
}

int TimelineView::captionAt(const QPoint &pos) const
{
    QGraphicsItem *item = itemAt(pos);
    if (!item)
        return -1;
    // An index counts only when that caption's clip is this very item, so the waveform, cursor
    // line and other items give -1.
    const int i = m_editor->indexOf(item);
    return m_timeline->clip(i) == item ? i : -1;
}

ClipGesture::Kind TimelineView::gripAt(int caption, const QPoint &pos) const
{
    // The clip's box in viewport pixels, so the grips keep their screen width at any zoom.
    const QRect r = mapFromScene(m_timeline->clip(caption)->sceneBoundingRect()).boundingRect();
    // A short clip keeps its middle third for moving.
    const int grip = qMin(EdgeGrip, r.width() / 3);
    // A 12-pixel clip gets grips of min(6, 4) = 4 pixels: its leftmost 4 trim the start, its
    // rightmost 4 trim the end, the rest moves it; a 60-pixel clip gets the full 6.
    if (pos.x() < r.left() + grip)
        return ClipGesture::Kind::TrimStart;
    if (pos.x() > r.right() - grip)
        return ClipGesture::Kind::TrimEnd;
    return ClipGesture::Kind::Move;
}

void TimelineView::mousePressEvent(QMouseEvent *event)
{
    // Any drag still open is ended without committing, so its clip goes back to its original span.
    endDrag(false);
    if (event->button() == Qt::RightButton) {
        // The context menu acts on the clip under the pointer: one not selected yet becomes the
        // selection, and the others keep theirs.
        const int i = captionAt(event->pos());
        if (i >= 0 && !m_timeline->clip(i)->isSelected()) {
            scene()->clearSelection();
            m_timeline->clip(i)->setSelected(true);
        }
        // The right press is accepted and returned before the base handler, so it never reaches
        // the scene.
        event->accept();
        return;
    }
    // The clip is looked up before the base handler passes the press on to the scene.
    const int i = event->button() == Qt::LeftButton ? captionAt(event->pos()) : -1;
    QGraphicsView::mousePressEvent(event);
    if (i >= 0) {
        // Snap targets: the playhead's time, then whatever the snap source gives at this press.
        std::vector<qint64> snaps{m_editor->currentTime()};
        if (m_snapTimes)
            for (qint64 t : m_snapTimes())
                snaps.push_back(t);
        kxa::Span span = m_editor->span(i);
        // The span carries the caption's current track, which a move starts from.
        span.track = quint32(m_editor->trackOf(i));
        // The other clips' edges are looked up near the dragged edge as it goes.
        const QPointer<Editor> editor(m_editor);
        auto edges = [editor, i](qint64 from, qint64 to) {
            return editor ? editor->edgesBetween(from, to, i) : std::vector<qint64>();
        };
        // The gesture kind comes from where in the clip the press landed, and later moves are
        // measured from the press positions; started stays false until the start-drag distance is
        // passed.
        m_drag = Drag{
            m_timeline->clip(i),
            ClipGesture(gripAt(i, event->pos()), span, m_editor->room(i), std::move(snaps), edges),
            event->pos(),
            mapToScene(event->pos()),
            false,
            span};
        event->accept();
        return;
    }
    // A left press on no item seeks to the frame under the pointer, truncated by the int cast
    // (scene x 15 gives frame 7), and shows that frame.
    if (event->button() == Qt::LeftButton && !itemAt(event->pos())) {
        m_editor->playhead()->seek(
            int(mapToScene(event->pos()).x() / TimelineScene::PixelsPerFrame));
        m_editor->playFrame();
    }
}

void TimelineView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag && (event->buttons() & Qt::LeftButton)) {
        // Below the start-drag distance, measured as Manhattan length, the press still counts as a
        // click; once started, every move updates the preview.
        if (m_drag->started || (event->pos() - m_drag->pressPos).manhattanLength() >=
                                   QApplication::startDragDistance()) {
            m_drag->started = true;
            dragTo(event->pos(), event->modifiers());
        }
        event->accept();
        return;
    }
    // Only hovering sets the cursor; with any button held it is reset.
    const int i = event->buttons() == Qt::NoButton ? captionAt(event->pos()) : -1;
    if (i >= 0 && gripAt(i, event->pos()) != ClipGesture::Kind::Move)
        viewport()->setCursor(Qt::SizeHorCursor);
    else
        viewport()->unsetCursor();
    QGraphicsView::mouseMoveEvent(event);
}

void TimelineView::dragTo(const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    const QPointF scenePos = mapToScene(pos);
    // The offset is measured in scene units, so zoom is already divided out: at zoom 2 a 20-pixel
    // move is 10 scene units, which is 5 frames.
    const qint64 offset =
        std::llround((scenePos.x() - m_drag->pressScenePos.x()) / TimelineScene::PixelsPerFrame);
    // The 8 screen pixels of SnapDistance turned into frames: at zoom 1 that is 4 frames, at zoom
    // 0.25 it is 16; qMax keeps the divisor above zero.
    const qint64 tolerance =
        std::llround(SnapDistance / (TimelineScene::PixelsPerFrame * qMax(zoom(), 1e-6)));
    // Snapping applies unless Shift is held.
    kxa::Span span = m_drag->gesture.spanAt(offset, tolerance, !(modifiers & Qt::ShiftModifier));
    if (m_drag->gesture.kind() == ClipGesture::Kind::Move) {
        // Only a move changes the track: the track under the pointer, 0 above the first, is the
        // wanted one, and freeTrack decides from it, the new span and the dragged caption's index.
        const int wanted = qMax(0, int(std::floor(scenePos.y() / TimelineScene::TrackHeight)));
        span.track = quint32(m_editor->freeTrack(span.start, span.duration, wanted,
                                                 m_editor->indexOf(m_drag->clip)));
    }
    m_drag->span = span;
    // The editor's data is left as it is until endDrag commits.
    m_timeline->previewClip(m_editor->indexOf(m_drag->clip), span);
    const std::optional<qint64> snapped = m_drag->gesture.snappedTo();
    // The viewport is repainted only when the snap target changes, for the dashed line
    // drawForeground draws.
    if (snapped != m_snapLine) {
        m_snapLine = snapped;
        viewport()->update();
    }
}

void TimelineView::endDrag(bool commit)
{
    if (!m_drag)
        return;
    // The drag is copied and cleared first, so whatever the commit sets off sees no open drag.
    const Drag drag = *m_drag;
    m_drag.reset();
    if (m_snapLine) {
        m_snapLine.reset();
        viewport()->update();
    }
    const int i = m_editor->indexOf(drag.clip);
    // Nothing is restored or committed when the pointer never passed the start distance or the
    // editor no longer has a caption for the clip.
    if (!drag.started || i < 0)
        return;
    // A commit becomes one setSpan step named by the gesture; an unchanged span or a cancel puts
    // the original span back on the clip.
    if (commit && drag.span != drag.gesture.original())
        m_editor->setSpan(i, drag.span, drag.gesture.stepName());
    else
        m_timeline->previewClip(i, drag.gesture.original());
}

void TimelineView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag && event->button() == Qt::LeftButton) {
        // Read before endDrag clears the drag.
        const bool clicked = !m_drag->started;
        const int caption = m_editor->indexOf(m_drag->clip);
        endDrag(true);
        // The base release runs after the drag has ended; the click signal comes last, and only
        // for a press that never became a drag.
        QGraphicsView::mouseReleaseEvent(event);
        if (clicked && caption >= 0)
            emit clipClicked(caption);
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

QRect TimelineView::labelRect(const QGraphicsItem *clip) const
{
    const QRect box = mapFromScene(clip->sceneBoundingRect()).boundingRect();
    // A 40-pixel clip gives a label 40 - 34 - 9 = -3 pixels wide, which drawLabels skips.
    return box.adjusted(LabelStart, 3, -LabelEnd, -3);
}

void TimelineView::drawLabels(QPainter *painter, const QRectF &exposed)
{
    // Only the clips in sight are asked for their text and mark; the scene's index finds them.
    const QList<QGraphicsItem *> items = scene()->items(exposed, Qt::IntersectsItemBoundingRect);
    if (items.isEmpty())
        return;
    painter->save();
    // In viewport pixels, so the text keeps its size at any zoom; a render into an image keeps
    // its own mapping on top.
    painter->setTransform(viewportTransform().inverted() * painter->transform());
    painter->setFont(font());
    const QFontMetrics metrics(font());
    // Kept near the viewport: a playhead far out in a long project is at the edge of int.
    const int playhead = qBound(
        -2, mapFromScene(QPointF(m_editor->currentTime() * TimelineScene::PixelsPerFrame, 0)).x(),
        viewport()->width() + 2);
    QRegion region(viewport()->rect());
    // The playhead stays visible across the labels.
    region -= QRect(playhead - 1, 0, 3, viewport()->height());
    painter->setClipRegion(region, Qt::IntersectClip);
    for (const QGraphicsItem *item : items) {
        // The mark is painted before the label, also on clips too narrow for one.
        if (CheckMarks::isMarked(item))
            CheckMarks::paint(painter, mapFromScene(item->sceneBoundingRect()).boundingRect());
        // clipText is empty for items that are not clips, so they get no label.
        const QString text = m_timeline->clipText(item);
        const QRect label = labelRect(item);
        if (text.isEmpty() || label.width() <= 0 || label.height() <= 0)
            continue;
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(28, 40, 20));
        painter->drawRect(label);
        // A caption of several lines is joined into one with " / " and elided on the right to fit
        // 3 pixels inside the label box.
        const QString line = text.split(QLatin1Char('\n')).join(QStringLiteral(" / "));
        const QRect room = label.adjusted(3, 0, -3, 0);
        painter->setPen(Qt::white);
        painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(line, Qt::ElideRight, room.width()));
    }
    painter->restore();
}

void TimelineView::drawForeground(QPainter *painter, const QRectF &rect)
{
    // Labels first, so the snap line is drawn over them.
    drawLabels(painter, rect);
    if (!m_snapLine)
        return;
    const qreal x = *m_snapLine * TimelineScene::PixelsPerFrame;
    // A pen of width 0 stays one pixel wide at any zoom.
    painter->setPen(QPen(QColor(255, 210, 60), 0, Qt::DashLine));
    painter->drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
}
