#include "host/edit/retime.h"

#include <QtGlobal>
#include <algorithm>
#include <climits>

namespace retime {

Mapping Mapping::shift(qint64 frames)
{
    Mapping m;
    m.m_anchors = {{0, frames}};
    return m;
}

Mapping Mapping::twoPoint(qint64 from, qint64 fromNew, qint64 to, qint64 toNew)
{
    if (from == to)
        return shift(fromNew - from);
    if (from > to) {
        std::swap(from, to);
        std::swap(fromNew, toNew);
    }
    Mapping m;
    m.m_anchors = {{from, fromNew}, {to, toNew}};
    return m;
}

Mapping Mapping::rateChange(const FrameRate &made, const FrameRate &shown)
{
    Mapping m;
    m.m_anchors = {{0, 0}};
    if (made.isValid() && shown.isValid()) {
        m.m_num = qint64(made.num()) * shown.den();
        m.m_den = qint64(made.den()) * shown.num();
    }
    return m;
}

Mapping Mapping::piecewise(std::vector<std::pair<qint64, qint64>> anchors)
{
    if (anchors.empty())
        return shift(0);
    Mapping m;
    m.m_anchors = std::move(anchors);
    return m;
}

qint64 Mapping::at(qint64 time) const
{
    if (m_anchors.size() == 1) {
        const auto &[x, y] = m_anchors.front();
        return y + timebase::rescale(time - x, m_num, m_den);
    }
    // The stretch that holds time, or the nearest one at either end.
    size_t k = 1;
    while (k + 1 < m_anchors.size() && time > m_anchors[k].first)
        ++k;
    const auto &[x0, y0] = m_anchors[k - 1];
    const auto &[x1, y1] = m_anchors[k];
    return y0 + timebase::rescale(time - x0, y1 - y0, x1 - x0);
}

std::vector<Times> apply(const std::vector<Times> &times, const Mapping &mapping)
{
    std::vector<Times> out;
    out.reserve(times.size());
    for (const Times &t : times) {
        const qint64 start = qBound<qint64>(0, mapping.at(t.start), INT_MAX - 1);
        const qint64 end = qBound<qint64>(start + 1, mapping.at(t.end), INT_MAX);
        out.push_back({start, end});
    }
    return out;
}

qint64 limitedShift(const std::vector<Times> &times, qint64 frames)
{
    if (times.empty())
        return frames;
    qint64 earliest = LLONG_MAX;
    for (const Times &t : times)
        earliest = qMin(earliest, t.start);
    return qMax(frames, -qMax<qint64>(0, earliest));
}

namespace {

struct Pause
{
    qint64 from; // where the caption before it ends
    qint64 to;   // where the caption after it starts
};

// The pauses of at least minPause between cues sorted by start.
std::vector<Pause> pauses(const std::vector<Times> &cues, qint64 minPause)
{
    std::vector<Pause> out;
    qint64 lastEnd = cues.empty() ? 0 : cues.front().end;
    for (size_t i = 1; i < cues.size(); ++i) {
        if (cues[i].start - lastEnd >= minPause)
            out.push_back({lastEnd, cues[i].start});
        lastEnd = qMax(lastEnd, cues[i].end);
    }
    return out;
}

} // namespace

std::optional<Mapping> matchReference(const std::vector<Times> &captions,
                                      const std::vector<Times> &reference, qint64 minPause)
{
    if (captions.empty() || reference.empty())
        return std::nullopt;
    const qint64 first = captions.front().start;
    const qint64 last = captions.back().start;
    const qint64 refFirst = reference.front().start;
    const qint64 refLast = reference.back().start;
    if (captions.size() == 1 || reference.size() == 1 || first == last || refLast <= refFirst)
        return Mapping::shift(refFirst - first);
    const Mapping rough = Mapping::twoPoint(first, refFirst, last, refLast);

    // Each long pause of the captions goes to the reference's pause nearest to where the rough
    // map puts it, if that is near (a twentieth of the whole, or three pauses' length): both of
    // its ends, so the captions between two pauses keep their pace.
    const auto ours = pauses(captions, minPause);
    const auto theirs = pauses(reference, minPause / 2);
    const qint64 tolerance = qMax<qint64>((refLast - refFirst) / 20, 3 * minPause);
    std::vector<std::pair<qint64, qint64>> anchors{{first, refFirst}};
    auto add = [&](qint64 from, qint64 to) {
        // Both sides keep rising; a match that would fold the map back is left out.
        if (from > anchors.back().first && to > anchors.back().second && from < last &&
            to < refLast)
            anchors.emplace_back(from, to);
    };
    for (const Pause &p : ours) {
        const qint64 guess = rough.at(p.to);
        const Pause *best = nullptr;
        for (const Pause &q : theirs)
            if (!best || qAbs(q.to - guess) < qAbs(best->to - guess))
                best = &q;
        if (!best || qAbs(best->to - guess) > tolerance)
            continue;
        add(p.from, best->from);
        add(p.to, best->to);
    }
    anchors.emplace_back(last, refLast);
    return Mapping::piecewise(std::move(anchors));
}

} // namespace retime
