/*
 * Keeps one spelling checker for the project's language and words, rebuilt when the editor reports
 * a spelling change. attach lets a text box use it through two pieces: a syntax highlighter that
 * underlines what misspellings reports for each block, and an event filter that gives a
 * right-click over a misspelt word a menu with suggestions, add-word and ignore. The changed
 * signal makes every attached highlighter rehighlight. It is emitted after each reload and ignore,
 * and whenever the markup function's answer changes; that answer is asked again on every change of
 * the undo stack's index.
 */
#include "host/window/spellingsupport.h"

#include "host/edit/editor.h"
#include "host/window/objectnames.h"
#include "kxalib/markup.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QUndoStack>
#include <algorithm>

namespace {

class Highlighter final : public QSyntaxHighlighter
{
public:
    Highlighter(SpellingSupport *support, QTextDocument *document)
        : QSyntaxHighlighter(document), m_support(support)
    {
        setObjectName(QLatin1String(ObjectName::SpellingHighlighter));
        connect(support, &SpellingSupport::changed, this, &QSyntaxHighlighter::rehighlight);
    }
    SpellingSupport *support() const { return m_support; }

protected:
    void highlightBlock(const QString &text) override
    {
        // The QPointer becomes null once the support is destroyed, so a highlighter that outlives
        // it stops marking words instead of using a deleted object.
        if (!m_support)
            return;
        QTextCharFormat wrong;
        wrong.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        wrong.setUnderlineColor(Qt::red);
        // The block's text is not enough here: misspellings takes the block itself, because with
        // markup it reads the whole document.
        Q_UNUSED(text)
        for (const spelling::Misspelling &m : m_support->misspellings(currentBlock()))
            setFormat(m.start, m.length, wrong);
    }

private:
    QPointer<SpellingSupport> m_support;
};

} // namespace

SpellingSupport::SpellingSupport(Editor *editor, QObject *parent)
    : QObject(parent), m_editor(editor)
{
    reload();
    connect(editor, &Editor::spellingChanged, this, &SpellingSupport::reload);
    connect(editor->undoStack(), &QUndoStack::indexChanged, this, &SpellingSupport::followMarkup);
}

void SpellingSupport::followMarkup()
{
    // When no function has been attached yet, the text counts as having no markup.
    const bool markup = m_markupNow && m_markupNow();
    if (markup == m_markup)
        return;
    m_markup = markup;
    emit changed();
}

SpellingSupport::~SpellingSupport() = default;

QString SpellingSupport::language() const
{
    return m_editor->spellingLanguage().isEmpty() ? spelling::defaultLanguage()
                                                  : m_editor->spellingLanguage();
}

void SpellingSupport::reload()
{
    // A new checker is built only when there is none or the language differs. Either way the
    // checker is given the project's word list again, and the session's ignored words are applied
    // again, since a new checker would not have them.
    if (!m_checker || m_checker->language() != language())
        m_checker = std::make_unique<spelling::Checker>(language());
    m_checker->setWords(m_editor->words());
    for (const QString &word : m_ignored)
        m_checker->ignore(word);
    emit changed();
}

void SpellingSupport::setLanguage(const QString &language)
{
    // The change goes through the editor as an undoable step that keeps the current words; the
    // checker follows when the editor emits spellingChanged.
    m_editor->setSpelling(language, m_editor->words(), tr("Spelling Language"));
}

void SpellingSupport::addWord(const QString &word)
{
    // An empty word, or one already listed, adds no undo step.
    if (word.isEmpty() || m_editor->words().contains(word))
        return;
    QStringList words = m_editor->words();
    words.append(word);
    m_editor->setSpelling(m_editor->spellingLanguage(), words,
                          tr("Add \"%1\" to the Word List").arg(word));
}

void SpellingSupport::ignore(const QString &word)
{
    // Also kept in m_ignored so that reload can apply it to a newly built checker.
    m_ignored.append(word);
    m_checker->ignore(word);
    emit changed();
}

std::vector<spelling::Misspelling> SpellingSupport::misspellings(const QTextBlock &block) const
{
    if (!m_markup)
        return m_checker->check(block.text());
    // A tag opened on one line may close on another: the whole text is read at once.
    std::vector<spelling::Misspelling> out;
    // to leaves out the block's last position, the paragraph separator that QTextBlock::length
    // counts.
    const int from = block.position(), to = from + block.length() - 1;
    for (spelling::Misspelling m : m_checker->check(block.document()->toPlainText(), true)) {
        // Example: a block spans 10 to 20 and a misspelling starts at 18 with length 5. They
        // overlap, so end is min(20, 23) = 20, the start becomes 18 − 10 = 8 and the length 20 −
        // 10 − 8 = 2. Only the part inside this block is underlined.
        if (m.start >= to || m.start + m.length <= from)
            continue;
        const int end = std::min(to, m.start + m.length);
        m.start = std::max(from, m.start) - from;
        m.length = end - from - m.start;
        out.push_back(m);
    }
    return out;
}

