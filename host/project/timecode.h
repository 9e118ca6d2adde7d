#pragma once

#include "host/project/timebase.h"

#include <QString>
#include <optional>

// Times in the editor count frames. A timecode writes a frame count as hours, minutes, seconds
// and frames at the rate's whole count of frames a second (hh:mm:ss:ff), drop-frame at 29.97
// and 59.94 (hh:mm:ss;ff: labels dropped so the count keeps with the clock), or as hours,
// minutes, seconds and milliseconds (hh:mm:ss.mmm). A video whose frame times vary has no
// frames-a-second count: its hh:mm:ss are the clock's at the frame, ff its place among the frames
// begun in that second.
namespace timecode {

enum class Style {
    // Drop-frame where the rate has it, frames otherwise.
    Standard,
    // Frames counted straight through, even at 29.97 and 59.94.
    NonDrop,
    Milliseconds,
};

// "01:02:03:04", "01:02:03;04", "01:02:03.167"; hours grow past two digits when they must;
// negative times get a leading '-'.
QString format(qint64 frames, const FrameRate &rate, Style style = Style::Standard);

// Reads every form whatever the style: "hh:mm:ss:ff" (and the shorter "mm:ss:ff", "ss:ff"),
// drop-frame "hh:mm:ss;ff" at a rate that has it, "hh:mm:ss.mmm" (or with a comma; "mm:ss.mmm",
// at most three decimals) taken to the frame nearest to it, and a frame count alone ("150").
// Minutes and seconds must be below 60 and frames below the rate's count when written as fields; a
// drop-frame label that the count skips is no time. Nothing, when the text is not a time or the
// time does not fit a caption's 32-bit span.
std::optional<qint32> parse(const QString &text, const FrameRate &rate);

// The first frame whose timecode in the style shows that many whole seconds (hh:mm:ss:00, or
// ;02 where drop-frame skips ;00); in milliseconds the frame nearest to that time.
qint64 frameOfSecond(qint64 seconds, const FrameRate &rate, Style style = Style::Standard);

} // namespace timecode
