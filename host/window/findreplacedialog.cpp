/*
 * Lists every place the find text occurs in the captions' shown text, and applies replacements
 * through the editor. refresh() rebuilds m_hits and the list from findreplace::findAll. Typing and
 * editor changes only restart a 150 ms timer, so the list is rebuilt once they settle; the option
 * boxes and both replace buttons refresh at once. Each replace path refreshes first, so it acts on
 * hits in the present text. It then sends the new texts to Editor::setTexts as one named step and
 * refreshes again. Each row stores its hit's index in m_hits, which is how a row maps back to a
 * hit.
 */
#include "host/window/findreplacedialog.h"

#include "host/edit/editor.h"
#include "host/subtitles/inlinetags.h"
#include "host/project/timecode.h"
#include "host/window/objectnames.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {
// The item data role under which each row keeps its index into m_hits.
constexpr int HitRole = Qt::UserRole + 1;

// True only when the caption has an object whose Markup entry is true; a caption with no object or
// no entry counts as plain text for findreplace::replace.
bool holdsMarkup(const Editor *editor, int i)
{
    const kxa::DObject *o = editor->captionObject(i);
    return o && o->get_data(kxa::Key::Markup, kxa::Value::boolean(false), false).toBool();
}
} // namespace

FindReplaceDialog::FindReplaceDialog(Editor *editor, QWidget *parent)
    : QDialog(parent), m_editor(editor)
{
    setObjectName(QLatin1String(ObjectName::FindReplaceDialog));
    setWindowTitle(tr("Find and Replace"));
    m_find = new QLineEdit(this);
    m_find->setObjectName(QLatin1String(ObjectName::FindEdit));
    m_find->setClearButtonEnabled(true);
    m_replace = new QLineEdit(this);
    m_replace->setObjectName(QLatin1String(ObjectName::ReplaceEdit));
    m_regex = new QCheckBox(tr("Regular e&xpression"), this);
    m_regex->setObjectName(QLatin1String(ObjectName::RegexBox));
    m_wholeWord = new QCheckBox(tr("&Whole words"), this);
    m_wholeWord->setObjectName(QLatin1String(ObjectName::WholeWordBox));
    m_matchCase = new QCheckBox(tr("Match &case"), this);
    m_matchCase->setObjectName(QLatin1String(ObjectName::MatchCaseBox));
    m_status = new QLabel(this);
    m_status->setObjectName(QLatin1String(ObjectName::FindStatus));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QLatin1String(ObjectName::HitList));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({tr("Start"), tr("Caption")});
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->setColumnWidth(0, 90);
    m_replaceOne = new QPushButton(tr("&Replace"), this);
    m_replaceOne->setObjectName(QLatin1String(ObjectName::ReplaceButton));
    m_replaceAll = new QPushButton(tr("Replace &All"), this);
    m_replaceAll->setObjectName(QLatin1String(ObjectName::ReplaceAllButton));
    // Return in a field must never replace anything.
    m_replaceOne->setAutoDefault(false);
    m_replaceAll->setAutoDefault(false);
    auto *close = new QPushButton(tr("Close"), this);
    close->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(tr("&Find:"), this), 0, 0);
    fields->addWidget(m_find, 0, 1);
    fields->addWidget(new QLabel(tr("Replace &with:"), this), 1, 0);
    fields->addWidget(m_replace, 1, 1);
    // The labels are read back from the grid to set their buddies, so their Alt mnemonics move the
    // focus into the fields.
    static_cast<QLabel *>(fields->itemAtPosition(0, 0)->widget())->setBuddy(m_find);
    static_cast<QLabel *>(fields->itemAtPosition(1, 0)->widget())->setBuddy(m_replace);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(m_regex);
    boxes->addWidget(m_wholeWord);
    boxes->addWidget(m_matchCase);
    boxes->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_replaceOne);
    buttons->addWidget(m_replaceAll);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(boxes);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(560, 420);

    // Single shot, restarted by each change, so a burst of keystrokes leads to one refresh 150 ms
    // after the last of them.
    m_pending.setSingleShot(true);
    m_pending.setInterval(150);
    connect(&m_pending, &QTimer::timeout, this, &FindReplaceDialog::refresh);
    // A hidden dialog schedules nothing; showFind() refreshes when the dialog is shown again.
    auto later = [this] {
        if (isVisible())
            m_pending.start();
    };
    connect(m_find, &QLineEdit::textChanged, this, later);
    // The buttons work at once; they find the hits themselves.
    connect(m_find, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_replaceOne->setEnabled(!text.isEmpty());
        m_replaceAll->setEnabled(!text.isEmpty());
    });
    // Toggling an option is one event, so it refreshes at once without the timer.
    for (QCheckBox *box : {m_regex, m_wholeWord, m_matchCase})
        connect(box, &QCheckBox::toggled, this, &FindReplaceDialog::refresh);
    connect(editor, &Editor::projectChanged, this, later);
    connect(editor->undoStack(), &QUndoStack::indexChanged, this, later);
    connect(m_list, &QTreeWidget::itemClicked, this, &FindReplaceDialog::goTo);
    connect(m_list, &QTreeWidget::itemActivated, this, &FindReplaceDialog::goTo);
    connect(m_replaceOne, &QPushButton::clicked, this, &FindReplaceDialog::replaceOne);
    connect(m_replaceAll, &QPushButton::clicked, this, &FindReplaceDialog::replaceAll);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The editor's keys work here too.
    auto *findKey = new QAction(this);
    findKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(findKey, &QAction::triggered, this, &FindReplaceDialog::showFind);
    auto *replaceKey = new QAction(this);
    replaceKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(replaceKey, &QAction::triggered, this, &FindReplaceDialog::showReplace);
    addActions({findKey, replaceKey});
    // Fills the list, the status and the buttons' state before the dialog is first shown.
    refresh();
}

