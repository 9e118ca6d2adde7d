#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

class CanvasView;
class Editor;
class LibraryView;
class QAction;
class QMainWindow;
class QWidget;
class TimelineView;

// The editor from the keyboard alone. Arrow keys go through the captions on the canvas (with
// Ctrl, or plainly while none is selected there; plain arrows nudge a selected caption), the
// clips on the timeline and the tiles in the library; Enter edits the caption's text or inserts
// a caption from the tile. F6 and Shift+F6 go round the window's areas, and Tab follows the
// window from left to right and top to bottom. The views show a ring while they have the focus.
class KeyboardModel final : public QObject
{
    Q_OBJECT
public:
    KeyboardModel(Editor *editor, QMainWindow *window, CanvasView *canvas, TimelineView *timeline,
                  LibraryView *library);

    // The areas F6 goes round, in order; each gets the focus on its target, or on its first
    // control when it has none.
    struct Area
    {
        QPointer<QWidget> area;
        QPointer<QWidget> target;
    };
    void setAreas(const QVector<Area> &areas);
    void cycleAreas(bool forward);
    // Tab goes through the widgets in blocks, in this order; a block's own controls keep their
    // order among themselves.
    void setTabBlocks(const QVector<QWidget *> &blocks);
    void applyTabOrder();

    // All captions in the order they play (start, then track); those shown on the canvas now.
    const QVector<int> &captionsInTimeOrder() const;
    QVector<int> shownCaptions() const;
    // The caption or tile a view's keys and its screen reader act on: the first selected.
    int currentCaption(const QWidget *view) const;
    int currentTemplate() const;

    CanvasView *canvas() const { return m_canvas; }
    TimelineView *timeline() const { return m_timeline; }
    LibraryView *library() const { return m_library; }
    Editor *editor() const { return m_editor; }

    // What a person or a screen reader asks of a caption or a tile.
    void select(int caption) { emit selectRequested(caption); }
    void edit(int caption) { emit editRequested(caption); }
    void playFrom(int caption) { emit playRequested(caption); }
    void chooseTemplate(int i);
    void insertFrom(int i) { emit insertRequested(i); }

signals:
    void selectRequested(int caption);
    void editRequested(int caption);
    void playRequested(int caption);
    void insertRequested(int templateIndex);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool canvasKey(int key, Qt::KeyboardModifiers modifiers);
    bool timelineKey(int key, Qt::KeyboardModifiers modifiers);
    bool libraryKey(int key, Qt::KeyboardModifiers modifiers);
    // The caption after (or before) current in list, wrapping at neither end.
    static int step(const QVector<int> &list, int current, bool forward);

    Editor *m_editor;
    QMainWindow *m_window;
    CanvasView *m_canvas;
    TimelineView *m_timeline;
    LibraryView *m_library;
    QVector<Area> m_areas;
    QVector<QPointer<QWidget>> m_blocks;
    mutable QVector<int> m_timeOrder;
    mutable bool m_timeOrderValid = false;
};
