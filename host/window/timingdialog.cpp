/*
 * Builds the Timing dialog, which turns the user's input on one of four tabs into a
 * retime::Mapping and applies it to the chosen captions as one undo macro. The mapping is always
 * rebuilt from the widgets, by mapping(), for both the preview and apply(): nothing is cached
 * except the reference file's cue times, which loadReference() reads in milliseconds. Caption
 * times are frame numbers; when the video's frame rate is variable they are turned into
 * milliseconds for the mapping and then rounded back to frames by framesOf(). The same file also
 * adds the Timing... action and the View menu's timecode choice, which is saved in QSettings.
 */
#include "host/window/timingdialog.h"

#include "host/edit/editor.h"
#include "host/subtitles/captions.h"
#include "host/subtitles/subtitlereader.h"
#include "host/window/objectnames.h"
#include "host/window/subtitlefiles.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace {

enum Tab { ShiftTab, TwoPointTab, RateTab, ReferenceTab };

// A pause this long (in seconds) between captions marks a scene both files share.
constexpr int ReferencePauseMs = 2000;

// A combo box of the common frame rates; the project's own rate is appended when it is not among
// them, so it can always be selected. Each item's data is the rate's string form, which rateOf()
// parses back.
QComboBox *rateBox(const char *name, const FrameRate &rate, QWidget *parent)
{
    const FrameRate current = rate.fraction();
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    QList<FrameRate> rates = FrameRate::common();
    if (!rates.contains(current))
        rates.append(current);
    for (const FrameRate &r : rates)
        box->addItem(r.label(), r.toString());
    box->setCurrentIndex(rates.indexOf(current));
    return box;
}

FrameRate rateOf(const QComboBox *box)
{
    return FrameRate::fromString(box->currentData().toString());
}

// A line edit for typed times, in the fixed-width system font.
QLineEdit *timeEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return e;
}

} // namespace

