#pragma once

#include <QGraphicsView>

class Editor;

// The resource library: dragging a tile out starts a template drag; the user's own templates
// can be removed from the context menu.
class LibraryView final : public QGraphicsView
{
    Q_OBJECT
public:
    explicit LibraryView(Editor *editor, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int templateAt(const QPoint &pos) const;

    Editor *m_editor;
    QPoint m_pressPos;
    int m_pressed = -1;
};
