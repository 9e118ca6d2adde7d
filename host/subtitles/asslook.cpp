/*
 * Reads the look of subtitles from SSA/ASS scripts and from WebVTT cue settings into CueLook
 * values. parseAssScript runs first: it scans the sections for the play resolution and the style
 * lines, then turns each style into a CueLook whose font sizes, outlines, shadows and margins are
 * fractions of that resolution. lookOfEvent takes a script built this way and one dialogue event.
 * It starts from the event's style, overrides the margins, and applies the event's override blocks
 * through applyTags, which also collects the tags that cannot be shown. lookOfWebVttSettings maps
 * line, position and align settings onto the same numpad alignment and an optional relative
 * position.
 */
#include "host/subtitles/asslook.h"

#include <QRegularExpression>
#include <QVector>

namespace subtitles {

namespace {

// "&HAABBGGRR&", "&HBBGGRR", or a decimal number as SSA writes it.
QColor assColor(QString text, const QColor &fallback)
{
    text = text.trimmed();
    bool ok = false;
    quint32 v = 0;
    if (text.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        text = text.mid(2);
        // Every trailing '&' goes, so "&HAABBGGRR&" leaves "AABBGGRR" to read as hex.
        while (text.endsWith(QLatin1Char('&')))
            text.chop(1);
        v = text.toUInt(&ok, 16);
    } else {
        // A decimal colour is read as 64 bits and cut to its low 32.
        v = quint32(text.toLongLong(&ok));
    }
    if (!ok)
        return fallback;
    // Bytes from low to high are red, green, blue and alpha, and ASS alpha counts transparency. So
    // &H00FF0000 gives red 0, green 0, blue 255 and alpha 255 (opaque).
    return QColor(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff),
                  255 - int((v >> 24) & 0xff));
}

int alphaOf(QString text)
{
    text = text.trimmed();
    text.remove(QLatin1String("&H"), Qt::CaseInsensitive).remove(QLatin1Char('&'));
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    // "&H80&" reads as 0x80 = 128, giving Qt alpha 127. Values outside 0-255 are clamped first,
    // and text that is not hex gives 255 (opaque).
    return ok ? 255 - qBound(0, v, 255) : 255;
}

// SSA's legacy alignment: 1-3 bottom, +4 top, +8 middle.
int fromLegacyAlignment(int a)
{
    // The result is numpad numbering: 1-3 bottom, 4-6 middle, 7-9 top. For example, 5 is left with
    // the top bit, giving 7; 10 is centre with the middle bit, giving 5; and 4 has no column bits,
    // so it is centre top, giving 8.
    const int column = (a & 3) ? (a & 3) : 2;
    if (a & 4)
        return column + 6;
    if (a & 8)
        return column + 3;
    return column;
}

bool isTrue(const QString &v)
{
    // SSA writes true as -1, so any nonzero number counts as true; text that is not a number is
    // false.
    return v.trimmed().toInt() != 0;
}

// Applies one override block's tags to look. With fontsAsRuns \fn and \fs belong to the text's
// runs, not to the whole cue.
void applyTags(const QString &block, const QSizeF &playRes, CueLook *look, QStringList *unsupported,
               bool fontsAsRuns)
{
    // Splitting at backslashes turns "\pos(10,20)\b1" into "pos(10,20)" and "b1". The branches
    // below test prefixes in order, so a longer tag must be tested before a shorter one it starts
    // with ("an" before "a", "fsc" before "fs", "fad" before "fa").
    const QVector<QStringRef> tags = block.splitRef(QLatin1Char('\\'), Qt::SkipEmptyParts);
    auto note = [&](const QString &what) {
        if (unsupported && !unsupported->contains(what))
            unsupported->append(what);
    };
    auto args = [](const QStringRef &tag, int from) {
        // Parentheses are dropped and the rest is split at commas: "pos(10,20)" becomes ["10",
        // "20"].
        QString inner = tag.mid(from).toString().trimmed();
        inner.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        return inner.split(QLatin1Char(','));
    };
    for (const QStringRef &raw : tags) {
        const QStringRef tag = raw.trimmed();
        auto number = [&](int from) { return tag.mid(from).toString().trimmed().toDouble(); };
        if (tag.startsWith(QLatin1String("pos("))) {
            const QStringList xy = args(tag, 3);
            if (xy.size() >= 2) {
                look->hasPosition = true;
                // The point becomes a fraction of the frame: pos(192,144) at a 384 x 288 play
                // resolution is (0.5, 0.5).
                look->position = QPointF(xy[0].toDouble() / playRes.width(),
                                         xy[1].toDouble() / playRes.height());
            }
        } else if (tag.startsWith(QLatin1String("move("))) {
            // Motion cannot be shown, so only the start point is kept, and only when no \pos has
            // already set one.
            note(QStringLiteral("\\move"));
            const QStringList xy = args(tag, 4);
            if (xy.size() >= 2 && !look->hasPosition) {
                look->hasPosition = true;
                look->position = QPointF(xy[0].toDouble() / playRes.width(),
                                         xy[1].toDouble() / playRes.height());
            }
        } else if (tag.startsWith(QLatin1String("an")) && tag.size() > 2 && tag.at(2).isDigit()) {
            const int a = int(number(2));
            if (a >= 1 && a <= 9)
                look->alignment = a;
        } else if (tag.startsWith(QLatin1Char('a')) && tag.size() > 1 && tag.at(1).isDigit()) {
            look->alignment = fromLegacyAlignment(int(number(1)));
        } else if (tag.startsWith(QLatin1String("fad"))) {
            note(QStringLiteral("\\fad"));
        } else if (tag.startsWith(QLatin1String("t("))) {
            note(QStringLiteral("\\t"));
        } else if (tag.startsWith(QLatin1String("clip")) ||
                   tag.startsWith(QLatin1String("iclip"))) {
            note(QStringLiteral("\\clip"));
        } else if (tag.startsWith(QLatin1Char('k')) || tag.startsWith(QLatin1Char('K'))) {
            note(QStringLiteral("karaoke"));
        } else if (tag.startsWith(QLatin1String("org")) || tag.startsWith(QLatin1String("fr")) ||
                   tag.startsWith(QLatin1String("fsc")) || tag.startsWith(QLatin1String("fsp")) ||
                   tag.startsWith(QLatin1String("fa"))) {
            // The noted name is the tag's first three characters, so "frz30" is noted as "\frz".
            note(QLatin1Char('\\') + tag.left(3).toString());
        } else if (fontsAsRuns &&
                   (tag.startsWith(QLatin1String("fs")) || tag.startsWith(QLatin1String("fn")))) {
            // Read with the text.
        } else if (tag.startsWith(QLatin1String("fs")) && tag.size() > 2 &&
                   (tag.at(2).isDigit() || tag.at(2) == QLatin1Char('.'))) {
            // The size is a fraction of the play height: \fs36 at a height of 288 gives 0.125. A
            // digit or point must follow "fs", so a bare "fs" changes nothing.
            look->size = number(2) / playRes.height();
            look->styled = true;
        } else if (tag.startsWith(QLatin1String("fn"))) {
            look->family = tag.mid(2).toString().trimmed();
            look->styled = true;
        } else if (tag.startsWith(QLatin1String("1c")) || tag.startsWith(QLatin1String("c&")) ||
                   tag.startsWith(QLatin1String("c "))) {
            // assColor also takes alpha from the colour's top byte, usually 00 (opaque). Keeping
            // the alpha already set stops a colour tag from undoing an earlier \1a.
            const int alpha = look->primary.alpha();
            look->primary = assColor(tag.mid(tag.startsWith(QLatin1Char('c')) ? 1 : 2).toString(),
                                     look->primary);
            look->primary.setAlpha(alpha);
            look->hasColour = true;
        } else if (tag.startsWith(QLatin1String("3c"))) {
            const int alpha = look->outlineColour.alpha();
            look->outlineColour = assColor(tag.mid(2).toString(), look->outlineColour);
            look->outlineColour.setAlpha(alpha);
            look->styled = true;
        } else if (tag.startsWith(QLatin1String("4c"))) {
            const int alpha = look->backColour.alpha();
            look->backColour = assColor(tag.mid(2).toString(), look->backColour);
            look->backColour.setAlpha(alpha);
            look->styled = true;
        } else if (tag.startsWith(QLatin1String("1a")) || tag.startsWith(QLatin1String("alpha"))) {
            look->primary.setAlpha(
                alphaOf(tag.mid(tag.startsWith(QLatin1Char('1')) ? 2 : 5).toString()));
            look->hasColour = true;
        } else if (tag.startsWith(QLatin1String("3a"))) {
            look->outlineColour.setAlpha(alphaOf(tag.mid(2).toString()));
        } else if (tag.startsWith(QLatin1String("4a"))) {
            look->backColour.setAlpha(alphaOf(tag.mid(2).toString()));
        } else if (tag.startsWith(QLatin1String("bord"))) {
            look->outline = number(4) / playRes.height();
            look->styled = true;
        } else if (tag.startsWith(QLatin1String("shad"))) {
            look->shadow = number(4) / playRes.height();
            look->styled = true;
        } else if (tag.startsWith(QLatin1String("blur")) || tag.startsWith(QLatin1String("be"))) {
            note(QLatin1Char('\\') +
                 tag.left(tag.startsWith(QLatin1String("be")) ? 2 : 4).toString());
        }
    }
}

} // namespace

