/*
 * Draws a caption's text either exactly as QGraphicsTextItem does or, under a non-plain
 * CaptionStyle, through CaptionRenderer for both painting and bounds. With markup on, the document
 * holds rendered runs rather than the tags, so m_text keeps the source. m_writing brackets each
 * write this class makes. The second contentsChanged handler can therefore tell other writes apart
 * and clear m_ownText. While m_ownText is false the renderer gets no key and keeps nothing.
 */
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
    // Kept so that a style turning plain again restores the item's own text option exactly.
    m_plainOption = document()->defaultTextOption();
    // Text set any other way (setHtml) is not named by the caption's text.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_writing)
            m_ownText = false;
    });
}

FL_TextItem::~FL_TextItem() = default;

void FL_TextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (!m_style.isPlain()) {
        CaptionRenderer::paint(painter, document(), defaultTextColor(), m_style,
                               m_ownText ? captionText() : QString());
        return;
    }
    QStyleOptionGraphicsItem plain(*option);
    // Dropping the selected and focus states stops Qt drawing its frame around the text.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QGraphicsTextItem::paint(painter, &plain, widget);
}

QRectF FL_TextItem::boundingRect() const
{
    if (m_style.isPlain())
        return QGraphicsTextItem::boundingRect();
    return CaptionRenderer::boundingRect(document(), m_style);
}

void FL_TextItem::setCaptionStyle(const CaptionStyle &style, qreal wrapWidth)
{
    if (style != m_style) {
        // boundingRect depends on m_style, so the scene is told before the style changes.
        prepareGeometryChange();
        const bool wasPlain = m_style.isPlain();
        const bool hadMarkup = m_style.markup;
        m_style = style;
        if (style.isPlain() && !wasPlain) {
            document()->setDefaultTextOption(m_plainOption);
            // Clears any wrap width the styled layout set.
            setTextWidth(-1);
        }
        // Without markup the document shows the stored text as it is: that is the source.
        if (style.markup && !hadMarkup)
            m_text = toPlainText();
        // A markup change rewrites the document from m_text, turning tags into runs or back into
        // literal characters.
        if (style.markup != hadMarkup) {
            m_writing = true;
            CaptionRenderer::setText(document(), m_text, style.markup);
            m_writing = false;
            m_ownText = true;
        }
        update();
    }
    // Runs even for an unchanged style, since the wrap width may be new.
    layoutStyle(wrapWidth);
}

void FL_TextItem::setCaptionText(const QString &text)
{
    m_text = text;
    m_writing = true;
    if (m_style.markup)
        CaptionRenderer::setText(document(), text, true);
    else
        setPlainText(text);
    m_writing = false;
    m_ownText = true;
}

QString FL_TextItem::captionText() const
{
    return m_style.markup ? m_text : toPlainText();
}

void FL_TextItem::layoutStyle(qreal wrapWidth)
{
    if (!m_style.isPlain())
        CaptionRenderer::layout(document(), m_style, wrapWidth);
}

void FL_TextItem::scaleToSize(const QSizeF &size)
{
    resetTransform();
    // The text rectangle, not boundingRect, so the style's margins do not skew the scale; 200x80
    // text fitted to 400x80 gives sx 2, sy 1.
    const QRectF natural = textRect();
    if (natural.width() <= 0 || natural.height() <= 0)
        return;
    const double sx = size.width() / natural.width();
    const double sy = size.height() / natural.height();
    if (qAbs(sx) > 0.01 || qAbs(sy) > 0.01)
        setTransform(QTransform::fromScale(sx, sy), true);
}

} // namespace kx
