/*
 * Ties the film's sound and its shot changes to the timeline and to the caption timing commands.
 * The constructor puts a waveform item in the editor's timeline scene and adds hidden progress
 * widgets to the status bar. It then wires the analyzer and the shot detector: a finished or
 * failed sound reading goes on to shot detection, and the detected cuts reach the waveform and the
 * cutsChanged signal as project frames. videoChanged starts a new reading whenever the editor's
 * video differs from what was read. The menu actions drive conforming, captions from speech, the
 * timing keys and caption playback, which stops at the caption's end through m_playUntil.
 */
#include "host/window/audiotiming.h"

#include "host/audio/analyzer.h"
#include "host/audio/speech.h"
#include "host/edit/editor.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/timeline/waveformitem.h"
#include "host/transport/transport.h"
#include "host/video/shotchanges.h"
#include "host/video/shotdetector.h"
#include "host/window/objectnames.h"
#include "kxalib/kxobjectitem.h"

#include <QAction>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>
#include <QUndoStack>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>
#include <cmath>

AudioTiming::AudioTiming(Editor *editor, Transport *transport, TimelineView *timeline,
                         Window window)
    : QObject(window.window), m_editor(editor), m_transport(transport), m_window(std::move(window)),
      m_analyzer(new AudioAnalyzer(this)), m_shots(new ShotDetector(this)),
      m_waveform(new WaveformItem(editor))
{
    setObjectName(QLatin1String(ObjectName::AudioTiming));
    // The item lives in the editor's scene. m_waveform is a QPointer, so it turns null if the
    // scene deletes the item first, and the destructor's delete then does nothing.
    TimelineScene::of(editor)->scene()->addItem(m_waveform);
    // The saved setting picks the mode before any analysis exists.
    m_waveform->setSpectrogramShown(spectrogramShown());

    QStatusBar *status = m_window.window->statusBar();
    m_progressLabel = new QLabel(tr("Reading the sound..."), status);
    m_progress = new QProgressBar(status);
    m_progress->setObjectName(QLatin1String(ObjectName::AudioProgress));
    m_progress->setRange(0, 100);
    m_progress->setMaximumWidth(160);
    m_cancel = new QToolButton(status);
    m_cancel->setObjectName(QLatin1String(ObjectName::CancelAudioButton));
    m_cancel->setText(tr("Cancel"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    // All three widgets stay hidden until showBusy gets a percent of zero or more.
    for (QWidget *w : {static_cast<QWidget *>(m_progressLabel), static_cast<QWidget *>(m_progress),
                       static_cast<QWidget *>(m_cancel)}) {
        status->addPermanentWidget(w);
        w->hide();
    }
    // One button serves both background readings, since both report to the same progress widgets.
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        m_analyzer->cancel();
        m_shots->cancel();
    });
    connect(m_analyzer, &AudioAnalyzer::progress, this,
            [this](int percent) { showBusy(tr("Reading the sound..."), percent); });
    // Shot detection starts only after the sound is read, so the two readings run one after the
    // other. A failed reading also goes on to findShots (below), so cuts are still found without a
    // waveform; a cancelled one does not.
    connect(m_analyzer, &AudioAnalyzer::finished, this, [this] {
        showBusy(QString(), -1);
        analysisFinished();
        findShots();
    });
    connect(m_analyzer, &AudioAnalyzer::failed, this, [this](const QString &reason) {
        showBusy(QString(), -1);
        // A drawn analysis can only come from an earlier finished reading, so a failure while one
        // is drawn concerns the spectrogram rerun, and the waveform stays.
        emit message(m_waveform->analysis() ? tr("No spectrogram: %1").arg(reason)
                                            : tr("No waveform: %1").arg(reason));
        findShots();
    });
    connect(m_analyzer, &AudioAnalyzer::cancelled, this, [this] {
        showBusy(QString(), -1);
        emit message(m_waveform->analysis()
                         ? tr("Making the spectrogram was cancelled; the timeline shows the "
                              "waveform.")
                         : tr("Reading the sound was cancelled; the timeline shows no waveform."));
    });
    connect(m_shots, &ShotDetector::progress, this,
            [this](int percent) { showBusy(tr("Finding shot changes..."), percent); });
    connect(m_shots, &ShotDetector::finished, this, [this] {
        showBusy(QString(), -1);
        showCuts();
    });
    connect(m_shots, &ShotDetector::failed, this, [this](const QString &reason) {
        showBusy(QString(), -1);
        emit message(tr("No shot changes: %1").arg(reason));
    });
    connect(m_shots, &ShotDetector::cancelled, this, [this] {
        showBusy(QString(), -1);
        emit message(tr("Finding shot changes was cancelled; the timeline shows none."));
    });
    connect(editor, &Editor::videoChanged, this, &AudioTiming::videoChanged);
    // The waveform's selected range is dropped because it no longer matches the new frames.
    connect(editor, &Editor::frameRateChanged, this,
            [this] { m_waveform->setRange(std::nullopt); });

    // Playing a caption stops at its end, unless the person takes over.
    connect(editor->playhead(), &Playhead::timeChanged, this, [this](int time) {
        // The reset comes before the seek, so the timeChanged that the seek emits does not enter
        // this branch again. The seek also puts the playhead exactly on the end when a tick
        // overshoots: with an end of 250 and a tick at 252, playback pauses and the playhead goes
        // back to 250.
        if (m_playUntil && m_transport->isPlaying() && time >= *m_playUntil) {
            const int end = *m_playUntil;
            m_playUntil.reset();
            m_transport->pause();
            m_editor->playhead()->seek(end);
            m_editor->playFrame();
        }
    });
    connect(transport, &Transport::playingChanged, this, [this](bool playing) {
        // Any stop, by the person or by the pause above, drops the stop point, so a later play
        // runs on freely.
        if (!playing)
            m_playUntil.reset();
    });
    // The timeline calls this each time it snaps, so speech and cuts found later are included.
    timeline->setSnapTimes([this] { return snapTimes(); });
    // Starts reading the video that is already open when this object is made.
    videoChanged();
}

