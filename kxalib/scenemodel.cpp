#include "kxalib/scenemodel.h"

#include "kxalib/dobject.h"
#include "kxalib/objectitem.h"

#include <QPointer>

namespace kxa {

// Holds the data object as it was before an edit; the state after it is taken when the edit
// is first undone, so the command needs no call after the edit.
class SnapshotCommand final : public QUndoCommand
{
public:
    SnapshotCommand(SceneModel *model, ObjectItem *item, int action, int code)
        : m_model(model), m_item(item), m_before(*item->dataObject())
    {
        setText(QStringLiteral("edit %1/%2").arg(action).arg(code));
    }

    void undo() override
    {
        if (!m_item || !m_item->dataObject())
            return;
        m_after = *m_item->dataObject();
        m_haveAfter = true;
        replay(m_before);
    }

    void redo() override
    {
        // push() calls redo() at once, while the edit has not even been made.
        if (!m_haveAfter || !m_item || !m_item->dataObject())
            return;
        replay(m_after);
    }

private:
    void replay(const DObject &state)
    {
        *m_item->dataObject() = state;
        m_model->m_replaying = true;
        m_item->applyValues();
        m_item->update();
        m_model->m_replaying = false;
    }

    SceneModel *m_model;
    QPointer<ObjectItem> m_item;
    DObject m_before;
    DObject m_after;
    bool m_haveAfter = false;
};

SceneModel::SceneModel(QObject *parent) : QObject(parent) {}

SceneModel::~SceneModel() = default;

void SceneModel::snapshot(ObjectItem *item, Undo_UpdateAction action, int code)
{
    if (!item || !item->dataObject() || m_replaying)
        return;
    m_stack.push(new SnapshotCommand(this, item, action, code));
    emit snapshotTaken(action, code);
}

} // namespace kxa
