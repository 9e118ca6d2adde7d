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
// edits still redoes all of them.
class SnapshotCommand final : public QUndoCommand
{
public:
    SnapshotCommand(SceneModel *model, const QList<ObjectItem *> &items, int action, int code,
                    SceneModel::Merge merge, qint64 time, const QString &name)
        : m_model(model), m_action(action), m_code(code), m_merge(merge), m_time(time), m_name(name)
    {
        for (ObjectItem *item : items)
            m_entries.push_back({item, *item->dataObject(), DObject()});
    }

    // False when the edit left every data object as it was; items gone meanwhile drop out.
    bool describeEdit()
    {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [](const Entry &e) { return !bound(e); }),
                        m_entries.end());
        for (const Entry &e : m_entries)
            if (!sameState(e.before, *e.item->dataObject())) {
                setText(m_name.isEmpty()
                            ? stepName(m_action, m_code, e.before, *e.item->dataObject())
                            : m_name);
                return true;
            }
        return false;
    }

    int id() const override { return m_merge == SceneModel::Merge::Allowed ? 1 : -1; }

    bool mergeWith(const QUndoCommand *command) override
    {
        const auto *next = static_cast<const SnapshotCommand *>(command);
        if (next->m_action != m_action || next->m_code != m_code || next->text() != text() ||
            next->m_time - m_time > SceneModel::MergeInterval || !sameItems(*next))
            return false;
        m_time = next->m_time;
        // Typing a letter and deleting it again is no step at all.
        if (std::all_of(m_entries.begin(), m_entries.end(), [](const Entry &e) {
                return bound(e) && sameState(e.before, *e.item->dataObject());
            }))
            setObsolete(true);
        return true;
    }

    void undo() override
    {
        for (Entry &e : m_entries)
            if (bound(e))
                e.after = *e.item->dataObject();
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
        QPointer<ObjectItem> item;
        DObject before;
        DObject after;
    };

    static bool bound(const Entry &e) { return e.item && e.item->dataObject(); }

    bool sameItems(const SnapshotCommand &other) const
    {
        if (other.m_entries.size() != m_entries.size())
            return false;
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (other.m_entries[i].item != m_entries[i].item)
                return false;
        return true;
    }

    void replay(DObject Entry::*state)
    {
        m_model->m_replaying = true;
        for (Entry &e : m_entries) {
            if (!bound(e))
                continue;
            *e.item->dataObject() = e.*state;
            e.item->applyValues();
            e.item->update();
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
    if (m_replaying || items.isEmpty())
        return;
    for (ObjectItem *item : items)
        if (!item || !item->dataObject())
            return;
    settle();
    m_pending =
        std::make_unique<SnapshotCommand>(this, items, action, code, merge, m_clock(), text);
    m_settleTimer.start();
    emit snapshotTaken(action, code);
}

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
