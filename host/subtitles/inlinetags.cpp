#include "host/subtitles/inlinetags.h"

#include "kxalib/constants.h"
#include "kxalib/dobject.h"

#include <QVector>
#include <algorithm>

namespace inlinetags {

namespace {

// The tag that starts at `at`, if it is one: its length, what it does and, for a font tag, its
// colour.
struct Tag
{
    int length = 0;
    char letter = 0; // 'b', 'i', 'u', 's' or 'f' (font)
    bool closing = false;
    QColor color;
};

QColor colorValue(QStringRef value)
{
    value = value.trimmed();
    if (value.size() >= 2 &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2).trimmed();
    const QColor c(value.toString());
    return c.isValid() ? c : QColor();
}

Tag tagAt(const QString &text, int at)
{
    Tag tag;
    if (text.at(at) != QLatin1Char('<'))
        return tag;
    const int close = text.indexOf(QLatin1Char('>'), at + 1);
    if (close < 0)
        return tag;
    QStringRef inner = text.midRef(at + 1, close - at - 1);
    if (inner.startsWith(QLatin1Char('/'))) {
        tag.closing = true;
        inner = inner.mid(1);
    }
    const QString lower = inner.toString().toLower();
    if (lower.size() == 1 && QByteArrayLiteral("bius").contains(char(lower.at(0).unicode()))) {
        tag.letter = char(lower.at(0).unicode());
    } else if (tag.closing && lower == QLatin1String("font")) {
        tag.letter = 'f';
    } else if (!tag.closing && lower.startsWith(QLatin1String("font color="))) {
        tag.color = colorValue(inner.mid(11));
        if (!tag.color.isValid())
            return Tag();
        tag.letter = 'f';
    } else {
        return Tag();
    }
    tag.length = close - at + 1;
    return tag;
}

void append(std::vector<Run> *runs, const QString &text, const Format &f)
{
    if (text.isEmpty())
        return;
    if (!runs->empty() && runs->back().format == f)
        runs->back().text += text;
    else
        runs->push_back({text, f});
}

QString colorName(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

} // namespace

std::vector<Run> parse(const QString &markup)
{
    std::vector<Run> runs;
    int depth[4] = {0, 0, 0, 0}; // b, i, u, s
    QVector<QColor> fonts;
    auto format = [&] {
        Format f;
        f.bold = depth[0] > 0;
        f.italic = depth[1] > 0;
        f.underline = depth[2] > 0;
        f.strikeOut = depth[3] > 0;
        if (!fonts.isEmpty())
            f.color = fonts.back();
        return f;
    };
    QString text;
    for (int i = 0; i < markup.size(); ++i) {
        const Tag tag = tagAt(markup, i);
        if (!tag.length) {
            text += markup.at(i);
            continue;
        }
        append(&runs, text, format());
        text.clear();
        if (tag.letter == 'f') {
            if (!tag.closing)
                fonts.append(tag.color);
            else if (!fonts.isEmpty())
                fonts.removeLast();
        } else {
            int &d = depth[QByteArrayLiteral("bius").indexOf(tag.letter)];
            d = tag.closing ? qMax(0, d - 1) : d + 1;
        }
        i += tag.length - 1;
    }
    append(&runs, text, format());
    return runs;
}

QString visibleText(const QString &markup)
{
    if (!markup.contains(QLatin1Char('<')))
        return markup;
    QString out;
    for (const Run &run : parse(markup))
        out += run.text;
    return out;
}

QString shownText(const kxa::DObject &caption)
{
    const QString text =
        QString::fromUtf8(caption.get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes());
    return caption.get_data(kxa::Key::Markup, kxa::Value::boolean(false), false).toBool()
               ? visibleText(text)
               : text;
}

std::vector<TagAt> tagsOf(const std::vector<Run> &runs)
{
    std::vector<TagAt> out;
    QVector<TagAt> open; // outermost first
    auto wanted = [](const Format &f) {
        QVector<TagAt> w;
        if (f.color.isValid())
            w.append({0, 'f', false, f.color});
        for (auto [on, letter] : {std::pair<bool, char>{f.bold, 'b'},
                                  {f.italic, 'i'},
                                  {f.underline, 'u'},
                                  {f.strikeOut, 's'}})
            if (on)
                w.append({0, letter, false, QColor()});
        return w;
    };
    int at = 0;
    auto closeLast = [&] {
        TagAt t = open.takeLast();
        t.at = at;
        t.closing = true;
        t.color = QColor();
        if (t.letter == 'f')
            for (int k = open.size() - 1; k >= 0 && !t.color.isValid(); --k)
                if (open[k].letter == 'f')
                    t.color = open[k].color;
        out.push_back(t);
    };
    for (const Run &run : runs) {
        const QVector<TagAt> w = wanted(run.format);
        int keep = 0;
        while (keep < open.size() && keep < w.size() && open[keep].letter == w[keep].letter &&
               open[keep].color == w[keep].color)
            ++keep;
        while (open.size() > keep)
            closeLast();
        for (int k = keep; k < w.size(); ++k) {
            TagAt t = w[k];
            t.at = at;
            out.push_back(t);
            open.append(t);
        }
        at += run.text.size();
    }
    while (!open.isEmpty())
        closeLast();
    return out;
}

QString toMarkup(const std::vector<Run> &runs)
{
    QString text;
    for (const Run &run : runs)
        text += run.text;
    QString out;
    int from = 0;
    for (const TagAt &t : tagsOf(runs)) {
        out += text.midRef(from, t.at - from);
        from = t.at;
        if (t.letter == 'f')
            out += t.closing ? QStringLiteral("</font>")
                             : QStringLiteral("<font color=\"%1\">").arg(colorName(t.color));
        else
            out += QString::fromLatin1(t.closing ? "</%1>" : "<%1>").arg(QLatin1Char(t.letter));
    }
    out += text.midRef(from);
    return out;
}

bool holdsTags(const QString &plain)
{
    for (int i = plain.indexOf(QLatin1Char('<')); i >= 0;
         i = plain.indexOf(QLatin1Char('<'), i + 1))
        if (tagAt(plain, i).length)
            return true;
    return false;
}

Format takeWhole(std::vector<Run> *runs, bool withColor)
{
    Format whole;
    bool any = false, sameColor = true;
    whole.bold = whole.italic = whole.underline = whole.strikeOut = true;
    for (const Run &run : *runs) {
        const bool seen =
            std::any_of(run.text.begin(), run.text.end(), [](QChar c) { return !c.isSpace(); });
        if (!seen)
            continue;
        const Format &f = run.format;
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
        if (whole.color.isValid())
            f.color = QColor();
        append(&left, run.text, f);
    }
    *runs = std::move(left);
    return whole;
}

bool hasFormat(const std::vector<Run> &runs)
{
    return std::any_of(runs.begin(), runs.end(), [](const Run &r) { return !r.format.isPlain(); });
}

} // namespace inlinetags
