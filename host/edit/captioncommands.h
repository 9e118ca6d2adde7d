#pragma once

#include "host/edit/caption.h"

#include <QUndoCommand>
#include <memory>
#include <utility>
#include <vector>

// Puts captions into the project or takes them out. While out, the captions live here, so
// edits recorded against them stay valid.
class Editor::CaptionCommand : public QUndoCommand
{
protected:
    // Indexes ascending; a caption being added goes in at its index.
    using Captions = std::vector<std::pair<int, std::unique_ptr<Caption>>>;

    CaptionCommand(Editor *editor, Captions captions);
    int count() const { return int(m_captions.size()); }
    void put();
    void take();
    // Which of the captions, still in the project, are selected on the canvas or the timeline.
    void rememberSelection();
    // Back in the project, the captions are the selection again, on the canvas as on the
    // timeline, whatever order the scenes heard of them in.
    void restoreSelection();

private:
    Editor *m_editor;
    Captions m_captions;
    std::vector<bool> m_selected;
};

class Editor::AddCaption final : public CaptionCommand
{
public:
    AddCaption(Editor *editor, int at, std::unique_ptr<Caption> caption,
               const QString &text = QString());
    void redo() override { put(); }
    void undo() override { take(); }

private:
    static Captions one(int at, std::unique_ptr<Caption> caption);
};

// Several captions go in one step.
class Editor::RemoveCaptions final : public CaptionCommand
{
public:
    RemoveCaptions(Editor *editor, Captions captions, const QString &text = QString());
    void redo() override;
    void undo() override;
};

// Adds many captions at the end, and takes them out again on undo, laying the clips out once.
class Editor::InsertCaptions final : public QUndoCommand
{
public:
    InsertCaptions(Editor *editor, std::vector<std::unique_ptr<Caption>> captions,
                   const QString &text);
    size_t count() const { return m_count; }
    void redo() override;
    void undo() override;

private:
    Editor *m_editor;
    std::vector<std::unique_ptr<Caption>> m_captions;
    size_t m_count;
};