void FindReplaceDialog::showFind()
{
    show();
    raise();
    activateWindow();
    m_find->setFocus(Qt::ShortcutFocusReason);
    m_find->selectAll();
    // Needed because changes made while the dialog was hidden scheduled no refresh.
    refresh();
}

void FindReplaceDialog::showReplace()
{
    showFind();
    // Runs after showFind(), so the replace field ends up with the focus that showFind() gave the
    // find field.
    m_replace->setFocus(Qt::ShortcutFocusReason);
    m_replace->selectAll();
}

findreplace::Options FindReplaceDialog::options() const
{
    findreplace::Options o;
    o.regularExpression = m_regex->isChecked();
    o.wholeWord = m_wholeWord->isChecked();
    o.matchCase = m_matchCase->isChecked();
    return o;
}

QStringList FindReplaceDialog::texts() const
{
    // What a person reads: inline tags are no text to find.
    QStringList texts;
    for (int i = 0; i < m_editor->captionCount(); ++i) {
        const kxa::DObject *o = m_editor->captionObject(i);
        // Text i stays at index i even for a caption with no object, so a hit's caption number
        // indexes both this list and the editor.
        texts.append(o ? inlinetags::shownText(*o) : m_editor->text(i));
    }
    return texts;
}

void FindReplaceDialog::refresh()
{
    m_pending.stop();
    QString error;
    // With an invalid pattern, error receives the reason, which the status line shows below.
    const QRegularExpression re = findreplace::expression(m_find->text(), options(), &error);
    const QStringList all = texts();
    m_hits = findreplace::findAll(all, re);
    QList<QTreeWidgetItem *> rows;
    rows.reserve(int(m_hits.size()));
    for (size_t k = 0; k < m_hits.size(); ++k) {
        const findreplace::Hit &h = m_hits[k];
        const QString &text = all.at(h.caption);
        // The hit in brackets, with some of the text around it.
        const int from = qMax(0, h.start - 30);
        QString shown = text.mid(from, h.start - from) + QStringLiteral("[") +
                        text.mid(h.start, h.length) + QStringLiteral("]") +
                        text.mid(h.start + h.length, 30);
        // A newline becomes the return arrow sign, so a two-line caption still fits on one row.
        shown.replace(QLatin1Char('\n'), QChar(0x21B5));
        auto *row =
            new QTreeWidgetItem({m_editor->timecode(m_editor->span(h.caption).start), shown});
        row->setData(0, HitRole, int(k));
        rows.append(row);
    }
    m_list->clear();
    m_list->addTopLevelItems(rows);
    // A set, so several hits in one caption count that caption once.
    QSet<int> captions;
    for (const findreplace::Hit &h : m_hits)
        captions.insert(h.caption);
    if (m_find->text().isEmpty())
        m_status->clear();
    else if (!re.isValid())
        m_status->setText(error);
    else
        m_status->setText(tr("%n hit(s)", nullptr, int(m_hits.size())) +
                          tr(" in %n caption(s)", nullptr, captions.size()));
    // These override the enabling done while typing: with no hits, both buttons are disabled even
    // when the field holds text.
    m_replaceOne->setEnabled(!m_hits.empty());
    m_replaceAll->setEnabled(!m_hits.empty());
}

