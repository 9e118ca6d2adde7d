#include "host/timeline/checkmarks.h"

#include "host/edit/editor.h"
#include "kxalib/kxobjectitem.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QPainterPath>

namespace {

// A small warning sign that keeps its size however far the timeline is zoomed.
class Mark final : public QGraphicsItem
{
public:
    static constexpr qreal Size = 14;

    explicit Mark(QGraphicsItem *clip) : QGraphicsItem(clip)
    {
        setFlag(ItemIgnoresTransformations);
        setZValue(10);
    }
    int type() const override { return CheckMarks::MarkType; }
    QRectF boundingRect() const override { return QRectF(0, 0, Size, Size); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath triangle;
        triangle.moveTo(Size / 2, 0.5);
        triangle.lineTo(Size - 0.5, Size - 0.5);
        triangle.lineTo(0.5, Size - 0.5);
        triangle.closeSubpath();
        painter->setPen(QPen(QColor(60, 40, 0), 1));
        painter->setBrush(QColor(255, 190, 30));
        painter->drawPath(triangle);
        painter->setPen(QPen(QColor(40, 20, 0), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(QPointF(Size / 2, 5), QPointF(Size / 2, 9));
        painter->drawPoint(QPointF(Size / 2, 11.3));
    }
};

Mark *markOf(QGraphicsItem *clip)
{
    for (QGraphicsItem *child : clip->childItems())
        if (child->type() == CheckMarks::MarkType)
            return static_cast<Mark *>(child);
    return nullptr;
}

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
    Mark *mark = markOf(clip);
    if (reasons.isEmpty()) {
        if (mark) {
            delete mark;
            clip->setToolTip(QString());
        }
        return;
    }
    if (!mark)
        mark = new Mark(clip);
    const QString tip = reasons.join(QLatin1Char('\n'));
    mark->setToolTip(tip);
    clip->setToolTip(tip);
    const QRectF r = clip->rect();
    mark->setPos(r.left() + 1, r.top() + 1);
}
