#include "host/subtitles/assstyle.h"

#include "kxalib/constants.h"
#include "kxalib/dobject.h"

namespace subtitles {

namespace {

// The limits the canvas draws with: a damaged project asks for no more here than there.
constexpr int MaxOutlineWidth = 100;
constexpr int MaxShadowOffset = 1000;
constexpr int MaxShadowBlur = 100;
constexpr int MaxBoxPadding = 500;

// Looked up in place, not through get_data: an export reads every caption's style, and a key
// it lacks would cost a message each time.
int storedInt(const kxa::DObject &o, const char *key, int low, int high)
{
    const kxa::Value *v = o.properties.find(key);
    return int(qBound<qint64>(low, v ? v->toInt() : 0, high));
}

QColor storedColor(const kxa::DObject &o, const char *key, const QColor &def)
{
    const kxa::Value *v = o.properties.find(key);
    return !v || v->type() == kxa::Value::None ? def : QColor::fromRgba(v->toRgba());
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
    for (const char *key :
         {kxa::Key::OutlineWidth, kxa::Key::OutlineColor, kxa::Key::ShadowOffsetX,
          kxa::Key::ShadowOffsetY, kxa::Key::ShadowBlur, kxa::Key::ShadowColor, kxa::Key::BoxColor,
          kxa::Key::BoxPadding, kxa::Key::BoxRadius, kxa::Key::TextAlign, kxa::Key::TextWrap})
        if (const kxa::Value *v = o.properties.find(key))
            ass.styled |= v->type() != kxa::Value::None;

    const int outlineWidth = storedInt(o, kxa::Key::OutlineWidth, 0, MaxOutlineWidth);
    const QColor outlineColor =
        storedColor(o, kxa::Key::OutlineColor, QColor::fromRgba(kxa::DefaultOutlineColor));
    const QPoint shadowOffset(
        storedInt(o, kxa::Key::ShadowOffsetX, -MaxShadowOffset, MaxShadowOffset),
        storedInt(o, kxa::Key::ShadowOffsetY, -MaxShadowOffset, MaxShadowOffset));
    const int shadowBlur = storedInt(o, kxa::Key::ShadowBlur, 0, MaxShadowBlur);
    const QColor shadowColor =
        storedColor(o, kxa::Key::ShadowColor, QColor::fromRgba(kxa::DefaultShadowColor));
    const QColor boxColor = storedColor(o, kxa::Key::BoxColor, QColor());
    const bool hasOutline = outlineWidth > 0 && outlineColor.alpha() > 0;
    const bool hasShadow = (!shadowOffset.isNull() || shadowBlur > 0) && shadowColor.alpha() > 0;

    if (boxColor.isValid() && boxColor.alpha() > 0) {
        ass.borderStyle = 3;
        ass.outline = storedInt(o, kxa::Key::BoxPadding, 0, MaxBoxPadding);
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
    ass.alignment = 1 + storedInt(o, kxa::Key::TextAlign, 0, 2);
    const kxa::Value *wrap = o.properties.find(kxa::Key::TextWrap);
    ass.wrap = wrap && wrap->toBool();
    ass.overrides += ass.wrap ? "\\q1" : "\\q2";
    return ass;
}

QByteArray AssStyle::eventTags() const
{
    return "\\bord" + QByteArray::number(outline) + "\\shad" + QByteArray::number(shadow) +
           colourTag(3, outlineColour) + colourTag(4, backColour) + overrides;
}

} // namespace subtitles
