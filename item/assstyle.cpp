/*
 * Turns a caption style into SubStation Alpha style fields, adding override tags for what those
 * fields cannot hold.
 */
#include "item/assstyle.h"

namespace kx {

QByteArray assColour(const QColor &color)
{
    const QRgb c = color.rgba();
    // ASS colours are &HAABBGGRR with alpha inverted, 00 being opaque: opaque red
    // rgba(255,0,0,255) gives &H000000FF.
    const uint value =
        uint(255 - qAlpha(c)) << 24 | uint(qBlue(c)) << 16 | uint(qGreen(c)) << 8 | uint(qRed(c));
    return "&H" + QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
}

AssStyle AssStyle::fromStyle(const CaptionStyle &style)
{
    AssStyle ass;
    if (style.hasBox()) {
        // A box becomes border style 3, its padding the outline width and its colour the outline
        // colour.
        ass.borderStyle = 3;
        ass.outline = style.boxPadding;
        ass.outlineColour = assColour(style.boxColor);
    } else {
        ass.outline = style.hasOutline() ? style.outlineWidth : 0;
        ass.outlineColour = assColour(style.outlineColor);
    }
    ass.backColour = assColour(style.shadowColor);
    if (style.hasShadow()) {
        const QPoint offset = style.shadowOffset;
        // Equal non-negative offsets fit the single shadow field; any others become \xshad and
        // \yshad tags.
        if (offset.x() == offset.y() && offset.x() >= 0)
            ass.shadow = offset.x();
        else
            ass.overrides += "\\xshad" + QByteArray::number(offset.x()) + "\\yshad" +
                             QByteArray::number(offset.y());
        if (style.shadowBlur > 0)
            ass.overrides += "\\blur" + QByteArray::number(style.shadowBlur / 3.0, 'g', 3);
    }
    ass.alignment = 1 + int(style.align);
    // \q1 wraps lines at word ends; \q2 turns wrapping off.
    ass.overrides += style.wrap ? "\\q1" : "\\q2";
    return ass;
}

} // namespace kx
