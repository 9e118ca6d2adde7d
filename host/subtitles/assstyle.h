#pragma once

#include <QByteArray>
#include <QColor>

namespace kxa {
class DObject;
}

namespace subtitles {

// A caption's style (read through kxa::Style's table, with the limits the canvas reads it with)
// as an ASS (v4+) script says it, so that a player shows an exported caption the way the
// editor does. The fields go into a Style line or the matching override tags; overrides go at
// the start of the Dialogue text, inside braces.
//
// ASS cannot say everything a style can:
// - An outline and a box together: BorderStyle 3 draws an opaque box per line in the outline
//   colour, padded by the Outline width, and no text outline. The box wins; its padding
//   becomes Outline.
// - Shadow offsets: Shadow is one depth down and right. Equal positive offsets use it; any
//   other pair goes to \xshad and \yshad.
// - Shadow blur: \blur, a Gaussian about a third of the blur radius wide. Players blur the
//   outline (or the box) with it, not the shadow alone.
// - Corner radius: none in ASS; boxes are square.
// - Alignment: the numpad value of the bottom row (1 left, 2 centre, 3 right); add 3 for the
//   middle row and 6 for the top row when the dialogue is placed by its middle or top.
// - Wrapping: \q1 (fill lines, break at the width) when the caption wraps, \q2 (break only at
//   line ends) when it does not. A player breaks at the frame's width, not the caption's.
struct AssStyle
{
    bool styled = false;  // the caption carries a style key at all
    int borderStyle = 1;  // 1: outline and drop shadow; 3: opaque box
    int outline = 0;      // Outline: pixels of outline, or of padding around the box
    int shadow = 0;       // Shadow: pixels of drop shadow down and right
    QColor outlineColour; // OutlineColour: the outline, or the box
    QColor backColour;    // BackColour: the shadow
    int alignment = 1;    // Alignment, bottom row
    bool wrap = false;    // \q1, else \q2
    QByteArray overrides; // override tags without braces, e.g. "\\xshad4\\yshad-2\\q2"

    static AssStyle fromObject(const kxa::DObject &caption);
    // The style as override tags of one event, for a script whose style has no outline and no
    // shadow: \bord, \3c, \3a, \shad, \4c, \4a and the overrides.
    QByteArray eventTags() const;
};

// A colour in ASS's &HAABBGGRR form, where alpha 00 is opaque and FF clear.
QByteArray assColour(const QColor &color);

} // namespace subtitles
