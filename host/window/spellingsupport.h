#pragma once

#include "host/subtitles/spelling.h"

#include <QObject>
#include <functional>
#include <memory>

class Editor;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QTextBlock;

// The project's spelling: a dictionary for its language with its own words, misspelt words
// underlined in the caption text box with suggestions, "add to the project's word list" and
// "ignore" on right-click.
class SpellingSupport final : public QObject
{
    Q_OBJECT
public:
    explicit SpellingSupport(Editor *editor, QObject *parent = nullptr);
    ~SpellingSupport() override;

    // The project's language, or the default one when the project names none.
    QString language() const;
    const spelling::Checker &checker() const { return *m_checker; }
    void setLanguage(const QString &language);
    // Undoable: the project keeps the word.
    void addWord(const QString &word);
    // For this session.
    void ignore(const QString &word);
    // Underlines misspelt words in the text box and offers suggestions on right-click. The
    // text box itself is not changed; once per text box. With markup the text box shows a
    // caption whose text carries inline tags: only the words a person reads are checked. A
    // function is asked again after every edit, undo and redo, so that the text box follows a
    // caption whose markup changes while it is shown.
    void attach(QPlainTextEdit *textBox, std::function<bool()> markup);
    void attach(QPlainTextEdit *textBox, bool markup = false)
    {
        attach(textBox, [markup] { return markup; });
    }
    // The misspelt words of the block, where they lie in it.
    std::vector<spelling::Misspelling> misspellings(const QTextBlock &block) const;
    // The text box's menu at pos (viewport coordinates) with the suggestions for the misspelt
    // word there; null when the word there is spelt right.
    std::unique_ptr<QMenu> contextMenu(QPlainTextEdit *textBox, const QPoint &pos);

signals:
    // The language, the word list or the ignored words changed.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reload();
    void followMarkup();

    Editor *m_editor;
    std::unique_ptr<spelling::Checker> m_checker;
    QStringList m_ignored;
    bool m_markup = false;
    std::function<bool()> m_markupNow;
};
