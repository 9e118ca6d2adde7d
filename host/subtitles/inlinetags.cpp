/*
 * Converts between a caption's text with inline tags and the formatted runs that kxa::markup
 * reads. tagsOf walks the runs with a stack of open tags: it closes from the top down to the
 * longest prefix that the next run shares, then opens whatever that run still needs. toMarkup
 * interleaves those tags with the runs' joined text. takeWhole lifts out the formats common to
 * every non-space character and leaves the runs with only what differs. cut splits tagged text at
 * a visible position and keeps each part's tags balanced as typed.
 */
#include "host/subtitles/inlinetags.h"

#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/markup.h"

#include <QVector>
#include <algorithm>

namespace inlinetags {

using kxa::markup::Format;
using kxa::markup::Run;

namespace {

void append(std::vector<Run> *runs, const QString &text, const Format &f)
{
    // Empty text adds nothing, and a run whose format equals the previous one is merged into it,
    // so consecutive runs passed through append always differ in format.
    if (text.isEmpty())
        return;
    if (!runs->empty() && runs->back().format == f)
        runs->back().text += text;
    else
        runs->push_back({text, f});
}

QString colorName(const QColor &c)
{
    // A fully opaque colour is written as #rrggbb; any transparency adds the alpha as #aarrggbb.
    return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

} // namespace

QString shownText(const kxa::DObject &caption)
{
    const QString text =
        QString::fromUtf8(caption.get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes());
    // Tags are stripped only when the Markup property is true; a caption without that property
    // defaults to false and its content is returned unchanged.
    return caption.get_data(kxa::Key::Markup, kxa::Value::boolean(false), false).toBool()
               ? kxa::markup::visibleText(text)
               : text;
}

std::vector<TagAt> tagsOf(const std::vector<Run> &runs)
{
    std::vector<TagAt> out;
    QVector<TagAt> open; // outermost first
    // Builds the tag stack a format needs, outermost first: at most one font tag carrying only the
    // attributes the format sets, then b, i, u, s in this fixed order. That fixed order lets
    // consecutive runs share a prefix of open tags.
    auto wanted = [](const Format &f) {
        QVector<TagAt> w;
        TagAt font;
        font.letter = 'f';
        font.color = f.color;
        font.face = f.face;
        font.size = f.size;
        font.sets = (f.color.isValid() ? TagAt::Color : 0u) |
                    (f.face.isEmpty() ? 0u : TagAt::Face) | (f.size > 0 ? TagAt::Size : 0u);
        if (font.sets)
            w.append(font);
        for (auto [on, letter] : {std::pair<bool, char>{f.bold, 'b'},
                                  {f.italic, 'i'},
                                  {f.underline, 'u'},
                                  {f.strikeOut, 's'}})
            if (on) {
                TagAt t;
                t.letter = letter;
                w.append(t);
            }
        return w;
    };
    int at = 0;
    // Only the outermost tag is a font tag: closing one goes back to the caption's own look.
    auto closeLast = [&] {
        TagAt t = open.takeLast();
        t.at = at;
        t.closing = true;
        t.color = QColor();
        t.face.clear();
        t.size = 0;
        out.push_back(t);
    };
    for (const Run &run : runs) {
        const QVector<TagAt> w = wanted(run.format);
        // keep counts how many open tags, from the outermost, equal the wanted ones in letter and
        // attributes. For open [f red, b] and wanted [f red, i], keep is 1, so b closes and i
        // opens at the same position.
        int keep = 0;
        while (keep < open.size() && keep < w.size() && open[keep].letter == w[keep].letter &&
               open[keep].color == w[keep].color && open[keep].face == w[keep].face &&
               open[keep].size == w[keep].size)
            ++keep;
        while (open.size() > keep)
            closeLast();
        for (int k = keep; k < w.size(); ++k) {
            TagAt t = w[k];
            t.at = at;
            out.push_back(t);
            open.append(t);
        }
        // at counts QChar units of the run texts, the same units toMarkup uses to cut the joined
        // text.
        at += run.text.size();
    }
    while (!open.isEmpty())
        closeLast();
    return out;
}

QString fontTag(const TagAt &t)
{
    if (t.closing)
        return QStringLiteral("</font>");
    QString tag = QStringLiteral("<font");
    if (t.sets & TagAt::Color)
        tag += QStringLiteral(" color=\"%1\"").arg(colorName(t.color));
    if (t.sets & TagAt::Face) {
        // A face that holds double quotes is quoted with single ones.
        const QLatin1Char quote(t.face.contains(QLatin1Char('"')) ? '\'' : '"');
        tag += QLatin1String(" face=") + quote + t.face + quote;
    }
    if (t.sets & TagAt::Size)
        tag += QStringLiteral(" size=\"%1\"").arg(t.size, 0, 'g', 6);
    return tag + QLatin1Char('>');
}

QString toMarkup(const std::vector<Run> &runs)
{
    QString text;
    for (const Run &run : runs)
        text += run.text;
    QString out;
    int from = 0;
    for (const TagAt &t : tagsOf(runs)) {
        // tagsOf yields tags in ascending position, with closings before openings at the same
        // spot, so each step copies only the text between the previous tag and this one.
        out += text.midRef(from, t.at - from);
        from = t.at;
        if (t.letter == 'f')
            out += fontTag(t);
        else
            out += QString::fromLatin1(t.closing ? "</%1>" : "<%1>").arg(QLatin1Char(t.letter));
    }
    out += text.midRef(from);
    return out;
}

bool holdsTags(const QString &plain)
{
    // The '<' check skips parsing text that cannot hold a tag; otherwise the text counts as
    // holding tags only when reading it as markup drops characters.
    return plain.contains(QLatin1Char('<')) && kxa::markup::visibleText(plain) != plain;
}

Format takeWhole(std::vector<Run> *runs, bool withColor)
{
    Format whole;
    bool any = false, sameColor = true;
    // Every flag starts set and is ANDed with each run that has a non-space character, so a flag
    // survives only if all such runs carry it; space-only runs never clear it.
    whole.bold = whole.italic = whole.underline = whole.strikeOut = true;
    for (const Run &run : *runs) {
        const bool seen =
            std::any_of(run.text.begin(), run.text.end(), [](QChar c) { return !c.isSpace(); });
        if (!seen)
            continue;
        const Format &f = run.format;
        // The colour survives only if every seen run has the first seen run's colour; runs that
        // all lack a colour keep it invalid.
        if (any && f.color != whole.color)
            sameColor = false;
        if (!any)
            whole.color = f.color;
        any = true;
        whole.bold = whole.bold && f.bold;
        whole.italic = whole.italic && f.italic;
        whole.underline = whole.underline && f.underline;
        whole.strikeOut = whole.strikeOut && f.strikeOut;
    }
    // With no visible character, every run's format is cleared and a plain format returned.
    if (!any) {
        for (Run &run : *runs)
            run.format = Format();
        return Format();
    }
    if (!sameColor || !withColor)
        whole.color = QColor();
    std::vector<Run> left;
    for (Run &run : *runs) {
        Format f = run.format;
        f.bold = f.bold && !whole.bold;
        f.italic = f.italic && !whole.italic;
        f.underline = f.underline && !whole.underline;
        f.strikeOut = f.strikeOut && !whole.strikeOut;
        // A colour shared by all seen runs is removed from every run, space-only runs included.
        if (whole.color.isValid())
            f.color = QColor();
        // append merges neighbours whose remaining formats have become equal.
        append(&left, run.text, f);
    }
    *runs = std::move(left);
    return whole;
}

bool hasFormat(const std::vector<Run> &runs)
{
    return std::any_of(runs.begin(), runs.end(), [](const Run &r) { return !r.format.isPlain(); });
}

namespace {

// A tag of the text as typed: where it stands, its name as typed (b, I, FONT, ...) and whether
// it closes.
struct Typed
{
    int from = 0;
    int to = 0;
    QString name;
    bool closing = false;
};

// The tags the markup reads, in order: everything between visible characters is tags, each
// running from its '<' to the first '>'.
std::vector<Typed> typedTags(const QString &text, const std::vector<int> &visible)
{
    std::vector<Typed> out;
    int at = 0;
    for (const int next : visible) {
        while (at < next) {
            const int end = text.indexOf(QLatin1Char('>'), at + 1);
            // Anything hidden that is not a well-formed tag ending before the next visible
            // character stops the scan there and resumes after that character.
            if (text.at(at) != QLatin1Char('<') || end < 0 || end >= next)
                break; // cannot happen: what is not shown is tags
            Typed t;
            t.from = at;
            t.to = end + 1;
            // The name is read after optional spaces and an optional slash, letters only: "< / B
            // >" gives a closing tag named "B"; attributes after the letters are ignored.
            int k = at + 1;
            while (k < end && text.at(k).isSpace())
                ++k;
            t.closing = k < end && text.at(k) == QLatin1Char('/');
            if (t.closing)
                ++k;
            while (k < end && text.at(k).isSpace())
                ++k;
            const int nameFrom = k;
            while (k < end && text.at(k).isLetter())
                ++k;
            t.name = text.mid(nameFrom, k - nameFrom);
            out.push_back(t);
            at = end + 1;
        }
        at = next + 1;
    }
    return out;
}

} // namespace

std::pair<QString, QString> cut(const QString &text, int cutAt)
{
    const std::vector<int> visible = kxa::markup::visiblePositions(text);
    const int shown = int(visible.size()) - 1;
    // Clamping puts a cut past the end at the end, so the second part then has no visible
    // characters.
    cutAt = qBound(0, cutAt, shown);
    auto isSpace = [&](int v) { return text.at(visible[size_t(v)]).isSpace(); };
    // The visible characters each part keeps: [begin1, end1) and [begin2, end2).
    int begin1 = 0, end1 = cutAt, begin2 = cutAt, end2 = shown;
    while (begin1 < end1 && isSpace(begin1))
        ++begin1;
    while (end1 > begin1 && isSpace(end1 - 1))
        --end1;
    while (begin2 < end2 && isSpace(begin2))
        ++begin2;
    while (end2 > begin2 && isSpace(end2 - 1))
        --end2;

    const std::vector<Typed> tags = typedTags(text, visible);
    // The tags open, outermost first. A closing tag closes the last one of its name, as the
    // markup reads them.
    std::vector<const Typed *> open;
    // A closing tag with no open tag of its name leaves the stack unchanged.
    auto apply = [&](const Typed &t) {
        if (!t.closing) {
            open.push_back(&t);
            return;
        }
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if ((*it)->name.compare(t.name, Qt::CaseInsensitive) == 0) {
                // std::next(it).base() turns the reverse iterator into the forward iterator of the
                // same element.
                open.erase(std::next(it).base());
                return;
            }
    };
    // Part one: its characters and the tags among them, then the tags that close right after
    // its last character; an opening tag there belongs to part two.
    QString first, second;
    size_t tag = 0;
    const int lastShown = end1 > begin1 ? visible[size_t(end1 - 1)] : -1;
    const int secondFrom = begin2 < end2 ? visible[size_t(begin2)] : int(text.size());
    for (int v = 0; v < end1; ++v) {
        for (; tag < tags.size() && tags[tag].from < visible[size_t(v)]; ++tag) {
            first += text.midRef(tags[tag].from, tags[tag].to - tags[tag].from);
            apply(tags[tag]);
        }
        if (v >= begin1)
            first += text.at(visible[size_t(v)]);
    }
    // Only closing tags directly after the first part's last character go to it; the scan stops at
    // the first opening tag, which with everything after it goes to the second part.
    for (; tag < tags.size() && tags[tag].from > lastShown && tags[tag].closing &&
           tags[tag].from < secondFrom;
         ++tag) {
        first += text.midRef(tags[tag].from, tags[tag].to - tags[tag].from);
        apply(tags[tag]);
    }
    // Still-open tags are closed innermost first, using each name as typed so its case matches the
    // opener.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        first += QLatin1String("</") + (*it)->name + QLatin1Char('>');
    // Part two: what is still open, opened again as typed, then the rest of the text without the
    // white space at either end.
    for (const Typed *t : open)
        second += text.midRef(t->from, t->to - t->from);
    for (int v = end1; v < shown; ++v) {
        // Tags standing among the trimmed spaces are still copied, so no tag of the text is
        // dropped.
        for (; tag < tags.size() && tags[tag].from < visible[size_t(v)]; ++tag)
            second += text.midRef(tags[tag].from, tags[tag].to - tags[tag].from);
        if (v >= begin2 && v < end2)
            second += text.at(visible[size_t(v)]);
    }
    for (; tag < tags.size(); ++tag)
        second += text.midRef(tags[tag].from, tags[tag].to - tags[tag].from);
    return {first, second};
}

} // namespace inlinetags
