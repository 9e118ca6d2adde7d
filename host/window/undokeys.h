#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QWidget;

namespace kxa {
class SceneModel;
}

// The undo and redo keys act on the project wherever the focus is in the window. A text box of
// the property panel would take them for its own undo, which records a new step and wipes the
// project's redo history.
class UndoKeys final : public QObject
{
public:
    UndoKeys(QWidget *window, kxa::SceneModel *model);
    ~UndoKeys() override;

    // The platform's keys, plus Ctrl+Shift+Z and Ctrl+Y for redo everywhere.
    static QList<QKeySequence> undoKeys();
    static QList<QKeySequence> redoKeys();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    kxa::SceneModel *m_model;
};
