#pragma once

#include <QGraphicsView>

class Editor;

// The drag format of a library template: the template's index as decimal text.
extern const char *const TemplateMimeType;

// The canvas: fits the 1280 x 720 canvas into the view and takes template drops. It refits
// only while no mouse button is down, so the scene never slides under a press. Keys go to the
// selection even when it was made without a click (Select All, a rubber band).
class CanvasView final : public QGraphicsView
{
public:
    explicit CanvasView(Editor *editor, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void fit();

    Editor *m_editor;
    bool m_buttonDown = false;
    bool m_fitPending = false;
};
