/*
 * Converts between frame numbers, fractional frame places and times for a frame rate. FrameRate
 * keeps the rate as a reduced fraction num/den (0/0 when invalid) and, optionally, a shared table
 * of real frame start times in microseconds; inside the table times come from it, outside they
 * follow the rate's grid from its first or last entry. rescale, the rounded a*b/c in 128 bits,
 * carries most conversions without overflow. Rates are also parsed, printed, labelled and snapped
 * to common ones.
 */
#include "host/project/timebase.h"
#include "host/project/translate.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

namespace timebase {

// Rounds halves upward and clamps to the qint64 range; c <= 0 gives 0. For a=1, b=3, c=2: n=8,
// d=4, so 1.5 gives 2; for a=-1: n=-4, so -1.5 gives -1.
qint64 rescale(qint64 a, qint64 b, qint64 c)
{
    if (c <= 0)
        return 0;
    // floor(a * b / c + 1/2) = floor((2ab + c) / 2c), in 128 bits.
    const __int128 n = 2 * (__int128(a) * b) + c;
    const __int128 d = 2 * __int128(c);
    // C++ division truncates toward zero, so negatives are floored by hand: n=-3, d=4 gives
    // -((3+3)/4) = -1.
    const __int128 q = n >= 0 ? n / d : -((-n + d - 1) / d);
    if (q > LLONG_MAX)
        return LLONG_MAX;
    if (q < LLONG_MIN)
        return LLONG_MIN;
    return qint64(q);
}

} // namespace timebase

// True when every time lies within a quarter frame of the grid started at the first time; at 25
// fps the quarter is 10000 us and frame 3's grid point is first+120000.
bool FrameTimes::followRate(const std::vector<qint64> &us, qint64 numerator, qint64 denominator)
{
    if (numerator <= 0 || denominator <= 0 || us.empty())
        return false;
    const qint64 quarter = timebase::rescale(1000000, denominator, 4 * numerator);
    for (size_t i = 0; i < us.size(); ++i) {
        const qint64 grid =
            us.front() + timebase::rescale(qint64(i), 1000000 * denominator, numerator);
        if (std::abs(us[i] - grid) > quarter)
            return false;
    }
    return true;
}

FrameRate::FrameRate(qint64 numerator, qint64 denominator)
{
    if (numerator <= 0 || denominator <= 0) {
        m_num = 0;
        m_den = 0;
        return;
    }
    // Reduced, so 60000/2002 becomes 30000/1001; parts still beyond INT_MAX give the invalid 0/0.
    const qint64 g = std::gcd(numerator, denominator);
    numerator /= g;
    denominator /= g;
    if (numerator > INT_MAX || denominator > INT_MAX) {
        m_num = 0;
        m_den = 0;
        return;
    }
    m_num = int(numerator);
    m_den = int(denominator);
}

int FrameRate::nominal() const
{
    // The rate rounded, at least 1: 30000/1001 gives 30, 24000/1001 gives 24, 1/3 gives 1.
    return isValid() ? int(qMax<qint64>(1, timebase::rescale(m_num, 1, m_den))) : 0;
}

int FrameRate::dropFrames() const
{
    // 30000/1001 and its multiples: the count runs at 30 a second and drops 2 (or 4...) labels
    // a minute to stay with the clock.
    if (m_times || m_den != 1001 || m_num % 30000 != 0)
        return 0;
    // 30000/1001 drops 2, 60000/1001 drops 4.
    return 2 * (m_num / 30000);
}

FrameRate FrameRate::withTimes(std::shared_ptr<const FrameTimes> times) const
{
    FrameRate r = *this;
    // A table is kept only for a valid rate and when it has entries; otherwise any table is
    // cleared.
    r.m_times = times && times->count() > 0 && isValid() ? std::move(times) : nullptr;
    return r;
}

// Before the first frame and after the last, frames stand on the rate's grid from the nearest
// real one.
qint64 FrameRate::tableUsAt(qint64 frame) const
{
    const std::vector<qint64> &us = m_times->us();
    const qint64 last = qint64(us.size()) - 1;
    // At 25 fps, frame -2 lies 80000 us before the first entry.
    if (frame < 0)
        return us.front() + timebase::rescale(frame, 1000000LL * m_den, m_num);
    if (frame > last)
        return us.back() + timebase::rescale(frame - last, 1000000LL * m_den, m_num);
    return us[size_t(frame)];
}

qint64 FrameRate::tableFrameAtUs(qint64 us) const
{
    const std::vector<qint64> &t = m_times->us();
    // Requires a non-empty table.
    if (us < t.front())
        return timebase::rescale(us - t.front(), m_num, 1000000LL * m_den);
    if (us >= t.back())
        return qint64(t.size()) - 1 + timebase::rescale(us - t.back(), m_num, 1000000LL * m_den);
    // The nearest start; halfway between two, the later, as on the grid.
    const auto after = std::upper_bound(t.begin(), t.end(), us);
    // us lies in [front, back), so after is neither the first entry nor the end and before is a
    // real entry.
    const auto before = after - 1;
    return qint64((*after - us <= us - *before ? after : before) - t.begin());
}

