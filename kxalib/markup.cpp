/*
 * Turns caption text with inline tags into runs of formatted text. readTag decides whether a '<'
 * starts a recognised tag, using readFontAttributes and colorOf for font tags. parse keeps a
 * nesting count per simple tag and a stack of merged font attributes, and cuts a run at each tag
 * that counts. walkPlain repeats the same decisions without formats for visibleText and
 * visiblePositions, so it must accept and reject exactly the tags parse does.
 */
#include "kxalib/markup.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QVector>
#include <cctype>

namespace kxa::markup {

namespace {

// The kinds index the open-tag counters: the four simple kinds are 0 to 3 in parse's counts, and
// Font is 4 only in walkPlain's.
enum Kind { Bold, Italic, Underline, StrikeOut, Font };

// What an opening font tag sets; what it leaves out stays as the tags around it say.
struct FontAttributes
{
    // The flags say which attributes the tag set, since an invalid colour, an empty face and a
    // zero size also mean unset.
    bool hasColor = false, hasFace = false, hasSize = false;
    QColor color;
    QString face;
    qreal size = 0;
};

struct Tag
{
    Kind kind = Bold;
    bool closing = false;
    FontAttributes font; // of an opening font tag
    int length = 0;
};

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The colour a font tag names: #rgb, #rrggbb, #aarrggbb or a name Qt knows.
QColor colorOf(const QString &value)
{
    if (value.isEmpty())
        return QColor();
    if (value.startsWith(QLatin1Char('#'))) {
        const int digits = value.size() - 1;
        if (digits != 3 && digits != 6 && digits != 8)
            return QColor();
        // Characters above ASCII are tested as 'x', which isxdigit rejects, so only ASCII hex
        // digits pass, as in #ff0000.
        for (int i = 1; i < value.size(); ++i)
            if (!isxdigit(value.at(i).unicode() < 128 ? value.at(i).toLatin1() : 'x'))
                return QColor();
    } else {
        // Names must be ASCII letters only, so "dark blue" fails here; a name Qt does not know
        // still gives an invalid colour, which the caller rejects.
        for (const QChar c : value)
            if (!c.isLetter() || c.unicode() > 127)
                return QColor();
    }
    return QColor(value);
}

// The attributes of an opening font tag: color, face and size, each NAME=VALUE with the value
// quoted or not, each at most once, at least one. Anything else makes the tag text.
bool readFontAttributes(QStringRef rest, FontAttributes *font)
{
    bool any = false;
    for (rest = rest.trimmed(); !rest.isEmpty(); rest = rest.trimmed()) {
        int nameEnd = 0;
        while (nameEnd < rest.size() && rest.at(nameEnd).isLetter())
            ++nameEnd;
        const QString name = rest.left(nameEnd).toString().toLower();
        rest = rest.mid(nameEnd).trimmed();
        // A name not followed by '=' fails the tag; an empty name reaches the final else and fails
        // there.
        if (!rest.startsWith(QLatin1Char('=')))
            return false;
        rest = rest.mid(1).trimmed();
        QStringRef value;
        if (!rest.isEmpty() &&
            (rest.front() == QLatin1Char('"') || rest.front() == QLatin1Char('\''))) {
            // A quoted value ends at the next quote of the same kind; anything but a space right
            // after it, as in color="red"x, fails.
            const int close = rest.indexOf(rest.front(), 1);
            if (close < 0)
                return false;
            value = rest.mid(1, close - 1);
            rest = rest.mid(close + 1);
            if (!rest.isEmpty() && !isSpace(rest.front()))
                return false;
        } else {
            int end = 0;
            while (end < rest.size() && !isSpace(rest.at(end)))
                ++end;
            value = rest.left(end);
            rest = rest.mid(end);
            if (value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\'')))
                return false;
        }
        // A second color, face or size fails its has-test and falls to the last else, so a
        // repeated attribute makes the tag text.
        if (name == QLatin1String("color") && !font->hasColor) {
            for (const QChar c : value)
                if (isSpace(c))
                    return false;
            font->color = colorOf(value.toString());
            font->hasColor = font->color.isValid();
            if (!font->hasColor)
                return false;
        } else if (name == QLatin1String("face") && !font->hasFace) {
            font->face = value.trimmed().toString();
            font->hasFace = !font->face.isEmpty();
            if (!font->hasFace)
                return false;
        } else if (name == QLatin1String("size") && !font->hasSize) {
            bool ok = false;
            font->size = value.trimmed().toDouble(&ok);
            // Points, as the caption's own size: within what its size field takes.
            font->hasSize = ok && font->size >= 1 && font->size <= 1000;
            if (!font->hasSize)
                return false;
        } else {
            return false;
        }
        any = true;
    }
    return any;
}

