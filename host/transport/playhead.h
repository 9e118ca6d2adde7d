#pragma once

#include <QObject>
#include <functional>

// Where the editor stands in time: the frame the canvas, the timeline's cursor and the preview
// show. It stays between the project's start and its end, which the owner tells it.
class Playhead final : public QObject
{
    Q_OBJECT
public:
    explicit Playhead(std::function<int()> end, QObject *parent = nullptr);

    int time() const { return m_time; }
    // Moves to time, kept within the project; says so even when it stays where it was.
    void seek(int time);

signals:
    void timeChanged(int time);

private:
    std::function<int()> m_end;
    int m_time = 0;
};
