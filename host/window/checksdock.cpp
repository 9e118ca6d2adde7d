/*
 * Runs the readability, timing, shot-cut and spelling checks over every caption and lists each
 * problem as a row in a tree, in the captions' playing order. Edits, undo steps, project,
 * time-format and guide changes restart one short single-shot timer, so a burst of changes ends in
 * a single recheck. recheck either rebuilds everything through recheckAll or patches only the rows
 * of captions whose look, span or timing changed. Per-caption snapshots in m_checked and
 * m_captions, the start order m_order and the row layout derived from them must stay in step with
 * the tree. Results also go to the timeline marks and out through warningsChanged.
 */
#include "host/window/checksdock.h"

#include "host/edit/editor.h"
#include "host/subtitles/profiles.h"
#include "host/subtitles/drawnlines.h"
#include "host/subtitles/inlinetags.h"
#include "host/timeline/checkmarks.h"
#include "host/project/timecode.h"
#include "host/video/shotchanges.h"
#include "host/window/objectnames.h"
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
// Set on column 0 of every row, so a double-clicked row yields its caption index.
constexpr int CaptionRole = Qt::UserRole + 1;

// Every caption's properties are looked at after each edit: the keys are made once.
const QByteArray ContentKey =
    QByteArray::fromRawData(kxa::Key::Content, int(qstrlen(kxa::Key::Content)));
const QByteArray FontKey = QByteArray::fromRawData(kxa::Key::Font, int(qstrlen(kxa::Key::Font)));
const QByteArray WrapKey =
    QByteArray::fromRawData(kxa::Key::TextWrap, int(qstrlen(kxa::Key::TextWrap)));
const QByteArray MarkupKey =
    QByteArray::fromRawData(kxa::Key::Markup, int(qstrlen(kxa::Key::Markup)));

// The property as stored; none when there is none.
const kxa::Value &stored(const kxa::DObject &o, const QByteArray &key)
{
    // A static empty value, so a missing key can still be returned by reference without pointing
    // at a temporary.
    static const kxa::Value none;
    const kxa::Value *found = o.properties.find(key.constData());
    return found ? *found : none;
}
} // namespace