void SpellingSupport::attach(QPlainTextEdit *textBox, std::function<bool()> markup)
{
    if (!textBox)
        return;
    m_markupNow = std::move(markup);
    followMarkup();
    // The module keeps its panel for the life of the process: a window before this one may
    // have left its highlighter there.
    for (QSyntaxHighlighter *h : textBox->document()->findChildren<QSyntaxHighlighter *>(
             QLatin1String(ObjectName::SpellingHighlighter))) {
        // If this support already highlights the document, attaching again changes nothing, and
        // the filter is not installed twice. Any other highlighter found is deleted, so only one
        // underlines.
        if (static_cast<Highlighter *>(h)->support() == this)
            return;
        delete h;
    }
    new Highlighter(this, textBox->document());
    // The filter watches the viewport, which receives the context-menu events; eventFilter finds
    // the text box as the viewport's parent.
    textBox->viewport()->installEventFilter(this);
}

bool SpellingSupport::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    auto *textBox = qobject_cast<QPlainTextEdit *>(watched->parent());
    const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
    std::unique_ptr<QMenu> menu = textBox ? contextMenu(textBox, menuEvent->pos()) : nullptr;
    // Returning false lets the text box show its own menu when no misspelt word lies under the
    // click.
    if (!menu)
        return false;
    menu->exec(menuEvent->globalPos());
    return true;
}

std::unique_ptr<QMenu> SpellingSupport::contextMenu(QPlainTextEdit *textBox, const QPoint &pos)
{
    const QTextCursor at = textBox->cursorForPosition(pos);
    const QTextBlock block = at.block();
    const int inBlock = at.position() - block.position();
    spelling::Misspelling hit;
    for (const spelling::Misspelling &m : misspellings(block))
        if (inBlock >= m.start && inBlock <= m.start + m.length)
            hit = m;
    if (hit.word.isEmpty())
        return nullptr;

    std::unique_ptr<QMenu> menu(textBox->createStandardContextMenu(pos));
    menu->setObjectName(QLatin1String(ObjectName::SpellingMenu));
    QAction *first = menu->actions().value(0);
    const QStringList suggestions = m_checker->suggestions(hit.word);
    QList<QAction *> ours;
    for (const QString &s : suggestions) {
        QAction *a = new QAction(s, menu.get());
        // Copied by value because the lambda holds no pointer to this support; its context object
        // is the text box.
        const bool markup = m_markup;
        connect(a, &QAction::triggered, textBox, [block, hit, s, markup] {
            const int from = block.position() + hit.start, to = from + hit.length;
            // The tags inside the word stay behind the suggestion, each keeping its partner.
            QString kept;
            if (markup) {
                const QString all = block.document()->toPlainText();
                const std::vector<int> at = kxa::markup::visiblePositions(all);
                // Example: the word is h<i>e</i>y at from 0, to 10, with visible positions 0, 4
                // and 9. k goes 0 → 1 → 5 → 10 and collects "", "<i>" and "</i>", so kept is
                // "<i></i>", which follows the suggestion.
                int k = from;
                for (auto it = std::lower_bound(at.begin(), at.end(), from);
                     it != at.end() && *it < to; ++it) {
                    kept += all.midRef(k, *it - k);
                    k = *it + 1;
                }
                kept += all.midRef(k, to - k);
            }
            QTextCursor c(block);
            c.setPosition(from);
            c.setPosition(to, QTextCursor::KeepAnchor);
            c.insertText(s + kept);
        });
        ours.append(a);
    }
    if (suggestions.isEmpty()) {
        QAction *none = new QAction(tr("(no suggestions)"), menu.get());
        none->setEnabled(false);
        ours.append(none);
    }
    QAction *add =
        new QAction(tr("Add \"%1\" to the Project's Word List").arg(hit.word), menu.get());
    add->setObjectName(QLatin1String(ObjectName::AddWordAction));
    connect(add, &QAction::triggered, this, [this, hit] { addWord(hit.word); });
    QAction *skip = new QAction(tr("Ignore \"%1\"").arg(hit.word), menu.get());
    skip->setObjectName(QLatin1String(ObjectName::IgnoreWordAction));
    connect(skip, &QAction::triggered, this, [this, hit] { ignore(hit.word); });
    ours << add << skip;
    // The spelling entries go above the text box's standard entries, with a separator between
    // them.
    menu->insertActions(first, ours);
    menu->insertSeparator(first);
    return menu;
}