TimingDialog::TimingDialog(Editor *editor, const QList<int> &selected, QWidget *parent)
    : QDialog(parent), m_editor(editor)
{
    setObjectName(QLatin1String(ObjectName::TimingDialog));
    setWindowTitle(tr("Timing"));
    // Keeps only valid indexes and drops duplicates, so the count on the radio button and the list
    // captions() returns have the same members.
    for (int i : selected)
        if (i >= 0 && i < editor->captionCount() && !m_selected.contains(i))
            m_selected.append(i);

    auto *layout = new QVBoxLayout(this);
    auto *scope = new QHBoxLayout;
    m_selectedOnly =
        new QRadioButton(tr("Selected captions (%n)", nullptr, m_selected.size()), this);
    m_selectedOnly->setObjectName(QLatin1String(ObjectName::SelectedRadio));
    m_all = new QRadioButton(tr("All captions (%n)", nullptr, editor->captionCount()), this);
    m_all->setObjectName(QLatin1String(ObjectName::AllRadio));
    // With nothing selected the "Selected" choice is disabled and "All" starts checked; otherwise
    // the selection starts checked.
    m_selectedOnly->setEnabled(!m_selected.isEmpty());
    (m_selected.isEmpty() ? m_all : m_selectedOnly)->setChecked(true);
    scope->addWidget(m_selectedOnly);
    scope->addWidget(m_all);
    scope->addStretch();
    layout->addLayout(scope);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QLatin1String(ObjectName::MethodTabs));
    layout->addWidget(m_tabs);

    auto *shiftPage = new QWidget(m_tabs);
    auto *shiftForm = new QFormLayout(shiftPage);
    m_shift = timeEdit(ObjectName::ShiftEdit, shiftPage);
    m_shift->setPlaceholderText(QStringLiteral("00:00:01.500"));
    m_shift->setToolTip(tr("A time (hh:mm:ss:ff, hh:mm:ss.mmm) or a number of frames; "
                           "a leading - moves the captions earlier"));
    shiftForm->addRow(tr("Move later by:"), m_shift);
    shiftForm->addRow(
        new QLabel(tr("A leading - moves earlier; no caption moves before 0."), shiftPage));
    m_tabs->addTab(shiftPage, tr("Shift"));

    auto *pointsPage = new QWidget(m_tabs);
    auto *pointsForm = new QFormLayout(pointsPage);
    auto spin = [&](const char *name) {
        auto *s = new QSpinBox(pointsPage);
        s->setObjectName(QLatin1String(name));
        // The spin boxes count captions from 1. With no captions the range is still 1..1, because
        // a spin box needs a non-empty range; mapping() then fails before it reads these values.
        s->setRange(1, qMax(1, editor->captionCount()));
        return s;
    };
    m_firstCaption = spin(ObjectName::FirstCaptionSpin);
    m_firstTime = timeEdit(ObjectName::FirstTimeEdit, pointsPage);
    m_secondCaption = spin(ObjectName::SecondCaptionSpin);
    m_secondTime = timeEdit(ObjectName::SecondTimeEdit, pointsPage);
    pointsForm->addRow(tr("Caption:"), m_firstCaption);
    pointsForm->addRow(tr("starts right at:"), m_firstTime);
    pointsForm->addRow(tr("Caption:"), m_secondCaption);
    pointsForm->addRow(tr("starts right at:"), m_secondTime);
    m_tabs->addTab(pointsPage, tr("Two Points"));

    auto *ratePage = new QWidget(m_tabs);
    auto *rateForm = new QFormLayout(ratePage);
    m_madeRate = rateBox(ObjectName::MadeRateBox, editor->frameRate(), ratePage);
    m_shownRate = rateBox(ObjectName::ShownRateBox, editor->frameRate(), ratePage);
    rateForm->addRow(tr("Timed for a video at:"), m_madeRate);
    rateForm->addRow(tr("Shown with a video at:"), m_shownRate);
    m_tabs->addTab(ratePage, tr("Frame Rate"));

    auto *referencePage = new QWidget(m_tabs);
    auto *referenceForm = new QFormLayout(referencePage);
    auto *pick = new QHBoxLayout;
    m_reference = new QLineEdit(referencePage);
    m_reference->setObjectName(QLatin1String(ObjectName::ReferenceEdit));
    auto *browse = new QPushButton(tr("Browse..."), referencePage);
    browse->setObjectName(QLatin1String(ObjectName::BrowseButton));
    pick->addWidget(m_reference, 1);
    pick->addWidget(browse);
    referenceForm->addRow(tr("Correctly timed file:"), pick);
    m_referenceStatus = new QLabel(
        tr("A subtitle file for the same video, in any language: its first and last cue and "
           "its pauses line the captions up."),
        referencePage);
    m_referenceStatus->setObjectName(QLatin1String(ObjectName::ReferenceStatus));
    m_referenceStatus->setWordWrap(true);
    referenceForm->addRow(m_referenceStatus);
    m_tabs->addTab(referencePage, tr("Reference File"));

    m_preview = new QLabel(this);
    m_preview->setObjectName(QLatin1String(ObjectName::PreviewLabel));
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m_preview);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QLatin1String(ObjectName::DialogButtons));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);

    fillPoints();
    for (QLineEdit *e : {m_shift, m_firstTime, m_secondTime})
        connect(e, &QLineEdit::textChanged, this, &TimingDialog::updatePreview);
    for (QSpinBox *s : {m_firstCaption, m_secondCaption})
        connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, s] {
            const int i = s->value() - 1;
            (s == m_firstCaption ? m_firstTime : m_secondTime)
                ->setText(m_editor->timecode(m_editor->span(i).start));
        });
    for (QComboBox *b : {m_madeRate, m_shownRate})
        connect(b, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &TimingDialog::updatePreview);
    connect(m_tabs, &QTabWidget::currentChanged, this, &TimingDialog::updatePreview);
    // The two radio buttons share a parent and are exclusive, so this fires whichever of them the
    // user picks. The two points then refill from the new set of captions.
    connect(m_all, &QRadioButton::toggled, this, [this] {
        fillPoints();
        updatePreview();
    });
    // The video's frame times may arrive while the dialog is open: the same frames then stand
    // for other times.
    connect(editor, &Editor::frameRateChanged, this, &TimingDialog::updatePreview);
    connect(editor, &Editor::timeFormatChanged, this, &TimingDialog::updatePreview);
    // Connects on_browseButton_clicked and on_referenceEdit_editingFinished by object name. It
    // must run after those widgets exist and carry matching names.
    QMetaObject::connectSlotsByName(this);
    m_shift->setFocus();
    updatePreview();
}

