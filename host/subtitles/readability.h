#pragma once

#include "host/project/timebase.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

class QSettings;

// Whether a viewer can read each caption in the time it is shown.
namespace readability {

// A limit of 0 on reading speed or on the longest time shown is no limit.
struct Thresholds
{
    double maxCharsPerSecond = 17;
    int maxLineLength = 42;
    int maxLines = 2;
    double minSeconds = 1;
    double maxSeconds = 7;
    int minGapFrames = 2;
    double maxWordsPerMinute = 0;

    // Kept under the group "readability" (or the given one); missing or unusable values read as
    // the defaults.
    static Thresholds load(QSettings &settings,
                           const QString &group = QStringLiteral("readability"));
    void save(QSettings &settings, const QString &group = QStringLiteral("readability")) const;
    // The numbers by name, as settings and project files keep them. fromMap takes the usable
    // values of map over the defaults and names the keys it could not use in rejected.
    QVariantMap toMap() const;
    static Thresholds fromMap(const QVariantMap &map, QStringList *rejected = nullptr);
    bool operator==(const Thresholds &o) const;
    bool operator!=(const Thresholds &o) const { return !(*this == o); }
};

// The limits a project's captions are held to and the name of the guide they come from.
struct Guidelines
{
    QString profile;
    Thresholds limits;
    bool operator==(const Guidelines &o) const
    {
        return profile == o.profile && limits == o.limits;
    }
    bool operator!=(const Guidelines &o) const { return !(*this == o); }
};

enum class Rule {
    CharsPerSecond,
    WordsPerMinute,
    LineLength,
    Lines,
    TooShort,
    TooLong,
    Gap,
    Overlap,
    // The text runs out of the caption's box.
    Overflow,
    // Found by the spelling check, not by check() below.
    Spelling,
    // Too near a shot change; found against the film's cuts, not by check() below.
    ShotChange
};

// What the Checks tab and the command line call the rule: "Reading speed", "Line length"...
QString ruleName(Rule rule);

// What a check needs of a caption: its span in frames and its text; where it is known, the lines
// as drawn (wrapping included) and whether the text runs out of the caption's box.
struct Caption
{
    Caption() = default;
    Caption(qint64 start, qint64 duration, const QString &text)
        : start(start), duration(duration), text(text)
    {
    }

    qint64 start = 0;
    qint64 duration = 0;
    QString text;
    std::optional<QStringList> drawnLines;
    bool overflows = false;
};

struct Problem
{
    int caption = -1; // index into the checked list
    Rule rule = Rule::CharsPerSecond;
    QString message;
};

// Characters as a reader sees them: markup (<i>, {\b1}) and line breaks are not shown, every
// other character counts once, spaces and Chinese, Japanese and Korean ones too.
int visibleLength(const QString &text);
// Words as a reader sees them: runs of visible characters between spaces and line breaks.
int visibleWords(const QString &text);
QStringList visibleLines(const QString &text);

// Every rule each caption breaks, sorted by caption and then by rule. The gap and overlap rules
// look at the caption that starts next.
std::vector<Problem> check(const std::vector<Caption> &captions, const Thresholds &thresholds,
                           const FrameRate &rate);

// The pieces check() is made of, for a list that is checked again caption by caption.

// The rules a caption breaks on its own (all but gap and overlap).
std::vector<Problem> checkCaption(const Caption &caption, int index, const Thresholds &thresholds,
                                  const FrameRate &rate);

// The captions' indices by start; captions that start together keep their order.
std::vector<int> startOrder(const std::vector<Caption> &captions);

// Where a caption stands against the ones around it in start order.
struct Timing
{
    // It starts before an earlier-starting caption has ended.
    bool overlapsBefore = false;
    // The next caption starts before it ends.
    bool overlapsNext = false;
    // The frames to the next caption when fewer than the shortest gap, else -1.
    qint64 shortGap = -1;
    bool operator==(const Timing &o) const
    {
        return overlapsBefore == o.overlapsBefore && overlapsNext == o.overlapsNext &&
               shortGap == o.shortGap;
    }
    bool operator!=(const Timing &o) const { return !(*this == o); }
};

// Each caption's timing, by index; order is startOrder(captions).
std::vector<Timing> timings(const std::vector<Caption> &captions, const std::vector<int> &order,
                            int minGapFrames);

// One caption's problems sorted by rule, its own (from checkCaption) with those of its timing;
// overlapping on both sides is one problem.
std::vector<Problem> merged(const std::vector<Problem> &own, int index, const Timing &timing,
                            const Thresholds &thresholds);

} // namespace readability
