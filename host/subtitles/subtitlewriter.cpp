#include "host/subtitles/subtitlewriter.h"

#include "host/subtitles/inlinetags.h"
#include "host/subtitles/assstyle.h"
#include "host/subtitles/translate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

namespace subtitles {

namespace {

using subtitlesroom::tr;

QString number(double v)
{
    return QString::number(v, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// ASS fields hold no commas (they separate fields) and no braces or backslashes (tags).
QString assField(QString text)
{
    text.remove(QLatin1Char('\\')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    for (QChar &c : text)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return text.simplified();
}

// A Style line's fields after its name: the font, colours, borders and alignment the caption
// shares with every other caption of the same look. Lines are placed by \pos, so the style
// aligns them by their middle row.
QString styleFields(const Cue &cue)
{
    const AssStyle &style = cue.canvas->style;
    const QColor outline = style.styled ? style.outlineColour : QColor(Qt::black);
    const QColor back = style.styled ? style.backColour : QColor(Qt::black);
    const QString primary = QString::fromLatin1(assColour(cue.canvas->color));
    auto flag = [](bool on) { return on ? QStringLiteral("-1") : QStringLiteral("0"); };
    QString family = assField(cue.canvas->font.family());
    if (family.isEmpty())
        family = QStringLiteral("Arial");
    const QLatin1Char comma(',');
    return family + comma + number(cue.canvas->fontHeight > 0 ? cue.canvas->fontHeight : 16) +
           comma + primary + comma + primary + comma + QString::fromLatin1(assColour(outline)) +
           comma + QString::fromLatin1(assColour(back)) + comma + flag(cue.bold) + comma +
           flag(cue.italic) + comma + flag(cue.underline) + comma + flag(cue.strikeOut) +
           QStringLiteral(",100,100,0,0,") + QString::number(style.borderStyle) + comma +
           QString::number(style.outline) + comma + QString::number(style.shadow) + comma +
           QString::number(cue.canvas->alignment + 3) + QStringLiteral(",10,10,10,1");
}

// The override block of one event: where the caption is, and what of its look no style holds.
QString assOverrides(const Cue &cue)
{
    // The position is the caption's centre; aligned lines hang from their block's edge.
    const double x =
        cue.canvas->position.x() + (cue.canvas->alignment - 2) * cue.canvas->blockWidth / 2;
    QString tags = QStringLiteral("{\\pos(%1,%2)").arg(number(x), number(cue.canvas->position.y()));
    if (cue.canvas->rotation != 0)
        tags += QStringLiteral("\\frz%1").arg(number(-cue.canvas->rotation));
    // The script breaks lines only where the text does (WrapStyle 2).
    QByteArray overrides = cue.canvas->style.overrides;
    overrides.replace("\\q2", "");
    return tags + QString::fromUtf8(overrides) + QLatin1Char('}');
}

// What a format cannot hold of a caption's text exactly; each becomes one sentence of the export's
// notes.
enum Change : unsigned {
    EmptyLine = 1,
    EdgeSpaces = 2,
    TimingLine = 4,
    Markup = 8,
    Control = 16,
    CarriageReturn = 32,
    LostFormat = 64,
    LostFont = 128,
};

// A tag of a caption's markup as a format writes it, at its place in one line.
struct TagOut
{
    int at;
    QString text;
};

constexpr char16_t WordJoiner = 0x2060;
constexpr char16_t NoBreakSpace = 0x00A0;

bool isTagNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' ||
           u == '/';
}

// Whether a SubRip reader takes the '<' at `at` for the start of a tag and drops it: a known tag
// (<b>, <font ...>, <br>) or anything shaped like one, closed by '>' within 128 characters.
bool opensTag(const QString &line, int at)
{
    int i = at + 1;
    if (i < line.size() && line.at(i) == QLatin1Char('/'))
        ++i;
    const int close = line.indexOf(QLatin1Char('>'), i);
    if (close < 0 || close - i > 127)
        return false;
    const int other = line.indexOf(QLatin1Char('<'), i);
    if (other >= 0 && other < close)
        return false;
    bool likely = true;
    while (i < close && line.at(i) == QLatin1Char(' '))
        ++i, likely = false;
    int end = i;
    while (end < close && line.at(end) != QLatin1Char(' '))
        ++end;
    const QString name = line.mid(i, end - i).toLower();
    static const QStringList known = {
        QStringLiteral("b"),    QStringLiteral("i"),  QStringLiteral("s"),  QStringLiteral("u"),
        QStringLiteral("font"), QStringLiteral("br"), QStringLiteral("br/")};
    if (known.contains(name))
        return true;
    return likely && std::all_of(name.begin(), name.end(), isTagNameChar);
}

// Whether the '{' at `at` opens what a SubRip reader drops: an override block or a MicroDVD-style
// tag such as {y:i}.
bool opensBlock(const QString &line, int at)
{
    if (at + 1 >= line.size())
        return false;
    const QChar next = line.at(at + 1);
    return next == QLatin1Char('\\') ||
           (at + 2 < line.size() && line.at(at + 2) == QLatin1Char(':') &&
            QStringLiteral("CcFfoPSsYy").contains(next));
}

bool isLineSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// A line a SubRip reader could take for a cue's times.
bool looksLikeTiming(const QString &line)
{
    int i = 0;
    while (i < line.size() && isLineSpace(line.at(i)))
        ++i;
    if (i == line.size())
        return false;
    const QChar c = line.at(i);
    return (c.unicode() < 128 && (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+'))) &&
           line.contains(QLatin1String("-->"));
}

// One line of a caption in the form the format reads back as the same text, or as close as the
// format allows; what it could not keep is added to changes.
QString escapeLine(const QString &line, bool first, bool last, Format format, unsigned *changes,
                   bool tagged = false, const std::vector<TagOut> &tags = {})
{
    QString out;
    size_t nextTag = 0;
    // Tags of the caption's markup that go before character i (all that are left, at the end).
    auto putTags = [&](int i) {
        for (; nextTag < tags.size() && (tags[nextTag].at <= i || i < 0); ++nextTag) {
            const QString &text = tags[nextTag].text;
            // A backslash before a tag would escape the brace the reader turns it into.
            if (!text.isEmpty() && format != Format::WebVtt && out.endsWith(QLatin1Char('\\'))) {
                *changes |= Markup;
                out += QChar(WordJoiner);
            }
            out += text;
        }
    };
    const bool blank = std::all_of(line.begin(), line.end(), isLineSpace);
    // SubRip and WebVTT end a cue at an empty line, SubRip at one of spaces too; every format
    // drops empty lines at a cue's ends.
    const bool noBreakSpace =
        line.isEmpty() ? format != Format::Ass || first || last : blank && format == Format::SubRip;
    if (noBreakSpace) {
        *changes |= EmptyLine;
        putTags(0);
        out += QChar(NoBreakSpace);
        putTags(-1);
        return out;
    }
    if (format == Format::SubRip && !blank &&
        (isLineSpace(line.front()) || isLineSpace(line.back())))
        *changes |= EdgeSpaces;
    out.reserve(line.size() + 8);
    if (format == Format::SubRip && looksLikeTiming(line)) {
        *changes |= TimingLine;
        out += QChar(WordJoiner);
    }
    const int n = line.size();
    for (int i = 0; i < n; ++i) {
        putTags(i);
        const QChar c = line.at(i);
        if (format == Format::WebVtt) {
            // WebVTT's own escapes; they also keep "-->" out of the text.
            if (c == QLatin1Char('&')) {
                out += QLatin1String("&amp;");
                continue;
            }
            if (c == QLatin1Char('<')) {
                out += QLatin1String("&lt;");
                continue;
            }
            if (c == QLatin1Char('>')) {
                out += QLatin1String("&gt;");
                continue;
            }
        }
        if (format == Format::Ass && (c == QLatin1Char('{') || c == QLatin1Char('}'))) {
            out += QLatin1Char('\\');
            out += c;
            continue;
        }
        out += c;
        // Where a format has no escape, an invisible word joiner keeps the reader from taking
        // text for markup.
        bool breakAfter = false;
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar next = line.at(i + 1);
            breakAfter = next == QLatin1Char('N') || next == QLatin1Char('n') ||
                         next == QLatin1Char('h') ||
                         (format == Format::SubRip &&
                          (next == QLatin1Char('{') || next == QLatin1Char('}')));
        } else if (format == Format::SubRip && c == QLatin1Char('<')) {
            breakAfter = opensTag(line, i);
            // Among real tags, no '<' of the text may join one.
            if (tagged && !breakAfter) {
                out += QChar(WordJoiner);
                continue;
            }
        } else if (format == Format::SubRip && c == QLatin1Char('{')) {
            // At a line's end the reader's line break, "\N", follows it and makes a block.
            breakAfter = opensBlock(line, i) || (i == n - 1 && !last);
        }
        if (breakAfter) {
            *changes |= Markup;
            out += QChar(WordJoiner);
        }
    }
    putTags(-1);
    return out;
}

// How a format writes a tag of a caption's markup; empty where it has none.
QString tagText(const inlinetags::TagAt &t, Format format, const Cue &cue, unsigned *changes)
{
    using inlinetags::TagAt;
    if (format == Format::Ass) {
        if (t.letter == 'f') {
            // Closing goes back to the style's own: \fn and \fs without a value say so.
            QString tags = QStringLiteral("{");
            if (t.sets & TagAt::Color)
                tags += QStringLiteral("\\c&H%1&")
                            .arg(QString::fromLatin1(
                                assColour(t.color.isValid() ? t.color : cue.canvas->color).mid(4)));
            if (t.sets & TagAt::Face)
                tags += QLatin1String("\\fn") + (t.closing ? QString() : assField(t.face));
            if (t.sets & TagAt::Size) {
                tags += QLatin1String("\\fs");
                // The run's points in the caption's pixels, as the style's size is.
                const qreal points = cue.canvas->font.pointSizeF();
                if (!t.closing && points > 0 && cue.canvas->fontHeight > 0)
                    tags += number(t.size * cue.canvas->fontHeight / points);
            }
            return tags + QLatin1Char('}');
        }
        const bool whole = t.letter == 'b'   ? cue.bold
                           : t.letter == 'i' ? cue.italic
                           : t.letter == 'u' ? cue.underline
                                             : cue.strikeOut;
        return QStringLiteral("{\\%1%2}")
            .arg(QLatin1Char(t.letter))
            .arg(t.closing ? int(whole) : 1);
    }
    // WebVTT has no strike-out and no colour or font of its own (only classes a style sheet
    // dresses).
    if (format == Format::WebVtt && (t.letter == 's' || t.letter == 'f')) {
        if (t.letter == 's' || (t.sets & TagAt::Color))
            *changes |= LostFormat;
        if (t.sets & (TagAt::Face | TagAt::Size))
            *changes |= LostFont;
        return QString();
    }
    if (t.letter == 'f') {
        TagAt opaque = t;
        opaque.color.setAlpha(255);
        return inlinetags::fontTag(opaque);
    }
    return QString::fromLatin1(t.closing ? "</%1>" : "<%1>").arg(QLatin1Char(t.letter));
}

QStringList changeTexts(unsigned changes, Format format)
{
    QStringList out;
    if (changes & EmptyLine)
        out << tr("an empty line is written as a no-break space");
    if (changes & EdgeSpaces)
        out << tr("spaces at the ends of lines are lost in SubRip");
    if (changes & TimingLine)
        out << tr("a line that reads as cue times starts with an invisible word joiner");
    if (changes & Markup)
        out << (format == Format::WebVtt
                    ? tr("a typed \\N, \\n or \\h holds an invisible word joiner")
                    : tr("text that reads as markup holds an invisible word joiner"));
    if (changes & Control)
        out << tr("control characters are left out");
    if (changes & CarriageReturn)
        out << tr("carriage returns become line breaks");
    if (changes & LostFormat)
        out << tr("WebVTT has no strike-out and no text colours; they are left out");
    if (changes & LostFont)
        out << tr("WebVTT has no font faces or sizes; they are left out");
    return out;
}

// Appends value as at least width decimal digits.
void appendNumber(QByteArray *out, qint64 value, int width)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < int(sizeof digits));
    while (n < width)
        digits[n++] = '0';
    while (n > 0)
        out->append(digits[--n]);
}

// "hh:mm:ss,mmm" for SubRip, "hh:mm:ss.mmm" for WebVTT, "h:mm:ss.cc" for ASS; written by hand,
// as a film has a time for every cue's start and end.
void appendTime(QByteArray *out, qint64 ms, Format format)
{
    ms = qMax<qint64>(0, ms);
    if (format == Format::Ass) {
        const qint64 cs = (ms + 5) / 10;
        appendNumber(out, cs / 360000, 1);
        out->append(':');
        appendNumber(out, cs / 6000 % 60, 2);
        out->append(':');
        appendNumber(out, cs / 100 % 60, 2);
        out->append('.');
        appendNumber(out, cs % 100, 2);
        return;
    }
    appendNumber(out, ms / 3600000, 2);
    out->append(':');
    appendNumber(out, ms / 60000 % 60, 2);
    out->append(':');
    appendNumber(out, ms / 1000 % 60, 2);
    out->append(format == Format::SubRip ? ',' : '.');
    appendNumber(out, ms % 1000, 3);
}

QString timeText(qint64 ms, Format format)
{
    QByteArray text;
    appendTime(&text, ms, format);
    return QString::fromLatin1(text);
}

// Text that every format writes as it is: lines of printable characters that hold no markup,
// escape or times and neither start nor end with a space. Most of a film is such text.
bool isPlainText(const QString &text)
{
    const int n = text.size();
    if (n == 0)
        return false;
    const QChar *c = text.constData();
    bool lineStart = true;
    for (int i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u == '\n') {
            // No empty line, and no line that ends with a space.
            if (lineStart || c[i - 1] == QLatin1Char(' '))
                return false;
            lineStart = true;
            continue;
        }
        if (u < 0x20 || u == '<' || u == '>' || u == '&' || u == '{' || u == '}' || u == '\\' ||
            (u == ' ' && lineStart) ||
            (u == '-' && i + 2 < n && c[i + 1] == QLatin1Char('-') && c[i + 2] == QLatin1Char('>')))
            return false;
        lineStart = false;
    }
    return !lineStart && c[n - 1] != QLatin1Char(' ');
}

// The cue's lines in the form the format reads back, without the tags of the cue's own styles.
QString escapedText(const Cue &cue, Format format, unsigned *changes, const Progress &progress)
{
    const bool tagged = !cue.markup.isEmpty();
    std::vector<kxa::markup::Run> runs;
    if (tagged)
        runs = kxa::markup::parse(cue.markup);
    else
        runs.push_back({cue.text, {}});
    // Gone before anything else is judged: text around them must read as it will be written.
    auto isControl = [](QChar c) {
        return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
               c != QLatin1Char('\r');
    };
    QString text;
    for (kxa::markup::Run &run : runs) {
        if (run.text.contains(QLatin1Char('\r')))
            *changes |= CarriageReturn;
        if (std::any_of(run.text.begin(), run.text.end(), isControl)) {
            *changes |= Control;
            run.text.truncate(int(std::remove_if(run.text.begin(), run.text.end(), isControl) -
                                  run.text.begin()));
        }
        run.text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text += run.text;
    }
    std::vector<inlinetags::TagAt> tags;
    if (tagged)
        tags = inlinetags::tagsOf(runs);
    runs = {};
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    QString body;
    body.reserve(text.size() + text.size() / 8 + 16);
    const QLatin1String lineBreak(format == Format::Ass ? "\\N" : "\n");
    size_t nextTag = 0;
    int lineStart = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (progress.isCancelled())
            return QString();
        if (i > 0)
            body += lineBreak;
        const int lineEnd = lineStart + lines[i].size();
        std::vector<TagOut> here;
        for (; nextTag < tags.size() && tags[nextTag].at <= lineEnd; ++nextTag)
            here.push_back(
                {tags[nextTag].at - lineStart, tagText(tags[nextTag], format, cue, changes)});
        body += escapeLine(lines[i].toString(), i == 0, i == lines.size() - 1, format, changes,
                           tagged, here);
        lineStart = lineEnd + 1;
    }
    return body;
}

// The cue's text as the file holds it: lines for SubRip and WebVTT, an event's text for ASS.
QString cueText(const Cue &cue, Format format, unsigned *changes, const Progress &progress)
{
    QString body;
    if (cue.markup.isEmpty() && isPlainText(cue.text)) {
        body = cue.text;
        if (format == Format::Ass)
            body.replace(QLatin1Char('\n'), QLatin1String("\\N"));
    } else {
        body = escapedText(cue, format, changes, progress);
    }
    if (format == Format::Ass)
        return assOverrides(cue) + body;
    if (!cue.bold && !cue.italic && !cue.underline && !(cue.strikeOut && format == Format::SubRip))
        return body;
    QString open, close;
    auto style = [&](bool on, const char *opening, const char *closing) {
        if (!on)
            return;
        open += QLatin1String(opening);
        close.prepend(QLatin1String(closing));
    };
    style(cue.bold, "<b>", "</b>");
    style(cue.italic, "<i>", "</i>");
    style(cue.underline, "<u>", "</u>");
    if (format == Format::SubRip)
        style(cue.strikeOut, "<s>", "</s>");
    // A backslash before the closing tag would escape the brace the reader turns it into.
    if (body.endsWith(QLatin1Char('\\'))) {
        *changes |= Markup;
        body += QChar(WordJoiner);
    }
    return open + body + close;
}
} // namespace

