/*
 * Shows the editor's captions as a sortable table in a dock, with number, start, end, duration,
 * characters per second and text columns. Text and the three time columns are edited in place.
 * CaptionListModel reads every cell from the editor on demand, writes edits back through setTexts
 * and setSpan, and shows readability warnings as icons and tooltips. CaptionListDock puts the
 * model behind a sort proxy, refreshes once a burst of edits settles, keeps the playing row in
 * sight, and mirrors the selection held elsewhere. m_syncing stops the list's own selection
 * changes and the ones pushed in from outside from feeding each other.
 */
#include "host/window/captionlist.h"

#include "host/edit/editor.h"
#include "host/subtitles/readability.h"
#include "host/project/timecode.h"
#include "host/window/objectnames.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUndoStack>
#include <algorithm>
#include <climits>
#include <vector>

namespace {

// A caption's lines shown on one row.
const QString LineBreak = QStringLiteral(" \u21b5 ");

// The text is edited in a box of its own lines: Enter takes it, Shift+Enter breaks the line.
class TextDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        // Tab moves focus instead of inserting a tab. The delegate filters its own editor's keys;
        // the const_cast is needed because createEditor is const.
        auto *edit = new QPlainTextEdit(parent);
        edit->setObjectName(QLatin1String(ObjectName::CaptionTextEdit));
        edit->setTabChangesFocus(true);
        edit->installEventFilter(const_cast<TextDelegate *>(this));
        return edit;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = static_cast<QPlainTextEdit *>(editor);
        edit->setPlainText(index.data(Qt::EditRole).toString());
        // The whole text is selected, so typing replaces it.
        edit->selectAll();
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        // The plain text is handed over with its newlines, which setData stores as the caption's
        // lines.
        model->setData(index, static_cast<QPlainTextEdit *>(editor)->toPlainText(), Qt::EditRole);
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override
    {
        // Room for two lines below the row.
        QRect r = option.rect;
        // The editor is at least three line spacings plus 8 px tall; on a shorter row it covers
        // the rows below.
        r.setHeight(qMax(r.height(), option.fontMetrics.lineSpacing() * 3 + 8));
        editor->setGeometry(r);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = qobject_cast<QPlainTextEdit *>(watched);
        if (edit && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter without Shift commits and closes, and returning true keeps the newline out.
            // Shift+Enter falls through to QPlainTextEdit, which breaks the line. Only Shift is
            // tested, so Ctrl+Enter also commits.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & Qt::ShiftModifier)) {
                emit const_cast<TextDelegate *>(this)->commitData(edit);
                emit const_cast<TextDelegate *>(this)->closeEditor(edit);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }
};

} // namespace

CaptionListModel::CaptionListModel(Editor *editor, QObject *parent)
    : QAbstractTableModel(parent), m_editor(editor)
{
}

int CaptionListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no rows.
    return parent.isValid() ? 0 : m_editor->captionCount();
}

int CaptionListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString CaptionListModel::text(int caption) const
{
    const kxa::DObject *o = m_editor->captionObject(caption);
    // A missing caption object gives an empty string. Content is read as UTF-8 bytes.
    return o ? QString::fromUtf8(
                   o->get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes())
             : QString();
}

QVariant CaptionListModel::data(const QModelIndex &index, int role) const
{
    const int i = index.row();
    // Rows beyond the current caption count return nothing.
    if (!index.isValid() || i >= m_editor->captionCount())
        return QVariant();
    const kxa::Span s = m_editor->span(i);
    const double seconds = m_editor->frameRate().secondsOf(s.start, s.duration);
    const int chars = readability::visibleLength(text(i));
    // A zero-length caption shows 0 instead of dividing by zero. For example, 42 visible
    // characters over 3.5 s give 12.0.
    const double cps = seconds > 0 ? chars / seconds : 0;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Number:
            return i + 1;
        case Start:
            return m_editor->timecode(s.start);
        case End:
            return m_editor->timecode(s.end());
        case Duration:
            return m_editor->timecode(s.duration);
        case Cps:
            return QString::number(cps, 'f', 1);
        case Text:
            // Newlines become the LineBreak mark, so each caption fits on one table line.
            return text(i).split(QLatin1Char('\n')).join(LineBreak);
        }
        break;
    case Qt::EditRole:
        if (index.column() == Text)
            return text(i);
        // Time columns edit as the displayed timecode, which setData parses back with parseTime.
        if (index.column() >= Start && index.column() <= Duration)
            return data(index, Qt::DisplayRole);
        break;
    // Sorting uses frame numbers and raw numbers, not timecode strings; Number sorts by caption
    // index.
    case SortRole:
        switch (index.column()) {
        case Number:
            return i;
        case Start:
            return qlonglong(s.start);
        case End:
            return qlonglong(s.end());
        case Duration:
            return qlonglong(s.duration);
        case Cps:
            return cps;
        case Text:
            return text(i);
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == Text && m_warnings.contains(i))
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        break;
    case Qt::ToolTipRole:
        if (m_warnings.contains(i))
            return m_warnings.value(i).join(QLatin1Char('\n'));
        break;
    case Qt::FontRole:
        // The row whose span holds the playhead's time is drawn in bold.
        if (kxa::spanContains(m_editor->captionObject(i)->user, m_editor->currentTime())) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        break;
    case Qt::TextAlignmentRole:
        // Every column except Text is right-aligned.
        if (index.column() != Text)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
    return QVariant();
}

