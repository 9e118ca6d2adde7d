/*
 * Turns a find pattern and its options into a regular expression, lists every non-empty hit across
 * a list of texts, and replaces hits in one text. With markup, matching runs on the visible text.
 * Each hit's visible positions are mapped back into the tagged text through visiblePositions, the
 * tags that stood inside a hit are kept after its replacement, and tag pairs left empty are then
 * removed. Literal replacements take over the line breaks of the text they replace.
 */
#include "host/subtitles/findreplace.h"
#include "host/subtitles/translate.h"

#include "kxalib/markup.h"

#include <QCoreApplication>
#include <algorithm>

namespace findreplace {

namespace {

using subtitlesroom::tr;

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// The runs of white space in text, as (start, length).
std::vector<std::pair<int, int>> spaceRuns(const QString &text)
{
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < text.size();) {
        if (!text.at(i).isSpace()) {
            ++i;
            continue;
        }
        int j = i;
        while (j < text.size() && text.at(j).isSpace())
            ++j;
        runs.emplace_back(i, j - i);
        i = j;
    }
    return runs;
}

QString expand(const QString &replacement, const QRegularExpressionMatch &m)
{
    QString out;
    for (int i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        // A lone backslash at the end of the replacement is copied as it is.
        if (c != QLatin1Char('\\') || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const QChar next = replacement.at(++i);
        // Only one digit is read, so \0 is the whole match and \12 is group 1 followed by the
        // character 2; a group that did not take part adds nothing.
        if (next.isDigit())
            out += m.captured(next.digitValue());
        else if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else
            out += next;
    }
    return out;
}

// The line breaks of what was matched take the place of the replacement's spaces, in order.
QString keepLineBreaks(const QString &replacement, const QString &matched)
{
    const auto from = spaceRuns(matched);
    const auto to = spaceRuns(replacement);
    QString out = replacement;
    // Runs are paired by their order, the k-th with the k-th, and walked from the last so that a
    // longer or shorter replacement run does not move the earlier starts. For example, "big\ncat"
    // replaced by "small dog" gives "small\ndog".
    for (size_t k = std::min(from.size(), to.size()); k-- > 0;) {
        const QString run = matched.mid(from[k].first, from[k].second);
        if (std::any_of(run.begin(), run.end(), isBreak))
            out.replace(to[k].first, to[k].second, run);
    }
    return out;
}

// Tags left behind around nothing, such as the <i></i> of a replaced italic word, go; only where
// the runs stay the same, so that text that merely looks like a tag is kept.
QString withoutEmptyTags(QString text)
{
    static const QRegularExpression empty(
        QStringLiteral("<([bius])\\s*></\\s*\\1\\s*>|<font\\b[^<>]*></\\s*font\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    const std::vector<kxa::markup::Run> runs = kxa::markup::parse(text);
    for (int from = 0;;) {
        const QRegularExpressionMatch m = empty.match(text, from);
        if (!m.hasMatch())
            return text;
        const QString shorter = QString(text).remove(m.capturedStart(), m.capturedLength());
        // Identical parse results mean that the removed pair covered no visible text.
        if (kxa::markup::parse(shorter) == runs) {
            text = shorter;
            // What stood around the pair may now be one itself.
            from = 0;
        } else {
            // Searching on from one past the rejected match keeps the loop finite, because each
            // pass either shortens the text or moves from forward.
            from = m.capturedStart() + 1;
        }
    }
}

} // namespace

QRegularExpression expression(const QString &pattern, const Options &options, QString *error)
{
    if (pattern.isEmpty()) {
        if (error)
            *error = tr("Nothing to find.");
        // An empty pattern returns an unbalanced "(" so that the result is invalid, and findAll
        // and replace return nothing for it.
        return QRegularExpression(QStringLiteral("("));
    }
    QString source;
    if (options.regularExpression) {
        source = pattern;
    } else {
        // A space in the pattern matches any white space, a line break too.
        QStringList pieces = pattern.split(QRegularExpression(QStringLiteral("\\s+")));
        for (QString &piece : pieces)
            piece = QRegularExpression::escape(piece);
        source = pieces.join(QStringLiteral("\\s+"));
    }
    if (options.wholeWord)
        source = QStringLiteral("(?<!\\w)(?:%1)(?!\\w)").arg(source);
    QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
    if (!options.matchCase)
        flags |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(source, flags);
    if (!re.isValid() && error)
        *error = tr("Not a valid regular expression: %1").arg(re.errorString());
    return re;
}

std::vector<Hit> findAll(const QStringList &texts, const QRegularExpression &re)
{
    std::vector<Hit> hits;
    if (!re.isValid())
        return hits;
    for (int i = 0; i < texts.size(); ++i) {
        auto it = re.globalMatch(texts.at(i));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Empty matches, such as those of x*, are dropped, so every hit is at least one
            // character long.
            if (m.capturedLength() > 0)
                hits.push_back({i, m.capturedStart(), m.capturedLength()});
        }
    }
    return hits;
}

QString replace(const QString &text, const QRegularExpression &re, const QString &replacement,
                const Options &options, int *count, int onlyAt, bool markup)
{
    if (count)
        *count = 0;
    if (!re.isValid())
        return text;
    const QString visible = markup ? kxa::markup::visibleText(text) : text;
    const bool tagged = visible != text;
    const std::vector<int> at = tagged ? kxa::markup::visiblePositions(text) : std::vector<int>();
    QString out;
    int done = 0;
    auto it = re.globalMatch(visible);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0 || (onlyAt >= 0 && m.capturedStart() != onlyAt))
            continue;
        const QString with = options.regularExpression ? expand(replacement, m)
                                                       : keepLineBreaks(replacement, m.captured());
        if (!tagged) {
            out += text.midRef(done, m.capturedStart() - done);
            out += with;
            done = m.capturedEnd();
        } else {
            // From the hit's first character to just after its last: the tags before the first
            // give the replacement its look.
            const int from = at[size_t(m.capturedStart())];
            // For example, with text "<i>ab</i>c" the visible text is "abc" and at is {3,4,9}; a
            // hit on "bc" gives from 4 and to 10.
            const int to = at[size_t(m.capturedEnd() - 1)] + 1;
            out += text.midRef(done, from - done);
            out += with;
            // In that example this appends "</i>", the tags that lay between the hit's characters,
            // so the surrounding tags stay paired.
            for (int k = m.capturedStart(); k + 1 < m.capturedEnd(); ++k)
                out += text.midRef(at[size_t(k)] + 1, at[size_t(k + 1)] - at[size_t(k)] - 1);
            done = to;
        }
        if (count)
            ++*count;
    }
    out += text.midRef(done);
    // Only tagged output can contain tag pairs emptied by a replacement.
    return tagged ? withoutEmptyTags(out) : out;
}

} // namespace findreplace
