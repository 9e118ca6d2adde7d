#pragma once

#include <QList>
#include <QObject>
#include <functional>

class ChecksDock;
class Editor;
class FindReplaceDialog;
class QMenu;
class QWidget;

// The Edit menu's commands for the captions' wording: find and replace across all captions,
// and breaking the selected captions' lines to the guide's line length.
class QualityActions final : public QObject
{
    Q_OBJECT
public:
    // selected gives the indexes of the selected captions.
    QualityActions(Editor *editor, ChecksDock *checks, QMenu *edit, QWidget *window,
                   std::function<QList<int>()> selected);

    FindReplaceDialog *findReplace();
    // Rewraps the captions' texts as one undo step; returns how many changed.
    int breakLines(const QList<int> &captions);

signals:
    void captionActivated(int index);
    void message(const QString &text);

private:
    Editor *m_editor;
    ChecksDock *m_checks;
    QWidget *m_window;
    std::function<QList<int>()> m_selected;
    FindReplaceDialog *m_findReplace = nullptr;
};
