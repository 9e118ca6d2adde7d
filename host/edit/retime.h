#pragma once

#include "host/project/timebase.h"

#include <optional>
#include <utility>
#include <vector>

// Moving many captions' times at once: a shift, a stretch through two known times, a change of
// frame rate, or a mapping found by lining the captions up with a correctly timed file. Times
// count frames.
namespace retime {

struct Times
{
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const Times &o) const { return start == o.start && end == o.end; }
};

// A monotonic piecewise-linear map of times through anchor points (old time, new time), with
// exact integer arithmetic: a straight line through two anchors, a slope through one.
class Mapping
{
public:
    // Every time later by frames (earlier when negative).
    static Mapping shift(qint64 frames);
    // The time from moves to fromNew and to to toNew; the times between and beyond stretch with
    // them. from and to must differ.
    static Mapping twoPoint(qint64 from, qint64 fromNew, qint64 to, qint64 toNew);
    // Captions timed for a video at rate made, shown with the same video at rate shown (a
    // file for 25 fps under the 23.976 fps film it was sped up from): each moment lasts
    // made/shown times as long.
    static Mapping rateChange(const FrameRate &made, const FrameRate &shown);
    // Through the anchors (sorted by old time, old and new times both rising); beyond the first
    // and last the nearest stretch goes on. One anchor is a shift.
    static Mapping piecewise(std::vector<std::pair<qint64, qint64>> anchors);

    qint64 at(qint64 time) const;
    const std::vector<std::pair<qint64, qint64>> &anchors() const { return m_anchors; }

private:
    std::vector<std::pair<qint64, qint64>> m_anchors;
    // The slope beyond a single anchor.
    qint64 m_num = 1;
    qint64 m_den = 1;
};

// The times mapped; none starts before 0 or ends past the 32-bit range, and each lasts at least
// a frame.
std::vector<Times> apply(const std::vector<Times> &times, const Mapping &mapping);

// The shift limited so that the earliest of times starts at 0 at the earliest.
qint64 limitedShift(const std::vector<Times> &times, qint64 frames);

// Lines captions up with a reference file's cues (both sorted by start): the first and the last
// match, and so does each long pause (at least minPause frames without a caption) in the
// captions with the reference's pause nearest to where those two points put it. Nothing when
// either side is empty.
std::optional<Mapping> matchReference(const std::vector<Times> &captions,
                                      const std::vector<Times> &reference, qint64 minPause);

} // namespace retime