// The result is a copy of m_selected or every index from 0. It is sorted by start, and captions
// that start at the same frame keep their index order.
QList<int> TimingDialog::captions() const
{
    QList<int> list;
    if (m_selectedOnly->isChecked()) {
        list = m_selected;
    } else {
        for (int i = 0; i < m_editor->captionCount(); ++i)
            list.append(i);
    }
    std::stable_sort(list.begin(), list.end(), [this](int a, int b) {
        return m_editor->span(a).start < m_editor->span(b).start;
    });
    return list;
}

// The two points start at the first and the last caption that move, at their present times.
void TimingDialog::fillPoints()
{
    // With no captions the fields keep their text. The times are set explicitly because setValue
    // emits valueChanged only when the number actually changes.
    const QList<int> list = captions();
    if (list.isEmpty())
        return;
    m_firstCaption->setValue(list.first() + 1);
    m_secondCaption->setValue(list.last() + 1);
    m_firstTime->setText(m_editor->timecode(m_editor->span(list.first()).start));
    m_secondTime->setText(m_editor->timecode(m_editor->span(list.last()).start));
}

// An optional leading + or - is removed before parseTime, which gets an unsigned time. For
// example, "-00:00:01:00" gives minus the frame count of one second. Text that parseTime refuses
// gives nothing.
std::optional<qint64> TimingDialog::signedTime(const QString &text) const
{
    QString t = text.trimmed();
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+')))
        t = t.mid(1);
    const std::optional<qint32> time = m_editor->parseTime(t);
    if (!time)
        return std::nullopt;
    return negative ? -qint64(*time) : qint64(*time);
}

// Only with a variable frame rate are the mappings worked out in milliseconds; otherwise timeOf()
// passes frame numbers through unchanged.
bool TimingDialog::byTime() const
{
    return m_editor->frameRate().isVariable();
}

qint64 TimingDialog::timeOf(qint64 frame) const
{
    return byTime() ? m_editor->frameRate().msAt(frame) : frame;
}

std::vector<retime::Times> TimingDialog::timesOf(const QList<int> &list) const
{
    std::vector<retime::Times> times;
    times.reserve(size_t(list.size()));
    for (int i : list) {
        const kxa::Span s = m_editor->span(i);
        times.push_back({timeOf(s.start), timeOf(s.end())});
    }
    return times;
}

// Milliseconds are rounded back to frames. The start is clamped to 0..INT_MAX-1 and the end to at
// least start+1, up to INT_MAX, so every caption lasts at least one frame and both values fit the
// qint32 fields written in apply().
std::vector<retime::Times> TimingDialog::framesOf(std::vector<retime::Times> times) const
{
    if (!byTime())
        return times;
    const FrameRate &rate = m_editor->frameRate();
    for (retime::Times &t : times) {
        t.start = qBound<qint64>(0, rate.frameAtMs(t.start), INT_MAX - 1);
        t.end = qBound<qint64>(t.start + 1, rate.frameAtMs(t.end), INT_MAX);
    }
    return times;
}

