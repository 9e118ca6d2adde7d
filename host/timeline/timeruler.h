#pragma once

#include <QWidget>

class Editor;
class QGraphicsView;

// The time scale above the timeline's tracks, in the project's timecode: ticks far enough apart
// to read at any zoom, each labelled. A click or a drag on it moves the playhead.
class TimeRuler final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 20;

    TimeRuler(Editor *editor, QGraphicsView *view, QWidget *parent = nullptr);

    // Frames between labelled ticks at the view's zoom: the shortest of the usual steps that
    // leaves room for a label.
    int step() const;
    // The same step in seconds of the clock.
    int stepSeconds() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    qreal xOf(qint64 frame) const;
    void seekTo(int x);

    Editor *m_editor;
    QGraphicsView *m_view;
};
