/*
 * Undo commands that move captions between the editor's list and the undo history, which owns them
 * while they are out. CaptionCommand pairs each caption with its index, and put and take walk
 * those pairs in opposite directions so that every index stays valid. AddCaption and
 * RemoveCaptions build on it. RemoveCaptions also records which captions were selected before
 * taking them and selects them again when they return. InsertCaptions instead appends a batch to
 * the end and lays the clips out once.
 */
#include "host/edit/captioncommands.h"

#include "host/edit/translate.h"

#include <QGraphicsScene>
#include <algorithm>

using editroom::tr;

Editor::CaptionCommand::CaptionCommand(Editor *editor, Captions captions)
    : m_editor(editor), m_captions(std::move(captions))
{
}

void Editor::CaptionCommand::put()
{
    // The pairs are in ascending order: with pairs at 2 and 5, the caption for 2 goes in first, so
    // the one for 5 lands back where it was.
    for (auto &c : m_captions)
        m_editor->insertCaption(c.first, std::move(c.second));
}

void Editor::CaptionCommand::take()
{
    // Descending order, so removing 5 before 2 leaves index 2 unshifted. Each pair's slot gets its
    // caption back, ready for put.
    for (auto c = m_captions.rbegin(); c != m_captions.rend(); ++c)
        c->second = m_editor->takeCaption(c->first);
}

void Editor::CaptionCommand::rememberSelection()
{
    m_selected.clear();
    for (const auto &c : m_captions) {
        // This reads the live list by index, so it must run before take.
        const Caption &caption = *m_editor->m_captions[size_t(c.first)];
        m_selected.push_back((caption.canvas && caption.canvas->isSelected()) ||
                             (caption.clip && caption.clip->isSelected()));
    }
}

void Editor::CaptionCommand::restoreSelection()
{
    // With nothing remembered as selected, the scenes' current selection is left alone.
    if (std::find(m_selected.begin(), m_selected.end(), true) == m_selected.end())
        return;
    m_editor->m_timelineScene.clearSelection();
    m_editor->m_canvasScene.clearSelection();
    for (size_t i = 0; i < m_captions.size() && i < m_selected.size(); ++i) {
        if (!m_selected[i])
            continue;
        Caption &caption = *m_editor->m_captions[size_t(m_captions[i].first)];
        m_editor->clipOf(caption)->setSelected(true);
        if (caption.canvas && caption.canvas->scene() && caption.canvas->isVisible())
            caption.canvas->setSelected(true);
    }
}

Editor::AddCaption::AddCaption(Editor *editor, int at, std::unique_ptr<Caption> caption,
                               const QString &text)
    : CaptionCommand(editor, one(at, std::move(caption)))
{
    setText(text.isEmpty() ? tr("Add Caption") : text);
}

Editor::CaptionCommand::Captions Editor::AddCaption::one(int at, std::unique_ptr<Caption> caption)
{
    Captions captions;
    captions.emplace_back(at, std::move(caption));
    return captions;
}

Editor::RemoveCaptions::RemoveCaptions(Editor *editor, Captions captions, const QString &text)
    : CaptionCommand(editor, std::move(captions))
{
    // With no text given, one caption gives "Delete Caption" and three give "Delete 3 Captions".
    setText(!text.isEmpty() ? text
            : count() == 1  ? tr("Delete Caption")
                            : tr("Delete %1 Captions").arg(count()));
}

void Editor::RemoveCaptions::redo()
{
    // The selection is read while the captions are still in the list.
    rememberSelection();
    take();
}

void Editor::RemoveCaptions::undo()
{
    put();
    restoreSelection();
}

Editor::InsertCaptions::InsertCaptions(Editor *editor,
                                       std::vector<std::unique_ptr<Caption>> captions,
                                       const QString &text)
    : m_editor(editor), m_captions(std::move(captions)), m_count(m_captions.size())
{
    setText(text);
}

void Editor::InsertCaptions::redo()
{
    auto &list = m_editor->m_captions;
    list.reserve(list.size() + m_captions.size());
    for (auto &c : m_captions) {
        // On the canvas only while the play position is in its span.
        m_editor->playFrame(*c);
        m_editor->rejoin(*c);
        list.push_back(std::move(c));
    }
    m_captions.clear();
    m_editor->orderChanged();
    m_editor->timesChanged();
    m_editor->layoutClips();
    emit m_editor->projectChanged();
}

void Editor::InsertCaptions::undo()
{
    auto &list = m_editor->m_captions;
    // Redo emptied the vector, so it is sized again to hold the batch.
    m_captions.resize(m_count);
    // This counts on the batch still being the last m_count entries, where redo appended them.
    const size_t first = list.size() - m_count;
    for (size_t i = 0; i < m_count; ++i)
        m_captions[i] = std::move(list[first + i]);
    list.erase(list.begin() + long(first), list.end());
    m_editor->orderChanged();
    m_editor->timesChanged();
    for (auto &c : m_captions)
        c = m_editor->detach(std::move(c));
    m_editor->layoutClips();
    emit m_editor->projectChanged();
}
