/*
 * Reads a caption's drawing style from an object's property store and derives two things from it:
 * the Qt alignment and how far the drawing spreads past the text. fromObject reads every field
 * through kxa::Style's key table, so the key object decides what a missing entry reads as.
 * operator== compares every field, so any single difference counts as a new style.
 */
#include "item/captionstyle.h"

#include "kxalib/dobject.h"
#include "kxalib/stylekeys.h"

namespace kx {

CaptionStyle CaptionStyle::fromObject(const kxa::DObject *object)
{
    CaptionStyle s;
    // A null object gives the default style, which is plain.
    if (!object)
        return s;
    // stored yields the store's entry for the key, possibly null; number reads it through the key
    // and truncates to int.
    const auto stored = [object](const kxa::StyleKey &k) { return object->properties.find(k.key); };
    const auto number = [&stored](const kxa::StyleKey &k) { return int(k.number(stored(k))); };
    s.outlineWidth = number(kxa::Style::OutlineWidth);
    s.outlineColor = kxa::Style::OutlineColor.color(stored(kxa::Style::OutlineColor));
    s.shadowOffset = QPoint(number(kxa::Style::ShadowOffsetX), number(kxa::Style::ShadowOffsetY));
    s.shadowBlur = number(kxa::Style::ShadowBlur);
    s.shadowColor = kxa::Style::ShadowColor.color(stored(kxa::Style::ShadowColor));
    s.boxColor = kxa::Style::BoxColor.color(stored(kxa::Style::BoxColor));
    s.boxPadding = number(kxa::Style::BoxPadding);
    s.boxRadius = number(kxa::Style::BoxRadius);
    const kxa::Value *align = stored(kxa::Style::TextAlign);
    // Only a stored, non-None value changes the alignment; otherwise it stays AlignNatural, which
    // isPlain requires.
    if (align && align->type() != kxa::Value::None)
        s.align = Align(kxa::Style::TextAlign.number(align));
    s.wrap = kxa::Style::TextWrap.truth(stored(kxa::Style::TextWrap));
    s.bottom = kxa::Style::TextBottom.truth(stored(kxa::Style::TextBottom));
    s.markup = kxa::Style::Markup.truth(stored(kxa::Style::Markup));
    return s;
}

Qt::Alignment CaptionStyle::alignment() const
{
    // AlignLeft and AlignNatural both fall through to Qt::AlignLeft.
    switch (align) {
    case AlignCenter:
        return Qt::AlignHCenter;
    case AlignRight:
        return Qt::AlignRight;
    case AlignLeft:
    case AlignNatural:
        break;
    }
    return Qt::AlignLeft;
}

QMarginsF CaptionStyle::reach(qreal documentMargin) const
{
    // One pixel more on every side for the antialiased edge.
    const qreal outline = hasOutline() ? outlineWidth + 1.0 : 0.0;
    // Example: outline 3 reaches 4 on every side; a shadow with offset (5,2) and blur 2 has spread
    // 4+2+1=7, giving margins left 4, top 5, right 12, bottom 9.
    qreal l = outline, t = outline, r = outline, b = outline;
    if (hasBox()) {
        // The document margin already lies inside the layout rectangle, so only padding beyond it
        // reaches out; padding 10 with margin 4 reaches 7.
        const qreal box = qMax(0.0, boxPadding - documentMargin) + 1.0;
        l = qMax(l, box);
        t = qMax(t, box);
        r = qMax(r, box);
        b = qMax(b, box);
    }
    if (hasShadow()) {
        const qreal spread = outline + shadowBlur + 1.0;
        l = qMax(l, spread - shadowOffset.x());
        r = qMax(r, spread + shadowOffset.x());
        t = qMax(t, spread - shadowOffset.y());
        b = qMax(b, spread + shadowOffset.y());
    }
    return QMarginsF(l, t, r, b);
}

bool CaptionStyle::operator==(const CaptionStyle &o) const
{
    return outlineWidth == o.outlineWidth && outlineColor == o.outlineColor &&
           shadowOffset == o.shadowOffset && shadowBlur == o.shadowBlur &&
           shadowColor == o.shadowColor && boxColor == o.boxColor && boxPadding == o.boxPadding &&
           boxRadius == o.boxRadius && align == o.align && wrap == o.wrap && bottom == o.bottom &&
           markup == o.markup;
}

} // namespace kx
