#pragma once

#include <QGraphicsTextItem>

class _GraphicsTextItem : public QGraphicsTextItem
{
public:
    using QGraphicsTextItem::QGraphicsTextItem;
    ~_GraphicsTextItem() override;
};

namespace kx {

// The text of a caption: large, bold and red until told otherwise, never framed when selected,
// and stretchable to a box.
class FL_TextItem : public _GraphicsTextItem
{
    Q_OBJECT
public:
    explicit FL_TextItem(QGraphicsItem *parent = nullptr);
    ~FL_TextItem() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    virtual void scaleToSize(const QSizeF &size);

signals:
    void textChanged();
};

} // namespace kx
