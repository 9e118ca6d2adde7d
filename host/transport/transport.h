#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class Editor;

// The playhead's motion: play and pause, shuttle backward and forward at doubling speeds,
// frame steps and jumps. Playback follows a clock, so it keeps real time whatever the timer
// manages; each frame it reaches is played on every caption.
class Transport final : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxSpeed = 8;

    explicit Transport(Editor *editor, QObject *parent = nullptr);

    bool isPlaying() const { return m_speed != 0; }
    // Frames of the project per frame of real time: negative plays backward, 0 is paused.
    int speed() const { return m_speed; }
    // A millisecond clock for playback; tests pass their own.
    void setClock(std::function<qint64()> clock);

public slots:
    void togglePlay();
    void setPlaying(bool on);
    // Plays forward at normal speed; while playing forward, doubles the speed.
    void playForward();
    void playBackward();
    void pause();
    void stepForward();
    void stepBackward();
    void toStart();
    void toEnd();
    void toPreviousCaption();
    void toNextCaption();
    // Moves the playhead to where the clock says it is by now.
    void tick();

signals:
    void playingChanged(bool playing);
    void speedChanged(int speed);

private:
    // How long a frame lasts, to the nearest millisecond.
    int frameMs() const;
    void play(int speed);
    void seek(qint64 time);
    void restart();

    Editor *m_editor;
    QTimer m_timer;
    std::function<qint64()> m_clock;
    int m_speed = 0;
    qint64 m_startClock = 0;
    int m_startTime = 0;
    int m_lastTime = 0;
};
