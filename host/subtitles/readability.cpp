/*
 * Measures each caption against readability limits and reports the rules it breaks. Caption text
 * is first reduced to visible lines by removing markup and normalising line breaks, then counted
 * in graphemes and in space-separated words. The Fields table ties each limit's settings key to
 * its member and usable range, so toMap, fromMap, load and save all work from one list. check
 * builds the start order, then each caption's timing against its neighbours, then merges each
 * caption's own problems with its timing ones; a caller that rechecks single captions calls those
 * pieces in the same order.
 */
#include "host/subtitles/readability.h"
#include "host/subtitles/readabilitykeys.h"
#include "host/subtitles/translate.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>
#include <cmath>

namespace readability {

namespace {

using subtitlesroom::tr;

QString withoutMarkup(const QString &text)
{
    // Matches tags such as <i> or </font> and ASS override blocks such as {\b1}; a brace block
    // without a backslash, or a '<' not followed by a letter, stays as text.
    static const QRegularExpression markup(
        QStringLiteral("<\\s*/?\\s*[A-Za-z][^<>]*>|\\{\\\\[^{}]*\\}"));
    // Most captions carry no markup; the expression need not look at them.
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('{')))
        return text;
    QString plain = text;
    // Matches are removed outright, so positions in the result no longer match the input; only
    // lines and counts are taken from it.
    plain.remove(markup);
    return plain;
}

int graphemes(const QString &line)
{
    // Counts the boundaries after position 0: each ends one user-perceived character, so an e
    // followed by a combining accent counts 1, and an empty line counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString seconds(double s)
{
    // Always two decimals: 1.5 becomes "1.50".
    return QString::number(s, 'f', 2);
}

// A limit as a person writes it: 20, 0.83, 1.5.
QString limit(double v)
{
    // Trailing zeros and then the point are dropped only while a point remains: 20 gives "20.00",
    // then "20.", then "20"; 1.5 gives "1.5"; 100 keeps its zeros.
    QString text = QString::number(v, 'f', 2);
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text;
}

} // namespace

namespace {

// Every limit with the range a usable value lies in.
struct Field
{
    const char *key;
    double low;
    double high;
    // Exactly one of real and whole is set in each entry; toMap and fromMap choose the branch by
    // which one is non-null.
    double Thresholds::*real;
    int Thresholds::*whole;
};

// operator== names the members one by one, so a new limit needs an entry here and a term there.
const Field Fields[] = {
    {key::MaxCharsPerSecond, 0, 1000, &Thresholds::maxCharsPerSecond, nullptr},
    {key::MaxWordsPerMinute, 0, 10000, &Thresholds::maxWordsPerMinute, nullptr},
    {key::MaxLineLength, 1, 1000, nullptr, &Thresholds::maxLineLength},
    {key::MaxLines, 1, 100, nullptr, &Thresholds::maxLines},
    {key::MinSeconds, 0, 3600, &Thresholds::minSeconds, nullptr},
    {key::MaxSeconds, 0, 3600, &Thresholds::maxSeconds, nullptr},
    {key::MinGapFrames, 0, 1000, nullptr, &Thresholds::minGapFrames},
};

} // namespace

QVariantMap Thresholds::toMap() const
{
    QVariantMap map;
    for (const Field &f : Fields)
        map.insert(QLatin1String(f.key),
                   f.real ? QVariant(this->*f.real) : QVariant(this->*f.whole));
    return map;
}

// Starts from the defaults. A missing key keeps its default and is not rejected; a value that is
// not a number or lies outside low..high also keeps the default, and its key is rejected. For
// example, maxLines 0 is below 1, so it stays 2.
Thresholds Thresholds::fromMap(const QVariantMap &map, QStringList *rejected)
{
    Thresholds t;
    for (const Field &f : Fields) {
        const auto it = map.constFind(QLatin1String(f.key));
        if (it == map.constEnd())
            continue;
        bool ok = false;
        if (f.real) {
            const double v = it->toDouble(&ok);
            // isfinite keeps NaN and infinity out before the range test.
            ok = ok && std::isfinite(v) && v >= f.low && v <= f.high;
            if (ok)
                t.*f.real = v;
        } else {
            const int v = it->toInt(&ok);
            ok = ok && v >= f.low && v <= f.high;
            if (ok)
                t.*f.whole = v;
        }
        if (!ok && rejected)
            rejected->append(QLatin1String(f.key));
    }
    // A longest time shorter than the shortest can never be met; 0 is no longest time.
    if (t.maxSeconds > 0 && t.maxSeconds < t.minSeconds)
        t.maxSeconds = t.minSeconds;
    return t;
}

