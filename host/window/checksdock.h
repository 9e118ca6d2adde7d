#pragma once

#include "host/subtitles/readability.h"

#include <QDockWidget>
#include <QHash>
#include <QStringList>
#include <QTimer>

class CheckMarks;
class Editor;
class QComboBox;
class SpellingSupport;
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

    // The project's guidelines, or the user's own limits when the project chose none.
    readability::Thresholds thresholds() const;
    // The project keeps these limits (with the profile that has them); they are the user's own
    // limits from now on, too.
    void setThresholds(const readability::Thresholds &thresholds);
    // Misspelt words are faults too, in the language chosen here.
    void setSpelling(SpellingSupport *spelling);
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
    void showProfiles();
    void showLanguages();
    void chooseProfile(int index);

    Editor *m_editor;
    std::unique_ptr<CheckMarks> m_marks;
    QTreeWidget *m_list = nullptr;
    QLabel *m_summary = nullptr;
    QComboBox *m_profiles = nullptr;
    QComboBox *m_languages = nullptr;
    SpellingSupport *m_spelling = nullptr;
    QTimer m_pending;
    readability::Thresholds m_thresholds;
    std::vector<readability::Problem> m_problems;
};
