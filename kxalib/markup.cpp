#include "kxalib/markup.h"

#include <QTextCursor>
#include <QTextDocument>
#include <cctype>

namespace kxa::markup {

namespace {

enum Kind { Bold, Italic, Underline, StrikeOut, Font };

struct Tag
{
    Kind kind = Bold;
    bool closing = false;
    QColor color; // of an opening font tag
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
        for (int i = 1; i < value.size(); ++i)
            if (!isxdigit(value.at(i).unicode() < 128 ? value.at(i).toLatin1() : 'x'))
                return QColor();
    } else {
        for (const QChar c : value)
            if (!c.isLetter() || c.unicode() > 127)
                return QColor();
    }
    return QColor(value);
}

// The tag that starts at text[at] == '<'; none when what follows is not one of ours.
bool readTag(const QString &text, int at, Tag *tag)
{
    const int end = text.indexOf(QLatin1Char('>'), at + 1);
    if (end < 0)
        return false;
    // As in HTML, a '<' followed by a space is text.
    if (at + 1 >= text.size() ||
        !(text.at(at + 1).isLetter() || text.at(at + 1) == QLatin1Char('/')))
        return false;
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
    // Exactly one attribute, the colour: color=VALUE, the value quoted or not.
    if (rest.isEmpty() || !inner.at(nameEnd).isSpace() ||
        !rest.startsWith(QLatin1String("color"), Qt::CaseInsensitive))
        return false;
    QStringRef value = rest.mid(5).trimmed();
    if (!value.startsWith(QLatin1Char('=')))
        return false;
    value = value.mid(1).trimmed();
    if (value.size() >= 2 &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))) {
        if (value.back() != value.front())
            return false;
        value = value.mid(1, value.size() - 2);
    }
    for (const QChar c : value)
        if (isSpace(c) || c == QLatin1Char('"') || c == QLatin1Char('\''))
            return false;
    tag->color = colorOf(value.toString());
    return tag->color.isValid();
}

} // namespace

QVector<Run> parse(const QString &text)
{
    QVector<Run> runs;
    int counts[4] = {0, 0, 0, 0};
    QVector<QColor> colors;
    Run current;
    const auto look = [&] {
        Run r;
        r.bold = counts[Bold] > 0;
        r.italic = counts[Italic] > 0;
        r.underline = counts[Underline] > 0;
        r.strikeOut = counts[StrikeOut] > 0;
        r.color = colors.isEmpty() ? QColor() : colors.last();
        return r;
    };
    const auto flush = [&] {
        if (current.text.isEmpty())
            return;
        if (!runs.isEmpty() && runs.last().sameLook(current))
            runs.last().text += current.text;
        else
            runs.append(current);
        current.text.clear();
    };
    int plainFrom = 0;
    for (int i = text.indexOf(QLatin1Char('<')); i >= 0;) {
        Tag tag;
        bool used = readTag(text, i, &tag);
        // A closing tag with nothing open closes nothing: it stays text.
        if (used && tag.closing)
            used = tag.kind == Font ? !colors.isEmpty() : counts[tag.kind] > 0;
        if (!used) {
            i = text.indexOf(QLatin1Char('<'), i + 1);
            continue;
        }
        current.text += text.midRef(plainFrom, i - plainFrom);
        flush();
        if (tag.kind == Font) {
            if (tag.closing)
                colors.removeLast();
            else
                colors.append(tag.color);
        } else {
            counts[tag.kind] += tag.closing ? -1 : 1;
        }
        current = look();
        plainFrom = i + tag.length;
        i = text.indexOf(QLatin1Char('<'), plainFrom);
    }
    current.text += text.midRef(plainFrom);
    flush();
    return runs;
}

QString visibleText(const QString &text)
{
    if (!text.contains(QLatin1Char('<')))
        return text;
    QString visible;
    visible.reserve(text.size());
    for (const Run &run : parse(text))
        visible += run.text;
    return visible;
}

void fillDocument(QTextDocument *doc, const QString &text)
{
    const QVector<Run> runs = parse(text);
    doc->setPlainText(QString());
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const Run &run : runs) {
        QTextCharFormat format;
        if (run.bold)
            format.setFontWeight(QFont::Bold);
        if (run.italic)
            format.setFontItalic(true);
        if (run.underline)
            format.setFontUnderline(true);
        if (run.strikeOut)
            format.setFontStrikeOut(true);
        if (run.color.isValid())
            format.setForeground(run.color);
        cursor.insertText(run.text, format);
    }
    cursor.endEditBlock();
}

} // namespace kxa::markup