// Only keys present in the group are passed on, so absent ones keep their defaults; rejected keys
// are not reported here.
Thresholds Thresholds::load(QSettings &settings, const QString &group)
{
    settings.beginGroup(group);
    QVariantMap map;
    for (const Field &f : Fields)
        if (settings.contains(QLatin1String(f.key)))
            map.insert(QLatin1String(f.key), settings.value(QLatin1String(f.key)));
    settings.endGroup();
    return fromMap(map);
}

// Writes all seven keys, so every saved group is complete.
void Thresholds::save(QSettings &settings, const QString &group) const
{
    settings.beginGroup(group);
    const QVariantMap map = toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

// Doubles are compared exactly, so profileWith-style lookups match only identical numbers.
bool Thresholds::operator==(const Thresholds &o) const
{
    return maxCharsPerSecond == o.maxCharsPerSecond && maxLineLength == o.maxLineLength &&
           maxLines == o.maxLines && minSeconds == o.minSeconds && maxSeconds == o.maxSeconds &&
           minGapFrames == o.minGapFrames && maxWordsPerMinute == o.maxWordsPerMinute;
}

QString ruleName(Rule rule)
{
    // Both speed rules share one name; their messages tell them apart.
    switch (rule) {
    case Rule::CharsPerSecond:
    case Rule::WordsPerMinute:
        return tr("Reading speed");
    case Rule::LineLength:
        return tr("Line length");
    case Rule::Lines:
        return tr("Lines");
    case Rule::TooShort:
        return tr("Shortest duration");
    case Rule::TooLong:
        return tr("Longest duration");
    case Rule::Gap:
        return tr("Gap");
    case Rule::Overlap:
        return tr("Overlap");
    case Rule::Overflow:
        return tr("Box");
    case Rule::Spelling:
        return tr("Spelling");
    case Rule::ShotChange:
        return tr("Shot change");
    }
    return QString();
}

QStringList visibleLines(const QString &text)
{
    QString plain = withoutMarkup(text);
    // "\r\n" is replaced before a lone '\r', or each Windows line end would become two breaks and
    // add an empty line.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // Empty lines inside the text are kept and count towards the line limit.
    QStringList lines = plain.split(QLatin1Char('\n'));
    // Blank lines at either end show nothing.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    return lines;
}

int visibleLength(const QString &text)
{
    int n = 0;
    for (const QString &line : visibleLines(text))
        n += graphemes(line);
    return n;
}

int visibleWords(const QString &text)
{
    int n = 0;
    // Only U+0020 separates words: a tab or a no-break space does not, and text without spaces
    // counts as one word per line.
    for (const QString &line : visibleLines(text))
        n += line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    return n;
}

std::vector<Problem> checkCaption(const Caption &c, int i, const Thresholds &t,
                                  const FrameRate &fps)
{
    std::vector<Problem> problems;
    // An invalid frame rate gives no problems at all, rather than speeds divided by a meaningless
    // time.
    if (!fps.isValid())
        return problems;
    auto add = [&](Rule rule, const QString &message) {
        problems.push_back({i, rule, ruleName(rule) + QLatin1String(": ") + message});
    };
    // Lines as drawn, wrapping included, are preferred when known; otherwise the text's own line
    // breaks decide.
    const QStringList lines = c.drawnLines ? *c.drawnLines : visibleLines(c.text);
    int chars = 0, longest = 0;
    for (const QString &line : lines) {
        const int n = graphemes(line);
        chars += n;
        longest = qMax(longest, n);
    }
    const double secs = fps.secondsOf(c.start, c.duration);
    // The 1e-9 margin keeps a rate exactly at the limit from being flagged through rounding: 34
    // characters in 2 s is 17, which a limit of 17 allows. secs > 0 avoids a division by zero.
    if (t.maxCharsPerSecond > 0 && secs > 0 && chars / secs > t.maxCharsPerSecond + 1e-9)
        add(Rule::CharsPerSecond, tr("%1 characters per second (at most %2)")
                                      .arg(QString::number(chars / secs, 'f', 1))
                                      .arg(limit(t.maxCharsPerSecond)));
    if (t.maxWordsPerMinute > 0 && secs > 0) {
        int words = 0;
        for (const QString &line : lines)
            words += line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        // For example, 10 words shown for 2 s gives 10 * 60 / 2 = 300 words per minute.
        if (words * 60 / secs > t.maxWordsPerMinute + 1e-9)
            add(Rule::WordsPerMinute, tr("%1 words per minute (at most %2)")
                                          .arg(QString::number(words * 60 / secs, 'f', 0))
                                          .arg(limit(t.maxWordsPerMinute)));
    }
    if (longest > t.maxLineLength)
        add(Rule::LineLength,
            tr("a line of %1 characters (at most %2)").arg(longest).arg(t.maxLineLength));
    if (lines.size() > t.maxLines)
        add(Rule::Lines, tr("%1 lines (at most %2)").arg(lines.size()).arg(t.maxLines));
    if (c.overflows)
        add(Rule::Overflow, tr("the text runs out of its box"));
    // With minSeconds 0 this fires only for a negative duration.
    if (secs < t.minSeconds - 1e-9)
        add(Rule::TooShort,
            tr("shown %1 s (at least %2 s)").arg(seconds(secs), limit(t.minSeconds)));
    if (t.maxSeconds > 0 && secs > t.maxSeconds + 1e-9)
        add(Rule::TooLong, tr("shown %1 s (at most %2 s)").arg(seconds(secs), limit(t.maxSeconds)));
    return problems;
}

std::vector<int> startOrder(const std::vector<Caption> &captions)
{
    std::vector<int> order(captions.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = int(k);
    // stable_sort keeps captions with equal starts in index order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return captions[size_t(a)].start < captions[size_t(b)].start;
    });
    return order;
}

