#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace timebase {

// a * b / c rounded to the nearest integer without overflowing on the way (as FFmpeg's
// av_rescale). A half rounds up, for negative values too: a time on the boundary between two
// frames belongs to the later one, and moving times by whole frames never changes a rounding.
// Saturates at the ends of 64 bits; 0 when c is not positive.
qint64 rescale(qint64 a, qint64 b, qint64 c);

} // namespace timebase

// A project's frame rate as a fraction of frames per second (30000/1001 for NTSC video). Every
// conversion between frames and time in the editor goes through it, so ties round alike
// everywhere.
class FrameRate
{
public:
    constexpr FrameRate() = default;
    // A whole number of frames per second: what older projects store.
    constexpr FrameRate(int framesPerSecond) : m_num(framesPerSecond), m_den(1) {}
    // Reduced; an invalid fraction (a zero or negative part) stays invalid.
    FrameRate(qint64 numerator, qint64 denominator);

    int num() const { return m_num; }
    int den() const { return m_den; }
    bool isValid() const { return m_num > 0 && m_den > 0; }
    bool isWhole() const { return m_den == 1; }
    double fps() const { return isValid() ? double(m_num) / m_den : 0; }
    // Frames a timecode counts in a second: 30 for 29.97, 24 for 23.976.
    int nominal() const;
    // Frames dropped from the count at each minute but every tenth in drop-frame timecode
    // (2 at 29.97, 4 at 59.94); 0 for rates that have no drop-frame timecode.
    int dropFrames() const;

    // Frame ↔ time. A frame starts at its time; a time lies in the frame nearest to it.
    qint64 msAt(qint64 frame) const { return timebase::rescale(frame, 1000LL * m_den, m_num); }
    qint64 frameAtMs(qint64 ms) const { return timebase::rescale(ms, m_num, 1000LL * m_den); }
    qint64 usAt(qint64 frame) const { return timebase::rescale(frame, 1000000LL * m_den, m_num); }
    qint64 frameAtUs(qint64 us) const { return timebase::rescale(us, m_num, 1000000LL * m_den); }
    // The frame on screen at a time while playing: the last one begun.
    qint64 frameShownAtMs(qint64 ms) const;
    double secondsAt(qint64 frame) const { return isValid() ? double(frame) * m_den / m_num : 0; }
    qint64 frameAtSeconds(double seconds) const;
    // A count of frames at rate from, as frames at this rate lasting as long (nearest).
    qint64 framesFrom(qint64 frames, const FrameRate &from) const;

    // "25", "30000/1001": what a project file stores. fromString reads it back; an invalid rate
    // when the text is neither.
    QString toString() const;
    static FrameRate fromString(const QString &text);
    // "29.97 fps", "25 fps".
    QString label() const;
    // A rate read from a file, with a fraction a hair off a common rate (2997/100 or a
    // container's 1000000/33367) snapped to that rate.
    static FrameRate fromStream(qint64 numerator, qint64 denominator);
    // The rates offered when one is chosen: film, PAL and NTSC, whole and fractional.
    static QList<FrameRate> common();

    friend bool operator==(const FrameRate &a, const FrameRate &b)
    {
        return a.m_num == b.m_num && a.m_den == b.m_den;
    }
    friend bool operator!=(const FrameRate &a, const FrameRate &b) { return !(a == b); }

private:
    int m_num = 25;
    int m_den = 1;
};
