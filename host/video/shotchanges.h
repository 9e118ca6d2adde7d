#pragma once

#include "host/audio/audiodecode.h"
#include "host/subtitles/readability.h"

#include <QString>
#include <vector>

// Shot changes: where the picture cuts, found by libavfilter's scene change detector, and the
// two rules caption guides keep around them.
namespace shots {

// The detector's default: a score from 0 to 100 over which a frame starts a new shot.
constexpr double DefaultThreshold = 10;
// A start or end this near a cut (frames) should be on it or farther away.
constexpr int NearFrames = 12;
// An end this many frames before a cut counts as on it.
constexpr int EndBeforeCut = 2;

// The times (seconds) of the first frames of new shots in the file's video. Fails with a reason,
// also when cancelled.
bool detect(const QString &path, double threshold, std::vector<double> *cuts,
            audio::Progress *progress, QString *error);
// The cached cuts when they match the file and threshold, else detect() and keep them.
bool load(const QString &path, double threshold, std::vector<double> *cuts,
          audio::Progress *progress, QString *error, bool *fromCache = nullptr);
QString cachePath(const QString &path, double threshold);

// The cut rules a caption (frames) breaks against the cuts (frames, sorted): its end 1 frame
// before a cut; a start or end within NearFrames of a cut and not on it.
std::vector<readability::Problem> problems(const readability::Caption &caption, int index,
                                           const std::vector<int> &cuts);

// A caption's span in frames, [start, end).
struct Span
{
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const Span &o) const { return start == o.start && end == o.end; }
    bool operator!=(const Span &o) const { return !(*this == o); }
};

// The spans of the chosen captions (indexes into spans) moved to keep the cut rules: a start near
// a cut onto it, an end near a cut to EndBeforeCut frames before it; then an end too close to
// the next caption's start back to leave minGap frames. A change that would leave a caption
// without a frame is not made. Returns every span, changed or not.
std::vector<Span> conform(const std::vector<Span> &spans, const std::vector<int> &chosen,
                          const std::vector<int> &cuts, int minGap);

} // namespace shots
