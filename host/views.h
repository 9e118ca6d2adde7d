#pragma once

#include <QGraphicsView>

class Editor;

// The canvas: fits the 1280 x 720 canvas into the view and takes template drops.
class CanvasView final : public QGraphicsView
{
public:
    explicit CanvasView(Editor *editor, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    Editor *m_editor;
};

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

extern const char *const TemplateMimeType;
