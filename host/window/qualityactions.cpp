/*
 * Builds three Edit-menu commands and wires them to the editor. Find and Replace both open one
 * shared dialog, made on first use. Break Lines rewraps the selected captions to the line length
 * the checks dock holds and reports the count through message. The dialog's caption activations
 * are passed on as this object's own captionActivated signal.
 */
#include "host/window/qualityactions.h"

#include "host/edit/editor.h"
#include "host/subtitles/linebreak.h"
#include "host/window/checksdock.h"
#include "host/window/findreplacedialog.h"
#include "host/window/objectnames.h"

#include <QAction>
#include <QMenu>

QualityActions::QualityActions(Editor *editor, ChecksDock *checks, QMenu *edit, QWidget *window,
                               std::function<QList<int>()> selected)
    : QObject(window), m_editor(editor), m_checks(checks), m_window(window),
      m_selected(std::move(selected))
{
    edit->addSeparator();
    auto add = [&](const char *name, const QString &text, const QKeySequence &key) {
        QAction *a = edit->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        // Window context lets the shortcut fire from any widget in the window, not only while the
        // menu is open; adding the action to the window is what puts it there.
        a->setShortcutContext(Qt::WindowShortcut);
        window->addAction(a);
        return a;
    };
    connect(add(ObjectName::FindAction, tr("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F)),
            &QAction::triggered, this, [this] { findReplace()->showFind(); });
    connect(add(ObjectName::ReplaceAction, tr("R&eplace..."), QKeySequence(Qt::CTRL | Qt::Key_H)),
            &QAction::triggered, this, [this] { findReplace()->showReplace(); });
    connect(add(ObjectName::BreakLinesAction, tr("&Break Lines"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)),
            &QAction::triggered, this, [this] {
                const int changed = breakLines(m_selected());
                emit message(tr("Broke the lines of %n caption(s).", nullptr, changed));
            });
}

FindReplaceDialog *QualityActions::findReplace()
{
    // Made once and kept: later calls reopen the same dialog, parented to the window, with its
    // fields as the user left them.
    if (!m_findReplace) {
        m_findReplace = new FindReplaceDialog(m_editor, m_window);
        connect(m_findReplace, &FindReplaceDialog::captionActivated, this,
                &QualityActions::captionActivated);
    }
    return m_findReplace;
}

int QualityActions::breakLines(const QList<int> &captions)
{
    const int limit = m_checks->thresholds().maxLineLength;
    QList<QPair<int, QString>> texts;
    for (int i : captions)
        texts.append({i, linebreak::rewrap(m_editor->text(i), limit)});
    return m_editor->setTexts(texts, tr("Break Lines"));
}
