#include "host/subtitles/asstext.h"

#include <QVector>

namespace asstext {

namespace {

struct Styles
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color;    // \c: invalid for the style's own
    QString face;    // \fn: empty for the style's own
    double size = 0; // \fs: 0 for the style's own
    int drawing = 0; // \p: the text is a vector drawing's commands

    kxa::markup::Format format() const
    {
        kxa::markup::Format f;
        f.bold = bold;
        f.italic = italic;
        f.underline = underline;
        f.strikeOut = strikeOut;
        f.color = color;
        f.face = face;
        f.size = size;
        return f;
    }
};

// "&HBBGGRR&" as \c and \1c write it; invalid when empty, as a tag that goes back to the
// style's colour.
QColor colorArgument(QStringRef arg)
{
    arg = arg.trimmed();
    if (arg.startsWith(QLatin1String("&H"), Qt::CaseInsensitive))
        arg = arg.mid(2);
    while (arg.endsWith(QLatin1Char('&')))
        arg.chop(1);
    bool ok = false;
    const uint v = arg.toUInt(&ok, 16);
    if (!ok)
        return QColor();
    return QColor(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff));
}

// A switch tag such as \b1, \i0 or \b700: its number, or -1 when the tag is something else
// that merely starts with the same letter (\bord, \shad, \iclip).
int switchValue(const QStringRef &tag, QChar letter)
{
    if (tag.size() < 2 || tag.at(0) != letter || !tag.at(1).isDigit())
        return -1;
    int n = 0;
    for (int i = 1; i < tag.size() && tag.at(i).isDigit() && n < 10000; ++i)
        n = n * 10 + tag.at(i).digitValue();
    return n;
}

// \fn and \fs set the run's face and size, the size as its number: points where FFmpeg's decoders
// hand SubRip's <font face size> over so, the script's own units in an ASS script.
void applyBlock(const QStringRef &block, Styles *s)
{
    const QVector<QStringRef> tags = block.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QStringRef &raw : tags) {
        const QStringRef tag = raw.trimmed();
        if (tag.startsWith(QLatin1Char('r')) &&
            (tag.size() == 1 || !tag.at(1).isLower())) { // \r or \rStyle, not \rnd
            *s = Styles();
            continue;
        }
        int v = switchValue(tag, QLatin1Char('b'));
        if (v >= 0)
            s->bold = v == 1 || v >= 600;
        if ((v = switchValue(tag, QLatin1Char('i'))) >= 0)
            s->italic = v != 0;
        if ((v = switchValue(tag, QLatin1Char('u'))) >= 0)
            s->underline = v != 0;
        if ((v = switchValue(tag, QLatin1Char('s'))) >= 0)
            s->strikeOut = v != 0;
        if ((v = switchValue(tag, QLatin1Char('p'))) >= 0)
            s->drawing = v;
        if (tag.startsWith(QLatin1String("fn"))) {
            s->face = tag.mid(2).trimmed().toString();
        } else if (tag.startsWith(QLatin1String("fs")) &&
                   (tag.size() == 2 || tag.at(2).isDigit() || tag.at(2) == QLatin1Char('.'))) {
            bool ok = false;
            const double v = tag.mid(2).toDouble(&ok);
            s->size = ok && v >= 1 && v <= 1000 ? v : 0;
        }
        if (tag.startsWith(QLatin1String("1c")))
            s->color = colorArgument(tag.mid(2));
        else if (tag.startsWith(QLatin1Char('c')) &&
                 (tag.size() == 1 || tag.at(1) == QLatin1Char('&') || tag.at(1).isSpace()))
            s->color = colorArgument(tag.mid(1));
    }
}

} // namespace

Plain toPlain(const QString &ass, bool asPlayers)
{
    Plain out;
    Styles now;
    bool all[4] = {true, true, true, true};
    bool anyVisible = false;
    // Where each run of one look starts in out.text.
    std::vector<std::pair<int, kxa::markup::Format>> marks;
    // The look changes only at override blocks: spelled out once per block, not per character.
    kxa::markup::Format f = now.format();
    auto put = [&](QChar c) {
        if (marks.empty() || marks.back().second != f) {
            if (!marks.empty() && marks.back().first == out.text.size())
                marks.back().second = f;
            else
                marks.emplace_back(out.text.size(), f);
        }
        out.text.append(c);
        if (c.isSpace())
            return;
        anyVisible = true;
        all[0] = all[0] && now.bold;
        all[1] = all[1] && now.italic;
        all[2] = all[2] && now.underline;
        all[3] = all[3] && now.strikeOut;
    };
    const int n = ass.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = ass.at(i);
        // As FFmpeg reads it: only "{\" opens an override block; other braces are text.
        // Players take every brace pair for a block: one without tags is a comment.
        if (c == QLatin1Char('{') && i + 1 < n &&
            (ass.at(i + 1) == QLatin1Char('\\') || asPlayers)) {
            const int close = ass.indexOf(QLatin1Char('}'), i + 1);
            if (close >= 0) {
                applyBlock(ass.midRef(i + 1, close - i - 1), &now);
                f = now.format();
                i = close;
                continue;
            }
        } else if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar next = ass.at(i + 1);
            if (next == QLatin1Char('N') || next == QLatin1Char('n')) {
                out.text.append(QLatin1Char('\n'));
                ++i;
                continue;
            }
            if (next == QLatin1Char('h')) {
                put(QChar(0x00A0));
                ++i;
                continue;
            }
            if (next == QLatin1Char('{') || next == QLatin1Char('}')) {
                put(next);
                ++i;
                continue;
            }
        }
        if (c == QLatin1Char('\r') || (asPlayers && now.drawing > 0))
            continue;
        put(c);
    }
    // Line breaks at either end come from the file's layout, not from the cue.
    while (out.text.endsWith(QLatin1Char('\n')))
        out.text.chop(1);
    int lead = 0;
    while (lead < out.text.size() && out.text.at(lead) == QLatin1Char('\n'))
        ++lead;
    out.text.remove(0, lead);
    for (size_t k = 0; k < marks.size(); ++k) {
        const int from = qMax(0, marks[k].first - lead);
        const int to = k + 1 < marks.size() ? qMin(out.text.size(), marks[k + 1].first - lead)
                                            : out.text.size();
        if (to > from) {
            if (!out.runs.empty() && out.runs.back().format == marks[k].second)
                out.runs.back().text += out.text.midRef(from, to - from);
            else
                out.runs.push_back({out.text.mid(from, to - from), marks[k].second});
        }
    }
    if (anyVisible) {
        out.bold = all[0];
        out.italic = all[1];
        out.underline = all[2];
        out.strikeOut = all[3];
    }
    return out;
}

QString eventText(const QString &event)
{
    int at = 0;
    for (int commas = 0; commas < 8; ++commas) {
        at = event.indexOf(QLatin1Char(','), at);
        if (at < 0)
            return event;
        ++at;
    }
    return event.mid(at);
}

QString fromPlain(const QString &plain, bool escapeForAss)
{
    QString out;
    out.reserve(plain.size() + 8);
    for (int i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\N");
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < plain.size() && plain.at(i + 1) == QLatin1Char('\n'))
                continue;
            out += QLatin1String("\\N");
        } else if (escapeForAss && (c == QLatin1Char('{') || c == QLatin1Char('}'))) {
            out += QLatin1Char('\\');
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace asstext
