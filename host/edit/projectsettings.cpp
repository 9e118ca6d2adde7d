/*
 * Undo commands each hold the value of one setting that is not current, and swap it with the
 * editor's value on both redo and undo. Because of this, one swap serves both directions. The
 * public setters compare first and push a command only when the value differs, so the history
 * gains no empty steps. Frame rate and video go through the editor's apply functions. Guidelines
 * and spelling are swapped directly and announced with their own signals.
 */
#include "host/edit/editor.h"

#include "host/edit/translate.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <utility>

// The project's settings (frame rate, video, readability guidelines, spelling), each changed as
// one undo step that swaps the value it holds with the project's.

class Editor::SetFrameRate final : public QUndoCommand
{
public:
    // rate is the new value; the first redo, run by QUndoStack::push, swaps it in.
    SetFrameRate(Editor *editor, const FrameRate &rate) : m_editor(editor), m_other(rate)
    {
        setText(editroom::tr("Frame Rate"));
    }
    void redo() override { swap(); }
    void undo() override { swap(); }

private:
    void swap()
    {
        // The current rate is copied before applyFrameRate replaces it, so afterwards the command
        // holds the old rate for the next undo.
        const FrameRate was = m_editor->m_frameRate;
        m_editor->applyFrameRate(m_other);
        m_other = was;
    }

    Editor *m_editor;
    FrameRate m_other;
};

class Editor::SetVideo final : public QUndoCommand
{
public:
    SetVideo(Editor *editor, const ProjectVideo &video, const QString &text)
        : m_editor(editor), m_other(video)
    {
        setText(text);
    }
    void redo() override { swap(); }
    void undo() override { swap(); }

private:
    void swap()
    {
        // As with the frame rate, the old video is taken first, so that m_other ends up holding
        // it.
        const ProjectVideo was = m_editor->m_video;
        m_editor->applyVideo(m_other);
        m_other = was;
    }

    Editor *m_editor;
    ProjectVideo m_other;
};

class Editor::SetGuidelines final : public QUndoCommand
{
public:
    SetGuidelines(Editor *editor, const std::optional<readability::Guidelines> &guidelines,
                  const QString &text)
        : m_editor(editor), m_other(guidelines)
    {
        setText(text);
    }
    void redo() override { swap(); }
    void undo() override { swap(); }

private:
    void swap()
    {
        // After the swap m_other holds the replaced guidelines, an empty optional included, ready
        // for the opposite step.
        std::swap(m_editor->m_guidelines, m_other);
        emit m_editor->guidelinesChanged();
    }

    Editor *m_editor;
    std::optional<readability::Guidelines> m_other;
};

class Editor::SetSpelling final : public QUndoCommand
{
public:
    SetSpelling(Editor *editor, const QString &language, const QStringList &words,
                const QString &text)
        : m_editor(editor), m_language(language), m_words(words)
    {
        setText(text);
    }
    void redo() override { swap(); }
    void undo() override { swap(); }

private:
    void swap()
    {
        // Language and word list are swapped together, so one step never restores one without the
        // other.
        std::swap(m_editor->m_spellingLanguage, m_language);
        std::swap(m_editor->m_words, m_words);
        emit m_editor->spellingChanged();
    }

    Editor *m_editor;
    QString m_language;
    QStringList m_words;
};

void Editor::setGuidelines(const std::optional<readability::Guidelines> &guidelines,
                           const QString &stepName)
{
    // An equal value pushes nothing, so undo never steps through a change that changed nothing.
    if (m_guidelines == guidelines)
        return;
    m_model.undoStack()->push(new SetGuidelines(this, guidelines, stepName));
}

void Editor::setSpelling(const QString &language, const QStringList &words, const QString &stepName)
{
    if (language == m_spellingLanguage && words == m_words)
        return;
    m_model.undoStack()->push(new SetSpelling(this, language, words, stepName));
}

void Editor::setFrameRate(const FrameRate &rate)
{
    FrameRate r = rate;
    // An invalid rate, or one under 1 fps, becomes 1; a rate above MaxFrameRate becomes that
    // limit.
    if (!r.isValid() || r.fps() < 1)
        r = FrameRate(1);
    else if (r.fps() > MaxFrameRate)
        r = FrameRate(MaxFrameRate);
    // The clamped rate is first passed through m_frameTimes.applyTo with the current video. A step
    // is pushed only when that result differs from the current rate.
    if (m_frameTimes.applyTo(r, m_video) != m_frameRate)
        m_model.undoStack()->push(new SetFrameRate(this, r.fraction()));
}

void Editor::setVideo(const ProjectVideo &video, const QString &stepName)
{
    // The step is pushed only when the video differs, and its name comes from the caller.
    if (video != m_video)
        m_model.undoStack()->push(new SetVideo(this, video, stepName));
}
