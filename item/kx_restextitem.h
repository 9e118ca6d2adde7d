#pragma once

#include "demo/resource_item.h"
#include "item/captionstyle.h"

#include <QColor>
#include <QFont>

namespace kx {

// A subtitle template in the resource library: sample words in the template's font and colour
// on a light grey box, with the template's name beneath.
class KX_ResTextItem : public resource::ResourceItem
{
public:
    KX_ResTextItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent);
    ~KX_ResTextItem() override;

    kxa::ObjectItem *clone() override;
    void setSceneModel(kxa::SceneModel *model, kxa::DObject *object) override;
    QWidget *menuForEdit() override;
    QWidget *menuForContent() override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void drawTextPreview(QPainter *painter, const QRectF &rect);

    // The point size the sample words get for a template of the given point size.
    static int previewPointSize(int templatePointSize);

    QFont templateFont() const { return font; }
    QColor templateColor() const { return color; }
    const CaptionStyle &templateStyle() const { return style; }

private:
    // A styled template's sample words, its style shrunk with the font.
    void drawStyledPreview(QPainter *painter, const QRectF &rect, const QFont &sample);

    QFont font;
    QColor color;
    CaptionStyle style;
};

} // namespace kx