AudioTiming::~AudioTiming()
{
    // The scene belongs to the editor, which may outlive the window.
    delete m_waveform;
}

void AudioTiming::addActions(QMenu *menu)
{
    menu->addSeparator();
    // Only actions with a key are also added to the window. With Qt::WindowShortcut they then fire
    // anywhere in the window while the menu is closed.
    auto add = [&](const char *name, const QString &text, const QKeySequence &key,
                   std::function<void()> slot) {
        QAction *a = menu->addAction(text, this, std::move(slot));
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
            m_window.window->addAction(a);
        }
        return a;
    };
    m_fromSpeech = add(ObjectName::CaptionsFromSpeechAction, tr("Create Captions from &Speech"),
                       QKeySequence(), [this] { createCaptionsFromSpeech(); });
    // Stays disabled until analysisFinished finds speech.
    m_fromSpeech->setEnabled(false);
    add(ObjectName::ConformTimingAction, tr("C&onform Timing to Shot Changes"), Qt::Key_T,
        [this] { conformTiming(); });
    add(ObjectName::ShotThresholdAction, tr("Shot Change &Threshold..."), QKeySequence(), [this] {
        bool ok = false;
        // The dialog allows 0.1 to 100 with one decimal, starting from the current setting.
        // Cancelling leaves the setting as it was.
        const double t = QInputDialog::getDouble(
            m_window.window, tr("Shot Change Threshold"),
            tr("How different a frame must be from the one before to start a new shot (0-100):"),
            shotThreshold(), 0.1, 100, 1, &ok);
        if (ok)
            setShotThreshold(t);
    });
    QMenu *keys = menu->addMenu(tr("Ti&ming Keys"));
    // Each timing key is a window-wide shortcut that acts through applyKey on the single selected
    // caption.
    auto key = [&](const char *name, timing::Key k, const QKeySequence &shortcut) {
        QAction *a = keys->addAction(timing::stepName(k), this, [this, k] { applyKey(k); });
        a->setObjectName(QLatin1String(name));
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        m_window.window->addAction(a);
    };
    key(ObjectName::SetStartAction, timing::Key::SetStart, Qt::Key_BracketLeft);
    key(ObjectName::SetEndAction, timing::Key::SetEnd, Qt::Key_BracketRight);
    key(ObjectName::SetEndStartNextAction, timing::Key::SetEndStartNext, Qt::Key_Backslash);
    key(ObjectName::StartEarlierAction, timing::Key::StartEarlier,
        QKeySequence(Qt::CTRL | Qt::Key_Left));
    key(ObjectName::StartLaterAction, timing::Key::StartLater,
        QKeySequence(Qt::CTRL | Qt::Key_Right));
    key(ObjectName::EndEarlierAction, timing::Key::EndEarlier,
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left));
    key(ObjectName::EndLaterAction, timing::Key::EndLater,
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right));
    keys->addSeparator();
    QAction *play =
        keys->addAction(tr("Play Selected Caption"), this, [this] { playSelected(false); });
    play->setObjectName(QLatin1String(ObjectName::PlayCaptionAction));
    play->setShortcut(Qt::Key_P);
    QAction *preroll = keys->addAction(tr("Play Selected Caption from 0.5 s Before"), this,
                                       [this] { playSelected(true); });
    preroll->setObjectName(QLatin1String(ObjectName::PlayCaptionPrerollAction));
    preroll->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_P));
    // Like the keys above, the two play actions are added to the window so their shortcuts work
    // outside the menu.
    for (QAction *a : {play, preroll}) {
        a->setShortcutContext(Qt::WindowShortcut);
        m_window.window->addAction(a);
    }
}

