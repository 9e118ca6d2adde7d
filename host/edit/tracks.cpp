#include "host/edit/tracks.h"

bool Tracks::isFree(int track, qint64 start, qint64 end) const
{
    if (track < 0)
        return false;
    if (track >= count())
        return true;
    const auto &spans = m_tracks[size_t(track)];
    // The first span starting at or after end cannot overlap, nor can anything after it; only
    // the one before it can reach into [start, end).
    auto next = spans.lower_bound(end);
    if (next == spans.begin())
        return true;
    --next;
    return next->second <= start;
}

int Tracks::nearestFree(int wanted, qint64 start, qint64 end) const
{
    wanted = qMax(0, wanted);
    for (int d = 0;; ++d) {
        if (wanted - d >= 0 && isFree(wanted - d, start, end))
            return wanted - d;
        if (isFree(wanted + d, start, end))
            return wanted + d;
    }
}

int Tracks::place(int wanted, qint64 start, qint64 end)
{
    const int track = nearestFree(wanted, start, end);
    if (track >= count())
        m_tracks.resize(size_t(track) + 1);
    m_tracks[size_t(track)].emplace(start, end);
    return track;
}