// The tag that starts at text[at] == '<'; none when what follows is not one of ours.
bool readTag(const QString &text, int at, Tag *tag)
{
    // The first '>' after the '<' closes the tag; if there is none, no tag can start here or
    // later.
    const int end = text.indexOf(QLatin1Char('>'), at + 1);
    if (end < 0)
        return false;
    // As in HTML, a '<' followed by a space is text.
    if (at + 1 >= text.size() ||
        !(text.at(at + 1).isLetter() || text.at(at + 1) == QLatin1Char('/')))
        return false;
    // The name is read after trimming and an optional '/', so '</ b>' closes bold, while '< b>'
    // was already turned away as text.
    QStringRef inner = text.midRef(at + 1, end - at - 1);
    // No tag spans a second '<' or a line.
    if (inner.contains(QLatin1Char('<')) || inner.contains(QLatin1Char('\n')))
        return false;
    inner = inner.trimmed();
    tag->closing = inner.startsWith(QLatin1Char('/'));
    if (tag->closing)
        inner = inner.mid(1).trimmed();
    int nameEnd = 0;
    while (nameEnd < inner.size() && inner.at(nameEnd).isLetter())
        ++nameEnd;
    const QString name = inner.left(nameEnd).toString().toLower();
    const QStringRef rest = inner.mid(nameEnd).trimmed();
    tag->length = end - at + 1;
    static const struct
    {
        const char *name;
        Kind kind;
    } simple[] = {{"b", Bold}, {"i", Italic}, {"u", Underline}, {"s", StrikeOut}};
    // Simple tags take nothing after their name: '<b x>' and '<bold>' are text.
    for (const auto &s : simple)
        if (name == QLatin1String(s.name)) {
            tag->kind = s.kind;
            return rest.isEmpty();
        }
    if (name != QLatin1String("font"))
        return false;
    tag->kind = Font;
    if (tag->closing)
        return rest.isEmpty();
    // An opening font tag needs a space after its name and at least one attribute, so '<font>' and
    // '<font=x>' are text.
    if (rest.isEmpty() || !inner.at(nameEnd).isSpace())
        return false;
    return readFontAttributes(rest, &tag->font);
}

} // namespace

std::vector<Run> parse(const QString &text)
{
    std::vector<Run> runs;
    // Repeating a tag raises its count, so in '<b><b>x</b>y' the y is still bold.
    int counts[4] = {0, 0, 0, 0};
    // What the open font tags give, innermost last; each holds what the ones around it give too.
    QVector<FontAttributes> fonts;
    Run current;
    // A style is on while its count is above zero; colour, face and size come from the innermost
    // font entry.
    const auto look = [&] {
        Format f;
        f.bold = counts[Bold] > 0;
        f.italic = counts[Italic] > 0;
        f.underline = counts[Underline] > 0;
        f.strikeOut = counts[StrikeOut] > 0;
        if (!fonts.isEmpty()) {
            f.color = fonts.last().color;
            f.face = fonts.last().face;
            f.size = fonts.last().size;
        }
        return f;
    };
    const auto flush = [&] {
        if (current.text.isEmpty())
            return;
        if (!runs.empty() && runs.back().format == current.format)
            runs.back().text += current.text;
        else
            runs.push_back(current);
        current.text.clear();
    };
    int plainFrom = 0;
    for (int i = text.indexOf(QLatin1Char('<')); i >= 0;) {
        // A fresh Tag on each pass, so the repeat check in readFontAttributes starts with no
        // attribute set.
        Tag tag;
        bool used = readTag(text, i, &tag);
        // A closing tag with nothing open closes nothing: it stays text.
        if (used && tag.closing)
            used = tag.kind == Font ? !fonts.isEmpty() : counts[tag.kind] > 0;
        if (!used) {
            // A '<' that is not a tag stays in the pending text, because plainFrom does not move
            // and the search resumes after it.
            i = text.indexOf(QLatin1Char('<'), i + 1);
            continue;
        }
        // The text before the tag is flushed in the old format before the state changes. Example
        // 'a<b>b</b><b>c': plain 'a' and bold 'b'. The empty stretch between </b> and <b> adds
        // nothing, and 'c' merges into bold 'bc'.
        current.text += text.midRef(plainFrom, i - plainFrom);
        flush();
        if (tag.kind == Font) {
            if (tag.closing) {
                fonts.removeLast();
            } else {
                // The new entry starts from the enclosing one and overrides only what this tag
                // sets: in '<font color=red><font size=20>x', x is red at 20 points.
                FontAttributes given = fonts.isEmpty() ? FontAttributes() : fonts.last();
                if (tag.font.hasColor)
                    given.color = tag.font.color;
                if (tag.font.hasFace)
                    given.face = tag.font.face;
                if (tag.font.hasSize)
                    given.size = tag.font.size;
                fonts.append(given);
            }
        } else {
            counts[tag.kind] += tag.closing ? -1 : 1;
        }
        current.format = look();
        plainFrom = i + tag.length;
        i = text.indexOf(QLatin1Char('<'), plainFrom);
    }
    current.text += text.midRef(plainFrom);
    flush();
    return runs;
}

