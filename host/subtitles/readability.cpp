#include "host/subtitles/readability.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>
#include <cmath>

namespace readability {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("readability", text);
}

QString withoutMarkup(const QString &text)
{
    static const QRegularExpression markup(
        QStringLiteral("<\\s*/?\\s*[A-Za-z][^<>]*>|\\{\\\\[^{}]*\\}"));
    QString plain = text;
    plain.remove(markup);
    return plain;
}

int graphemes(const QString &line)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString seconds(double s)
{
    return QString::number(s, 'f', 1);
}

} // namespace

Thresholds Thresholds::load(QSettings &settings)
{
    Thresholds t;
    settings.beginGroup(QStringLiteral("readability"));
    auto real = [&](const char *key, double fallback, double low, double high) {
        bool ok = false;
        const double v = settings.value(QLatin1String(key), fallback).toDouble(&ok);
        return ok && std::isfinite(v) && v >= low && v <= high ? v : fallback;
    };
    auto whole = [&](const char *key, int fallback, int low, int high) {
        bool ok = false;
        const int v = settings.value(QLatin1String(key), fallback).toInt(&ok);
        return ok && v >= low && v <= high ? v : fallback;
    };
    t.maxCharsPerSecond = real("maxCharsPerSecond", t.maxCharsPerSecond, 1, 1000);
    t.maxLineLength = whole("maxLineLength", t.maxLineLength, 1, 1000);
    t.maxLines = whole("maxLines", t.maxLines, 1, 100);
    t.minSeconds = real("minSeconds", t.minSeconds, 0, 3600);
    t.maxSeconds = real("maxSeconds", t.maxSeconds, 0, 3600);
    t.minGapFrames = whole("minGapFrames", t.minGapFrames, 0, 1000);
    settings.endGroup();
    if (t.maxSeconds < t.minSeconds)
        t.maxSeconds = t.minSeconds;
    return t;
}

void Thresholds::save(QSettings &settings) const
{
    settings.beginGroup(QStringLiteral("readability"));
    settings.setValue(QStringLiteral("maxCharsPerSecond"), maxCharsPerSecond);
    settings.setValue(QStringLiteral("maxLineLength"), maxLineLength);
    settings.setValue(QStringLiteral("maxLines"), maxLines);
    settings.setValue(QStringLiteral("minSeconds"), minSeconds);
    settings.setValue(QStringLiteral("maxSeconds"), maxSeconds);
    settings.setValue(QStringLiteral("minGapFrames"), minGapFrames);
    settings.endGroup();
}

bool Thresholds::operator==(const Thresholds &o) const
{
    return maxCharsPerSecond == o.maxCharsPerSecond && maxLineLength == o.maxLineLength &&
           maxLines == o.maxLines && minSeconds == o.minSeconds && maxSeconds == o.maxSeconds &&
           minGapFrames == o.minGapFrames;
}

QStringList visibleLines(const QString &text)
{
    QString plain = withoutMarkup(text);
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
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

std::vector<Problem> check(const std::vector<Caption> &captions, const Thresholds &t, int fps)
{
    std::vector<Problem> problems;
    if (fps <= 0)
        return problems;
    auto add = [&](int i, Rule rule, const QString &message) {
        problems.push_back({i, rule, message});
    };
    for (size_t k = 0; k < captions.size(); ++k) {
        const int i = int(k);
        const Caption &c = captions[k];
        const QStringList lines = c.drawnLines ? *c.drawnLines : visibleLines(c.text);
        int chars = 0, longest = 0;
        for (const QString &line : lines) {
            const int n = graphemes(line);
            chars += n;
            longest = qMax(longest, n);
        }
        const double secs = double(c.duration) / fps;
        if (secs > 0 && chars / secs > t.maxCharsPerSecond + 1e-9)
            add(i, Rule::CharsPerSecond,
                tr("%1 characters per second (at most %2)")
                    .arg(QString::number(chars / secs, 'f', 1))
                    .arg(t.maxCharsPerSecond));
        if (longest > t.maxLineLength)
            add(i, Rule::LineLength,
                tr("a line of %1 characters (at most %2)").arg(longest).arg(t.maxLineLength));
        if (lines.size() > t.maxLines)
            add(i, Rule::Lines, tr("%1 lines (at most %2)").arg(lines.size()).arg(t.maxLines));
        if (c.overflows)
            add(i, Rule::Overflow, tr("the text runs out of its box"));
        if (secs < t.minSeconds - 1e-9)
            add(i, Rule::TooShort,
                tr("shown %1 s (at least %2 s)").arg(seconds(secs)).arg(t.minSeconds));
        if (secs > t.maxSeconds + 1e-9)
            add(i, Rule::TooLong,
                tr("shown %1 s (at most %2 s)").arg(seconds(secs)).arg(t.maxSeconds));
    }

    // Timing against the caption that starts next.
    std::vector<int> order(captions.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = int(k);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return captions[size_t(a)].start < captions[size_t(b)].start;
    });
    // The latest end so far catches a long caption that overlaps several after it.
    qint64 latestEnd = LLONG_MIN;
    for (size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        const Caption &c = captions[size_t(i)];
        if (k > 0 && c.start < latestEnd)
            add(i, Rule::Overlap, tr("overlaps the caption before it"));
        if (k + 1 < order.size()) {
            const Caption &next = captions[size_t(order[k + 1])];
            const qint64 gap = next.start - (c.start + c.duration);
            if (gap < 0)
                add(i, Rule::Overlap, tr("overlaps the next caption"));
            else if (gap < t.minGapFrames)
                add(i, Rule::Gap,
                    QCoreApplication::translate("readability",
                                                "%n frame(s) before the next caption (at least %1)",
                                                nullptr, int(gap))
                        .arg(t.minGapFrames));
        }
        if (c.start + c.duration > latestEnd) {
            latestEnd = c.start + c.duration;
        }
    }
    std::stable_sort(problems.begin(), problems.end(), [](const Problem &a, const Problem &b) {
        return a.caption != b.caption ? a.caption < b.caption : int(a.rule) < int(b.rule);
    });
    // One overlap entry per caption is enough.
    problems.erase(std::unique(problems.begin(), problems.end(),
                               [](const Problem &a, const Problem &b) {
                                   return a.caption == b.caption && a.rule == Rule::Overlap &&
                                          b.rule == Rule::Overlap;
                               }),
                   problems.end());
    return problems;
}

} // namespace readability