void AudioTiming::addViewActions(QMenu *view)
{
    view->addSeparator();
    // m_spectrogram stays null until this point, which is why setSpectrogramShown checks it.
    m_spectrogram = view->addAction(tr("S&pectrogram"));
    m_spectrogram->setObjectName(QLatin1String(ObjectName::SpectrogramAction));
    m_spectrogram->setCheckable(true);
    m_spectrogram->setChecked(spectrogramShown());
    // setSpectrogramShown calls setChecked with the same value; QAction emits toggled only on a
    // change, so this does not loop.
    connect(m_spectrogram, &QAction::toggled, this, &AudioTiming::setSpectrogramShown);
}

bool AudioTiming::spectrogramShown()
{
    // Defaults to false when nothing is saved.
    return QSettings().value(QStringLiteral("timing/spectrogram"), false).toBool();
}

void AudioTiming::setSpectrogramShown(bool shown)
{
    // The setting is saved first, so videoChanged, which reads the static getter, starts later
    // readings in the new mode.
    QSettings().setValue(QStringLiteral("timing/spectrogram"), shown);
    if (m_spectrogram)
        m_spectrogram->setChecked(shown);
    m_waveform->setSpectrogramShown(shown);
    const audio::Analysis *drawn = m_waveform->analysis();
    // The waveform stays in sight while the spectrogram is made; a reading under way starts
    // again with it.
    const bool running = m_analyzer->isRunning();
    // Turning the spectrogram on restarts the reading of the same file in two cases: a reading
    // running without the spectrogram, or no reading running while the drawn analysis lacks one.
    // Turning it off never restarts anything.
    if (shown && ((running && !m_withSpectrogram) || (!running && drawn && !drawn->spectrogram))) {
        m_withSpectrogram = true;
        m_analyzer->start(m_analyzer->path(), true);
    }
}

void AudioTiming::showBusy(const QString &what, int percent)
{
    // Any negative percent, such as the -1 passed by every completion handler, hides all three
    // widgets and keeps their old text.
    const bool busy = percent >= 0;
    m_progressLabel->setVisible(busy);
    m_progress->setVisible(busy);
    m_cancel->setVisible(busy);
    if (!busy)
        return;
    m_progressLabel->setText(what);
    m_progress->setValue(percent);
}

void AudioTiming::videoChanged()
{
    const QString path = m_editor->video().path;
    // When the analyzer already holds this path and is reading it or has read it, the waveform and
    // cuts are kept.
    if (path == m_analyzer->path() && (m_analyzer->isRunning() || m_analyzer->analysis()))
        return;
    // Everything taken from the old sound and shots is cleared. showCuts, called with the detector
    // cleared, sends an empty cut list to the waveform and to listeners.
    m_waveform->setAnalysis(nullptr);
    m_waveform->setSpeech({});
    m_waveform->setRange(std::nullopt);
    m_shots->clear();
    showCuts();
    if (m_fromSpeech)
        m_fromSpeech->setEnabled(false);
    // Without an existing file nothing is read, and findShots also returns early.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_analyzer->clear();
        showBusy(QString(), -1);
        return;
    }
    // Records whether this run includes the spectrogram, so that setSpectrogramShown can tell
    // whether a running reading must restart.
    m_withSpectrogram = spectrogramShown();
    m_analyzer->start(path, m_withSpectrogram);
}

int AudioTiming::minimumGap() const
{
    // The project's guidelines win when present; otherwise the user's readability thresholds from
    // QSettings are used.
    if (m_editor->guidelines())
        return m_editor->guidelines()->limits.minGapFrames;
    QSettings settings;
    return readability::Thresholds::load(settings).minGapFrames;
}

bool AudioTiming::isBusy() const
{
    return m_analyzer->isRunning() || m_shots->isRunning();
}

double AudioTiming::shotThreshold()
{
    bool ok = false;
    const double t = QSettings().value(QStringLiteral("timing/shotThreshold")).toDouble(&ok);
    // A missing value, a non-number, or a value at most 0 or above 100 falls back to
    // shots::DefaultThreshold.
    return ok && t > 0 && t <= 100 ? t : shots::DefaultThreshold;
}

