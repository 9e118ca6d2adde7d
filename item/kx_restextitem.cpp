/*
 * Paints a caption template's library tile: the name strip, a light grey preview area and sample
 * words. setSceneModel reads the template's font, colour and style from the object. A plain style
 * draws the words with QPainter::drawText. A styled one goes through CaptionRenderer, with every
 * measure of the style shrunk by the same ratio as the sample font and laid out as one centred
 * line.
 */
#include "item/kx_restextitem.h"

#include "item/captionrenderer.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTextDocument>

namespace kx {

KX_ResTextItem::KX_ResTextItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent)
    : resource::ResourceItem(model, object, parent)
{
}

KX_ResTextItem::~KX_ResTextItem() = default;

kxa::ObjectItem *KX_ResTextItem::clone()
{
    // The copy has no model or object; it gets its values only from a later setSceneModel.
    return new KX_ResTextItem(nullptr, nullptr, nullptr);
}

void KX_ResTextItem::setSceneModel(kxa::SceneModel *model, kxa::DObject *object)
{
    resource::ResourceItem::setSceneModel(model, object);
    if (!object)
        return;
    // An absent key reads as the default font and no colour.
    const kxa::Value storedFont = object->get_data(kxa::Key::Font, kxa::Value(), false);
    QFont parsed;
    if (storedFont.type() != kxa::Value::None)
        parsed.fromString(QString::fromUtf8(storedFont.get()));
    font = parsed;
    const kxa::Value storedColor = object->get_data(kxa::Key::Color, kxa::Value(), false);
    color =
        storedColor.type() != kxa::Value::None ? QColor::fromRgba(storedColor.toRgba()) : QColor();
    style = CaptionStyle::fromObject(object);
}

QWidget *KX_ResTextItem::menuForEdit()
{
    return nullptr;
}

QWidget *KX_ResTextItem::menuForContent()
{
    return nullptr;
}

void KX_ResTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                           QWidget *widget)
{
    Q_UNUSED(option)
    Q_UNUSED(widget)
    // The name runs to the strip's edges, unlike a plain tile's.
    drawTextLabel(painter, false);
    const QRectF preview = pictureArea();
    painter->fillRect(preview, QColor(240, 240, 240));
    drawTextPreview(painter, preview);
    drawSelectionFrame(painter);
}

// The template size is read in hundreds and clamped. 60 gives 0.6, so int(13.2)=13; anything under
// 40 gives 8, and anything over 100 gives 22.
int KX_ResTextItem::previewPointSize(int templatePointSize)
{
    const double p = templatePointSize / 100.0;
    if (p < 0.4)
        return 8;
    if (p > 1.0)
        return 22;
    return int(p * 22.0);
}

void KX_ResTextItem::drawTextPreview(QPainter *painter, const QRectF &rect)
{
    QFont sample = font;
    sample.setPointSize(previewPointSize(font.pointSize()));
    if (!style.isPlain()) {
        drawStyledPreview(painter, rect, sample);
        return;
    }
    painter->setFont(sample);
    painter->setPen(color);
    painter->drawText(rect, Qt::AlignCenter,
                      QCoreApplication::translate("QGraphicsObject", "字幕模板"));
}

void KX_ResTextItem::drawStyledPreview(QPainter *painter, const QRectF &rect, const QFont &sample)
{
    // The ratio of sample to template size, e.g. 13/60 ≈ 0.217; a font with no point size
    // (pointSizeF ≤ 0) leaves the style unscaled.
    const qreal shrink = font.pointSizeF() > 0 ? sample.pointSizeF() / font.pointSizeF() : 1.0;
    // A positive measure never shrinks below 1, so an outline, blur or box present in the template
    // still shows on the tile; zero or negative measures become 0.
    const auto scaled = [shrink](int v) { return v > 0 ? qMax(1, qRound(v * shrink)) : 0; };
    CaptionStyle small = style;
    small.outlineWidth = scaled(style.outlineWidth);
    // Offsets keep their sign and may round to 0.
    small.shadowOffset =
        QPoint(qRound(style.shadowOffset.x() * shrink), qRound(style.shadowOffset.y() * shrink));
    small.shadowBlur = scaled(style.shadowBlur);
    small.boxPadding = scaled(style.boxPadding);
    small.boxRadius = scaled(style.boxRadius);
    // One centred line on the tile, whatever the template wraps at.
    small.align = CaptionStyle::AlignCenter;
    small.wrap = false;
    QTextDocument doc;
    // A wrap width of -1 keeps the sample on one line.
    CaptionRenderer::setUp(&doc, QCoreApplication::translate("QGraphicsObject", "字幕模板"), sample,
                           small, -1);
    painter->save();
    // Keeps the shadow and box from spilling outside the preview area.
    painter->setClipRect(rect, Qt::IntersectClip);
    // Centres the document's own size on the area; whatever the style draws around it spreads
    // evenly from there.
    painter->translate(rect.center() - QPointF(doc.size().width(), doc.size().height()) / 2);
    // No key: the tile's rendering is not kept in the renderer's cache.
    CaptionRenderer::paint(painter, &doc, color.isValid() ? color : QColor(Qt::black), small);
    painter->restore();
}

} // namespace kx
