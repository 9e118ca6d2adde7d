#pragma once

#include "kxalib/constants.h"
#include "kxalib/kxa_export.h"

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

signals:
    void snapshotTaken(int action, int code);

private:
    friend class SnapshotCommand;
    QUndoStack m_stack;
    bool m_replaying = false;
};

} // namespace kxa
