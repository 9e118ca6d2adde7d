#pragma once

#include <QFont>
#include <QSizeF>
#include <QStringList>

namespace kxa {
class DObject;
}

// A caption's text as the canvas lays it out in the caption's box: its lines as drawn (a wrapped
// line is as many lines as it shows) and whether the text runs out of the box.
namespace drawnlines {

struct Layout
{
    QStringList lines;
    bool overflows = false;
    // The height of the text as laid out, its margins included, and its widest line's width.
    qreal height = 0;
    qreal width = 0;
};

// The text in the font, broken at the box's width when it wraps. The box is the caption's size
// on the canvas; text drawn larger than the box overflows it.
// With markup the text's tags are drawn as runs, not shown.
Layout layout(const QString &text, const QFont &font, bool wrap, const QSizeF &box,
              bool markup = false);
// The caption's text, font, wrapping, markup and box as stored.
Layout ofCaption(const kxa::DObject &caption);

} // namespace drawnlines
