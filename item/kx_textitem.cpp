/*
 * Puts a caption on the scene as a graphics object that paints only its selection highlight, with
 * an FL_TextItem child carrying the text. applyValues reads content, colour, font, style and the
 * desktop flag from the data object, filling missing content and font into the store. Each text
 * setter then relayouts at the wrap width, the object's rect width, and refreshes the desktop
 * copy. placeText either stretches the child over the box or centres it at natural size, or sits
 * it on the bottom edge; updateBounds keeps bounds as the box united with the text's highlight
 * area. Every setter returns at once until setSceneModel has created the child, and all captions
 * share one KXTextMenu through s_menu.
 */
#include "item/kx_textitem.h"

#include "floattext/floattextwidget.h"
#include "item/fl_textitem.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "menu/kxtextmenu.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace kx {

KXTextMenu *KX_TextItem::s_menu = nullptr;

KX_TextItem::KX_TextItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent)
    : kxa::KXObjectItem(model, object, parent)
{
    connect(this, &QGraphicsObject::opacityChanged, this, &KX_TextItem::slot_opacityChanged);
    // Only a selected caption draws anything itself; the scene need not ask the others.
    setFlag(ItemHasNoContents);
}

KX_TextItem::~KX_TextItem()
{
    // The shared panel is pointed away before this item goes, so it is not left holding it.
    if (s_menu && s_menu->currentItem() == this)
        s_menu->loadItem(nullptr);
    delete textItem;
    textItem = nullptr;
    delete floatWidget;
    floatWidget = nullptr;
}

kxa::ObjectItem *KX_TextItem::clone()
{
    return new KX_TextItem(nullptr, nullptr, nullptr);
}

void KX_TextItem::setSceneModel(kxa::SceneModel *model, kxa::DObject *object)
{
    kxa::ObjectItem::setSceneModel(model, object);
    textItem = new FL_TextItem(this);
    // Keeps bounds following every reflow of the text, including ones no setter here triggers.
    connect(textItem->document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this, &KX_TextItem::updateBounds);
    updateBounds();
}

void KX_TextItem::applyValues()
{
    kxa::KXObjectItem::applyValues();
    kxa::DObject *object = dataObject();
    if (!object)
        return;

    QString text =
        QString::fromUtf8(object->get_data(kxa::Key::Content, kxa::Value::text(""), false).get());
    // Empty or absent content gets a default text, which is written back to the store.
    if (text.isEmpty()) {
        text = tr("DAze-字幕");
        object->properties.insert_data(kxa::Key::Content, kxa::Value::text(text.toUtf8()), true);
    }
    setPlainText(text);

    const kxa::Value color =
        object->get_data(kxa::Key::Color, kxa::Value::color(kxa::DefaultTextColor), false);
    setTextColor(QColor::fromRgba(color.toRgba()));

    const kxa::Value storedFont = object->get_data(kxa::Key::Font, kxa::Value(), false);
    QFont font;
    if (storedFont.type() == kxa::Value::None) {
        // With no stored font, the default size is written back as the font's string form, the
        // same form the else branch parses.
        font.setPointSize(kxa::DefaultFontPointSize);
        object->properties.insert_data(
            kxa::Key::Font, kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
    } else {
        font.fromString(QString::fromUtf8(storedFont.get()));
    }
    setTextFont(font);

    // Applied after the text and font so the styled layout uses both.
    setCaptionStyle(CaptionStyle::fromObject(object));

    // Undo and redo restore the store behind the panel's back.
    if (s_menu && s_menu->currentItem() == this && isUndoRedoRunning())
        s_menu->loadItem(this);

    floatTextEnabled =
        object->get_data(kxa::Key::DesktopText, kxa::Value::boolean(false), false).toBool();
    updateBounds();
}

QSizeF KX_TextItem::minimumSize() const
{
    if (!textItem)
        return QSizeF();
    const QRectF r = textItem->textRect();
    // Truncated to whole pixels.
    return QSizeF(int(r.width()), int(r.height()));
}

void KX_TextItem::setPosAndRect(const QPointF &pos, const QRectF &rect, const QPointF &anchor,
                                const QPointF &delta, double rotation, double scale)
{
    kxa::ObjectItem::setPosAndRect(pos, rect, anchor, delta, rotation, scale);
    updateBounds();
    refreshFloattextPos();
}

void KX_TextItem::alignItemPositionToRaster(double x, double y)
{
    kxa::KXObjectItem::alignItemPositionToRaster(x, y);
    refreshFloattextPos();
}

void KX_TextItem::setSecondarySelected(bool on)
{
    kxa::ObjectItem::setSecondarySelected(on);
    if (!on && textItem)
        textItem->clearFocus();
}

QWidget *KX_TextItem::menuForEdit()
{
    if (!s_menu)
        s_menu = new KXTextMenu(nullptr);
    s_menu->loadItem(this);
    return s_menu;
}

QWidget *KX_TextItem::menuForContent()
{
    return nullptr;
}

void KX_TextItem::update()
{
    kxa::ObjectItem::update();
    if (!textItem)
        return;
    // The width is compared afterwards because relayoutStyle changes it when the box's width
    // changed.
    const qreal widthBefore = textItem->textWidth();
    relayoutStyle();
    placeText();
    // A new width breaks wrapped lines anew: the desktop copy follows.
    if (textItem->textWidth() != widthBefore)
        refreshFloattext();
    if (s_menu && s_menu->currentItem() == this)
        s_menu->refreshItem();
}

void KX_TextItem::placeText()
{
    if (scaleAble) {
        const double w = dataObject() ? dataObject()->rect.width() : 0.0;
        const double h = dataObject() ? dataObject()->rect.height() : 0.0;
        // The child is stretched over the whole box centred on the origin: a 300x100 box puts it
        // at (-150,-50).
        textItem->scaleToSize(QSizeF(w, h));
        textItem->setPos(-w * 0.5, -h * 0.5);
    } else {
        textItem->setPos(textTopLeft(textItem->textRect().size()));
    }
    updateBounds();
    followFloattext();
}

QVariant KX_TextItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSelectedHasChanged) {
        const bool selected = value.toBool();
        setFlag(ItemHasNoContents, !selected);
        // An item without contents is not repainted on its own: the highlight it leaves must be.
        if (!selected && scene())
            scene()->update(sceneBoundingRect());
    }
    return kxa::KXObjectItem::itemChange(change, value);
}

