#include "host/window/multiedit.h"

#include "host/edit/editor.h"
#include "kxalib/constants.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

MultiEdit::MultiEdit(Editor *editor, QWidget *panel, QObject *parent)
    : QObject(parent), m_editor(editor), m_panel(panel)
{
    connect(editor->model(), &kxa::SceneModel::snapshotTaken, this, &MultiEdit::snapshotTaken);
}

void MultiEdit::setCaptions(const QList<kxa::KXObjectItem *> &captions)
{
    m_captions.clear();
    for (kxa::KXObjectItem *caption : captions)
        m_captions << caption;
}

void MultiEdit::snapshotTaken(int action, int code)
{
    if (m_inside || m_captions.size() < 2 || !m_captions.first() ||
        m_editor->model()->isUndoRedoRunning())
        return;
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || !(focus == m_panel || m_panel->isAncestorOf(focus)))
        return;
    // The look, not the words or the place: each caption keeps its text, name and box.
    const bool look =
        (action == kxa::Undo_Property && code != kxa::Undo_Text && code != kxa::Undo_Name) ||
        (action == kxa::Undo_Geometry && code == kxa::Undo_NoCode);
    if (!look)
        return;
    m_before = *m_captions.first()->dataObject();
    // After the panel's change and before the step is settled: the model settles on a timer
    // started after this one.
    QTimer::singleShot(0, this, &MultiEdit::follow);
    QList<kxa::ObjectItem *> items;
    for (const auto &caption : qAsConst(m_captions))
        if (caption)
            items << caption.data();
    m_inside = true;
    m_editor->model()->snapshot(items, kxa::Undo_UpdateAction(action), code);
    m_inside = false;
}

void MultiEdit::follow()
{
    if (m_captions.size() < 2 || !m_captions.first())
        return;
    const kxa::DObject &after = *m_captions.first()->dataObject();
    QList<QByteArray> changed;
    for (const auto &entry : after.properties.entries()) {
        const kxa::Value *was = m_before.properties.find(entry.first.constData());
        if (entry.first != kxa::Key::Content && (!was || !(*was == entry.second)))
            changed << entry.first;
    }
    QList<QByteArray> removed;
    for (const auto &entry : m_before.properties.entries())
        if (!after.properties.contains(entry.first.constData()))
            removed << entry.first;
    const bool rotated = after.rotation != m_before.rotation;
    const bool faded = after.transparency != m_before.transparency;
    if (changed.isEmpty() && removed.isEmpty() && !rotated && !faded)
        return;
    for (int i = 1; i < m_captions.size(); ++i) {
        kxa::KXObjectItem *caption = m_captions[i];
        if (!caption)
            continue;
        kxa::DObject *o = caption->dataObject();
        for (const QByteArray &key : qAsConst(changed))
            o->properties.insert_data(key.constData(), *after.properties.find(key.constData()),
                                      true);
        for (const QByteArray &key : qAsConst(removed))
            o->properties.remove(key.constData());
        if (rotated)
            o->rotation = after.rotation;
        if (faded)
            o->transparency = after.transparency;
        caption->applyValues();
        caption->update();
    }
    m_editor->model()->settle();
}
