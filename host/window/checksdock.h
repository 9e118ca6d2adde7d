#pragma once

#include "host/subtitles/readability.h"
#include "host/project/timecode.h"
#include "kxalib/value.h"

#include <QDockWidget>
#include <QHash>
#include <QStringList>
#include <QSizeF>
#include <QTimer>
#include <memory>
#include <vector>

namespace kxa {
class DObject;
}

class CheckMarks;
class Editor;
class QComboBox;
class SpellingSupport;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// Lists every readability problem of the project's captions and marks their clips; a double
// click goes to the caption. The checks run again shortly after every change: only the captions
// that changed and those whose timing they touch, unless the captions were added or removed or
// the limits, the language or the frame rate changed.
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
    // Captions are held to the film's shot changes (frames) as well.
    void setCuts(const std::vector<int> &cuts);
    // Runs the checks now rather than after the next change settles.
    void recheck();
    int problemCount() const { return m_problemCount; }

signals:
    void captionActivated(int index);
    // After every check: the problems' messages by caption.
    void warningsChanged(const QHash<int, QStringList> &warnings);

private:
    // What a caption's own checks come from, to see whether they must run again.
    struct Checked
    {
        const kxa::DObject *object = nullptr;
        kxa::Value content;
        kxa::Value font;
        bool wrap = false;
        bool markup = false;
        QSizeF box;
        std::vector<readability::Problem> own;
        std::vector<readability::Problem> spelt;
        readability::Timing timing;
        // What the list shows for the caption: its rules, then its spelling.
        std::vector<readability::Problem> listed;
    };

    void recheckAll();
    void readCaption(int i, Checked &checked, readability::Caption &caption) const;
    void list(int i, const readability::Thresholds &limits);
    QList<QTreeWidgetItem *> rowsOf(int i) const;
    void showSummary();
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
    // The last check: each caption's inputs and results, and the captions by start.
    bool m_checkAll = true;
    FrameRate m_fps = FrameRate(0);
    timecode::Style m_timecodeStyle = timecode::Style::Standard;
    readability::Thresholds m_checkedLimits;
    std::vector<readability::Caption> m_captions;
    std::vector<Checked> m_checked;
    std::vector<int> m_order;
    QHash<int, QStringList> m_reasons;
    int m_problemCount = 0;
    std::vector<int> m_cuts;
};
