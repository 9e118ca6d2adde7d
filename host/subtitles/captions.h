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
// the font styles the whole cue has, a box that fits the text, centred in the canvas's lower
// third. Captions that overlap in time ask for different tracks (the data object's leading
// word). The template must carry a user-data record. Cues whose times do not fit a caption, or
// whose text is longer than a project holds, are left out and listed in skipped.
std::vector<std::unique_ptr<kxa::DObject>> toCaptions(const std::vector<Cue> &cues,
                                                      const kxa::DObject &templateCaption,
                                                      const FrameRate &rate, const QSize &canvas,
                                                      std::vector<Skipped> *skipped);

// A caption as a cue: text, times, and the look an ASS file carries. Reads fonts, so it runs on
// the GUI thread.
Cue toCue(const kxa::DObject &caption, const FrameRate &rate);

} // namespace subtitles
