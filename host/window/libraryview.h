#pragma once

#include <QGraphicsView>

class Editor;

// The resource library: dragging a tile out starts a template drag.
class LibraryView final : public QGraphicsView
{
public:
    explicit LibraryView(Editor *editor, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Editor *m_editor;
    QPoint m_pressPos;
    int m_pressed = -1;
};
