/*
 * Reads and writes a data object's timeline span and makes each span change one undo step. setSpan
 * and setRecordSpan name the record as a Target, and pushSpan pushes a SpanCommand holding the old
 * and new span. The push's immediate redo writes the new span and emits the change signal.
 */
#include "kxalib/span.h"

#include "kxalib/dobject.h"
#include "kxalib/objectitem.h"
#include "kxalib/scenemodel.h"

#include <QPointer>

namespace kxa {

Span spanOf(const DObject &object)
{
    Span s;
    if (object.user) {
        s.start = object.user->startPts;
        s.duration = object.user->duration;
    }
    s.track = object.leading;
    return s;
}

void setSpanOf(DObject &object, const Span &span)
{
    if (object.user) {
        object.user->startPts = span.start;
        object.user->duration = span.duration;
    }
    object.leading = span.track;
}

// Sets a record's span on redo and puts the old one back on undo.
class SpanCommand final : public QUndoCommand
{
public:
    SpanCommand(SceneModel *model, const SceneModel::Target &target, const Span &before,
                const Span &after, const QString &text)
        : QUndoCommand(text), m_model(model), m_target(target), m_before(before), m_after(after)
    {
    }

    void redo() override { apply(m_after); }
    void undo() override { apply(m_before); }

private:
    void apply(const Span &span)
    {
        // Looked up at each undo and redo, so a deleted item or a forgotten key makes the step do
        // nothing.
        DObject *record = m_model->recordOf(m_target);
        if (!record)
            return;
        setSpanOf(*record, span);
        // Set during the emit so that a handler's snapshot or setSpan call is ignored rather than
        // nested inside this step.
        m_model->m_replaying = true;
        if (m_target.key)
            emit m_model->recordSpanChanged(m_target.key);
        else
            emit m_model->spanChanged(m_target.item);
        m_model->m_replaying = false;
    }

    SceneModel *m_model;
    SceneModel::Target m_target;
    Span m_before;
    Span m_after;
};

void SceneModel::setSpan(ObjectItem *item, const Span &span, const QString &text)
{
    if (item && item->dataObject())
        pushSpan(targetOf(item), span, text);
}

void SceneModel::setRecordSpan(quintptr key, const Span &span, const QString &text)
{
    if (key && m_keeper)
        pushSpan({nullptr, key}, span, text);
}

void SceneModel::pushSpan(const Target &target, const Span &span, const QString &text)
{
    DObject *record = recordOf(target);
    if (!record || m_replaying || spanOf(*record) == span)
        return;
    // undoStack() settles any pending snapshot first, so the span step lands after that edit's
    // step.
    undoStack()->push(new SpanCommand(this, target, spanOf(*record), span, text));
}

} // namespace kxa