// Every failure goes through fail(), so the caller gets a reason whenever it asks for one.
std::optional<retime::Mapping> TimingDialog::mapping(QString *why) const
{
    auto fail = [&](const QString &reason) -> std::optional<retime::Mapping> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const QList<int> list = captions();
    if (list.isEmpty())
        return fail(tr("There is no caption to move."));
    switch (m_tabs->currentIndex()) {
    case ShiftTab: {
        std::optional<qint64> shift = signedTime(m_shift->text());
        if (!shift)
            return fail(tr("Type the time to move by: hh:mm:ss:ff, hh:mm:ss.mmm or frames."));
        // By as long as that many frames last from the video's first.
        if (byTime())
            shift = *shift < 0 ? timeOf(0) - timeOf(-*shift) : timeOf(*shift) - timeOf(0);
        // With a constant rate the shift stays a frame count. Either way it goes through
        // retime::limitedShift together with the captions' own times, and the result feeds a plain
        // shift.
        return retime::Mapping::shift(retime::limitedShift(timesOf(list), *shift));
    }
    // a and b are the chosen captions' present starts, and first and second are the starts the
    // user wants for them, all in frames. The chosen captions need not be among those that move.
    case TwoPointTab: {
        const std::optional<qint32> first = m_editor->parseTime(m_firstTime->text());
        const std::optional<qint32> second = m_editor->parseTime(m_secondTime->text());
        if (!first || !second)
            return fail(tr("Type both right times: hh:mm:ss:ff, hh:mm:ss.mmm or frames."));
        const qint64 a = m_editor->span(m_firstCaption->value() - 1).start;
        const qint64 b = m_editor->span(m_secondCaption->value() - 1).start;
        if (a == b)
            return fail(tr("Choose two captions that start at different times."));
        // The two points must keep their order. For example, a=100 and b=500 with first=120 and
        // second=90 would flip them, so the tab is refused, as it is when both targets are the
        // same frame.
        if ((b - a > 0) != (*second - *first > 0) || *first == *second)
            return fail(tr("The two captions would change places."));
        return retime::Mapping::twoPoint(timeOf(a), timeOf(*first), timeOf(b), timeOf(*second));
    }
    case RateTab:
        return retime::Mapping::rateChange(rateOf(m_madeRate), rateOf(m_shownRate));
    case ReferenceTab: {
        if (m_referenceTimes.empty())
            return fail(tr("Choose a correctly timed subtitle file."));
        // Reference cues are stored in milliseconds. With a variable rate they match timesOf() as
        // they are; otherwise the cues and the pause length are converted to frames, so both sides
        // use one unit.
        if (byTime())
            return retime::matchReference(timesOf(list), m_referenceTimes, ReferencePauseMs);
        const FrameRate &rate = m_editor->frameRate();
        std::vector<retime::Times> reference;
        reference.reserve(m_referenceTimes.size());
        for (const retime::Times &t : m_referenceTimes)
            reference.push_back({rate.frameAtMs(t.start), rate.frameAtMs(t.end)});
        return retime::matchReference(timesOf(list), reference, rate.frameAtMs(ReferencePauseMs));
    }
    }
    // Reached only for a tab index outside the enum; the reason is left empty.
    return fail(QString());
}

void TimingDialog::updatePreview()
{
    QString why;
    const std::optional<retime::Mapping> map = mapping(&why);
    // OK is enabled only while a mapping exists, so a dialog showing a reason instead of times
    // cannot be accepted.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(bool(map));
    if (!map) {
        m_preview->setText(why);
        return;
    }
    const QList<int> list = captions();
    // Only the first and last caption by start are mapped for the preview. With one caption both
    // lines show it. Both before and after go through framesOf(), so the timecodes are frame-based
    // in either mode.
    const std::vector<retime::Times> times = timesOf({list.first(), list.last()});
    const std::vector<retime::Times> before = framesOf(times);
    const std::vector<retime::Times> after = framesOf(retime::apply(times, *map));
    auto line = [&](const QString &label, size_t k) {
        // Shows the old start, then the new start and end, as formatted by the editor's current
        // timecode style.
        return tr("%1 %2 → %3 – %4")
            .arg(label, m_editor->timecode(before[k].start), m_editor->timecode(after[k].start),
                 m_editor->timecode(after[k].end));
    };
    m_preview->setText(line(tr("First caption:"), 0) + QLatin1Char('\n') +
                       line(tr("Last caption: "), 1));
}

