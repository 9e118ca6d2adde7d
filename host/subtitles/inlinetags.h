#pragma once

#include <QColor>
#include <QString>
#include <vector>

namespace kxa {
class DObject;
}

// Inline formatting inside a caption's text, as subtitle editors show it in the text box:
// <b>, <i>, <u>, <s> and <font color="#rrggbb">, each closed by its end tag. Everything else,
// a '<' that opens none of these included, is text. A caption holds such text only when its
// markup property says so; otherwise its text is plain.
namespace inlinetags {

struct Format
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color; // invalid: the caption's own colour

    bool operator==(const Format &o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline &&
               strikeOut == o.strikeOut && color == o.color;
    }
    bool operator!=(const Format &o) const { return !(*this == o); }
    bool isPlain() const { return *this == Format(); }
};

struct Run
{
    QString text;
    Format format;
};

// The runs of a caption's text with inline tags; neighbouring runs of one format are merged.
std::vector<Run> parse(const QString &markup);

// What a person sees of it: the text without its tags.
QString visibleText(const QString &markup);

// A caption's text as a person sees it: without its tags when it holds markup.
QString shownText(const kxa::DObject &caption);

// Runs as tags, in one order (colour outermost, then bold, italic, underline, strike-out), each
// closed as soon as its run ends.
QString toMarkup(const std::vector<Run> &runs);

// One tag of runs written out: where in their text it goes, which it is and, for a font tag,
// its colour or, when it closes, the colour it goes back to (invalid: the caption's).
struct TagAt
{
    int at = 0;
    char letter = 0; // 'b', 'i', 'u', 's' or 'f'
    bool closing = false;
    QColor color;
};
std::vector<TagAt> tagsOf(const std::vector<Run> &runs);

// Whether plain text would lose characters if read as text with inline tags.
bool holdsTags(const QString &plain);

// The formats that cover every visible character of the runs (withColor: a colour too, when
// all share it); the runs are left with what differs from it. Spaces take no part: a space's
// bold is not seen.
Format takeWhole(std::vector<Run> *runs, bool withColor);

// Whether any run has a format of its own.
bool hasFormat(const std::vector<Run> &runs);

} // namespace inlinetags