// The frame on screen at us, the last that has started, unlike tableFrameAtUs which takes the
// nearest: at 25 fps 39999 us gives 0 and 40000 gives 1.
qint64 FrameRate::frameShownAtUs(qint64 us) const
{
    if (!isValid())
        return 0;
    if (m_times) {
        const std::vector<qint64> &t = m_times->us();
        if (us >= t.front() && us < t.back())
            return qint64(std::upper_bound(t.begin(), t.end(), us) - t.begin()) - 1;
        const qint64 from = us < t.front() ? t.front() : t.back();
        const qint64 base = us < t.front() ? 0 : qint64(t.size()) - 1;
        const __int128 n = __int128(us - from) * m_num;
        const __int128 d = __int128(1000000) * m_den;
        return base + qint64(n >= 0 ? n / d : -((-n + d - 1) / d));
    }
    const __int128 n = __int128(us) * m_num;
    const __int128 d = __int128(1000000) * m_den;
    return qint64(n >= 0 ? n / d : -((-n + d - 1) / d));
}

qint64 FrameRate::frameShownAtMs(qint64 ms) const
{
    if (!isValid())
        return 0;
    if (m_times)
        return frameShownAtUs(ms * 1000 + 500);
    // A time in whole milliseconds stands for its whole millisecond: a frame that begins
    // within it has begun (29.97's second frame begins at 33.367 ms, a clock says 33).
    const __int128 n = (2 * __int128(ms) + 1) * m_num;
    const __int128 d = __int128(2000) * m_den;
    return qint64(n >= 0 ? n / d : -((-n + d - 1) / d));
}

qint64 FrameRate::frameAtSeconds(double seconds) const
{
    if (!isValid() || !std::isfinite(seconds))
        return 0;
    // The nearest frame; beyond 1e12 seconds microseconds would not fit, so the grid is used.
    if (m_times && std::abs(seconds) < 1e12)
        return tableFrameAtUs(std::llround(seconds * 1000000));
    const double frames = seconds * m_num / m_den;
    // Far rates saturate rather than overflow llround.
    if (frames >= double(LLONG_MAX) || frames <= double(LLONG_MIN))
        return frames > 0 ? LLONG_MAX : LLONG_MIN;
    return std::llround(frames);
}

double FrameRate::secondsAtPlace(double place) const
{
    if (!isValid() || !std::isfinite(place))
        return 0;
    if (!m_times || std::abs(place) > 1e12)
        return place * m_den / m_num;
    const double whole = std::floor(place);
    const qint64 frame = qint64(whole);
    const qint64 from = tableUsAt(frame);
    return (from + (place - whole) * double(tableUsAt(frame + 1) - from)) / 1000000;
}

double FrameRate::placeAtSeconds(double seconds) const
{
    if (!isValid() || !std::isfinite(seconds))
        return 0;
    if (!m_times || std::abs(seconds) > 1e9)
        return seconds * m_num / m_den;
    const double us = seconds * 1000000;
    const qint64 frame = frameShownAtUs(qint64(std::floor(us)));
    const qint64 from = tableUsAt(frame);
    const qint64 length = tableUsAt(frame + 1) - from;
    // Equal neighbouring starts give length 0; the place is then the whole frame.
    return double(frame) + (length > 0 ? (us - double(from)) / double(length) : 0.0);
}

qint64 FrameRate::framesFrom(qint64 frames, const FrameRate &from) const
{
    if (!isValid() || !from.isValid())
        return frames;
    // A count moved to this rate: 100 frames at 25 fps become rescale(100, 50, 25) = 200 at 50
    // fps.
    return timebase::rescale(frames, qint64(m_num) * from.m_den, qint64(m_den) * from.m_num);
}

QString FrameRate::toString() const
{
    // "25" or "30000/1001", the forms fromString reads back.
    return isWhole() ? QString::number(m_num) : QStringLiteral("%1/%2").arg(m_num).arg(m_den);
}

FrameRate FrameRate::fromString(const QString &text)
{
    // Up to ten digits on each side after trimming; any other text gives the invalid 0/0.
    static const QRegularExpression fraction(QStringLiteral("^(\\d{1,10})/(\\d{1,10})$"));
    static const QRegularExpression whole(QStringLiteral("^\\d{1,10}$"));
    const QString t = text.trimmed();
    if (const auto m = fraction.match(t); m.hasMatch())
        return FrameRate(m.captured(1).toLongLong(), m.captured(2).toLongLong());
    if (whole.match(t).hasMatch())
        return FrameRate(t.toLongLong(), 1);
    return FrameRate(0, 0);
}

QString FrameRate::label() const
{
    if (isWhole())
        return projectroom::tr("%1 fps").arg(m_num);
    // Two decimals name the NTSC rates as people know them; 23.976 needs three.
    QString n = QString::number(fps(), 'f', 3);
    while (n.endsWith(QLatin1Char('0')))
        n.chop(1);
    return projectroom::tr("%1 fps").arg(n);
}

FrameRate FrameRate::fromStream(qint64 numerator, qint64 denominator)
{
    const FrameRate exact(numerator, denominator);
    if (!exact.isValid())
        return exact;
    const double fps = exact.fps();
    for (const FrameRate &c : common())
        if (std::abs(fps - c.fps()) < c.fps() * 1e-4)
            return c;
    return exact;
}

QList<FrameRate> FrameRate::common()
{
    return {FrameRate(24000, 1001), FrameRate(24), FrameRate(25),          FrameRate(30000, 1001),
            FrameRate(30),          FrameRate(50), FrameRate(60000, 1001), FrameRate(60)};
}
