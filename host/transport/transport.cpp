/*
 * Drives the editor's playhead from a millisecond clock. Each play, speed change or outside seek
 * resets a start point: a clock reading paired with a frame. Each timer tick then works out the
 * frame from the time elapsed since that point, so late ticks skip frames rather than slow
 * playback. Its own seeks record their frame first, which lets the playhead's signal tell them
 * apart from seeks made elsewhere.
 */
#include "host/transport/transport.h"

#include "host/edit/editor.h"

#include <QElapsedTimer>
#include <memory>

Transport::Transport(Editor *editor, QObject *parent) : QObject(parent), m_editor(editor)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Transport::tick);
    // A seek from elsewhere, or a new frame rate, plays on from there.
    connect(editor->playhead(), &Playhead::timeChanged, this, [this](int time) {
        // This class's own seeks set m_lastTime before the playhead signals, so only a seek from
        // outside restarts the clock at the new frame.
        if (isPlaying() && time != m_lastTime)
            restart();
    });
    connect(editor, &Editor::frameRateChanged, this, [this] {
        if (isPlaying())
            restart();
    });
    setClock(nullptr);
}

void Transport::setClock(std::function<qint64()> clock)
{
    // Without a clock given, a started QElapsedTimer serves as the default, kept alive by the
    // lambda's shared pointer.
    if (!clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        clock = [started] { return started->elapsed(); };
    }
    m_clock = std::move(clock);
    restart();
}

void Transport::togglePlay()
{
    setPlaying(!isPlaying());
}

void Transport::setPlaying(bool on)
{
    if (on != isPlaying())
        play(on ? 1 : 0);
}

void Transport::playForward()
{
    // Speed goes 1, 2, 4, 8 and then stays at 8, which play ignores as unchanged. From a pause or
    // from backward play it starts again at 1.
    play(m_speed > 0 ? qMin(m_speed * 2, MaxSpeed) : 1);
}

void Transport::playBackward()
{
    play(m_speed < 0 ? qMax(m_speed * 2, -MaxSpeed) : -1);
}

void Transport::pause()
{
    play(0);
}

void Transport::stepForward()
{
    pause();
    // Widened to 64 bits so one past the last int cannot overflow before seek clamps it to the
    // project.
    seek(qint64(m_editor->currentTime()) + 1);
}

void Transport::stepBackward()
{
    pause();
    seek(qint64(m_editor->currentTime()) - 1);
}

void Transport::toStart()
{
    seek(0);
}

void Transport::toEnd()
{
    seek(m_editor->endTime());
}

void Transport::toPreviousCaption()
{
    seek(m_editor->previousStart(m_editor->currentTime()));
}

void Transport::toNextCaption()
{
    seek(m_editor->nextStart(m_editor->currentTime()));
}

void Transport::play(int speed)
{
    if (speed == m_speed)
        return;
    const bool wasPlaying = isPlaying();
    // Playing forward from the end starts again from the beginning.
    if (speed > 0 && !wasPlaying && m_editor->currentTime() >= m_editor->endTime())
        seek(0);
    m_speed = speed;
    // Rebases the clock before the timer starts, so the first tick measures from this call.
    restart();
    if (isPlaying()) {
        m_timer.start(frameMs());
    } else {
        m_timer.stop();
    }
    emit speedChanged(m_speed);
    if (wasPlaying != isPlaying())
        emit playingChanged(isPlaying());
}

int Transport::frameMs() const
{
    // Bounded so a zero or oversized duration can neither spin nor stall the timer.
    return int(qBound<qint64>(1, m_editor->frameRate().msAt(1), 1000));
}

void Transport::restart()
{
    m_startClock = m_clock();
    m_startTime = m_editor->currentTime();
    m_lastTime = m_startTime;
    if (isPlaying())
        m_timer.setInterval(frameMs());
}

void Transport::tick()
{
    if (!isPlaying())
        return;
    const qint64 elapsed = m_clock() - m_startClock;
    const FrameRate &rate = m_editor->frameRate();
    // Milliseconds of project time: real time multiplied by the speed.
    const qint64 played = elapsed * m_speed;
    // Frames whose times vary are found by the clock's time, not counted from the start.
    const qint64 time = rate.isVariable()
                            ? rate.frameShownAtMs(rate.msAt(m_startTime) + played)
                            : m_startTime + (played >= 0 ? rate.frameShownAtMs(played)
                                                         : -rate.frameShownAtMs(-played));
    const qint64 end = m_editor->endTime();
    if ((m_speed > 0 && time >= end) || (m_speed < 0 && time <= 0)) {
        seek(qBound<qint64>(0, time, end));
        pause();
        return;
    }
    if (time != m_editor->currentTime())
        seek(time);
}

void Transport::seek(qint64 time)
{
    // Recorded before the playhead emits, so the constructor's handler recognises this seek as its
    // own.
    m_lastTime = int(qBound<qint64>(0, time, m_editor->endTime()));
    m_editor->playhead()->seek(m_lastTime);
    m_editor->playFrame();
}