void FindReplaceDialog::goTo(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const size_t k = size_t(item->data(0, HitRole).toInt());
    if (k < m_hits.size())
        emit captionActivated(m_hits[k].caption);
}

int FindReplaceDialog::replaceAll()
{
    // Refreshes so that m_hits matches the present text even while a timed refresh is still
    // pending.
    refresh();
    const QRegularExpression re = findreplace::expression(m_find->text(), options());
    QList<QPair<int, QString>> changes;
    int total = 0;
    // Each caption is rewritten once with all of its hits, passing -1 where replaceOne() passes a
    // hit's start. A hit is skipped when its caption is the same as the hit just before it. n
    // returns each caption's count for the total.
    int previous = -1;
    for (const findreplace::Hit &h : m_hits) {
        if (h.caption == previous)
            continue;
        previous = h.caption;
        int n = 0;
        changes.append(
            {h.caption, findreplace::replace(m_editor->text(h.caption), re, m_replace->text(),
                                             options(), &n, -1, holdsMarkup(m_editor, h.caption))});
        total += n;
    }
    // All captions go in one setTexts call under the name Replace All.
    m_editor->setTexts(changes, tr("Replace All"));
    refresh();
    // Set after the refresh, which would otherwise replace this message with the hit count.
    m_status->setText(tr("Replaced %n hit(s).", nullptr, total));
    return total;
}

void FindReplaceDialog::replaceOne()
{
    refresh();
    if (m_hits.empty())
        return;
    QTreeWidgetItem *current = m_list->currentItem();
    // Rows are added in m_hits order, so a row's position is also its hit's index. With no current
    // item, the first hit is used; qMax covers the -1 that indexOfTopLevelItem gives for an item
    // it does not find.
    const int row = current ? m_list->indexOfTopLevelItem(current) : 0;
    const findreplace::Hit hit = m_hits[size_t(qMax(0, row))];
    const QRegularExpression re = findreplace::expression(m_find->text(), options());
    m_editor->setTexts(
        {{hit.caption,
          findreplace::replace(m_editor->text(hit.caption), re, m_replace->text(), options(),
                               nullptr, hit.start, holdsMarkup(m_editor, hit.caption))}},
        tr("Replace"));
    refresh();
    if (m_list->topLevelItemCount() > 0) {
        // Once the hit is replaced, the same position holds the hit that followed it, clamped to
        // the last row. Example: with 5 hits, replacing row 4 leaves 4 rows, and row 3 is
        // selected.
        QTreeWidgetItem *next = m_list->topLevelItem(qMin(row, m_list->topLevelItemCount() - 1));
        m_list->setCurrentItem(next);
        // goTo() emits captionActivated, so the editor also moves to the caption of the newly
        // selected hit.
        goTo(next);
    }
}
