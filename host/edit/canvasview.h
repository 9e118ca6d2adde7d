#pragma once

#include <QGraphicsView>

class Editor;

// The drag format of a library template: the template's index as decimal text.
extern const char *const TemplateMimeType;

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