// Builds the pane, loads the user's own limits from settings and routes every trigger through the
// pending timer; the first check is only queued, not run here.
ChecksDock::ChecksDock(Editor *editor, QWidget *parent)
    : QDockWidget(tr("Checks"), parent), m_editor(editor),
      m_marks(std::make_unique<CheckMarks>(editor))
{
    setObjectName(QLatin1String(ObjectName::ChecksDock));
    auto *pane = new QWidget(this);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    m_summary = new QLabel(pane);
    m_summary->setObjectName(QLatin1String(ObjectName::ChecksSummary));
    m_profiles = new QComboBox(pane);
    m_profiles->setObjectName(QLatin1String(ObjectName::ChecksProfileBox));
    m_profiles->setToolTip(tr("The caption guide the project is checked against"));
    m_profiles->setAccessibleName(tr("Guide"));
    m_profiles->setAccessibleDescription(m_profiles->toolTip());
    auto *settings = new QPushButton(tr("Limits..."), pane);
    settings->setObjectName(QLatin1String(ObjectName::ChecksSettingsButton));
    top->addWidget(new QLabel(tr("Guide:"), pane));
    top->addWidget(m_profiles, 1);
    top->addWidget(settings);
    layout->addLayout(top);
    auto *spellingRow = new QHBoxLayout;
    m_languages = new QComboBox(pane);
    m_languages->setObjectName(QLatin1String(ObjectName::SpellingLanguageBox));
    m_languages->setToolTip(tr("The language the project's captions are spelt in"));
    m_languages->setAccessibleName(tr("Spelling language"));
    m_languages->setAccessibleDescription(m_languages->toolTip());
    // Stays disabled until setSpelling, because showLanguages reads m_spelling.
    m_languages->setEnabled(false);
    spellingRow->addWidget(new QLabel(tr("Spelling:"), pane));
    spellingRow->addWidget(m_languages, 1);
    layout->addLayout(spellingRow);
    layout->addWidget(m_summary);
    m_list = new QTreeWidget(pane);
    m_list->setObjectName(QLatin1String(ObjectName::ChecksList));
    m_list->setAccessibleName(tr("Problems"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({tr("Start"), tr("Caption"), tr("Problem")});
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->setColumnWidth(0, 70);
    m_list->setColumnWidth(1, 160);
    layout->addWidget(m_list);
    setWidget(pane);

    // These stored limits apply only while the project has no guidelines; see thresholds().
    QSettings stored;
    m_thresholds = readability::Thresholds::load(stored);

    // Debounce: start() on a running timer restarts it, so typing several characters triggers one
    // recheck 150 ms after the last keystroke.
    m_pending.setSingleShot(true);
    m_pending.setInterval(150);
    connect(&m_pending, &QTimer::timeout, this, &ChecksDock::recheck);
    auto later = [this] { m_pending.start(); };
    connect(editor, &Editor::projectChanged, this, later);
    connect(editor, &Editor::timeFormatChanged, this, later);
    // The undo stack's index moves on every edit, undo and redo, so this one connection covers all
    // caption edits.
    connect(editor->undoStack(), &QUndoStack::indexChanged, this, later);
    connect(settings, &QPushButton::clicked, this, &ChecksDock::editThresholds);
    // m_checkAll forces the full path even when only the guide's id changed and its limits stayed
    // the same.
    connect(editor, &Editor::guidelinesChanged, this, [this] {
        showProfiles();
        m_checkAll = true;
        m_pending.start();
    });
    connect(m_profiles, QOverload<int>::of(&QComboBox::activated), this,
            &ChecksDock::chooseProfile);
    showProfiles();
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ChecksDock::activate);
    m_pending.start();
}

ChecksDock::~ChecksDock() = default;

// Spelling results are stored per caption and the incremental path reads them again only for
// restyled captions, so a new language or dictionary needs a full recheck.
void ChecksDock::setSpelling(SpellingSupport *spelling)
{
    m_spelling = spelling;
    m_languages->setEnabled(true);
    connect(spelling, &SpellingSupport::changed, this, [this] {
        showLanguages();
        m_checkAll = true;
        m_pending.start();
    });
    connect(m_languages, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { m_spelling->setLanguage(m_languages->itemData(i).toString()); });
    showLanguages();
    m_checkAll = true;
    m_pending.start();
}

void ChecksDock::showLanguages()
{
    // Keeps the box from emitting anything while it is cleared and filled again.
    const QSignalBlocker blocker(m_languages);
    m_languages->clear();
    m_languages->addItem(tr("None"), QStringLiteral("none"));
    for (const QString &language : spelling::availableLanguages())
        m_languages->addItem(QLocale(language).nativeLanguageName() + QLatin1String(" (") +
                                 language + QLatin1Char(')'),
                             language);
    const QString current = m_spelling->language();
    // A language that is not checked falls back to "none", which is always at index 0; so i is
    // negative only for a checked language missing from the available list, which then gets an
    // entry of its own.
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
    // The project's guidelines take precedence over the user's stored limits.
    return m_editor->guidelines() ? m_editor->guidelines()->limits : m_thresholds;
}

// Saves the limits and stores them in the project as an undoable step, named after a profile when
// one has exactly these numbers. The immediate recheck takes the full path whenever the limits
// differ from those last checked.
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
    // Refreshed whether the dialog was accepted or cancelled.
    showProfiles();
}

// The user's own limits first, then every profile; custom numbers show as an entry of their
// own.
void ChecksDock::showProfiles()
{
    QSettings stored;
    const QSignalBlocker blocker(m_profiles);
    m_profiles->clear();
    // An empty id marks "your own limits"; chooseProfile treats index 0 as clearing the project's
    // guidelines.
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
    // A profile is selected only when its id is set, still exists and its limits match exactly;
    // otherwise a custom entry is appended, with "\n" as its data, which chooseProfile ignores.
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
    // With no guidelines, thresholds() falls back to the stored user limits.
    if (index == 0) {
        m_editor->setGuidelines(std::nullopt, tr("Readability Limits"));
    } else if (const auto p = readability::findProfile(stored, id);
               p && id != QLatin1String("\n")) {
        m_editor->setGuidelines(readability::Guidelines{p->id, p->limits},
                                tr("Guide: %1").arg(p->name));
    }
    // Rebuilding selects whatever the editor now holds, so a choice that set nothing shows the
    // previous selection again.
    showProfiles();
}