QVariant CaptionListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case Number:
        return tr("#");
    case Start:
        return tr("Start");
    case End:
        return tr("End");
    case Duration:
        return tr("Duration");
    case Cps:
        return tr("CPS");
    case Text:
        return tr("Text");
    }
    return QVariant();
}

Qt::ItemFlags CaptionListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Number and CPS stay read-only.
    if (index.column() == Text || (index.column() >= Start && index.column() <= Duration))
        f |= Qt::ItemIsEditable;
    return f;
}

bool CaptionListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int i = index.row();
    if (role != Qt::EditRole || !index.isValid() || i >= m_editor->captionCount())
        return false;
    if (index.column() == Text) {
        // Into the caption's record: a row typed into makes no canvas item.
        return m_editor->setTexts({{i, value.toString()}}, QString()) > 0;
    }
    // Unparsable input is rejected, and the cell keeps its old value.
    const std::optional<qint32> time = m_editor->parseTime(value.toString());
    if (!time)
        return false;
    kxa::Span s = m_editor->span(i);
    // The span's track is filled from trackOf before the span is written back.
    s.track = quint32(m_editor->trackOf(i));
    QString step;
    switch (index.column()) {
    case Start:
        // The caption moves; its length stays.
        if (qint64(*time) + s.duration > INT_MAX)
            return false;
        s.start = *time;
        step = tr("Start Time");
        break;
    case End:
        // The end must come after the start; the duration follows from it. Start 100 with end 130
        // gives a duration of 30.
        if (*time <= s.start)
            return false;
        s.duration = *time - s.start;
        step = tr("End Time");
        break;
    case Duration:
        // The duration must be positive and keep the end within int range.
        if (*time <= 0 || qint64(s.start) + *time > INT_MAX)
            return false;
        s.duration = *time;
        step = tr("Duration");
        break;
    default:
        return false;
    }
    // One undo step per edit, named after the column.
    m_editor->setSpan(i, s, step);
    return true;
}

void CaptionListModel::setWarnings(const QHash<int, QStringList> &warnings)
{
    // Identical warnings emit nothing. Otherwise every row is repainted, but only for its icon and
    // tooltip.
    if (warnings == m_warnings)
        return;
    m_warnings = warnings;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1),
                         {Qt::DecorationRole, Qt::ToolTipRole});
}

void CaptionListModel::refresh()
{
    // A reset makes views re-read the row count and every cell and drop their selection, which the
    // dock then restores.
    beginResetModel();
    endResetModel();
}

void CaptionListModel::timeChanged()
{
    // Every row's font is refreshed, because the bold row moves with the playhead.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::FontRole});
}

CaptionListDock::CaptionListDock(Editor *editor, QWidget *parent)
    : QDockWidget(tr("Captions"), parent), m_editor(editor),
      m_model(new CaptionListModel(editor, this)), m_sorted(new QSortFilterProxyModel(this)),
      m_view(new QTableView(this))
{
    setObjectName(QLatin1String(ObjectName::CaptionListDock));
    m_sorted->setSourceModel(m_model);
    // The proxy sorts by SortRole, not by the displayed text.
    m_sorted->setSortRole(CaptionListModel::SortRole);
    m_view->setObjectName(QLatin1String(ObjectName::CaptionList));
    m_view->setAccessibleName(tr("Captions"));
    m_view->setModel(m_sorted);
    m_view->setSortingEnabled(true);
    // The list starts in caption order.
    m_view->sortByColumn(CaptionListModel::Number, Qt::AscendingOrder);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Double-click or the platform's edit key opens an editor; plain Enter is handled in
    // eventFilter.
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_view->setItemDelegateForColumn(CaptionListModel::Text, new TextDelegate(m_view));
    m_view->verticalHeader()->hide();
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->horizontalHeader()->setSectionResizeMode(CaptionListModel::Text, QHeaderView::Stretch);
    m_view->installEventFilter(this);
    setWidget(m_view);

    // Edits come in bursts (an import, an undo of many): the rows follow once they settle.
    m_pending.setSingleShot(true);
    // A zero interval fires once control returns to the event loop. Restarting the timer during a
    // burst then yields a single refresh.
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &CaptionListDock::refresh);
    auto later = [this] { m_pending.start(); };
    connect(editor, &Editor::projectChanged, this, later);
    connect(editor, &Editor::timeFormatChanged, this, later);
    connect(editor->undoStack(), &QUndoStack::indexChanged, this, later);
    // The playhead is not debounced: each time change runs followTime.
    connect(editor->playhead(), &Playhead::timeChanged, this, &CaptionListDock::followTime);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CaptionListDock::listSelectionChanged);
    refresh();
}

