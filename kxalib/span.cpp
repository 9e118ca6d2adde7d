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

// Sets an item's span on redo and puts the old one back on undo.
class SpanCommand final : public QUndoCommand
{
public:
    SpanCommand(SceneModel *model, ObjectItem *item, const Span &before, const Span &after,
                const QString &text)
        : QUndoCommand(text), m_model(model), m_item(item), m_before(before), m_after(after)
    {
    }

    void redo() override { apply(m_after); }
    void undo() override { apply(m_before); }

private:
    void apply(const Span &span)
    {
        if (!m_item || !m_item->dataObject())
            return;
        setSpanOf(*m_item->dataObject(), span);
        m_model->m_replaying = true;
        emit m_model->spanChanged(m_item);
        m_model->m_replaying = false;
    }

    SceneModel *m_model;
    QPointer<ObjectItem> m_item;
    Span m_before;
    Span m_after;
};

void SceneModel::setSpan(ObjectItem *item, const Span &span, const QString &text)
{
    if (!item || !item->dataObject() || m_replaying || spanOf(*item->dataObject()) == span)
        return;
    undoStack()->push(new SpanCommand(this, item, spanOf(*item->dataObject()), span, text));
}

} // namespace kxa
