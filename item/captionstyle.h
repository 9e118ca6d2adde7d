#pragma once

#include "kxalib/constants.h"

#include <QColor>
#include <QMarginsF>
#include <QPoint>

namespace kxa {
class DObject;
}

namespace kx {

// How a caption is drawn beyond its font and colour, as read from its property store through
// kxa::Style's table. A plain style draws and lays out nothing differently.
struct CaptionStyle
{
    // A caption that stores no alignment keeps its lines as the text lays them out, the text
    // centred on the caption; a stored one places them inside the caption's box.
    enum Align : int { AlignNatural = -1, AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };

    int outlineWidth = 0;
    QColor outlineColor = QColor::fromRgba(kxa::DefaultOutlineColor);
    QPoint shadowOffset;
    int shadowBlur = 0;
    QColor shadowColor = QColor::fromRgba(kxa::DefaultShadowColor);
    QColor boxColor; // invalid: no box
    int boxPadding = 0;
    int boxRadius = 0;
    Align align = AlignNatural;
    bool wrap = false;
    // The last line sits on the box's bottom edge instead of the text being centred in the box.
    bool bottom = false;
    // The text's inline tags are drawn as runs; without it every character is shown as it is.
    bool markup = false;

    static CaptionStyle fromObject(const kxa::DObject *object);

    bool hasOutline() const { return outlineWidth > 0 && outlineColor.alpha() > 0; }
    bool hasShadow() const
    {
        return (!shadowOffset.isNull() || shadowBlur > 0) && shadowColor.alpha() > 0;
    }
    bool hasBox() const { return boxColor.isValid() && boxColor.alpha() > 0; }
    // Nothing to draw or lay out differently from a plain caption.
    bool isPlain() const
    {
        return !hasOutline() && !hasShadow() && !hasBox() && align == AlignNatural && !wrap &&
               !markup;
    }
    Qt::Alignment alignment() const;

    // How far the drawing reaches beyond the text's layout rectangle, whose lines sit inset
    // by documentMargin.
    QMarginsF reach(qreal documentMargin) const;

    bool operator==(const CaptionStyle &o) const;
    bool operator!=(const CaptionStyle &o) const { return !(*this == o); }
};

} // namespace kx
