#pragma once

#include "host/subtitles/readability.h"

#include <QDockWidget>
#include <QHash>
#include <QStringList>
#include <QTimer>

class CheckMarks;
class Editor;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// Lists every readability problem of the project's captions and marks their clips; a double
// click goes to the caption. The checks run again shortly after every change.
class ChecksDock final : public QDockWidget
{
    Q_OBJECT
public:
    explicit ChecksDock(Editor *editor, QWidget *parent = nullptr);
    ~ChecksDock() override;

    const readability::Thresholds &thresholds() const { return m_thresholds; }
    void setThresholds(const readability::Thresholds &thresholds);
    // Runs the checks now rather than after the next change settles.
    void recheck();
    int problemCount() const { return int(m_problems.size()); }

signals:
    void captionActivated(int index);
    // After every check: the problems' messages by caption.
    void warningsChanged(const QHash<int, QStringList> &warnings);

private:
    void editThresholds();
    void activate(QTreeWidgetItem *item);

    Editor *m_editor;
    std::unique_ptr<CheckMarks> m_marks;
    QTreeWidget *m_list = nullptr;
    QLabel *m_summary = nullptr;
    QTimer m_pending;
    readability::Thresholds m_thresholds;
    std::vector<readability::Problem> m_problems;
};