void AudioTiming::setShotThreshold(double threshold)
{
    // The value is clamped to the same 0.1–100 range that shotThreshold accepts. findShots then
    // sees the changed threshold and detects again.
    QSettings().setValue(QStringLiteral("timing/shotThreshold"), qBound(0.1, threshold, 100.0));
    findShots();
}

void AudioTiming::findShots()
{
    const QString path = m_editor->video().path;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // Detection is skipped only when both the path and the threshold match and a run is under way
    // or has cuts. A new threshold always runs again.
    if (m_shots->path() == path && m_shots->threshold() == shotThreshold() &&
        (m_shots->isRunning() || m_shots->hasCuts()))
        return;
    m_shots->start(path, shotThreshold());
}

std::vector<int> AudioTiming::cuts() const
{
    std::vector<int> frames;
    // Cut times in seconds become project frames through frameAtSeconds, truncated by the int
    // cast.
    for (double t : m_shots->cuts())
        frames.push_back(int(m_editor->frameRate().frameAtSeconds(t)));
    return frames;
}

void AudioTiming::showCuts()
{
    const std::vector<int> frames = cuts();
    m_waveform->setCuts(frames);
    emit cutsChanged(frames);
}

// The undo macro is opened at the first changed caption and closed only when something changed, so
// a run that moves nothing leaves the undo stack untouched.
int AudioTiming::conformTiming()
{
    const std::vector<int> frames = cuts();
    std::vector<int> chosen;
    // Selected indices out of range are dropped. When none is left, every caption is chosen.
    for (const int i : m_window.selected())
        if (i >= 0 && i < m_editor->captionCount())
            chosen.push_back(i);
    if (chosen.empty())
        for (int i = 0; i < m_editor->captionCount(); ++i)
            chosen.push_back(i);
    // spans holds every caption in index order. conform returns one span per caption, which the
    // loop relies on when it indexes conformed[i].
    std::vector<shots::Span> spans;
    for (int i = 0; i < m_editor->captionCount(); ++i) {
        const kxa::Span s = m_editor->span(i);
        spans.push_back({s.start, s.end()});
    }
    const std::vector<shots::Span> conformed = shots::conform(spans, chosen, frames, minimumGap());
    QStringList changes;
    QUndoStack *stack = m_editor->undoStack();
    const QString step = tr("Conform Timing");
    for (size_t i = 0; i < spans.size(); ++i) {
        if (conformed[i] == spans[i])
            continue;
        if (changes.isEmpty())
            stack->beginMacro(step);
        kxa::Span s = m_editor->span(int(i));
        s.start = qint32(conformed[i].start);
        s.duration = qint32(conformed[i].end - conformed[i].start);
        m_editor->setSpan(int(i), s, step);
        // Report lines number captions from 1 and give frames before and after the move.
        changes << tr("Caption %1: %2-%3 to %4-%5")
                       .arg(i + 1)
                       .arg(spans[i].start)
                       .arg(spans[i].end)
                       .arg(conformed[i].start)
                       .arg(conformed[i].end);
    }
    if (changes.isEmpty()) {
        emit message(tr("Conform Timing: every caption already keeps to the cuts and gaps."));
        return 0;
    }
    stack->endMacro();
    emit message(tr("Conform Timing moved %n caption(s).", nullptr, changes.size()));
    // The box is non-modal through open(), deletes itself on close and lists the changes in its
    // details.
    auto *box = new QMessageBox(
        QMessageBox::Information, step,
        tr("Conform Timing moved %n caption(s) (frames, start-end):", nullptr, changes.size()),
        QMessageBox::Ok, m_window.window);
    box->setObjectName(QLatin1String(ObjectName::ConformReport));
    box->setDetailedText(changes.join(QLatin1Char('\n')));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return changes.size();
}

void AudioTiming::analysisFinished()
{
    const auto analysis = m_analyzer->analysis();
    m_waveform->setAnalysis(analysis);
    // With no analysis, the speech regions become an empty list.
    m_waveform->setSpeech(analysis ? audio::speechRegions(*analysis)
                                   : std::vector<audio::Region>());
    // Enabled only when at least one stretch of speech was found.
    if (m_fromSpeech)
        m_fromSpeech->setEnabled(!m_waveform->speech().empty());
}

int AudioTiming::selectedIndex() const
{
    const QList<int> selected = m_window.selected();
    // Exactly one selected caption gives its index. None or several give -1, which applyKey and
    // playSelected refuse.
    return selected.size() == 1 ? selected.first() : -1;
}

