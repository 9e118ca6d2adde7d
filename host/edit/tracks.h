#pragma once

#include <QtGlobal>
#include <map>
#include <vector>

// The clips of the timeline sorted into tracks, no two overlapping on one track. Spans are
// half-open, [start, end); clips are placed one after the other.
class Tracks final
{
public:
    bool isFree(int track, qint64 start, qint64 end) const;
    // The free track nearest to wanted (the lower one on a tie); a new track when none is.
    int nearestFree(int wanted, qint64 start, qint64 end) const;
    // Places a span on wanted when free there, else on the nearest free track; returns the track.
    int place(int wanted, qint64 start, qint64 end);
    int count() const { return int(m_tracks.size()); }

private:
    // Per track: start -> end of each span on it.
    std::vector<std::map<qint64, qint64>> m_tracks;
};
