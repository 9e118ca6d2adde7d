/*
 * Builds the undo history out of snapshots. A snapshot names each edited record as a Target,
 * settles the command still pending, and keeps a new SnapshotCommand holding copies of the records
 * as they are now. Settling pushes that command only if describeEdit finds a change, and the
 * push's immediate redo does nothing. Undo first copies the records' current state as the after
 * state and then writes the before state back, with m_replaying set so that snapshots taken
 * meanwhile are dropped.
 */
#include "kxalib/scenemodel.h"

#include "kxalib/dobject.h"
#include "kxalib/objectitem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace kxa {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("kxa::SceneModel", text);
}

// Uses Value's operator==, which requires equal type, word and text.
bool sameProperty(const DObject &a, const DObject &b, const char *key)
{
    return a.get_data(key, Value(), false) == b.get_data(key, Value(), false);
}

// What a person would call the edit from before to after.
QString stepName(int action, int code, const DObject &before, const DObject &after)
{
    if (action == Undo_Property) {
        switch (code) {
        case Undo_FontFamily:
            return tr("Font");
        case Undo_FontSize:
            return tr("Font Size");
        case Undo_Bold:
            return tr("Bold");
        case Undo_Italic:
            return tr("Italic");
        case Undo_Underline:
            return tr("Underline");
        case Undo_StrikeOut:
            return tr("Strikeout");
        case Undo_Text:
            return tr("Text");
        case Undo_Floating:
            return tr("Desktop Display");
        case Undo_Rotation:
            return tr("Rotation");
        case Undo_Transparency:
            return tr("Transparency");
        case Undo_Volume:
            return tr("Volume");
        case Undo_Name:
            return tr("Name");
        case Undo_OutlineWidth:
            return tr("Outline Width");
        case Undo_OutlineColor:
            return tr("Outline Colour");
        case Undo_ShadowOffsetX:
        case Undo_ShadowOffsetY:
            return tr("Shadow Offset");
        case Undo_ShadowBlur:
            return tr("Shadow Blur");
        case Undo_ShadowColor:
            return tr("Shadow Colour");
        case Undo_BoxColor:
            return tr("Box Colour");
        case Undo_BoxPadding:
            return tr("Box Padding");
        case Undo_BoxRadius:
            return tr("Box Corners");
        case Undo_TextAlign:
            return tr("Alignment");
        case Undo_TextWrap:
            return tr("Wrapping");
        default:
            return tr("Edit");
        }
    }
    // Geometry, colour and mute share one code; the change itself tells them apart.
    if (before.rect.size() != after.rect.size())
        return tr("Resize");
    // Checked after size, so an edit that both resized and moved an object is named Resize.
    if (before.position != after.position)
        return tr("Move");
    if (!sameProperty(before, after, Key::Color))
        return tr("Colour");
    if (!sameProperty(before, after, Key::Silence))
        return tr("Mute");
    return tr("Edit");
}

} // namespace

// Holds the data objects as they were before an edit; the state after it is taken when the
// edit is undone, so the command needs no call after the edit and a step that took in later
// edits still redoes all of them. Records a keeper holds are named by key: the item that showed
// one may be gone when the step is replayed, and another made for it later.
class SnapshotCommand final : public QUndoCommand
{
public:
    using Target = SceneModel::Target;

    // Each target's record is dereferenced and copied at once as its before state, so it must
    // exist. The after copy stays empty until the first undo.
    SnapshotCommand(SceneModel *model, std::vector<Target> targets, int action, int code,
                    SceneModel::Merge merge, qint64 time, const QString &name)
        : m_model(model), m_action(action), m_code(code), m_merge(merge), m_time(time), m_name(name)
    {
        m_entries.reserve(targets.size());
        for (Target &t : targets) {
            DObject *record = model->recordOf(t);
            m_entries.push_back({std::move(t), *record, DObject()});
        }
    }

    // False when the edit left every data object as it was; items gone meanwhile drop out.
    bool describeEdit()
    {
        // Entries whose record is gone (an item deleted, or a key the keeper no longer knows) are
        // dropped first. The first changed entry then names the step, unless a name was given.
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [this](const Entry &e) { return !record(e); }),
                        m_entries.end());
        for (const Entry &e : m_entries)
            if (!sameState(e.before, *record(e))) {
                setText(m_name.isEmpty() ? stepName(m_action, m_code, e.before, *record(e))
                                         : m_name);
                return true;
            }
        return false;
    }

    // QUndoStack tries mergeWith only between consecutive commands with equal ids; -1 means never.
    int id() const override { return m_merge == SceneModel::Merge::Allowed ? 1 : -1; }

    bool mergeWith(const QUndoCommand *command) override
    {
        // The cast holds because SnapshotCommand is the only command shown whose id is 1.
        const auto *next = static_cast<const SnapshotCommand *>(command);
        // m_time becomes the time of the latest merged edit, so each edit is measured from the one
        // before. Edits at 0, 900 and 1800 ms make one step, while a gap of 1100 ms starts a new
        // one.
        if (next->m_action != m_action || next->m_code != m_code || next->text() != text() ||
            next->m_time - m_time > SceneModel::MergeInterval || !sameTargets(*next))
            return false;
        m_time = next->m_time;
        // Typing a letter and deleting it again is no step at all.
        if (std::all_of(m_entries.begin(), m_entries.end(), [this](const Entry &e) {
                // QUndoStack deletes a command a merge made obsolete. An entry whose record is
                // gone counts as changed, which keeps the step.
                const DObject *now = record(e);
                return now && sameState(e.before, *now);
            }))
            setObsolete(true);
        // The next command's before states are discarded; this one's, taken before the first edit,
        // stay what undo restores.
        return true;
    }

    void undo() override
    {
        for (Entry &e : m_entries)
            if (const DObject *now = record(e))
                e.after = *now;
        m_haveAfter = true;
        replay(&Entry::before);
    }

    void redo() override
    {
        // push() calls redo() at once, after the edit has been made.
        if (m_haveAfter)
            replay(&Entry::after);
    }

