#pragma once

#include <QGraphicsView>

class Editor;

// The resource library: dragging a tile out starts a template drag; the context menu inserts a
// caption from a template, and renames and removes the user's own.
class LibraryView final : public QGraphicsView
{
    Q_OBJECT
public:
    explicit LibraryView(Editor *editor, QWidget *parent = nullptr);

    // Asks for a new name of one of the user's templates; removes one.
    void renameTemplate(int i);
    void removeTemplate(int i);

signals:
    // A caption from template i at the playhead.
    void insertRequested(int i);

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