AssScript parseAssScript(const QByteArray &bytes)
{
    AssScript script;
    // Lines are split at '\n' and trimmed, so Windows line ends lose their '\r' too.
    const QString text = QString::fromUtf8(bytes);
    QString section;
    QStringList format;
    bool hasX = false, hasY = false;
    QSizeF res;
    QVector<QStringList> styleLines;
    for (QStringRef line : text.splitRef(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Headers are lowercased, so the section tests below compare lowercase text.
            section = line.toString().toLower();
            continue;
        }
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed().toString();
        const QString value = line.mid(colon + 1).trimmed().toString();
        if (section == QLatin1String("[script info]")) {
            // A side counts as given only when it is positive; a zero or unreadable PlayResX
            // leaves hasX false.
            if (key.compare(QLatin1String("PlayResX"), Qt::CaseInsensitive) == 0)
                res.setWidth(value.toDouble()), hasX = value.toDouble() > 0;
            else if (key.compare(QLatin1String("PlayResY"), Qt::CaseInsensitive) == 0)
                res.setHeight(value.toDouble()), hasY = value.toDouble() > 0;
        } else if (section.contains(QLatin1String("styles"))) {
            if (key == QLatin1String("Format")) {
                // Format names are lowercased and style fields are looked up by name, so the
                // columns may come in any order. Every style line is read with the last Format
                // line in the file.
                format.clear();
                for (const QString &f : value.split(QLatin1Char(',')))
                    format << f.trimmed().toLower();
            } else if (key == QLatin1String("Style")) {
                styleLines << value.split(QLatin1Char(','));
            }
        }
    }
    // As players do: one missing side follows the other at 4:3, both missing are 384 x 288.
    if (hasX && hasY)
        script.playRes = res;
    else if (hasY)
        script.playRes = QSizeF(res.height() == 1024 ? 1280 : res.height() * 4 / 3, res.height());
    else if (hasX)
        script.playRes = QSizeF(res.width(), res.width() == 1280 ? 1024 : res.width() * 3 / 4);
    // A Format without an underline column is read as the older SSA layout, whose Alignment uses
    // the legacy numbering.
    const bool legacy = !format.contains(QLatin1String("underline"));
    const QSizeF pr = script.playRes;
    for (const QStringList &fields : qAsConst(styleLines)) {
        auto field = [&](const char *name) {
            const int i = format.indexOf(QLatin1String(name));
            return i >= 0 && i < fields.size() ? fields[i].trimmed() : QString();
        };
        CueLook look;
        look.styled = true;
        look.family = field("fontname");
        look.size = field("fontsize").toDouble() / pr.height();
        look.primary = assColor(field("primarycolour"), Qt::white);
        look.outlineColour = assColor(field("outlinecolour"), Qt::black);
        look.backColour = assColor(field("backcolour"), Qt::black);
        look.bold = isTrue(field("bold"));
        look.italic = isTrue(field("italic"));
        look.underline = isTrue(field("underline"));
        look.strikeOut = isTrue(field("strikeout"));
        // BorderStyle 3 draws an opaque box behind the text instead of an outline.
        look.box = field("borderstyle").toInt() == 3;
        look.outline = field("outline").toDouble() / pr.height();
        look.shadow = field("shadow").toDouble() / pr.height();
        const int a = field("alignment").toInt();
        // An Alignment outside 1-9 in the newer layout falls back to 2, bottom centre.
        look.alignment = legacy ? fromLegacyAlignment(a) : (a >= 1 && a <= 9 ? a : 2);
        look.marginLeft = field("marginl").toDouble() / pr.width();
        look.marginRight = field("marginr").toDouble() / pr.width();
        look.marginVertical = field("marginv").toDouble() / pr.height();
        // Names are keyed in lowercase so events find their style whatever its case. A later style
        // of the same name replaces an earlier one.
        script.styles.insert(field("name").toLower(), look);
    }
    return script;
}

