#include "host/project/tracks.h"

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

int Tracks::search(int wanted, qint64 start, qint64 end, int *step) const
{
    for (int k = *step;; ++k) {
        const int d = (k + 1) / 2;
        const int track = k % 2 ? wanted - d : wanted + d;
        if (track >= 0 && isFree(track, start, end)) {
            *step = k;
            return track;
        }
    }
}

int Tracks::nearestFree(int wanted, qint64 start, qint64 end) const
{
    int step = 0;
    return search(qMax(0, wanted), start, end, &step);
}

int Tracks::place(int wanted, qint64 start, qint64 end)
{
    wanted = qMax(0, wanted);
    const auto key = std::make_tuple(wanted, start, end);
    const auto resume = m_resume.find(key);
    int step = resume == m_resume.end() ? 0 : resume->second;
    const int track = search(wanted, start, end, &step);
    // A span that found its wanted track free leaves nothing to resume: the next search for it
    // starts there anyway. Spans given in time order, as imports are, then cost no memory here.
    if (resume != m_resume.end())
        resume->second = step;
    else if (step > 0)
        m_resume.emplace(key, step);
    if (track >= count())
        m_tracks.resize(size_t(track) + 1);
    auto &spans = m_tracks[size_t(track)];
    spans.emplace_hint(spans.end(), start, end);
    return track;
}