// Takes the snapshot that recheck later compares against to detect a restyle: the object pointer,
// box size, content, font, wrap and markup. Start and duration are left for the caller to fill. i
// must be below captionCount, because the object is dereferenced.
void ChecksDock::readCaption(int i, Checked &checked, readability::Caption &caption) const
{
    const kxa::DObject *o = m_editor->captionObject(i);
    checked.object = o;
    checked.content = stored(*o, ContentKey);
    checked.font = stored(*o, FontKey);
    checked.wrap = stored(*o, WrapKey).toBool();
    checked.markup = stored(*o, MarkupKey).toBool();
    checked.box = o->rect.size();
    // Tags drawn as runs are no characters a reader reads.
    caption.text = inlinetags::shownText(*o);
    const drawnlines::Layout drawn = drawnlines::ofCaption(*o);
    caption.drawnLines = drawn.lines;
    caption.overflows = drawn.overflows;
    // Without spelling support the caption gets no spelling problems.
    checked.spelt = m_spelling ? spelling::problems(m_spelling->checker(), caption.text, i)
                               : std::vector<readability::Problem>();
}

// Caption i's rules with its timing, then its spelling, as the list shows them.
void ChecksDock::list(int i, const readability::Thresholds &limits)
{
    // Timing is applied only with a valid frame rate. Near-cut problems come between the rule and
    // timing problems and the spelling ones, so a caption's rows keep this order.
    Checked &checked = m_checked[size_t(i)];
    checked.listed = readability::merged(
        checked.own, i, m_fps.isValid() ? checked.timing : readability::Timing(), limits);
    const auto nearCuts = shots::problems(m_captions[size_t(i)], i, m_cuts);
    checked.listed.insert(checked.listed.end(), nearCuts.begin(), nearCuts.end());
    checked.listed.insert(checked.listed.end(), checked.spelt.begin(), checked.spelt.end());
}

// One new row per problem, all repeating the caption's start and text; the caller takes ownership
// of the items.
QList<QTreeWidgetItem *> ChecksDock::rowsOf(int i) const
{
    QList<QTreeWidgetItem *> rows;
    const std::vector<readability::Problem> &listed = m_checked[size_t(i)].listed;
    if (listed.empty())
        return rows;
    const readability::Caption &c = m_captions[size_t(i)];
    // Formatted by the editor's current time style, which is why a style change forces the full
    // path.
    const QString start = m_editor->timecode(c.start);
    QString text = c.text.simplified();
    // Example: a 75-character caption becomes its first 59 characters plus an ellipsis, 60 in all.
    if (text.size() > 60)
        text = text.left(59) + QChar(0x2026);
    for (const readability::Problem &p : listed) {
        auto *row = new QTreeWidgetItem({start, text, p.message});
        row->setData(0, CaptionRole, i);
        rows.append(row);
    }
    return rows;
}

void ChecksDock::showSummary()
{
    // %n is the total problem count; %1 is the number of captions with at least one problem, since
    // m_reasons holds only those.
    m_summary->setText(
        m_problemCount == 0
            ? tr("All captions are easy to read.")
            : tr("%n problem(s) in %1 caption(s)", nullptr, m_problemCount).arg(m_reasons.size()));
}

void ChecksDock::setCuts(const std::vector<int> &cuts)
{
    // An identical cut list changes nothing. A new one forces a full recheck, because any
    // caption's near-cut problems can depend on any cut.
    if (cuts == m_cuts)
        return;
    m_cuts = cuts;
    m_checkAll = true;
    m_pending.start();
}

