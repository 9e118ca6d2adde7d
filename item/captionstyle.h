#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPoint>

namespace kxa {
class DObject;
}

namespace kx {

// Keys of a caption's look beyond font and colour. Each is absent until the user sets it; a
// caption that stores none of them is drawn exactly as a plain text item.
namespace StyleKey {
constexpr char OutlineWidth[] = "outlinewidth";   // Value::Integer, pixels; 0: no outline
constexpr char OutlineColor[] = "outlinecolor";   // Value::Color; absent: opaque black
constexpr char ShadowOffsetX[] = "shadowoffsetx"; // Value::Integer, pixels to the right
constexpr char ShadowOffsetY[] = "shadowoffsety"; // Value::Integer, pixels down
constexpr char ShadowBlur[] = "shadowblur";       // Value::Integer, pixels the shadow spreads
constexpr char ShadowColor[] = "shadowcolor";     // Value::Color; absent: DefaultShadowColor
constexpr char BoxColor[] = "boxcolor";           // Value::Color; absent: no box
constexpr char BoxPadding[] = "boxpadding";       // Value::Integer, pixels around each line
constexpr char BoxRadius[] = "boxradius";         // Value::Integer, corner radius in pixels
constexpr char TextAlign[] = "textalign";         // Value::Integer, a CaptionStyle::Align
constexpr char TextWrap[] = "textwrap";           // Value::Boolean: wrap at the caption's width
} // namespace StyleKey

// Undo codes of the style edits, clear of the codes the text and common panels use.
enum StyleUndoCode : int {
    Undo_OutlineWidth = 200,
    Undo_OutlineColor = 201,
    Undo_ShadowOffsetX = 202,
    Undo_ShadowOffsetY = 203,
    Undo_ShadowBlur = 204,
    Undo_ShadowColor = 205,
    Undo_BoxColor = 206,
    Undo_BoxPadding = 207,
    Undo_BoxRadius = 208,
    Undo_TextAlign = 209,
    Undo_TextWrap = 210,
};

constexpr QRgb DefaultOutlineColor = 0xFF000000u;
constexpr QRgb DefaultShadowColor = 0xA0000000u;

// How a caption is drawn beyond its font and colour, as read from its property store.
struct CaptionStyle
{
    enum Align : int { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };

    // Stored values beyond these are clamped: a damaged project must not ask for an image of
    // gigabytes.
    static constexpr int MaxOutlineWidth = 100;
    static constexpr int MaxShadowOffset = 1000;
    static constexpr int MaxShadowBlur = 100;
    static constexpr int MaxBoxPadding = 500;
    static constexpr int MaxBoxRadius = 500;

    int outlineWidth = 0;
    QColor outlineColor = QColor::fromRgba(DefaultOutlineColor);
    QPoint shadowOffset;
    int shadowBlur = 0;
    QColor shadowColor = QColor::fromRgba(DefaultShadowColor);
    QColor boxColor; // invalid: no box
    int boxPadding = 0;
    int boxRadius = 0;
    Align align = AlignLeft;
    bool wrap = false;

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
        return !hasOutline() && !hasShadow() && !hasBox() && align == AlignLeft && !wrap;
    }
    Qt::Alignment alignment() const;

    // How far the drawing reaches beyond the text's layout rectangle, whose lines sit inset
    // by documentMargin.
    QMarginsF reach(qreal documentMargin) const;

    bool operator==(const CaptionStyle &o) const;
    bool operator!=(const CaptionStyle &o) const { return !(*this == o); }
};

} // namespace kx
