#pragma once

#include "host/audio/analysis.h"

#include <vector>

namespace audio {

// A stretch of time, in seconds.
struct Region
{
    double start = 0;
    double end = 0;
    double length() const { return end - start; }
};

struct SpeechSettings
{
    // How far above the noise floor a window must be to start speech, and may fall before it
    // ends (dB).
    double onAbove = 12;
    double offAbove = 8;
    // Below this a window is never speech, however quiet the floor (dBFS).
    double quietest = -55;
    // Pauses shorter than this stay inside the region (s).
    double hangover = 0.3;
    // Shorter bursts are clicks, not speech (s).
    double shortest = 0.1;
};

// Where speech is: windows louder than an adaptive noise floor (the quiet end of the loudness
// around them), with hysteresis, short pauses bridged and clicks dropped.
std::vector<Region> speechRegions(const Analysis &analysis, const SpeechSettings &settings = {});

// Caption times for the regions: each between shortest and longest seconds long. A longer region
// is split at its deepest pause, again until every part fits; a shorter one grows into the
// silence after it (or before it) as far as the neighbours allow.
std::vector<Region> captionTimes(const Analysis &analysis, const std::vector<Region> &regions,
                                 double shortest = 1.0, double longest = 7.0);

} // namespace audio
