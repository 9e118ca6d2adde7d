#include "host/window/checksdock.h"

#include "host/edit/editor.h"
#include "host/subtitles/drawnlines.h"
#include "host/timeline/checkmarks.h"
#include "host/timeline/timecode.h"
#include "host/window/readabilitydialog.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int CaptionRole = Qt::UserRole + 1;
}

ChecksDock::ChecksDock(Editor *editor, QWidget *parent)
    : QDockWidget(tr("Checks"), parent), m_editor(editor),
      m_marks(std::make_unique<CheckMarks>(editor))
{
    setObjectName(QStringLiteral("checksDock"));
    auto *pane = new QWidget(this);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    m_summary = new QLabel(pane);
    m_summary->setObjectName(QStringLiteral("checksSummary"));
    auto *settings = new QPushButton(tr("Limits..."), pane);
    settings->setObjectName(QStringLiteral("checksSettingsButton"));
    top->addWidget(m_summary, 1);
    top->addWidget(settings);
    layout->addLayout(top);
    m_list = new QTreeWidget(pane);
    m_list->setObjectName(QStringLiteral("checksList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({tr("Start"), tr("Caption"), tr("Problem")});
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->setColumnWidth(0, 70);
    m_list->setColumnWidth(1, 160);
    layout->addWidget(m_list);
    setWidget(pane);

    QSettings stored;
    m_thresholds = readability::Thresholds::load(stored);

    m_pending.setSingleShot(true);
    m_pending.setInterval(150);
    connect(&m_pending, &QTimer::timeout, this, &ChecksDock::recheck);
    auto later = [this] { m_pending.start(); };
    connect(editor, &Editor::projectChanged, this, later);
    connect(editor->undoStack(), &QUndoStack::indexChanged, this, later);
    connect(settings, &QPushButton::clicked, this, &ChecksDock::editThresholds);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ChecksDock::activate);
    m_pending.start();
}

ChecksDock::~ChecksDock() = default;

void ChecksDock::setThresholds(const readability::Thresholds &thresholds)
{
    m_thresholds = thresholds;
    QSettings stored;
    m_thresholds.save(stored);
    recheck();
}

void ChecksDock::editThresholds()
{
    ReadabilityDialog dialog(m_thresholds, this);
    if (dialog.exec() == QDialog::Accepted)
        setThresholds(dialog.thresholds());
}

void ChecksDock::recheck()
{
    m_pending.stop();
    const int n = m_editor->captionCount();
    std::vector<readability::Caption> captions;
    captions.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const kxa::DObject *o = m_editor->captionObject(i);
        readability::Caption c;
        if (o->user) {
            c.start = o->user->startPts;
            c.duration = o->user->duration;
        }
        c.text =
            QString::fromUtf8(o->get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes());
        const drawnlines::Layout drawn = drawnlines::ofCaption(*o);
        c.drawnLines = drawn.lines;
        c.overflows = drawn.overflows;
        captions.push_back(std::move(c));
    }
    const int fps = m_editor->frameRate();
    m_problems = readability::check(captions, m_thresholds, fps);

    // Listed in playing order, as a person works through them.
    std::vector<size_t> order(m_problems.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return captions[size_t(m_problems[a].caption)].start <
               captions[size_t(m_problems[b].caption)].start;
    });
    QHash<int, QStringList> reasons;
    QList<QTreeWidgetItem *> rows;
    rows.reserve(int(m_problems.size()));
    for (size_t k : order) {
        const readability::Problem &p = m_problems[k];
        reasons[p.caption].append(p.message);
        const readability::Caption &c = captions[size_t(p.caption)];
        const QString start = timecode::format(c.start, fps);
        QString text = c.text.simplified();
        if (text.size() > 60)
            text = text.left(59) + QChar(0x2026);
        auto *row = new QTreeWidgetItem({start, text, p.message});
        row->setData(0, CaptionRole, p.caption);
        rows.append(row);
    }
    m_list->clear();
    m_list->addTopLevelItems(rows);
    m_summary->setText(m_problems.empty()
                           ? tr("All captions are easy to read.")
                           : tr("%n problem(s) in %1 caption(s)", nullptr, int(m_problems.size()))
                                 .arg(reasons.size()));
    m_marks->show(reasons);
    emit warningsChanged(reasons);
}

void ChecksDock::activate(QTreeWidgetItem *item)
{
    if (item)
        emit captionActivated(item->data(0, CaptionRole).toInt());
}
