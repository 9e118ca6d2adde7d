#include "item/fl_textitem.h"

#include "kxalib/constants.h"

#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QtMath>

_GraphicsTextItem::~_GraphicsTextItem() = default;

namespace kx {

FL_TextItem::FL_TextItem(QGraphicsItem *parent) : _GraphicsTextItem(parent)
{
    setZValue(10.0);
    connect(document(), &QTextDocument::contentsChanged, this, &FL_TextItem::textChanged);
    QFont font = document()->defaultFont();
    font.setPixelSize(64);
    font.setWeight(QFont::Bold);
    document()->setDefaultFont(font);
    setDefaultTextColor(QColor::fromRgba(kxa::DefaultTextColor));
}

FL_TextItem::~FL_TextItem() = default;

void FL_TextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QGraphicsTextItem::paint(painter, &plain, widget);
}

void FL_TextItem::scaleToSize(const QSizeF &size)
{
    resetTransform();
    const QRectF natural = boundingRect();
    if (natural.width() <= 0 || natural.height() <= 0)
        return;
    const double sx = size.width() / natural.width();
    const double sy = size.height() / natural.height();
    if (qAbs(sx) > 0.01 || qAbs(sy) > 0.01)
        setTransform(QTransform::fromScale(sx, sy), true);
}

} // namespace kx
