// The desktop floating side of the canvas caption.
#include "item/kx_textitem.h"

#include "floattext/appconfig.h"
#include "floattext/floattextwidget.h"
#include "item/fl_textitem.h"

namespace kx {

namespace {

// Stored geometry can be NaN or astronomically large in a damaged project. A box that is not
// finite has no place on the screen; a finite one is brought within reach of any screen before
// it becomes int pixels.
bool screenBox(const QRectF &box, QRect *out)
{
    if (!qIsFinite(box.x()) || !qIsFinite(box.y()) || !qIsFinite(box.width()) ||
        !qIsFinite(box.height()))
        return false;
    constexpr double Reach = 1 << 24;
    *out = QRectF(qBound(-Reach, box.x(), Reach), qBound(-Reach, box.y(), Reach),
                  qBound(-Reach, box.width(), Reach), qBound(-Reach, box.height(), Reach))
               .toRect();
    return true;
}

} // namespace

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
    QRect canvasPixels;
    if (!(canvasRect.width() > 0 && canvasRect.height() > 0) ||
        !screenBox(canvasRect, &canvasPixels)) {
        qCDebug(lcFloatText, "No canvas rect");
        return;
    }
    floatWidget->setFont(textItem->font(), false);
    floatWidget->setColor(textItem->defaultTextColor(), false);
    floatWidget->setOpacity(opacity(), false);
    const QTransform scaling = textItem->transform();
    floatWidget->setStyle(textItem->captionStyle(), textItem->textWidth(),
                          QSizeF(scaling.m11(), scaling.m22()), false);
    QRect box;
    if (!screenBox(textItem->mapRectToItem(canvas, textItem->boundingRect()), &box))
        box = QRect(); // renders nothing
    floatWidget->setText(textItem->captionText(), false);
    floatWidget->setRect(box, canvasPixels, false);
    floatWidget->updateImage();
}

void KX_TextItem::refreshFloattextPos()
{
    if (!floatWidget || !textItem)
        return;
    QGraphicsItem *canvas = configCanvasItem();
    if (!canvas)
        return;
    QRect canvasPixels, box;
    if (!screenBox(configCanvasRect(), &canvasPixels))
        return;
    if (!screenBox(textItem->mapRectToItem(canvas, textItem->boundingRect()), &box)) {
        floatWidget->setRect(QRect(), canvasPixels, false);
        floatWidget->updateImage();
        return;
    }
    floatWidget->rePos(box, canvasPixels);
}

// The text setters render the copy before update() has re-centred (and re-scaled) the inner item,
// so until here the copy sits where the previous text sat, at the previous scale.
void KX_TextItem::followFloattext()
{
    if (!floatWidget || !textItem)
        return;
    QGraphicsItem *canvas = configCanvasItem();
    const QRectF canvasRect = configCanvasRect();
    QRect canvasPixels, box;
    if (!canvas || !(canvasRect.width() > 0 && canvasRect.height() > 0) ||
        !screenBox(canvasRect, &canvasPixels))
        return;
    if (!screenBox(textItem->mapRectToItem(canvas, textItem->boundingRect()), &box))
        box = QRect(); // as refreshFloattext has it
    if (box.size() != floatWidget->itemRect().size() || canvasPixels != floatWidget->canvasRect())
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
