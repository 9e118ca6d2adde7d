/*
 * Keeps caption warning marks and draws them. show passes each caption's reasons to the timeline
 * scene, which stores them with the caption and copies the flag and the joined reasons onto its
 * clip, if one exists; isMarked reads that flag from a clip, and paint draws the mark as a small
 * warning triangle.
 */
#include "host/timeline/checkmarks.h"

#include "host/edit/editor.h"
#include "host/timeline/timelinescene.h"
#include "kxalib/kxobjectitem.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QPainterPath>

void CheckMarks::show(const QHash<int, QStringList> &reasons)
{
    // Every caption index is visited, so a caption missing from the hash gets an empty list and
    // loses its mark.
    for (int i = 0; i < m_editor->captionCount(); ++i)
        show(i, reasons.value(i));
}

// Kept by the editor, so that a caption whose clip is not made yet keeps its mark.
void CheckMarks::show(int i, const QStringList &reasons)
{
    TimelineScene::of(m_editor)->setClipNote(i, !reasons.isEmpty(),
                                             reasons.join(QLatin1Char('\n')));
}

bool CheckMarks::isMarked(const QGraphicsItem *clip)
{
    return clip && clip->data(TimelineScene::ClipMarkKey).toBool();
}

void CheckMarks::paint(QPainter *painter, const QRect &clipBox)
{
    painter->save();
    painter->setClipRect(clipBox, Qt::IntersectClip);
    // The shape is drawn in local coordinates, one pixel inside the clip's top-left corner, and
    // clipped to its box.
    painter->translate(clipBox.topLeft() + QPoint(1, 1));
    painter->setRenderHint(QPainter::Antialiasing);
    constexpr qreal s = Size;
    QPainterPath triangle;
    triangle.moveTo(s / 2, 0.5);
    triangle.lineTo(s - 0.5, s - 0.5);
    triangle.lineTo(0.5, s - 0.5);
    triangle.closeSubpath();
    painter->setPen(QPen(QColor(60, 40, 0), 1));
    painter->setBrush(QColor(255, 190, 30));
    painter->drawPath(triangle);
    painter->setPen(QPen(QColor(40, 20, 0), 1.6, Qt::SolidLine, Qt::RoundCap));
    // A short stroke and a dot make the exclamation mark inside the triangle.
    painter->drawLine(QPointF(s / 2, 5), QPointF(s / 2, 9));
    painter->drawPoint(QPointF(s / 2, 11.3));
    painter->restore();
}