QString TimingDialog::stepName() const
{
    switch (m_tabs->currentIndex()) {
    case TwoPointTab:
        return tr("Two-Point Sync");
    case RateTab:
        return tr("Frame Rate Conversion");
    case ReferenceTab:
        return tr("Sync to File");
    default:
        return tr("Shift Times");
    }
}

bool TimingDialog::apply()
{
    const std::optional<retime::Mapping> map = mapping();
    if (!map)
        return false;
    const QList<int> list = captions();
    // after[k] belongs to list[k], and list is in start order.
    const std::vector<retime::Times> after = framesOf(retime::apply(timesOf(list), *map));
    // Captions that move later go last first, the others first first: each finds its new
    // place empty more often, so fewer clips change tracks.
    std::vector<int> order(size_t(list.size()));
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = int(k);
    // Captions moving later come first in order; the find_if finds the same boundary that the
    // partition made. Reversing that first block means a shift of +5 frames on starts 0, 10, 20 is
    // applied 20, 10, 0, while captions moving earlier or staying keep ascending start order.
    std::stable_partition(order.begin(), order.end(), [&](int k) {
        return after[size_t(k)].start > m_editor->span(list[k]).start;
    });
    const auto later = std::find_if(order.begin(), order.end(), [&](int k) {
        return after[size_t(k)].start <= m_editor->span(list[k]).start;
    });
    std::reverse(order.begin(), later);
    QUndoStack *stack = m_editor->undoStack();
    const QString name = stepName();
    // The macro groups every setSpan under the tab's step name, so one undo restores all the
    // captions.
    stack->beginMacro(name);
    for (int k : order) {
        const int i = list[k];
        kxa::Span s = m_editor->span(i);
        // Each caption keeps its present track in the span passed to setSpan.
        s.track = quint32(m_editor->trackOf(i));
        s.start = qint32(after[size_t(k)].start);
        s.duration = qint32(after[size_t(k)].end - after[size_t(k)].start);
        m_editor->setSpan(i, s, name);
    }
    stack->endMacro();
    return true;
}

void TimingDialog::accept()
{
    // The dialog closes only after the captions have moved; when apply() has no mapping it stays
    // open.
    if (apply())
        QDialog::accept();
}

bool TimingDialog::loadReference(const QString &path)
{
    // runWithProgress keeps the dialog handling events while a file is read. This flag turns away
    // a second read started from Browse or the path field in that time.
    if (m_readingReference)
        return false;
    subtitles::ReadResult result;
    QString error;
    // Old cues are dropped and the path is recorded before the read. A failed file therefore
    // leaves no reference, and the path field does not try the same path again.
    m_referenceTimes.clear();
    m_referencePath = path;
    subtitles::Progress progress;
    bool read = false;
    m_readingReference = true;
    // A long file is read behind a progress dialog that can cancel it, the dialog still drawn.
    subtitlefiles::runWithProgress(
        this, tr("Reading %1...").arg(QFileInfo(path).fileName()), progress,
        [&] { read = subtitles::read(path, QString(), &result, &error, &progress); });
    m_readingReference = false;
    if (!read) {
        m_referenceStatus->setText(error);
        updatePreview();
        return false;
    }
    // Cues are ordered by start, keeping file order on ties, before their times are kept for
    // matchReference.
    std::stable_sort(
        result.cues.begin(), result.cues.end(),
        [](const subtitles::Cue &a, const subtitles::Cue &b) { return a.startMs < b.startMs; });
    for (const subtitles::Cue &c : result.cues)
        m_referenceTimes.push_back({c.startMs, c.endMs});
    m_referenceStatus->setText(tr("%n cue(s) from %1", nullptr, int(m_referenceTimes.size()))
                                   .arg(QFileInfo(path).fileName()));
    if (m_reference->text() != path)
        m_reference->setText(path);
    updatePreview();
    // A file that reads but has no cues still shows its count on the status line, but it returns
    // false; mapping() then asks for a file.
    return !m_referenceTimes.empty();
}

