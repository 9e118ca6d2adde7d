#pragma once

#include "kxalib/span.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Where a clip goes while a person drags it (Move) or one of its ends (TrimStart, TrimEnd).
// Times are frames. The moved edge snaps to the nearest snap time within the tolerance; a
// trimmed clip keeps at least one frame and stays within its room on its track. Snap times are
// given at once, or asked for near the edge as it moves.
class ClipGesture final
{
public:
    enum class Kind { Move, TrimStart, TrimEnd };

    // The snap times within [from, to], in any order: asked for near the moved edge only, so
    // that a gesture costs nothing for the clips far from it.
    using NearbyTimes = std::function<std::vector<qint64>(qint64 from, qint64 to)>;

    ClipGesture(Kind kind, const kxa::Span &span, std::pair<qint64, qint64> room,
                std::vector<qint64> snapTimes, NearbyTimes nearby = {});

    Kind kind() const { return m_kind; }
    const kxa::Span &original() const { return m_span; }
    // The span after dragging by offset frames. The track stays the original's.
    kxa::Span spanAt(qint64 offset, qint64 tolerance, bool snap);
    // The time the last span snapped to.
    std::optional<qint64> snappedTo() const { return m_snapped; }
    // What the finished gesture is called in the undo history.
    QString stepName() const;

private:
    // The signed distance from time to the nearest snap time, when within the tolerance.
    std::optional<qint64> pull(qint64 time, qint64 tolerance) const;

    Kind m_kind;
    kxa::Span m_span;
    std::pair<qint64, qint64> m_room;
    std::vector<qint64> m_snapTimes; // sorted
    NearbyTimes m_nearby;
    std::optional<qint64> m_snapped;
};