CueLook lookOfEvent(const AssScript &script, const QString &event, QStringList *unsupported,
                    bool fontsAsRuns)
{
    // ReadOrder, Layer, Style, Name, MarginL, MarginR, MarginV, Effect, Text
    QVector<QStringRef> fields;
    // Only the first eight commas split fields, so commas in the text survive:
    // "0,0,Default,,0,0,0,,Hello, world" leaves "Hello, world" as the text.
    int at = 0;
    for (int i = 0; i < 8; ++i) {
        const int comma = event.indexOf(QLatin1Char(','), at);
        if (comma < 0)
            break;
        fields << event.midRef(at, comma - at);
        at = comma + 1;
    }
    // With fewer than eight commas, the whole event is taken as text with no named style.
    const QString text = fields.size() == 8 ? event.mid(at) : event;
    QString style = fields.size() == 8 ? fields[2].trimmed().toString() : QString();
    if (style.startsWith(QLatin1Char('*')))
        style.remove(0, 1);
    // An unknown or empty style falls back to "default", and failing that to a plain CueLook.
    CueLook look = script.styles.value(style.toLower(),
                                       script.styles.value(QStringLiteral("default"), CueLook()));
    if (fields.size() == 8) {
        const double l = fields[4].toInt(), r = fields[5].toInt(), v = fields[6].toInt();
        // A margin of zero in the event means the style's own margin is kept.
        if (l > 0)
            look.marginLeft = l / script.playRes.width();
        if (r > 0)
            look.marginRight = r / script.playRes.width();
        if (v > 0)
            look.marginVertical = v / script.playRes.height();
    }
    // Every block counts for what cannot be shown; the first one sets the look.
    bool first = true;
    for (int i = text.indexOf(QLatin1Char('{')); i >= 0;
         i = text.indexOf(QLatin1Char('{'), i + 1)) {
        const int close = text.indexOf(QLatin1Char('}'), i);
        if (close < 0)
            break;
        // A brace written as "\{" is text, not an override block.
        if (i > 0 && text.at(i - 1) == QLatin1Char('\\'))
            continue;
        // Blocks after the first change only a throwaway copy, so they still report unsupported
        // tags without changing the look.
        CueLook later = look;
        applyTags(text.mid(i + 1, close - i - 1), script.playRes, first ? &look : &later,
                  unsupported, fontsAsRuns);
        first = false;
        // The next search starts after this block's '}', so braces inside a block are never read
        // as new blocks.
        i = close;
    }
    return look;
}

