#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QSettings;

// Whether a viewer can read each caption in the time it is shown.
namespace readability {

struct Thresholds
{
    double maxCharsPerSecond = 17;
    int maxLineLength = 42;
    int maxLines = 2;
    double minSeconds = 1;
    double maxSeconds = 7;
    int minGapFrames = 2;

    // Kept under the group "readability"; missing or unusable values read as the defaults.
    static Thresholds load(QSettings &settings);
    void save(QSettings &settings) const;
    bool operator==(const Thresholds &o) const;
};

enum class Rule { CharsPerSecond, LineLength, Lines, TooShort, TooLong, Gap, Overlap, Overflow };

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
// other character counts once, Chinese, Japanese and Korean ones too.
int visibleLength(const QString &text);
QStringList visibleLines(const QString &text);

// Every rule each caption breaks, sorted by caption and then by rule. The gap and overlap rules
// look at the caption that starts next.
std::vector<Problem> check(const std::vector<Caption> &captions, const Thresholds &thresholds,
                           int framesPerSecond);

} // namespace readability