bool KX_TextItem::playFrame(kxa::PlayCtx &ctx)
{
    // The desktop copy is shown only while the frame's timestamp falls in the caption's working
    // range.
    const bool working = isWorkingPts(ctx.pts, true);
    setDeskfloattext(working);
    return working;
}

void KX_TextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    Q_UNUSED(option)
    Q_UNUSED(widget)
    if (!isSelected())
        return;
    QPainterPath path;
    path.addRect(rect());
    if (textItem)
        path.addRect(highlightArea());
    painter->fillPath(path, QColor(120, 120, 110, 60));
}

// The text's natural extent where it is placed, whatever scaling shows it at.
QRectF KX_TextItem::highlightArea() const
{
    const QSizeF text = textItem->textRect().size();
    return QRectF(textTopLeft(text), text);
}

// Text is centred on the origin; a caption whose style sits it on the bottom edge has its last
// line there, and more lines grow upward.
QPointF KX_TextItem::textTopLeft(const QSizeF &text) const
{
    qreal top = -text.height() * 0.5;
    // Example: text 80 high in a box 200 high gives top 20, so the text ends at 100, the box's
    // bottom edge.
    if (textItem->captionStyle().bottom && dataObject())
        top = dataObject()->rect.height() * 0.5 - text.height();
    return QPointF(-text.width() * 0.5, top);
}

QRectF KX_TextItem::boundingRect() const
{
    return bounds;
}

QPainterPath KX_TextItem::shape() const
{
    QPainterPath path;
    // Hit testing uses the object's box alone, not the text that may overhang it.
    path.addRect(kxa::ObjectItem::boundingRect());
    return path;
}

// Follows every change of the box and of the text's size; the scene must hear of a new extent
// before it takes effect.
void KX_TextItem::updateBounds()
{
    QRectF r = kxa::ObjectItem::boundingRect();
    if (textItem)
        r |= highlightArea();
    // The scene is told only when the extent really changes.
    if (r == bounds)
        return;
    prepareGeometryChange();
    bounds = r;
}

void KX_TextItem::setPlainText(const QString &text)
{
    if (!textItem)
        return;
    textItem->setCaptionText(text);
    relayoutStyle();
    refreshFloattext();
}

void KX_TextItem::setHtml(const QString &html)
{
    if (!textItem)
        return;
    textItem->setHtml(html);
    relayoutStyle();
    refreshFloattext();
}

void KX_TextItem::setTextFont(const QFont &font)
{
    if (!textItem)
        return;
    textItem->setFont(font);
    relayoutStyle();
    refreshFloattext();
}

void KX_TextItem::setTextColor(const QColor &color)
{
    if (!textItem)
        return;
    textItem->setDefaultTextColor(color);
    refreshFloattext();
}

void KX_TextItem::setCaptionStyle(const CaptionStyle &style)
{
    if (!textItem)
        return;
    if (style == textItem->captionStyle()) {
        // An unchanged style still relayouts, since the box's width may have changed.
        relayoutStyle();
        return;
    }
    textItem->setCaptionStyle(style, wrapWidth());
    // Wrapping and alignment resize the text: centre it before the desktop copy is placed.
    placeText();
    refreshFloattext();
}

qreal KX_TextItem::wrapWidth() const
{
    // Without an object, -1 means no wrap width.
    return dataObject() ? dataObject()->rect.width() : -1.0;
}

void KX_TextItem::relayoutStyle()
{
    if (textItem)
        textItem->layoutStyle(wrapWidth());
}

void KX_TextItem::setScaleAble(bool on)
{
    if (scaleAble == on)
        return;
    scaleAble = on;
    if (!on)
        resetTransform();
}

} // namespace kx