void TimingDialog::on_browseButton_clicked()
{
    // The open dialog starts in the folder of the path already typed. Cancelling returns an empty
    // path, which changes nothing.
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Correctly Timed Subtitles"), QFileInfo(m_reference->text()).path(),
        tr("Subtitles (*.srt *.vtt *.ass *.ssa);;All files (*)"));
    if (!path.isEmpty())
        loadReference(path);
}

void TimingDialog::on_referenceEdit_editingFinished()
{
    // Only a new, non-empty path is read; pressing Enter on the same path again does nothing.
    const QString path = m_reference->text().trimmed();
    if (!path.isEmpty() && path != m_referencePath)
        loadReference(path);
}

void addTimingActions(Editor *editor, QMenu *edit, QMenu *view, QWidget *window,
                      std::function<QList<int>()> selected)
{
    edit->addSeparator();
    QAction *timing = edit->addAction(QCoreApplication::translate("TimingDialog", "Ti&ming..."));
    timing->setObjectName(QLatin1String(ObjectName::TimingAction));
    // selected() is called each time the action is triggered, so every dialog sees the selection
    // at that moment. WA_DeleteOnClose frees the dialog, and open() shows it window-modal without
    // blocking.
    QObject::connect(timing, &QAction::triggered, window, [editor, window, selected] {
        auto *dialog = new TimingDialog(editor, selected(), window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });

    QMenu *styles = view->addMenu(QCoreApplication::translate("TimingDialog", "&Timecode"));
    styles->setObjectName(QLatin1String(ObjectName::TimecodeMenu));
    auto *group = new QActionGroup(styles);
    const QSettings stored;
    // A stored value outside the Style enum falls back to 0, which is also the default when
    // nothing is stored.
    int chosen = stored.value(QStringLiteral("timecodeStyle"), 0).toInt();
    if (chosen < 0 || chosen > int(timecode::Style::Milliseconds))
        chosen = 0;
    const struct
    {
        const char *name;
        const char *text;
        timecode::Style style;
    } choices[] = {
        {ObjectName::TimecodeStandardAction,
         QT_TRANSLATE_NOOP("TimingDialog", "&Frames (Drop-Frame at 29.97 and 59.94)"),
         timecode::Style::Standard},
        {ObjectName::TimecodeNonDropAction, QT_TRANSLATE_NOOP("TimingDialog", "Frames, &Non-Drop"),
         timecode::Style::NonDrop},
        {ObjectName::TimecodeMillisecondsAction, QT_TRANSLATE_NOOP("TimingDialog", "&Milliseconds"),
         timecode::Style::Milliseconds},
    };
    for (const auto &c : choices) {
        QAction *a = styles->addAction(QCoreApplication::translate("TimingDialog", c.text));
        a->setObjectName(QLatin1String(c.name));
        a->setCheckable(true);
        a->setActionGroup(group);
        const timecode::Style style = c.style;
        // The saved style is checked and given to the editor now, so the project starts in the
        // last session's style.
        if (int(style) == chosen) {
            a->setChecked(true);
            editor->setTimecodeStyle(style);
        }
        // The action group keeps one style checked. Each pick sets the editor's style and saves it
        // for the next session.
        QObject::connect(a, &QAction::triggered, editor, [editor, style] {
            editor->setTimecodeStyle(style);
            QSettings().setValue(QStringLiteral("timecodeStyle"), int(style));
        });
    }
}
