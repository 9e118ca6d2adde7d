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
    if (text.isEmpty())
        return;
    if (!runs->empty() && runs->back().format == f)
        runs->back().text += text;
    else
        runs->push_back({text, f});
}

QString colorName(const QColor &c)
{
    return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

} // namespace

QString shownText(const kxa::DObject &caption)
{
    const QString text =
        QString::fromUtf8(caption.get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes());
    return caption.get_data(kxa::Key::Markup, kxa::Value::boolean(false), false).toBool()
               ? kxa::markup::visibleText(text)
               : text;
}

std::vector<TagAt> tagsOf(const std::vector<Run> &runs)
{
    std::vector<TagAt> out;
    QVector<TagAt> open; // outermost first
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
    return plain.contains(QLatin1Char('<')) && kxa::markup::visibleText(plain) != plain;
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