// Results are stored by caption index, not by position in order. A gap of 0 frames with a minimum
// of 2 is reported as shortGap 0; a gap equal to the minimum is not reported, and a negative gap
// is an overlap instead.
std::vector<Timing> timings(const std::vector<Caption> &captions, const std::vector<int> &order,
                            int minGapFrames)
{
    std::vector<Timing> out(captions.size());
    // The latest end so far catches a long caption that overlaps several after it.
    qint64 latestEnd = LLONG_MIN;
    for (size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        const Caption &c = captions[size_t(i)];
        Timing &timing = out[size_t(i)];
        // For example, A at 0–100, B at 10–20 and C at 30–40: C overlaps before because A is still
        // showing, although B has ended.
        timing.overlapsBefore = k > 0 && c.start < latestEnd;
        if (k + 1 < order.size()) {
            const Caption &next = captions[size_t(order[k + 1])];
            const qint64 gap = next.start - (c.start + c.duration);
            timing.overlapsNext = gap < 0;
            if (gap >= 0 && gap < minGapFrames)
                timing.shortGap = gap;
        }
        latestEnd = qMax(latestEnd, c.start + c.duration);
    }
    return out;
}

std::vector<Problem> merged(const std::vector<Problem> &own, int i, const Timing &timing,
                            const Thresholds &t)
{
    std::vector<Problem> problems = own;
    auto add = [&](Rule rule, const QString &message) {
        problems.push_back({i, rule, ruleName(rule) + QLatin1String(": ") + message});
    };
    if (timing.overlapsBefore)
        add(Rule::Overlap, tr("overlaps the caption before it"));
    else if (timing.overlapsNext)
        add(Rule::Overlap, tr("overlaps the next caption"));
    if (timing.shortGap >= 0)
        add(Rule::Gap, tr("%n frame(s) before the next caption (at least %1)", int(timing.shortGap))
                           .arg(t.minGapFrames));
    // Stable sorting by rule places Gap before Overlap although Overlap was added first, and keeps
    // problems of one rule in their order.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem &a, const Problem &b) { return int(a.rule) < int(b.rule); });
    return problems;
}

// The output is grouped by caption index, not by start, and each group is sorted by rule.
std::vector<Problem> check(const std::vector<Caption> &captions, const Thresholds &t,
                           const FrameRate &fps)
{
    std::vector<Problem> problems;
    if (!fps.isValid())
        return problems;
    // The start order and timings are computed once for the whole list.
    const std::vector<Timing> timing = timings(captions, startOrder(captions), t.minGapFrames);
    for (size_t k = 0; k < captions.size(); ++k) {
        const int i = int(k);
        const std::vector<Problem> one =
            merged(checkCaption(captions[k], i, t, fps), i, timing[k], t);
        problems.insert(problems.end(), one.begin(), one.end());
    }
    return problems;
}

} // namespace readability
