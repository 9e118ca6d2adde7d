#pragma once

#include "item/captionstyle.h"
#include "kxalib/kxobjectitem.h"

namespace kx {

class FL_TextItem;
class FloatTextWidget;
class KXTextMenu;

// A caption on the canvas. It draws only its selection highlight; the inner FL_TextItem draws
// the text, and an optional FloatTextWidget repeats it on the desktop while it plays.
class KX_TextItem : public kxa::KXObjectItem
{
    Q_OBJECT
public:
    KX_TextItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent);
    ~KX_TextItem() override;

    kxa::ObjectItem *clone() override;
    void setSceneModel(kxa::SceneModel *model, kxa::DObject *object) override;
    void applyValues() override;
    QSizeF minimumSize() const override;
    void setPosAndRect(const QPointF &pos, const QRectF &rect, const QPointF &anchor,
                       const QPointF &delta, double rotation, double scale) override;
    void alignItemPositionToRaster(double x, double y) override;
    void setSecondarySelected(bool on) override;
    QWidget *menuForEdit() override;
    QWidget *menuForContent() override;
    void update() override;
    bool playFrame(kxa::PlayCtx &ctx) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // The box joined with the text's natural extent: everything the highlight can cover.
    QRectF boundingRect() const override;
    // Picking and collisions keep to the box.
    QPainterPath shape() const override;

    void setPlainText(const QString &text);
    void setHtml(const QString &html);
    void setTextFont(const QFont &font);
    void setTextColor(const QColor &color);
    // Outline, shadow, box, alignment and wrapping, as read from the store by applyValues.
    void setCaptionStyle(const CaptionStyle &style);
    void setScaleAble(bool on);
    bool isScaleAble() const { return scaleAble; }

    void refreshFloattext();
    void refreshFloattextPos();
    void setDeskfloattext(bool show);
    void enableFloattext(bool enable);
    bool isFloattextEnabled() const { return floatTextEnabled; }

    FL_TextItem *innerTextItem() const { return textItem; }
    FloatTextWidget *floatingWindow() const { return floatWidget; }

    static KXTextMenu *s_menu;

protected slots:
    void slot_opacityChanged();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QRectF highlightArea() const;
    QPointF textTopLeft(const QSizeF &text) const;
    void updateBounds();
    void followFloattext();
    qreal wrapWidth() const;
    // Centres the inner text on the origin (or sits it on the box's bottom edge when the style
    // says so), scaled to the box when scaling is on.
    void placeText();
    // A styled caption lays its text out again whenever text, font or width change.
    void relayoutStyle();

    FL_TextItem *textItem = nullptr;
    bool scaleAble = false;
    FloatTextWidget *floatWidget = nullptr;
    bool floatTextEnabled = false;
    QRectF bounds;
};

} // namespace kx
