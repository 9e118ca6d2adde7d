#pragma once

#include "item/captionrenderer.h"
#include "item/captionstyle.h"

#include <QGraphicsTextItem>
#include <QTextOption>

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

    // Everything drawn: the laid-out text, and with a style whatever it draws around it.
    QRectF boundingRect() const override;
    // The laid-out text alone; the caption places and scales the item by this rectangle.
    QRectF textRect() const { return QGraphicsTextItem::boundingRect(); }

    // A plain style gives back the item's own layout and painting, exactly.
    void setCaptionStyle(const CaptionStyle &style, qreal wrapWidth);
    const CaptionStyle &captionStyle() const { return m_style; }
    // The caption's text as stored: with a style that has markup its tags become runs.
    void setCaptionText(const QString &text);
    // The text as given to setCaptionText with markup, else the text shown.
    QString captionText() const;
    // Lays the text out again for the style after its text, font or width changed.
    void layoutStyle(qreal wrapWidth);

signals:
    void textChanged();

private:
    CaptionStyle m_style;
    QTextOption m_plainOption;
    QString m_text;
    // The document holds what setCaptionText put there: its rendering can be shared.
    bool m_ownText = true;
    bool m_writing = false;
};

} // namespace kx
