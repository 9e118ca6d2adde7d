/*
 * An application-wide event filter sends the platform's undo and redo keys, plus Ctrl+Shift+Z and
 * Ctrl+Y, to the scene model whenever the key goes to a widget in the given window. It acts before
 * the widget's own handling, so an undo key in a text field undoes the project rather than the
 * field. Widgets in other top-level windows keep their usual behaviour.
 */
#include "host/window/undokeys.h"

#include "kxalib/scenemodel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool matches(const QKeyEvent *event, const QList<QKeySequence> &keys)
{
    // The keypad modifier is dropped, so a keypad key matches its main-keyboard binding. Only
    // single-key sequences are compared.
    const QKeySequence pressed(int(event->modifiers() & ~Qt::KeypadModifier) | event->key());
    return keys.contains(pressed);
}

} // namespace

UndoKeys::UndoKeys(QWidget *window, kxa::SceneModel *model)
    : QObject(window), m_window(window), m_model(model)
{
    // The filter is installed on the whole application so it sees events for every widget. The
    // destructor removes it, and the window, as parent, bounds its lifetime.
    qApp->installEventFilter(this);
}

UndoKeys::~UndoKeys()
{
    qApp->removeEventFilter(this);
}

QList<QKeySequence> UndoKeys::undoKeys()
{
    return QKeySequence::keyBindings(QKeySequence::Undo);
}

QList<QKeySequence> UndoKeys::redoKeys()
{
    // Both common redo keys are added when the platform's list lacks them, without duplicating
    // any.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence &key :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        if (!keys.contains(key))
            keys << key;
    return keys;
}

// The override is taken so no widget's shortcut handling sees the key; the key press that
// follows is the project's.
bool UndoKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool undo = matches(key, undoKeys());
    if (!undo && !matches(key, redoKeys()))
        return false;
    event->accept();
    // Accepting the ShortcutOverride claims the key without acting. The model's undo or redo runs
    // once, on the key press that follows.
    if (event->type() == QEvent::KeyPress) {
        if (undo)
            m_model->undo();
        else
            m_model->redo();
    }
    return true;
}