QList<int> CaptionListDock::selectedCaptions() const
{
    QList<int> captions;
    // Proxy rows are mapped back to caption indices and sorted ascending, whatever the display
    // order.
    for (const QModelIndex &row : m_view->selectionModel()->selectedRows())
        captions << m_sorted->mapToSource(row).row();
    std::sort(captions.begin(), captions.end());
    return captions;
}

void CaptionListDock::showSelection(const QList<int> &captions)
{
    // m_shown is stored even while syncing, so refresh can restore it later. When the change came
    // from the view itself, the view is left alone.
    m_shown = captions;
    if (m_syncing)
        return;
    m_syncing = true;
    // Rows that follow each other are one range: a selection of every row stays one range,
    // not one for each caption.
    std::vector<int> rows;
    rows.reserve(size_t(captions.size()));
    for (int i : captions) {
        const QModelIndex row = m_sorted->mapFromSource(m_model->index(i, 0));
        if (row.isValid())
            rows.push_back(row.row());
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    // Rows 2, 3, 4 and 7 become the ranges 2–4 and 7. The <= test also folds a repeated row into
    // its range.
    for (size_t k = 0; k < rows.size();) {
        size_t last = k;
        while (last + 1 < rows.size() && rows[last + 1] <= rows[last] + 1)
            ++last;
        selection.select(m_sorted->index(rows[k], 0),
                         m_sorted->index(rows[last], CaptionListModel::ColumnCount - 1));
        k = last + 1;
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The first given caption becomes the current row without changing the selection and is
    // scrolled into view.
    if (!captions.isEmpty()) {
        const QModelIndex first = m_sorted->mapFromSource(m_model->index(captions.first(), 0));
        m_view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        m_view->scrollTo(first);
    }
    m_syncing = false;
}

void CaptionListDock::setWarnings(const QHash<int, QStringList> &warnings)
{
    m_model->setWarnings(warnings);
}

void CaptionListDock::listSelectionChanged()
{
    if (m_syncing)
        return;
    // While listeners react to captionsSelected, a showSelection they call back only records
    // m_shown.
    m_syncing = true;
    m_shown = selectedCaptions();
    emit captionsSelected(m_shown);
    m_syncing = false;
}

void CaptionListDock::refresh()
{
    // The pending timer is stopped, so a direct call is not followed by a second refresh.
    m_pending.stop();
    // The current cell is kept as a caption index, because the reset loses it; with no current
    // cell the row is -1 and nothing is restored.
    const QModelIndex current = m_view->currentIndex();
    const int currentCaption = m_sorted->mapToSource(current).row();
    const int column = current.column();
    // The reset's own selection change must not be reported as an empty selection.
    m_syncing = true;
    m_model->refresh();
    m_syncing = false;
    // The selection the canvas and the timeline hold, kept across the new rows.
    QList<int> kept;
    // Indices that no longer exist after deletions are dropped.
    for (int i : qAsConst(m_shown))
        if (i < m_editor->captionCount())
            kept << i;
    showSelection(kept);
    // The current cell comes back on the same caption and column; a column of -1 becomes 0.
    if (currentCaption >= 0 && currentCaption < m_editor->captionCount())
        m_view->selectionModel()->setCurrentIndex(
            m_sorted->mapFromSource(m_model->index(currentCaption, qMax(0, column))),
            QItemSelectionModel::NoUpdate);
}

// The row playing now stays in sight, unless a row is being edited.
void CaptionListDock::followTime()
{
    // Repaints the bold row before deciding whether to scroll.
    m_model->timeChanged();
    const QWidget *focus = QApplication::focusWidget();
    // While an editor inside the view has focus, the list does not scroll; focus on the view
    // itself still scrolls.
    if (focus && focus != m_view && m_view->isAncestorOf(focus))
        return;
    // Scrolls to the lowest-numbered caption holding the time; with none, the list stays where it
    // is.
    for (int i = 0; i < m_editor->captionCount(); ++i)
        if (kxa::spanContains(m_editor->captionObject(i)->user, m_editor->currentTime())) {
            m_view->scrollTo(m_sorted->mapFromSource(m_model->index(i, 0)));
            return;
        }
}

// Enter edits the current row's text (or the time under the cursor); Up and Down move.
bool CaptionListDock::eventFilter(QObject *watched, QEvent *event)
{
    // An open editor takes its own keys; these reach the view only outside one.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only plain Enter is taken. An invalid current cell passes the key on.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            QModelIndex current = m_view->currentIndex();
            if (!current.isValid())
                return false;
            // On Number or CPS, Enter edits that row's text instead.
            if (!(current.flags() & Qt::ItemIsEditable))
                current = current.siblingAtColumn(CaptionListModel::Text);
            m_view->setCurrentIndex(current);
            m_view->edit(current);
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}
