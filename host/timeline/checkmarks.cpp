#include "host/timeline/checkmarks.h"

#include "host/edit/editor.h"
#include "kxalib/kxobjectitem.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QPainterPath>

namespace {
// Where a clip keeps whether it carries a mark.
constexpr int MarkKey = 0x544d;
} // namespace

void CheckMarks::show(const QHash<int, QStringList> &reasons)
{
    for (int i = 0; i < m_editor->captionCount(); ++i)
        show(i, reasons.value(i));
}

void CheckMarks::show(int i, const QStringList &reasons)
{
    kxa::KXObjectItem *clip = m_editor->clip(i);
    if (!clip)
        return;
    const bool marked = !reasons.isEmpty();
    const QString tip = reasons.join(QLatin1Char('\n'));
    if (marked == isMarked(clip) && tip == clip->toolTip())
        return;
    if (marked)
        clip->setData(MarkKey, true);
    else
        clip->setData(MarkKey, QVariant());
    clip->setToolTip(tip);
    clip->update();
}

bool CheckMarks::isMarked(const QGraphicsItem *clip)
{
    return clip && clip->data(MarkKey).toBool();
}

void CheckMarks::paint(QPainter *painter, const QRect &clipBox)
{
    painter->save();
    painter->setClipRect(clipBox, Qt::IntersectClip);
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
    painter->drawLine(QPointF(s / 2, 5), QPointF(s / 2, 9));
    painter->drawPoint(QPointF(s / 2, 11.3));
    painter->restore();
}