// Records the frame rate, time style and limits that recheck compares against before it trusts the
// incremental path.
void ChecksDock::recheckAll()
{
    m_checkAll = false;
    m_fps = m_editor->frameRate();
    m_timecodeStyle = m_editor->timecodeStyle();
    m_checkedLimits = thresholds();
    const int n = m_editor->captionCount();
    m_captions.assign(size_t(n), readability::Caption());
    m_checked.assign(size_t(n), Checked());
    for (int i = 0; i < n; ++i) {
        readability::Caption &c = m_captions[size_t(i)];
        readCaption(i, m_checked[size_t(i)], c);
        // A caption without user data keeps the default start and duration.
        if (const kxa::DObject *o = m_checked[size_t(i)].object; o->user) {
            c.start = o->user->startPts;
            c.duration = o->user->duration;
        }
        m_checked[size_t(i)].own = readability::checkCaption(c, i, m_checkedLimits, m_fps);
    }
    m_order = readability::startOrder(m_captions);
    const std::vector<readability::Timing> timing =
        readability::timings(m_captions, m_order, m_checkedLimits.minGapFrames);

    // Listed in playing order, as a person works through them.
    m_reasons.clear();
    m_problemCount = 0;
    QList<QTreeWidgetItem *> rows;
    for (int i : m_order) {
        // Set before list(), which reads the timing.
        m_checked[size_t(i)].timing = timing[size_t(i)];
        list(i, m_checkedLimits);
        const std::vector<readability::Problem> &listed = m_checked[size_t(i)].listed;
        if (listed.empty())
            continue;
        // operator[] creates entries only for captions with problems.
        QStringList &reasons = m_reasons[i];
        for (const readability::Problem &p : listed)
            reasons.append(p.message);
        m_problemCount += int(listed.size());
        rows.append(rowsOf(i));
    }
    // clear() deletes the old items before the new ones go in.
    m_list->clear();
    m_list->addTopLevelItems(rows);
    showSummary();
    m_marks->show(m_reasons);
    emit warningsChanged(m_reasons);
}

