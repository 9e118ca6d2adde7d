#pragma once

#include "kxalib/constants.h"
#include "kxalib/kxa_export.h"
#include "kxalib/span.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>
#include <functional>
#include <memory>
#include <vector>

namespace kxa {

class DObject;
class ObjectItem;
class SnapshotCommand;

// Where a host that lets items go and makes them again keeps their records. The history names
// such an item's record by the keeper's key, so undo and redo reach the record whether an item
// shows it then or not, and the item made for it later shows what they left.
class KXA_EXPORT RecordKeeper
{
public:
    virtual ~RecordKeeper();
    // The key of the item's record, valid while any step may name it; 0 when the history is to
    // hold the item itself.
    virtual quintptr keyOf(const ObjectItem *item) const = 0;
    virtual DObject *record(quintptr key) const = 0;
    // The item that shows the record now, null when none does.
    virtual ObjectItem *itemOf(quintptr key) const = 0;
};

// The model the host binds its items to; it holds the undo history of all edits.
//
// A snapshot becomes a step of the history once its edit is done: when control returns to the
// event loop, at the next snapshot, or when someone asks for the undo stack. An edit that
// changed nothing leaves no step. Edits of the same property of the same item that follow each
// other within MergeInterval are one step, so typing a sentence or holding an arrow key is
// undone at once.
class KXA_EXPORT SceneModel : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MergeInterval = 1000; // milliseconds

    // Whether a step may take in the edits that follow it; a gesture such as a mouse drag
    // stands alone.
    enum class Merge { Allowed, Never };

    explicit SceneModel(QObject *parent = nullptr);
    ~SceneModel() override;

    // The history, with the last snapshot's step settled.
    QUndoStack *undoStack();
    bool isUndoRedoRunning() const { return m_replaying; }

    // Records the item's data object as it is now, before an edit.
    void snapshot(ObjectItem *item, Undo_UpdateAction action, int code,
                  Merge merge = Merge::Allowed);
    // One step for an edit of several items at once, called text when given, else after what
    // the edit changed.
    void snapshot(const QList<ObjectItem *> &items, Undo_UpdateAction action, int code,
                  Merge merge = Merge::Allowed, const QString &text = QString());
    // The same for records a keeper holds, named by key, whether or not items show them.
    void snapshotRecords(const QList<quintptr> &keys, Undo_UpdateAction action, int code,
                         Merge merge = Merge::Allowed, const QString &text = QString());
    // Turns the last snapshot into a step, or drops it when its edit changed nothing.
    void settle();

    // The millisecond clock that merging reads; tests pass their own.
    void setClock(std::function<qint64()> clock);

    // Who keeps the records of items that come and go; none: the history holds the items.
    void setRecordKeeper(RecordKeeper *keeper) { m_keeper = keeper; }

    // Where items dragged with the mouse go: given the items and the offset the pointer asks
    // for since the press, the offset to use. The host snaps with it; keys never ask it.
    using MoveGuide = std::function<QPointF(const QList<ObjectItem *> &items, const QPointF &offset,
                                            Qt::KeyboardModifiers modifiers)>;
    void setMoveGuide(MoveGuide guide) { m_moveGuide = std::move(guide); }
    QPointF guideMove(const QList<ObjectItem *> &items, const QPointF &offset,
                      Qt::KeyboardModifiers modifiers) const
    {
        return m_moveGuide ? m_moveGuide(items, offset, modifiers) : offset;
    }

public slots:
    // Undo and redo with the last snapshot settled first; a key that arrives before the event
    // loop settled it must not undo the step before it.
    void undo();
    void redo();

    // Gives the item's data object a new span as one undo step called text. spanChanged
    // follows at once and after every undo and redo of the step. No step when nothing changes.
    void setSpan(ObjectItem *item, const Span &span, const QString &text);
    // The same for a record the keeper holds; recordSpanChanged follows instead.
    void setRecordSpan(quintptr key, const Span &span, const QString &text);

signals:
    void snapshotTaken(int action, int code);
    void spanChanged(kxa::ObjectItem *item);
    void recordSpanChanged(quintptr key);

private:
    friend class SnapshotCommand;
    friend class SpanCommand;

    // What a step names: a record by the keeper's key, else the item itself.
    struct Target
    {
        QPointer<ObjectItem> item;
        quintptr key = 0;
    };
    Target targetOf(ObjectItem *item) const;
    DObject *recordOf(const Target &target) const;
    ObjectItem *itemOf(const Target &target) const;
    void snapshotTargets(std::vector<Target> targets, Undo_UpdateAction action, int code,
                         Merge merge, const QString &text);
    void pushSpan(const Target &target, const Span &span, const QString &text);
    QUndoStack m_stack;
    std::unique_ptr<SnapshotCommand> m_pending;
    QTimer m_settleTimer;
    std::function<qint64()> m_clock;
    MoveGuide m_moveGuide;
    RecordKeeper *m_keeper = nullptr;
    bool m_replaying = false;
};

} // namespace kxa
