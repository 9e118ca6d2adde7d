#pragma once

#include "kxalib/kxa_export.h"

#include <QColor>
#include <QString>
#include <vector>

class QTextDocument;

// The inline tags a caption's text may carry when it stores Key::Markup: <i>, <b>, <u>, <s> and
// <font color="..." face="..." size="..."> (any of the three), nested in any order. An unclosed tag
// runs to the end of the text; a tag that is not one of these, or is written wrongly, is text and
// shown as it is.
namespace kxa::markup {

// How a stretch of text is drawn. Bold, italic, underline and strike-out add to the caption's
// font; an invalid colour, an empty face and a size of 0 are the caption's own.
struct Format
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color;
    QString face;
    qreal size = 0; // in points, as the caption's font

    bool operator==(const Format &o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline &&
               strikeOut == o.strikeOut && color == o.color && face == o.face && size == o.size;
    }
    bool operator!=(const Format &o) const { return !(*this == o); }
    bool isPlain() const { return *this == Format(); }
};

// A stretch of visible text drawn one way.
struct Run
{
    QString text;
    Format format;

    bool operator==(const Run &o) const { return text == o.text && format == o.format; }
    bool operator!=(const Run &o) const { return !(*this == o); }
};

// The text's runs in order; neighbours that look the same are one run, and no run is empty.
KXA_EXPORT std::vector<Run> parse(const QString &text);
// What a reader sees: the text of every run, the tags left out.
KXA_EXPORT QString visibleText(const QString &text);
// Where the visible characters stand in the text: the i-th character of visibleText(text) is
// text[at[i]]; one more entry, text.size(), stands for its end. A position in the text maps back
// to the first entry not before it (std::lower_bound).
KXA_EXPORT std::vector<int> visiblePositions(const QString &text);
// Replaces the document's content with the text's runs, each in its own format over the
// document's default font; what a run does not say stays the caption's own.
KXA_EXPORT void fillDocument(QTextDocument *doc, const QString &text);

} // namespace kxa::markup
