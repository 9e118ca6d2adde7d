#pragma once

#include <QGraphicsView>

class Editor;

// The timeline: zooms horizontally only (Ctrl + wheel); a click on empty space seeks.
class TimelineView final : public QGraphicsView
{
public:
    explicit TimelineView(Editor *editor, QWidget *parent = nullptr);
    void setZoom(qreal zoom);
    qreal zoom() const { return transform().m11(); }

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Editor *m_editor;
};
