#pragma once

#include "kxalib/dobject.h"

#include <QList>
#include <QObject>
#include <QPointer>

class Editor;
class QWidget;
namespace kxa {
class KXObjectItem;
class ObjectItem;
} // namespace kxa

// Several captions edited from the panels at once: the panel shows the first, and each change
// made there reaches every other selected caption in the same undo step. Text, name and place
// stay each caption's own. A number or font field whose value differs among them is blank; what
// is entered there reaches them all, even when the first had that value already. A change of
// one side of the font (family, size, bold...) leaves the others' other sides as they were.
class MultiEdit final : public QObject
{
    Q_OBJECT
public:
    struct Field;

    // Edits count when the keyboard focus is in panel.
    MultiEdit(Editor *editor, QWidget *panel, QObject *parent = nullptr);

    // Caption indexes; the first is the one the panel shows. The others are edited in their
    // records: an edit makes no canvas item for a caption the canvas does not show.
    void setCaptions(const QList<int> &captions);

private:
    void snapshotTaken(int action, int code);
    void follow();
    void blankDiffering();
    void unblank(QWidget *widget);
    void fieldChanged(const Field &field, QWidget *widget);
    // The nth selected caption's place in the project (-1 once it left it) and its record.
    int indexOf(int n) const;
    const kxa::DObject *object(int n) const;
    // The captions still in the project, as the history names them.
    QList<quintptr> ids() const;

    Editor *m_editor;
    QWidget *m_panel;
    // The captions by their identity, which outlives their items.
    QList<quintptr> m_captions;
    kxa::DObject m_before;
    int m_code = 0;
    bool m_inside = false;
    bool m_followPending = false;
    QList<QPointer<QWidget>> m_blank;
    QList<QPointer<QWidget>> m_hooked;
};