namespace {

// The same walk as parse, keeping only where its text lies: calls plain(from, to) for each stretch
// of text between the tags that count.
template <typename Plain> void walkPlain(const QString &text, int i, Plain plain)
{
    // Font takes index 4 here, so a closing font tag counts only while one is open, the same check
    // parse makes with its stack.
    int counts[5] = {0, 0, 0, 0, 0};
    int plainFrom = 0;
    while (i >= 0) {
        Tag tag;
        bool used = readTag(text, i, &tag);
        if (used && tag.closing)
            used = counts[tag.kind] > 0;
        if (!used) {
            i = text.indexOf(QLatin1Char('<'), i + 1);
            continue;
        }
        plain(plainFrom, i);
        counts[tag.kind] += tag.closing ? -1 : 1;
        plainFrom = i + tag.length;
        i = text.indexOf(QLatin1Char('<'), plainFrom);
    }
    // Stretches may be empty, as between adjacent tags. With no '<' the loop is skipped and the
    // whole text is one stretch.
    plain(plainFrom, int(text.size()));
}

} // namespace

// Exports and checks read every caption's.
QString visibleText(const QString &text)
{
    const int i = text.indexOf(QLatin1Char('<'));
    if (i < 0)
        return text;
    QString visible;
    visible.reserve(text.size());
    walkPlain(text, i, [&](int from, int to) { visible += text.midRef(from, to - from); });
    return visible;
}

std::vector<int> visiblePositions(const QString &text)
{
    std::vector<int> at;
    at.reserve(size_t(text.size()) + 1);
    // Example 'a<b>c': the stretches [0,1) and [4,5) give 0 and 4, then 5 is added, so at = [0, 4,
    // 5]. Position 2, inside the tag, maps to entry 4 at index 1.
    walkPlain(text, int(text.indexOf(QLatin1Char('<'))), [&](int from, int to) {
        for (int k = from; k < to; ++k)
            at.push_back(k);
    });
    at.push_back(int(text.size()));
    return at;
}

void fillDocument(QTextDocument *doc, const QString &text)
{
    const std::vector<Run> runs = parse(text);
    doc->setPlainText(QString());
    QTextCursor cursor(doc);
    // The inserts share one edit block, so the fill forms a single undo step.
    cursor.beginEditBlock();
    for (const Run &run : runs) {
        const Format &f = run.format;
        // Only what the run sets goes into the format, so everything else falls back to the
        // document's default font.
        QTextCharFormat format;
        if (f.bold)
            format.setFontWeight(QFont::Bold);
        if (f.italic)
            format.setFontItalic(true);
        if (f.underline)
            format.setFontUnderline(true);
        if (f.strikeOut)
            format.setFontStrikeOut(true);
        if (f.color.isValid())
            format.setForeground(f.color);
        if (!f.face.isEmpty())
            format.setFontFamily(f.face);
        if (f.size > 0)
            format.setFontPointSize(f.size);
        cursor.insertText(run.text, format);
    }
    cursor.endEditBlock();
}

} // namespace kxa::markup
