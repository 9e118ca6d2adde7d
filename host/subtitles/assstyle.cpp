#include "host/subtitles/assstyle.h"

#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/stylekeys.h"

namespace subtitles {

namespace {

// Looked up in place, not through get_data: an export reads every caption's style, and a key
// it lacks would cost a message each time.
int storedInt(const kxa::DObject &o, const kxa::StyleKey &k)
{
    return int(k.number(o.properties.find(k.key)));
}

QColor storedColor(const kxa::DObject &o, const kxa::StyleKey &k)
{
    return k.color(o.properties.find(k.key));
}

QByteArray colourTag(int index, const QColor &color)
{
    const QByteArray bgra = assColour(color); // &HAABBGGRR
    return "\\" + QByteArray::number(index) + "c&H" + bgra.mid(4) + "&\\" +
           QByteArray::number(index) + "a&H" + bgra.mid(2, 2) + "&";
}

} // namespace

QByteArray assColour(const QColor &color)
{
    const QRgb c = color.rgba();
    const uint value =
        uint(255 - qAlpha(c)) << 24 | uint(qBlue(c)) << 16 | uint(qGreen(c)) << 8 | uint(qRed(c));
    return "&H" + QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
}

AssStyle AssStyle::fromObject(const kxa::DObject &o)
{
    AssStyle ass;
    // The two keys only the editor lays out by (bottom edge, inline tags) say nothing to a player.
    for (const kxa::StyleKey *k : kxa::Style::All)
        if (k != &kxa::Style::TextBottom && k != &kxa::Style::Markup)
            if (const kxa::Value *v = o.properties.find(k->key))
                ass.styled |= v->type() != kxa::Value::None;

    const int outlineWidth = storedInt(o, kxa::Style::OutlineWidth);
    const QColor outlineColor = storedColor(o, kxa::Style::OutlineColor);
    const QPoint shadowOffset(storedInt(o, kxa::Style::ShadowOffsetX),
                              storedInt(o, kxa::Style::ShadowOffsetY));
    const int shadowBlur = storedInt(o, kxa::Style::ShadowBlur);
    const QColor shadowColor = storedColor(o, kxa::Style::ShadowColor);
    const QColor boxColor = storedColor(o, kxa::Style::BoxColor);
    const bool hasOutline = outlineWidth > 0 && outlineColor.alpha() > 0;
    const bool hasShadow = (!shadowOffset.isNull() || shadowBlur > 0) && shadowColor.alpha() > 0;

    if (boxColor.isValid() && boxColor.alpha() > 0) {
        ass.borderStyle = 3;
        ass.outline = storedInt(o, kxa::Style::BoxPadding);
        ass.outlineColour = boxColor;
    } else {
        ass.outline = hasOutline ? outlineWidth : 0;
        ass.outlineColour = outlineColor;
    }
    ass.backColour = shadowColor;
    if (hasShadow) {
        if (shadowOffset.x() == shadowOffset.y() && shadowOffset.x() >= 0)
            ass.shadow = shadowOffset.x();
        else
            ass.overrides += "\\xshad" + QByteArray::number(shadowOffset.x()) + "\\yshad" +
                             QByteArray::number(shadowOffset.y());
        if (shadowBlur > 0) {
            ass.overrides += "\\blur" + QByteArray::number(shadowBlur / 3.0, 'g', 3);
            // A player blurs the letters themselves when they have no border; a hairline of
            // border nobody sees takes the blur instead, as the canvas blurs only the shadow.
            if (ass.outline == 0)
                ass.overrides += "\\bord0.1\\3a&HFF&";
        }
    }
    ass.alignment = 1 + storedInt(o, kxa::Style::TextAlign);
    ass.wrap = kxa::Style::TextWrap.truth(o.properties.find(kxa::Key::TextWrap));
    ass.overrides += ass.wrap ? "\\q1" : "\\q2";
    return ass;
}

QByteArray AssStyle::eventTags() const
{
    return "\\bord" + QByteArray::number(outline) + "\\shad" + QByteArray::number(shadow) +
           colourTag(3, outlineColour) + colourTag(4, backColour) + overrides;
}

} // namespace subtitles
