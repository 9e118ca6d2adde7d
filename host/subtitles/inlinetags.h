#pragma once

#include "kxalib/markup.h"

#include <QColor>
#include <QString>
#include <utility>
#include <vector>

namespace kxa {
class DObject;
}

// Inline formatting inside a caption's text, as subtitle editors show it in the text box: the
// runs kxa::markup reads, and what subtitle files need of them. A caption holds such text only
// when its markup property says so; otherwise its text is plain.
namespace inlinetags {

// A caption's text as a person sees it: without its tags when it holds markup.
QString shownText(const kxa::DObject &caption);

// Runs as tags, in one order (font outermost, then bold, italic, underline, strike-out), each
// closed as soon as its run ends.
QString toMarkup(const std::vector<kxa::markup::Run> &runs);

// One tag of runs written out: where in their text it goes, which it is and, for a font tag,
// its colour, face and size (invalid, empty, 0: the caption's own) and which of them it sets;
// a font tag that closes sets the same ones back to the caption's own.
struct TagAt
{
    enum Sets : unsigned { Color = 1, Face = 2, Size = 4 };
    int at = 0;
    char letter = 0; // 'b', 'i', 'u', 's' or 'f'
    bool closing = false;
    QColor color;
    QString face;
    qreal size = 0;
    unsigned sets = 0;
};
std::vector<TagAt> tagsOf(const std::vector<kxa::markup::Run> &runs);
// A font tag as the caption's text writes it: <font color="#rrggbb" face="..." size="..."> with
// what it sets, or </font>.
QString fontTag(const TagAt &tag);

// Whether plain text would lose characters if read as text with inline tags.
bool holdsTags(const QString &plain);

// The formats that cover every visible character of the runs (withColor: a colour too, when
// all share it); the runs are left with what differs from it. Spaces take no part: a space's
// bold is not seen.
kxa::markup::Format takeWhole(std::vector<kxa::markup::Run> *runs, bool withColor);

// Whether any run has a format of its own.
bool hasFormat(const std::vector<kxa::markup::Run> &runs);

// Text with tags cut before its cut-th visible character into two parts, white space trimmed at
// their ends. Each part keeps the tags as they were typed: a tag open at the cut is closed at the
// end of the first part and opened again, as typed, at the start of the second.
std::pair<QString, QString> cut(const QString &markup, int cut);

} // namespace inlinetags
