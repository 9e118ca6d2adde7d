#pragma once

#include "host/project/timebase.h"
#include "host/subtitles/cue.h"

#include <QSize>
#include <memory>
#include <vector>

namespace kxa {
class DObject;
}

// Cues become captions of the project and captions cues again. Captions count time in frames
// at the project's frame rate; subtitle files in milliseconds.
namespace subtitles {

// The nearest frame to a time in milliseconds, and the time a frame starts at.
qint64 frameAt(qint64 ms, const FrameRate &rate);
qint64 msAt(qint64 frame, const FrameRate &rate);

// One caption per cue, made from the template caption (its style, name, kind and user-data
// record): the cue's text, its start and end at the nearest frames (at least one frame long),
// the font styles the whole cue has (never the template's), a box that fits the text, centred
// in the canvas's lower third. With titleSafe (the title-safe area's share of the canvas) the
// captions fit the canvas instead: a line about an eighteenth of its height, wrapped inside the
// title-safe width, lines centred, the last on the title-safe area's bottom edge. Cues shown
// at the same time stack one block above the other. Captions that overlap in time ask for
// different tracks (the data object's leading word). The template must carry a user-data
// record. Cues whose times do not fit a caption, or whose text is longer than a project holds,
// are left out and listed in skipped.
std::vector<std::unique_ptr<kxa::DObject>>
toCaptions(const std::vector<Cue> &cues, const kxa::DObject &templateCaption, const FrameRate &rate,
           const QSize &canvas, std::vector<Skipped> *skipped, double titleSafe = 0);
// The same, letting each cue go once it is a caption.
std::vector<std::unique_ptr<kxa::DObject>>
toCaptions(std::vector<Cue> &&cues, const kxa::DObject &templateCaption, const FrameRate &rate,
           const QSize &canvas, std::vector<Skipped> *skipped, double titleSafe = 0);

// Frames and milliseconds meet here. A caption made from a cue keeps the cue's times beside its
// frames; while its span is the one they were read into, they are its times, so that an import
// written back unchanged keeps every millisecond. Once the span is edited its times are its
// frames'.
// The property that holds them, "startMs endMs startFrame duration" as text; only the editor
// reads it.
constexpr char SourceTimesKey[] = "sourcetimes";
void keepSourceTimes(kxa::DObject *caption, qint64 startMs, qint64 endMs);
void spanTimes(const kxa::DObject &caption, const FrameRate &rate, qint64 *startMs, qint64 *endMs);

// A caption as a cue: text, times, its font styles and, withLook, the look an ASS file carries
// (font, colour, place, borders). Reads fonts, so it runs on the GUI thread.
Cue toCue(const kxa::DObject &caption, const FrameRate &rate, bool withLook = true);

} // namespace subtitles
