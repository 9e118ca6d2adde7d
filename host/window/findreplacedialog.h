#pragma once

#include "host/subtitles/findreplace.h"

#include <QDialog>
#include <QTimer>

class Editor;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Finds text in every caption and replaces it: each hit listed with its caption's start, a
// click goes to the caption, Replace All is one undo step.
class FindReplaceDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit FindReplaceDialog(Editor *editor, QWidget *parent = nullptr);

    // Shown with the focus in the find field, or in the replace field.
    void showFind();
    void showReplace();
    // Lists the hits now rather than after the next change settles.
    void refresh();
    int hitCount() const { return int(m_hits.size()); }
    // Replaces every hit as one step; returns how many.
    int replaceAll();
    // Replaces the hit selected in the list (else the first) and selects the next one.
    void replaceOne();

signals:
    void captionActivated(int index);

private:
    findreplace::Options options() const;
    QStringList texts() const;
    void goTo(QTreeWidgetItem *item);

    Editor *m_editor;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QCheckBox *m_regex = nullptr;
    QCheckBox *m_wholeWord = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QLabel *m_status = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_replaceOne = nullptr;
    QPushButton *m_replaceAll = nullptr;
    QTimer m_pending;
    std::vector<findreplace::Hit> m_hits;
};