kxa::KXObjectItem *AudioTiming::insertOverRange(int templateIndex)
{
    // Nothing is made without a range selected on the waveform. After a successful insert the
    // range is cleared, so another insert needs a new selection.
    const auto range = m_waveform->range();
    if (!range)
        return nullptr;
    const std::vector<int> made =
        timing::addCaptions(m_editor, {*range}, templateIndex, m_editor->tr("Insert Caption"));
    if (made.empty())
        return nullptr;
    m_waveform->setRange(std::nullopt);
    return m_editor->caption(made.front());
}

int AudioTiming::createCaptionsFromSpeech()
{
    // What is drawn, also while the spectrogram is made.
    const audio::Analysis *analysis = m_waveform->analysis();
    if (!analysis)
        return 0;
    const FrameRate &rate = m_editor->frameRate();
    std::vector<std::pair<int, int>> spans;
    // Times in seconds become frames. A span that rounds to zero or negative length is dropped.
    for (const audio::Region &r : audio::captionTimes(*analysis, m_waveform->speech())) {
        const int start = int(rate.frameAtSeconds(r.start));
        const int end = int(rate.frameAtSeconds(r.end));
        if (end > start)
            spans.emplace_back(start, end);
    }
    // Parts of one stretch of speech meet; the guide's gap is kept between them.
    const int gap = minimumGap();
    // When two neighbours are closer than the gap, the earlier one ends gap frames before the next
    // starts, but keeps at least one frame. With a gap of 2, (100,150) followed by (150,200)
    // becomes (100,148).
    for (size_t k = 0; k + 1 < spans.size(); ++k)
        if (spans[k + 1].first - spans[k].second < gap)
            spans[k].second = qMax(spans[k].first + 1, spans[k + 1].first - gap);
    const std::vector<int> made = timing::addCaptions(m_editor, spans, m_window.templateIndex(),
                                                      tr("Create Captions from Speech"));
    // Each new caption is bound once, as every caption made in the editor is, so that it holds
    // the module's defaults (its placeholder text); the items go again unless shown.
    for (int i : made)
        m_editor->caption(i);
    // The playhead goes to the first new caption, its frame is drawn, and that caption becomes the
    // selection.
    if (!made.empty()) {
        m_editor->playhead()->seek(m_editor->span(made.front()).start);
        m_editor->playFrame();
        m_window.select({made.front()});
    }
    emit message(tr("Made %n caption(s) from the speech.", nullptr, int(made.size())));
    return int(made.size());
}

void AudioTiming::applyKey(timing::Key key)
{
    const int i = selectedIndex();
    if (i < 0) {
        emit message(tr("Select one caption to time it."));
        return;
    }
    // timing::apply returns the caption to select next. A negative value or the same index leaves
    // the selection alone.
    const int next = timing::apply(m_editor, key, i, m_editor->currentTime());
    if (next >= 0 && next != i)
        m_window.select({next});
}

void AudioTiming::playSelected(bool preroll)
{
    const int i = selectedIndex();
    if (i < 0) {
        emit message(tr("Select one caption to play it."));
        return;
    }
    const kxa::Span s = m_editor->span(i);
    int from = s.start;
    // at lies 500 ms before the caption's start. The frame shown then is taken, and the next one
    // if it began before at, so the preroll starts no earlier than half a second ahead. For
    // example, if frameShownAtMs(3500) gives 87 and msAt(87) is 3480, first becomes 88. The result
    // is clamped to 0..start.
    if (preroll) {
        // The frames of the half second before the caption, however long they last.
        const FrameRate &rate = m_editor->frameRate();
        const qint64 at = rate.msAt(s.start) - 500;
        qint64 first = rate.frameShownAtMs(at);
        if (rate.msAt(first) < at)
            ++first;
        from = int(qBound<qint64>(0, first, s.start));
    }
    // pause() emits playingChanged(false), which resets m_playUntil, so the stop point is set only
    // after playback starts again.
    m_transport->pause();
    m_editor->playhead()->seek(from);
    m_editor->playFrame();
    m_transport->setPlaying(true);
    // The timeChanged handler stops playback on reaching this frame.
    m_playUntil = int(s.end());
}

std::vector<qint64> AudioTiming::snapTimes() const
{
    std::vector<qint64> times;
    const FrameRate &rate = m_editor->frameRate();
    // Speech edges are converted from seconds to frames, while cuts are already frames. The list
    // is neither sorted nor deduplicated.
    for (const audio::Region &r : m_waveform->speech()) {
        times.push_back(rate.frameAtSeconds(r.start));
        times.push_back(rate.frameAtSeconds(r.end));
    }
    for (int cut : m_waveform->cuts())
        times.push_back(cut);
    return times;
}