CueLook lookOfWebVttSettings(const QByteArray &settings)
{
    CueLook look;
    int vertical = 0; // 0: bottom as players default, 1: top, 2: middle
    double line = -1, position = -1;
    int column = 2;
    // simplified() collapses runs of whitespace, so settings split cleanly on single spaces.
    for (const QByteArray &setting : settings.simplified().split(' ')) {
        const int colon = setting.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = setting.left(colon), value = setting.mid(colon + 1);
        // Only the part before a comma counts: "line:90%,end" reads as "90%".
        const QByteArray first = value.split(',').value(0);
        if (key == "line" && first.endsWith('%'))
            line = first.chopped(1).toDouble() / 100;
        else if (key == "line") {
            // A line number: from the top when positive, from the bottom when negative.
            const int n = first.toInt();
            // A line number only picks top or bottom; it sets no position.
            vertical = n >= 0 ? 1 : 0;
        } else if (key == "position" && first.endsWith('%')) {
            position = first.chopped(1).toDouble() / 100;
        } else if (key == "align") {
            column = value == "start" || value == "left"  ? 1
                     : value == "end" || value == "right" ? 3
                                                          : 2;
        }
    }
    // A percentage line decides the vertical place even when a line number came before it: below
    // 34% is top, above 66% is bottom, between is middle.
    if (line >= 0) {
        vertical = line < 0.34 ? 1 : line > 0.66 ? 0 : 2;
    }
    // Settings that ask for nothing beyond bottom centre leave the default look untouched.
    if (line < 0 && position < 0 && column == 2 && vertical == 0)
        return look;
    // For example, "line:90% align:start" gives column 1 at the bottom, alignment 1.
    look.alignment = column + (vertical == 1 ? 6 : vertical == 2 ? 3 : 0);
    if (line >= 0 || position >= 0) {
        look.hasPosition = true;
        // Without a position, x follows the column: 5% from the left for start, 95% for end,
        // centre otherwise. Without a line, y is 5% for the top and 95% otherwise.
        const double x = position >= 0 ? position : column == 1 ? 0.05 : column == 3 ? 0.95 : 0.5;
        const double y = line >= 0 ? line : vertical == 1 ? 0.05 : 0.95;
        look.position = QPointF(x, y);
    }
    return look;
}

} // namespace subtitles
