#pragma once

#include <QtGlobal>
#include <map>
#include <tuple>
#include <vector>

// Captions sorted into tracks, no two overlapping on one track: the timeline's clips, and the
// cues of an imported file. Spans are half-open, [start, end); they are placed one after the
// other.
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
    // Tracks in the order the search tries them: wanted, then one below, one above, two below...
    // From step on; the step of the free track found goes to *step.
    int search(int wanted, qint64 start, qint64 end, int *step) const;

    // Per track: start -> end of each span on it.
    std::vector<std::map<qint64, qint64>> m_tracks;
    // Where the last search for a span ended, by wanted track and span. Tracks only fill up, so
    // every track tried before is still taken, and a search for the same span picks up there:
    // a project whose captions all ask for one place is laid out in n log n, not n squared.
    std::map<std::tuple<int, qint64, qint64>, int> m_resume;
};