void ChecksDock::recheck()
{
    // Stops a pending run, for example when setThresholds calls this directly.
    m_pending.stop();
    const int n = m_editor->captionCount();
    const readability::Thresholds limits = thresholds();
    // Snapshots are kept by caption index, so a change in count, frame rate, time style or limits
    // makes every stored result stale.
    if (m_checkAll || n != int(m_captions.size()) || m_editor->frameRate() != m_fps ||
        m_editor->timecodeStyle() != m_timecodeStyle || limits != m_checkedLimits) {
        recheckAll();
        return;
    }

    // What changed since the last check: a caption's text or look (its drawn lines), its span.
    std::vector<char> restyled(size_t(n), 0), moved(size_t(n), 0);
    int changes = 0;
    bool anyMoved = false;
    for (int i = 0; i < n; ++i) {
        const kxa::DObject *o = m_editor->captionObject(i);
        const Checked &k = m_checked[size_t(i)];
        const readability::Caption &c = m_captions[size_t(i)];
        // A caption without user data counts as starting at 0 with duration 0.
        const qint64 start = o->user ? o->user->startPts : 0;
        const qint64 duration = o->user ? o->user->duration : 0;
        moved[size_t(i)] = start != c.start || duration != c.duration;
        // A different object at the same index, or any change in box, content, font, wrap or
        // markup, means text, drawn lines and spelling must be read again.
        restyled[size_t(i)] =
            o != k.object || o->rect.size() != k.box || !(stored(*o, ContentKey) == k.content) ||
            !(stored(*o, FontKey) == k.font) || stored(*o, WrapKey).toBool() != k.wrap ||
            stored(*o, MarkupKey).toBool() != k.markup;
        // A caption that both moved and was restyled counts once.
        changes += moved[size_t(i)] || restyled[size_t(i)];
        anyMoved = anyMoved || moved[size_t(i)];
    }
    // Patching the list row by row costs more than building it anew once many changed.
    if (changes > n / 8 + 8) {
        recheckAll();
        return;
    }

    // Where each caption's rows are now, before anything moves.
    std::vector<int> rowAt(size_t(n), 0);
    int row = 0;
    for (int i : m_order) {
        rowAt[size_t(i)] = row;
        row += int(m_checked[size_t(i)].listed.size());
    }

    std::vector<char> affected(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        if (!restyled[size_t(i)] && !moved[size_t(i)])
            continue;
        affected[size_t(i)] = 1;
        Checked &k = m_checked[size_t(i)];
        readability::Caption &c = m_captions[size_t(i)];
        // A caption that only moved keeps its text and spelling results; only its span and its own
        // checks are redone.
        if (restyled[size_t(i)])
            readCaption(i, k, c);
        const kxa::DObject *o = k.object;
        c.start = o->user ? o->user->startPts : 0;
        c.duration = o->user ? o->user->duration : 0;
        k.own = readability::checkCaption(c, i, limits, m_fps);
    }

    // A caption whose span changed takes its place among the others by start; the timing of
    // the captions around its old and new places may change with it.
    if (anyMoved) {
        // Unmoved captions kept their starts, so what remains stays sorted and lower_bound can
        // place each moved caption by start, with ties broken by index.
        m_order.erase(std::remove_if(m_order.begin(), m_order.end(),
                                     [&](int i) { return moved[size_t(i)] != 0; }),
                      m_order.end());
        auto before = [this](int a, int b) {
            const qint64 sa = m_captions[size_t(a)].start, sb = m_captions[size_t(b)].start;
            return sa != sb ? sa < sb : a < b;
        };
        for (int i = 0; i < n; ++i)
            if (moved[size_t(i)])
                m_order.insert(std::lower_bound(m_order.begin(), m_order.end(), i, before), i);
        const std::vector<readability::Timing> timing =
            readability::timings(m_captions, m_order, limits.minGapFrames);
        // Any caption whose gap or overlap timing changed, usually a neighbour of an old or new
        // place, is listed again too.
        for (int i = 0; i < n; ++i)
            if (timing[size_t(i)] != m_checked[size_t(i)].timing) {
                m_checked[size_t(i)].timing = timing[size_t(i)];
                affected[size_t(i)] = 1;
            }
    }

    // The affected captions' rows go, from the last up, and come back where they now belong.
    std::vector<int> gone;
    for (int i = 0; i < n; ++i)
        if (affected[size_t(i)] && !m_checked[size_t(i)].listed.empty())
            gone.push_back(i);
    // Removing from the highest block first leaves the rowAt values of earlier blocks valid.
    std::sort(gone.begin(), gone.end(),
              [&](int a, int b) { return rowAt[size_t(a)] > rowAt[size_t(b)]; });
    for (int i : gone) {
        const int count = int(m_checked[size_t(i)].listed.size());
        // Subtracted here and added back after list(), so the total follows the new problems.
        m_problemCount -= count;
        for (int r = 0; r < count; ++r)
            delete m_list->takeTopLevelItem(rowAt[size_t(i)]);
    }
    // row tracks the tree as it now stands: unaffected blocks are skipped by their size, and
    // affected blocks are inserted at row and then skipped by their new size.
    row = 0;
    for (int i : m_order) {
        if (affected[size_t(i)]) {
            list(i, limits);
            const std::vector<readability::Problem> &listed = m_checked[size_t(i)].listed;
            m_problemCount += int(listed.size());
            m_list->insertTopLevelItems(row, rowsOf(i));
            QStringList reasons;
            for (const readability::Problem &p : listed)
                reasons.append(p.message);
            // A caption with no problems leaves m_reasons, so the summary still counts only
            // captions with problems.
            if (reasons.isEmpty())
                m_reasons.remove(i);
            else
                m_reasons.insert(i, reasons);
            // The marks get every affected caption's list, empty lists included.
            m_marks->show(i, reasons);
        }
        row += int(m_checked[size_t(i)].listed.size());
    }
    showSummary();
    emit warningsChanged(m_reasons);
}

void ChecksDock::activate(QTreeWidgetItem *item)
{
    // A null item is ignored; otherwise the index stored under CaptionRole is emitted.
    if (item)
        emit captionActivated(item->data(0, CaptionRole).toInt());
}