bool hasVisibleText(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return !c.isSpace() && c.category() != QChar::Other_Control &&
               c.category() != QChar::Other_Format;
    });
}

std::optional<Format> formatForPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("srt"))
        return Format::SubRip;
    if (suffix == QLatin1String("vtt"))
        return Format::WebVtt;
    if (suffix == QLatin1String("ass") || suffix == QLatin1String("ssa"))
        return Format::Ass;
    return std::nullopt;
}

QByteArray assHeader(const QSize &canvas, const QByteArray &styles)
{
    return "[Script Info]\n"
           "ScriptType: v4.00+\n"
           "PlayResX: " +
           QByteArray::number(canvas.width()) +
           "\n"
           "PlayResY: " +
           QByteArray::number(canvas.height()) +
           "\n"
           "WrapStyle: 2\n"
           "ScaledBorderAndShadow: yes\n"
           "Kerning: yes\n"
           "YCbCr Matrix: None\n"
           "\n"
           "[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
           "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n" +
           styles +
           "\n"
           "[Events]\n"
           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
}

bool write(const QString &path, Format format, std::vector<Cue> cues, const QSize &canvas,
           QString *error, Progress *progress, std::vector<Skipped> *altered)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = tr("Cannot export %1: %2").arg(QFileInfo(path).fileName(), reason);
        return false;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QString reason;
    if (!writeTo(&file, format, std::move(cues), canvas, &reason, progress, altered))
        return fail(reason);
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool writeTo(QIODevice *device, Format format, std::vector<Cue> cues, const QSize &canvas,
             QString *reason, Progress *progress, std::vector<Skipped> *altered)
{
    auto fail = [&](const QString &why) {
        *reason = why;
        return false;
    };
    Progress noProgress;
    Progress *p = progress ? progress : &noProgress;
    // A project's captions mostly come in playing order; sorting moves every cue.
    const auto byStart = [](const Cue &a, const Cue &b) { return a.startMs < b.startMs; };
    if (!std::is_sorted(cues.begin(), cues.end(), byStart))
        std::stable_sort(cues.begin(), cues.end(), byStart);
    qint64 total = 0;
    for (const Cue &cue : cues)
        total += cue.text.size() + 1;

    QByteArray out;
    constexpr int Chunk = 256 * 1024;
    // Written a chunk at a time, so that Cancel ends even a cue of many megabytes.
    auto flush = [&](bool always) {
        if (out.size() < Chunk && !always)
            return true;
        for (int at = 0; at < out.size(); at += Chunk) {
            const int n = qMin(Chunk, out.size() - at);
            if (p->isCancelled() || device->write(out.constData() + at, n) != n)
                return false;
        }
        out.clear();
        return true;
    };
    if (format == Format::WebVtt)
        out += "WEBVTT\n";
    // One style for each look the captions have, named after it.
    std::vector<int> styleOf(cues.size(), 0);
    QStringList styleNames;
    if (format == Format::Ass) {
        QHash<QString, int> looks;
        QSet<QString> taken;
        QByteArray styles;
        for (size_t i = 0; i < cues.size(); ++i) {
            const QString fields = styleFields(cues[i]);
            auto look = looks.constFind(fields);
            if (look == looks.constEnd()) {
                const QString base = assField(cues[i].canvas->lookName).isEmpty()
                                         ? QStringLiteral("Default")
                                         : assField(cues[i].canvas->lookName);
                QString name = base;
                for (int n = 2; taken.contains(name.toLower()); ++n)
                    name = base + QLatin1Char(' ') + QString::number(n);
                taken.insert(name.toLower());
                styleNames << name;
                styles += "Style: " + name.toUtf8() + ',' + fields.toUtf8() + '\n';
                look = looks.insert(fields, styleNames.size() - 1);
            }
            styleOf[i] = *look;
        }
        if (styleNames.isEmpty())
            styles = "Style: Default,Arial,16,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,"
                     "0,100,100,0,0,1,0,0,2,10,10,10,1\n";
        out += assHeader(canvas, styles);
    }
    std::vector<Skipped> changed;
    qint64 done = 0;
    for (size_t i = 0; i < cues.size(); ++i) {
        if (p->isCancelled())
            return fail(tr("cancelled"));
        p->set(done, total);
        const Cue &cue = cues[i];
        done += cue.text.size() + 1;
        unsigned changes = 0;
        const QString text = cueText(cue, format, &changes, *p);
        if (p->isCancelled())
            return fail(tr("cancelled"));
        if (format == Format::Ass) {
            out += "Dialogue: 0,";
            appendTime(&out, cue.startMs, format);
            out += ',';
            appendTime(&out, qMax(cue.endMs, cue.startMs), format);
            out += ',' + styleNames[styleOf[i]].toUtf8() + ",,0,0,0,,";
        } else {
            if (format == Format::WebVtt || i > 0)
                out += '\n';
            if (format == Format::SubRip) {
                appendNumber(&out, qint64(i + 1), 1);
                out += '\n';
            }
            appendTime(&out, cue.startMs, format);
            out += " --> ";
            appendTime(&out, qMax(cue.endMs, cue.startMs), format);
            out += '\n';
        }
        out += text.toUtf8();
        out += '\n';
        if (changes) {
            QString excerpt = cue.text.left(40).replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (cue.text.size() > 40)
                excerpt += QChar(0x2026);
            changed.push_back(
                {int(i + 1), tr("%1 \"%2\": %3")
                                 .arg(timeText(cue.startMs, Format::SubRip), excerpt,
                                      changeTexts(changes, format).join(QLatin1String("; ")))});
        }
        if (!flush(false))
            return fail(p->isCancelled() ? tr("cancelled") : device->errorString());
    }
    if (!flush(true))
        return fail(p->isCancelled() ? tr("cancelled") : device->errorString());
    p->set(1, 1);
    if (altered)
        *altered = std::move(changed);
    return true;
}

} // namespace subtitles
