#include "host/subtitles/linebreak.h"

#include "host/subtitles/readability.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <climits>
#include <tuple>
#include <vector>

namespace linebreak {

namespace {

// Words after which a line must not end, as they belong with the word after them. An article
// split from its noun reads worst, then a name split in two, then the rest.
const QSet<QString> &articles()
{
    static const QSet<QString> words{
        "a",     "an",   "the", "this", "these", "those", "my",  "your", "his", "her", "its", "our",
        "their", "some", "any", "no",   "every", "each",  "mr.", "mrs.", "ms.", "dr.", "st."};
    return words;
}

const QSet<QString> &clingingWords()
{
    static const QSet<QString> words{
        // prepositions
        "of", "to", "in", "on", "at", "for", "with", "from", "by", "about", "into", "onto", "over",
        "under", "after", "before", "through", "between", "without", "within", "across", "against",
        "toward", "towards", "upon", "like", "near", "than",
        // pronouns before their verb
        "i", "you", "he", "she", "we", "they", "it",
        // auxiliaries before their verb or negation
        "am", "is", "are", "was", "were", "be", "been", "has", "have", "had", "do", "does", "did",
        "will", "would", "can", "could", "shall", "should", "may", "might", "must",
        // conjunctions: the break goes before them
        "and", "but", "or", "nor", "so", "because", "if", "that", "which", "who"};
    return words;
}

QString plainWord(const QString &word)
{
    static const QRegularExpression markup(
        QStringLiteral("<\\s*/?\\s*[A-Za-z][^<>]*>|\\{\\\\[^{}]*\\}"));
    QString plain = word;
    plain.remove(markup);
    return plain;
}

// Strips quotes and brackets but keeps a title's full stop.
QString bareWord(const QString &word)
{
    QString w = plainWord(word).toLower();
    while (!w.isEmpty() && QStringLiteral("\"'([¿¡").contains(w.front()))
        w.remove(0, 1);
    while (!w.isEmpty() && QStringLiteral("\"')]").contains(w.back()))
        w.chop(1);
    return w;
}

bool endsClause(const QString &word)
{
    QString w = plainWord(word);
    while (!w.isEmpty() && QStringLiteral("\"')]").contains(w.back()))
        w.chop(1);
    return !w.isEmpty() &&
           QStringLiteral(",.;:!?\u2026\uFF0C\u3002\uFF01\uFF1F").contains(w.back()) &&
           !clingingWords().contains(w.toLower());
}

bool endsSentence(const QString &word)
{
    QString w = plainWord(word);
    while (!w.isEmpty() && QStringLiteral("\"')]").contains(w.back()))
        w.chop(1);
    return !w.isEmpty() && QStringLiteral(".!?\u2026\u3002\uFF01\uFF1F").contains(w.back()) &&
           !articles().contains(w.toLower());
}

bool capitalised(const QString &word)
{
    const QString w = plainWord(word);
    for (const QChar c : w)
        if (c.isLetter())
            return c.isUpper();
    return false;
}

// How badly ending a line between before and after splits what belongs together: 0 not at
// all, 3 an article from its noun.
int badBreak(const QString &before, const QString &after, bool beforeStartsSentence)
{
    if (endsClause(before))
        return 0;
    const QString b = bareWord(before);
    if (articles().contains(b))
        return 3;
    // A first and a last name; the first word of a sentence is capitalised anyway.
    if (!beforeStartsSentence && capitalised(before) && capitalised(after) &&
        b != QLatin1String("i"))
        return 2;
    if (clingingWords().contains(b))
        return 1;
    const QString a = bareWord(after);
    return a == QLatin1String("not") || a == QLatin1String("n't") ? 1 : 0;
}

bool isWide(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) || c.isSurrogate();
}

struct Token
{
    QString text;
    bool spaceBefore = false;
};

// Words, and each character of a word in a script written without spaces.
std::vector<Token> tokens(const QString &flat)
{
    std::vector<Token> out;
    for (const QString &word : flat.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool wide = std::any_of(word.begin(), word.end(), isWide);
        if (!wide) {
            out.push_back({word, !out.empty()});
            continue;
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        int from = 0;
        bool first = true;
        while (finder.toNextBoundary() > 0) {
            const int to = finder.position();
            const QString piece = word.mid(from, to - from);
            // Punctuation stays on the line of the character before it.
            if (!first && piece.size() == 1 && piece.at(0).isPunct())
                out.back().text += piece;
            else
                out.push_back({piece, first && !out.empty()});
            from = to;
            first = false;
        }
    }
    return out;
}

QString join(const std::vector<Token> &t, size_t from, size_t to)
{
    QString s;
    for (size_t i = from; i < to; ++i) {
        if (i > from && t[i].spaceBefore)
            s += QLatin1Char(' ');
        s += t[i].text;
    }
    return s;
}

} // namespace

QString rewrap(const QString &text, int maxLineLength)
{
    QString flat = text;
    for (const QString &lineBreak :
         {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"),
          QString(QChar::LineSeparator), QString(QChar::ParagraphSeparator)})
        flat.replace(lineBreak, QStringLiteral(" "));
    flat.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const std::vector<Token> t = tokens(flat);
    if (t.empty())
        return text;
    const QString whole = join(t, 0, t.size());
    if (t.size() == 1 || readability::visibleLength(whole) <= maxLineLength)
        return whole;

    // The best break by, in turn: lines within the limit, nothing split that belongs
    // together, the bottom line not shorter, a break at punctuation, balance.
    using Score = std::tuple<int, int, int, int>;
    Score best{INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    size_t chosen = 1;
    bool sentenceStart = true;
    for (size_t k = 1; k < t.size(); ++k) {
        const QString &before = t[k - 1].text, &after = t[k].text;
        const bool startsSentence = sentenceStart;
        sentenceStart = endsSentence(before);
        const int top = readability::visibleLength(join(t, 0, k));
        const int bottom = readability::visibleLength(join(t, k, t.size()));
        const int over = qMax(0, top - maxLineLength) + qMax(0, bottom - maxLineLength);
        const bool wide = !t[k].spaceBefore;
        const int bad = wide ? 0 : badBreak(before, after, startsSentence);
        const int bonus = endsSentence(before) ? 12 : endsClause(before) ? 6 : 0;
        const Score score{over, bad, top > bottom ? 1 : 0, qAbs(bottom - top) - bonus};
        if (score < best) {
            best = score;
            chosen = k;
        }
    }
    return join(t, 0, chosen) + QLatin1Char('\n') + join(t, chosen, t.size());
}

} // namespace linebreak
