/*
 * Computes a dragged clip's span for a move or for a trim of either end. The constructor sorts the
 * fixed snap times. spanAt applies the offset, asks pull for the signed distance to the nearest
 * snap time within the tolerance, clamps the result, and records the snapped time for snappedTo.
 * pull finds candidates with a binary search of the sorted list, plus any times the nearby
 * callback returns.
 */
#include "host/timeline/clipgesture.h"
#include "host/timeline/translate.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <cstdlib>

ClipGesture::ClipGesture(Kind kind, const kxa::Span &span, std::pair<qint64, qint64> room,
                         std::vector<qint64> snapTimes, NearbyTimes nearby)
    : m_kind(kind), m_span(span), m_room(room), m_snapTimes(std::move(snapTimes)),
      m_nearby(std::move(nearby))
{
    // A zero or negative duration becomes one frame, so the clip has an end after its start.
    m_span.duration = qMax(1, m_span.duration);
    std::sort(m_snapTimes.begin(), m_snapTimes.end());
}

std::optional<qint64> ClipGesture::pull(qint64 time, qint64 tolerance) const
{
    // The nearest; of two as near, the later.
    std::optional<qint64> best;
    auto consider = [&best](qint64 d) {
        if (!best || std::llabs(d) < std::llabs(*best) ||
            (std::llabs(d) == std::llabs(*best) && d > *best))
            best = d;
    };
    // From the sorted list, only the first snap time not before time and the one just before it
    // can be nearest.
    const auto after = std::lower_bound(m_snapTimes.begin(), m_snapTimes.end(), time);
    if (after != m_snapTimes.end())
        consider(*after - time);
    if (after != m_snapTimes.begin())
        consider(*(after - 1) - time);
    if (m_nearby)
        for (qint64 t : m_nearby(time - tolerance, time + tolerance))
            consider(t - time);
    if (best && std::llabs(*best) > tolerance)
        best.reset();
    return best;
}

kxa::Span ClipGesture::spanAt(qint64 offset, qint64 tolerance, bool snap)
{
    m_snapped.reset();
    const qint64 start = m_span.start;
    const qint64 end = m_span.end();
    kxa::Span out = m_span;
    switch (m_kind) {
    case Kind::Move: {
        qint64 s = start + offset;
        if (snap) {
            // Whichever end of the clip is nearer to a snap time snaps.
            const auto byStart = pull(s, tolerance);
            const auto byEnd = pull(s + m_span.duration, tolerance);
            // On a tie the start wins: with byStart -3 and byEnd 3, the start snaps.
            if (byStart && (!byEnd || std::llabs(*byStart) <= std::llabs(*byEnd))) {
                s += *byStart;
                m_snapped = s;
            } else if (byEnd) {
                s += *byEnd;
                m_snapped = s + m_span.duration;
            }
        }
        // The start is kept non-negative, and small enough that start plus duration still fits in
        // 32 bits.
        out.start = qint32(qBound<qint64>(0, s, INT_MAX - qint64(m_span.duration)));
        break;
    }
    case Kind::TrimStart: {
        qint64 s = start + offset;
        if (snap)
            if (const auto d = pull(s, tolerance)) {
                s += *d;
                m_snapped = s;
            }
        // The start stays at least one frame before the end and not before the room's first bound,
        // or 0. For example, with end 100, room.first 40 and s 20, the result is 40; a bound at or
        // past the end gives end - 1.
        s = qBound(qMin(qMax<qint64>(0, m_room.first), end - 1), s, end - 1);
        out.start = qint32(s);
        out.duration = qint32(end - s);
        break;
    }
    case Kind::TrimEnd: {
        qint64 e = end + offset;
        if (snap)
            if (const auto d = pull(e, tolerance)) {
                e += *d;
                m_snapped = e;
            }
        // The end stays after the start and within the room's second bound, capped at INT_MAX; a
        // bound at or before the start gives start + 1.
        e = qBound(start + 1, e, qMax(start + 1, qMin<qint64>(m_room.second, INT_MAX)));
        out.duration = qint32(e - start);
        break;
    }
    }
    // A snap counts only if the snapped time is still one of the result's edges; otherwise
    // snappedTo reports nothing.
    if (m_snapped && *m_snapped != out.start && *m_snapped != out.end())
        m_snapped.reset(); // held back by the clip's room
    return out;
}

QString ClipGesture::stepName() const
{
    switch (m_kind) {
    case Kind::Move:
        return timelineroom::tr("Move Clip");
    case Kind::TrimStart:
        return timelineroom::tr("Trim Clip Start");
    case Kind::TrimEnd:
        return timelineroom::tr("Trim Clip End");
    }
    return QString();
}
