#pragma once

#include <QString>
#include <utility>
#include <vector>

class Editor;

// Timing a caption while the film plays: each key changes the selected caption's start or end
// at the playhead, or nudges one by a frame, as one named undo step.
namespace timing {

enum class Key {
    SetStart,        // the start at the playhead (the end stays, or follows when passed)
    SetEnd,          // the end at the playhead
    SetEndStartNext, // the end at the playhead, and the next caption starts there
    StartEarlier,    // the start one frame earlier
    StartLater,
    EndEarlier, // the end one frame earlier
    EndLater,
};

// What the key's step is called in the undo history.
QString stepName(Key key);

// Applies the key to caption i at the playhead. Returns the caption to select afterwards (i, or
// the next one for SetEndStartNext), or -1 when the key changes nothing (then no step is made).
int apply(Editor *editor, Key key, int i, int playhead);

// Adds one caption from the template per span of frames, [start, end), with no text, as one undo
// step called stepName. Returns the indexes of the captions made.
std::vector<int> addCaptions(Editor *editor, const std::vector<std::pair<int, int>> &spans,
                             int templateIndex, const QString &stepName);

} // namespace timing
