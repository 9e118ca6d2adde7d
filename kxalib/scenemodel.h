#pragma once

#include "kxalib/constants.h"
#include "kxalib/kxa_export.h"
#include "kxalib/span.h"

#include <QObject>
#include <QUndoStack>

namespace kxa {

class DObject;
class ObjectItem;

// The model the host binds its items to; it holds the undo history of all edits.
class KXA_EXPORT SceneModel : public QObject
{
    Q_OBJECT
public:
    explicit SceneModel(QObject *parent = nullptr);
    ~SceneModel() override;

    QUndoStack *undoStack() { return &m_stack; }
    bool isUndoRedoRunning() const { return m_replaying; }

    // Records the item's data object as it is now, before an edit.
    void snapshot(ObjectItem *item, Undo_UpdateAction action, int code);

    // Gives the item's data object a new span as one undo step called text. spanChanged
    // follows at once and after every undo and redo of the step. No step when nothing changes.
    void setSpan(ObjectItem *item, const Span &span, const QString &text);

signals:
    void snapshotTaken(int action, int code);
    void spanChanged(kxa::ObjectItem *item);

private:
    friend class SnapshotCommand;
    friend class SpanCommand;
    QUndoStack m_stack;
    bool m_replaying = false;
};

} // namespace kxa
