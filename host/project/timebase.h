#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace timebase {

// a * b / c rounded to the nearest integer without overflowing on the way (as FFmpeg's
// av_rescale). A half rounds up, for negative values too: a time on the boundary between two
// frames belongs to the later one, and moving times by whole frames never changes a rounding.
// Saturates at the ends of 64 bits; 0 when c is not positive.
qint64 rescale(qint64 a, qint64 b, qint64 c);

} // namespace timebase

// When a video's frames do not follow one rate (a phone's or a screen recording's video), the
// times its frames start, in microseconds from its first frame, in order.
class FrameTimes
{
public:
    explicit FrameTimes(std::vector<qint64> us) : m_us(std::move(us)) {}
    qint64 count() const { return qint64(m_us.size()); }
    const std::vector<qint64> &us() const { return m_us; }

    // Whether times hold to one rate's grid: every frame within a quarter of a frame of where
    // the rate puts it (a container's rounding of its times stays far inside that).
    static bool followRate(const std::vector<qint64> &us, qint64 numerator, qint64 denominator);

private:
    std::vector<qint64> m_us;
};

// A project's frame rate as a fraction of frames per second (30000/1001 for NTSC video). Every
// conversion between frames and time in the editor goes through it, so ties round alike
// everywhere.
class FrameRate
{
public:
    FrameRate() = default;
    // A whole number of frames per second: what older projects store.
    FrameRate(int framesPerSecond) : m_num(framesPerSecond), m_den(1) {}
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

    // The video's own frame times, when they vary: frames then stand at those times, and past
    // the last one they go on at this rate. Frames of a rate without them stand on its grid.
    FrameRate withTimes(std::shared_ptr<const FrameTimes> times) const;
    const FrameTimes *times() const { return m_times.get(); }
    bool isVariable() const { return bool(m_times); }
    // The fraction alone, as a project file keeps it.
    FrameRate fraction() const { return withTimes(nullptr); }

    // Frame ↔ time. A frame starts at its time; a time lies in the frame nearest to it.
    qint64 msAt(qint64 frame) const
    {
        return m_times ? timebase::rescale(tableUsAt(frame), 1, 1000)
                       : timebase::rescale(frame, 1000LL * m_den, m_num);
    }
    qint64 frameAtMs(qint64 ms) const
    {
        return m_times ? tableFrameAtUs(ms * 1000) : timebase::rescale(ms, m_num, 1000LL * m_den);
    }
    qint64 usAt(qint64 frame) const
    {
        return m_times ? tableUsAt(frame) : timebase::rescale(frame, 1000000LL * m_den, m_num);
    }
    qint64 frameAtUs(qint64 us) const
    {
        return m_times ? tableFrameAtUs(us) : timebase::rescale(us, m_num, 1000000LL * m_den);
    }
    // The frame on screen at a time while playing: the last one begun.
    qint64 frameShownAtMs(qint64 ms) const;
    qint64 frameShownAtUs(qint64 us) const;
    double secondsAt(qint64 frame) const
    {
        if (m_times)
            return double(tableUsAt(frame)) / 1000000;
        return isValid() ? double(frame) * m_den / m_num : 0;
    }
    qint64 frameAtSeconds(double seconds) const;
    // Frames stand side by side on the timeline, each as wide as the next: place 3.5 is halfway
    // through frame 3 however long it lasts. The time at a place and the place of a time, so
    // that what is drawn by time (the sound) lines up with the frames.
    double secondsAtPlace(double place) const;
    double placeAtSeconds(double seconds) const;
    // How long frames from start on last: with frame times, what those times say.
    double secondsOf(qint64 start, qint64 frames) const
    {
        return m_times ? double(tableUsAt(start + frames) - tableUsAt(start)) / 1000000
                       : secondsAt(frames);
    }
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

    // Equal rates convert alike: the same fraction, and the same frame times or none.
    friend bool operator==(const FrameRate &a, const FrameRate &b)
    {
        return a.m_num == b.m_num && a.m_den == b.m_den && a.m_times == b.m_times;
    }
    friend bool operator!=(const FrameRate &a, const FrameRate &b) { return !(a == b); }

private:
    qint64 tableUsAt(qint64 frame) const;
    qint64 tableFrameAtUs(qint64 us) const;

    int m_num = 25;
    int m_den = 1;
    std::shared_ptr<const FrameTimes> m_times;
};
