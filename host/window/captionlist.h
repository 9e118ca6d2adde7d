#pragma once

#include <QAbstractTableModel>
#include <QDockWidget>
#include <QHash>
#include <QStringList>
#include <QTimer>

class Editor;
class QSortFilterProxyModel;
class QTableView;

// Every caption of the project as a row: number, start, end, duration, characters per second
// and text, with the checks' warnings. Text and times are edited in place, each edit one undo
// step.
class CaptionListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Number, Start, End, Duration, Cps, Text, ColumnCount };
    // What the list sorts by: numbers where the column shows a time or a count.
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit CaptionListModel(Editor *editor, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The checks' findings, by caption.
    void setWarnings(const QHash<int, QStringList> &warnings);
    // Rows again after captions came or went or changed.
    void refresh();
    // The captions playing now are shown in bold.
    void timeChanged();

private:
    QString text(int caption) const;

    Editor *m_editor;
    QHash<int, QStringList> m_warnings;
};

class CaptionListDock final : public QDockWidget
{
    Q_OBJECT
public:
    explicit CaptionListDock(Editor *editor, QWidget *parent = nullptr);

    QTableView *view() const { return m_view; }
    CaptionListModel *model() const { return m_model; }
    // The captions selected in the list, by index.
    QList<int> selectedCaptions() const;
    // Selects these captions' rows, as the canvas and the timeline have them.
    void showSelection(const QList<int> &captions);
    void setWarnings(const QHash<int, QStringList> &warnings);

signals:
    // The user selected these captions in the list.
    void captionsSelected(const QList<int> &captions);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void listSelectionChanged();
    void refresh();
    void followTime();

    Editor *m_editor;
    CaptionListModel *m_model;
    QSortFilterProxyModel *m_sorted;
    QTableView *m_view;
    QTimer m_pending;
    QList<int> m_shown;
    bool m_syncing = false;
};