private:
    struct Entry
    {
        Target target;
        DObject before;
        DObject after;
    };

    DObject *record(const Entry &e) const { return m_model->recordOf(e.target); }

    // Targets must match pairwise and in order, so the same items listed in another order do not
    // merge.
    bool sameTargets(const SnapshotCommand &other) const
    {
        if (other.m_entries.size() != m_entries.size())
            return false;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Target &a = m_entries[i].target;
            const Target &b = other.m_entries[i].target;
            if (a.key != b.key || a.item != b.item)
                return false;
        }
        return true;
    }

    void replay(DObject Entry::*state)
    {
        // Set around the writes so that SceneModel ignores snapshots and span changes requested by
        // applyValues, update or anything they trigger.
        m_model->m_replaying = true;
        for (Entry &e : m_entries) {
            DObject *now = record(e);
            if (!now)
                continue;
            *now = e.*state;
            // A record no item shows is shown as it is by the item made for it next.
            if (ObjectItem *item = m_model->itemOf(e.target)) {
                item->applyValues();
                item->update();
            }
        }
        m_model->m_replaying = false;
    }

    SceneModel *m_model;
    std::vector<Entry> m_entries;
    int m_action;
    int m_code;
    SceneModel::Merge m_merge;
    qint64 m_time;
    QString m_name;
    bool m_haveAfter = false;
};

RecordKeeper::~RecordKeeper() = default;

// A single-shot, zero-interval timer fires once control returns to the event loop, which is when a
// pending snapshot settles. setClock(nullptr) installs the default clock.
SceneModel::SceneModel(QObject *parent) : QObject(parent)
{
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(0);
    connect(&m_settleTimer, &QTimer::timeout, this, &SceneModel::settle);
    setClock(nullptr);
}

SceneModel::~SceneModel() = default;

QUndoStack *SceneModel::undoStack()
{
    settle();
    return &m_stack;
}

void SceneModel::snapshot(ObjectItem *item, Undo_UpdateAction action, int code, Merge merge)
{
    snapshot(QList<ObjectItem *>{item}, action, code, merge, QString());
}

void SceneModel::snapshot(const QList<ObjectItem *> &items, Undo_UpdateAction action, int code,
                          Merge merge, const QString &text)
{
    // Ignored while a step replays. One null item, or one without a data object, drops the whole
    // snapshot.
    if (m_replaying || items.isEmpty())
        return;
    std::vector<Target> targets;
    targets.reserve(size_t(items.size()));
    for (ObjectItem *item : items) {
        if (!item || !item->dataObject())
            return;
        targets.push_back(targetOf(item));
    }
    snapshotTargets(std::move(targets), action, code, merge, text);
}

void SceneModel::snapshotRecords(const QList<quintptr> &keys, Undo_UpdateAction action, int code,
                                 Merge merge, const QString &text)
{
    // Likewise, a zero key, a key the keeper has no record for, or no keeper at all drops the
    // snapshot.
    if (m_replaying || keys.isEmpty() || !m_keeper)
        return;
    std::vector<Target> targets;
    targets.reserve(size_t(keys.size()));
    for (quintptr key : keys) {
        if (!key || !m_keeper->record(key))
            return;
        targets.push_back({nullptr, key});
    }
    snapshotTargets(std::move(targets), action, code, merge, text);
}

void SceneModel::snapshotTargets(std::vector<Target> targets, Undo_UpdateAction action, int code,
                                 Merge merge, const QString &text)
{
    // The previous snapshot is judged against the records as they stand now and pushed before the
    // new command exists, so the new one can merge with it.
    settle();
    m_pending = std::make_unique<SnapshotCommand>(this, std::move(targets), action, code, merge,
                                                  m_clock(), text);
    m_settleTimer.start();
    emit snapshotTaken(action, code);
}

SceneModel::Target SceneModel::targetOf(ObjectItem *item) const
{
    // If a keeper gives a nonzero key, the step names the record by that key. Otherwise, and
    // always without a keeper, it holds the item through a QPointer.
    if (const quintptr key = m_keeper && item ? m_keeper->keyOf(item) : 0)
        return {nullptr, key};
    return {item, 0};
}

DObject *SceneModel::recordOf(const Target &target) const
{
    if (target.key)
        return m_keeper ? m_keeper->record(target.key) : nullptr;
    return target.item ? target.item->dataObject() : nullptr;
}

ObjectItem *SceneModel::itemOf(const Target &target) const
{
    if (target.key)
        return m_keeper ? m_keeper->itemOf(target.key) : nullptr;
    return target.item;
}

// m_pending is emptied first. A command that describeEdit rejects is deleted with the unique_ptr
// when this returns.
void SceneModel::settle()
{
    m_settleTimer.stop();
    std::unique_ptr<SnapshotCommand> command = std::move(m_pending);
    if (command && command->describeEdit())
        m_stack.push(command.release());
}

void SceneModel::undo()
{
    undoStack()->undo();
}

void SceneModel::redo()
{
    undoStack()->redo();
}

// Without a clock, milliseconds since this call are used. The QElapsedTimer is held by a
// shared_ptr, so every copy of the lambda reads the same timer.
void SceneModel::setClock(std::function<qint64()> clock)
{
    if (!clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        clock = [started] { return started->elapsed(); };
    }
    m_clock = std::move(clock);
}

} // namespace kxa
