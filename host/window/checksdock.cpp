#include "host/window/checksdock.h"

#include "host/edit/editor.h"
#include "host/subtitles/profiles.h"
#include "host/subtitles/drawnlines.h"
#include "host/timeline/checkmarks.h"
#include "host/timeline/timecode.h"
#include "host/window/readabilitydialog.h"
#include "host/window/spellingsupport.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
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
    m_profiles = new QComboBox(pane);
    m_profiles->setObjectName(QStringLiteral("checksProfileBox"));
    m_profiles->setToolTip(tr("The caption guide the project is checked against"));
    auto *settings = new QPushButton(tr("Limits..."), pane);
    settings->setObjectName(QStringLiteral("checksSettingsButton"));
    top->addWidget(new QLabel(tr("Guide:"), pane));
    top->addWidget(m_profiles, 1);
    top->addWidget(settings);
    layout->addLayout(top);
    auto *spellingRow = new QHBoxLayout;
    m_languages = new QComboBox(pane);
    m_languages->setObjectName(QStringLiteral("spellingLanguageBox"));
    m_languages->setToolTip(tr("The language the project's captions are spelt in"));
    m_languages->setEnabled(false);
    spellingRow->addWidget(new QLabel(tr("Spelling:"), pane));
    spellingRow->addWidget(m_languages, 1);
    layout->addLayout(spellingRow);
    layout->addWidget(m_summary);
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
    connect(editor, &Editor::guidelinesChanged, this, [this] {
        showProfiles();
        m_pending.start();
    });
    connect(m_profiles, QOverload<int>::of(&QComboBox::activated), this,
            &ChecksDock::chooseProfile);
    showProfiles();
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ChecksDock::activate);
    m_pending.start();
}

ChecksDock::~ChecksDock() = default;

void ChecksDock::setSpelling(SpellingSupport *spelling)
{
    m_spelling = spelling;
    m_languages->setEnabled(true);
    connect(spelling, &SpellingSupport::changed, this, [this] {
        showLanguages();
        m_pending.start();
    });
    connect(m_languages, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { m_spelling->setLanguage(m_languages->itemData(i).toString()); });
    showLanguages();
    m_pending.start();
}

void ChecksDock::showLanguages()
{
    const QSignalBlocker blocker(m_languages);
    m_languages->clear();
    m_languages->addItem(tr("None"), QStringLiteral("none"));
    for (const QString &language : spelling::availableLanguages())
        m_languages->addItem(QLocale(language).nativeLanguageName() + QLatin1String(" (") +
                                 language + QLatin1Char(')'),
                             language);
    const QString current = m_spelling->language();
    int i = m_languages->findData(spelling::isChecked(current) && current != QLatin1String("none")
                                      ? current
                                      : QStringLiteral("none"));
    if (i < 0) {
        m_languages->addItem(tr("%1 (no dictionary)").arg(current), current);
        i = m_languages->count() - 1;
    }
    m_languages->setCurrentIndex(i);
}

readability::Thresholds ChecksDock::thresholds() const
{
    return m_editor->guidelines() ? m_editor->guidelines()->limits : m_thresholds;
}

void ChecksDock::setThresholds(const readability::Thresholds &thresholds)
{
    m_thresholds = thresholds;
    QSettings stored;
    m_thresholds.save(stored);
    const std::optional<readability::Profile> profile =
        readability::profileWith(stored, thresholds);
    m_editor->setGuidelines(readability::Guidelines{profile ? profile->id : QString(), thresholds},
                            tr("Readability Limits"));
    recheck();
}

void ChecksDock::editThresholds()
{
    ReadabilityDialog dialog(thresholds(), this);
    if (dialog.exec() == QDialog::Accepted)
        setThresholds(dialog.thresholds());
    showProfiles();
}

// The user's own limits first, then every profile; custom numbers show as an entry of their
// own.
void ChecksDock::showProfiles()
{
    QSettings stored;
    const QSignalBlocker blocker(m_profiles);
    m_profiles->clear();
    m_profiles->addItem(tr("Your own limits"), QString());
    for (const readability::Profile &p : readability::allProfiles(stored))
        m_profiles->addItem(p.name, p.id);
    const auto &guidelines = m_editor->guidelines();
    if (!guidelines) {
        m_profiles->setCurrentIndex(0);
        return;
    }
    const std::optional<readability::Profile> p =
        readability::findProfile(stored, guidelines->profile);
    if (!guidelines->profile.isEmpty() && p && p->limits == guidelines->limits) {
        m_profiles->setCurrentIndex(m_profiles->findData(p->id));
        return;
    }
    m_profiles->addItem(readability::title(stored, *guidelines), QStringLiteral("\n"));
    m_profiles->setCurrentIndex(m_profiles->count() - 1);
}

void ChecksDock::chooseProfile(int index)
{
    const QString id = m_profiles->itemData(index).toString();
    QSettings stored;
    if (index == 0) {
        m_editor->setGuidelines(std::nullopt, tr("Readability Limits"));
    } else if (const auto p = readability::findProfile(stored, id);
               p && id != QLatin1String("\n")) {
        m_editor->setGuidelines(readability::Guidelines{p->id, p->limits},
                                tr("Guide: %1").arg(p->name));
    }
    showProfiles();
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
    m_problems = readability::check(captions, thresholds(), fps);
    if (m_spelling) {
        std::vector<readability::Problem> spelt =
            spelling::problems(m_spelling->checker(), captions);
        m_problems.insert(m_problems.end(), spelt.begin(), spelt.end());
    }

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
