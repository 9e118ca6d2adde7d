// The desktop floating side of the canvas caption.
#include "item/kx_textitem.h"

#include "floattext/appconfig.h"
#include "floattext/floattextwidget.h"
#include "item/fl_textitem.h"

namespace kx {

void KX_TextItem::refreshFloattext()
{
    if (!floatWidget || !textItem)
        return;
    QGraphicsItem *canvas = configCanvasItem();
    if (!canvas) {
        qCDebug(lcFloatText, "No canvas");
        return;
    }
    const QRectF canvasRect = configCanvasRect();
    if (!(canvasRect.width() > 0 && canvasRect.height() > 0)) {
        qCDebug(lcFloatText, "No canvas rect");
        return;
    }
    floatWidget->setFont(textItem->font(), false);
    floatWidget->setColor(textItem->defaultTextColor(), false);
    floatWidget->setOpacity(opacity(), false);
    const QRectF box = textItem->mapRectToItem(canvas, textItem->boundingRect());
    floatWidget->setText(textItem->toPlainText(), false);
    floatWidget->setRect(box.toRect(), canvasRect.toRect(), false);
    floatWidget->updateImage();
}

void KX_TextItem::refreshFloattextPos()
{
    if (!floatWidget || !textItem)
        return;
    QGraphicsItem *canvas = configCanvasItem();
    if (!canvas)
        return;
    const QRectF canvasRect = configCanvasRect();
    const QRectF box = textItem->mapRectToItem(canvas, textItem->boundingRect());
    floatWidget->rePos(box.toRect(), canvasRect.toRect());
}

// The text setters render the copy before update() has re-centred (and re-scaled) the inner item,
// so until here the copy sits where the previous text sat, at the previous scale.
void KX_TextItem::followFloattext()
{
    if (!floatWidget || !textItem)
        return;
    QGraphicsItem *canvas = configCanvasItem();
    const QRectF canvasRect = configCanvasRect();
    if (!canvas || !(canvasRect.width() > 0 && canvasRect.height() > 0))
        return;
    const QRect box = textItem->mapRectToItem(canvas, textItem->boundingRect()).toRect();
    if (box.size() != floatWidget->itemRect().size() ||
        canvasRect.toRect() != floatWidget->canvasRect())
        refreshFloattext();
    else if (box.topLeft() != floatWidget->itemRect().topLeft())
        refreshFloattextPos();
}

void KX_TextItem::setDeskfloattext(bool show)
{
    if (show && floatTextEnabled) {
        if (!floatWidget) {
            floatWidget = new FloatTextWidget(nullptr);
            refreshFloattext();
        }
        // Every played frame comes here: showing a window that is already shown is skipped.
        if (!floatWidget->isVisible())
            floatWidget->setVisible(true);
    } else if (floatWidget) {
        delete floatWidget;
        floatWidget = nullptr;
    }
}

void KX_TextItem::enableFloattext(bool enable)
{
    floatTextEnabled = enable;
    setDeskfloattext(enable);
}

void KX_TextItem::slot_opacityChanged()
{
    if (!floatWidget)
        return;
    floatWidget->setOpacity(opacity(), false);
    floatWidget->updateImage();
}

} // namespace kx
