// Timing by ear in the window: the timing keys, the waveform under the clips (drawn, clicked and
// dragged), captions made over a selected stretch or from the speech of a talk, snapping to
// speech, and playing the selected caption.
#include "host/audio/analyzer.h"
#include "host/edit/timingkeys.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/timeline/waveformitem.h"
#include "host/transport/transport.h"
#include "host/video/shotchanges.h"
#include "host/video/shotdetector.h"
#include "host/video/videofile.h"
#include "host/window/checksdock.h"
#include "host/window/audiotiming.h"
#include "host/window/objectnames.h"
#include "tests/hostwindow.h"
#include "tests/isolatedhome.h"
#include "tests/testmedia.h"

#include <QAction>
#include <QMessageBox>
#include <QTreeWidget>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <cmath>

// Registers the span, shot-span vector and int vector types for use as QtTest data columns.
Q_DECLARE_METATYPE(kxa::Span)
Q_DECLARE_METATYPE(std::vector<shots::Span>)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// One IsolatedHome for the whole process, made before any slot runs.
const IsolatedHome home;

// Maps a frame and a track to a point in the timeline view: x at frame times PixelsPerFrame, y at
// the middle of the track's row. Frame 200 on track 0 is the scene point (200 * PixelsPerFrame,
// TrackHeight / 2), then mapped into view coordinates.
QPoint viewPoint(HostWindow &host, int frame, int track)
{
    return host.window.timeline()->mapFromScene(
        QPointF(frame * TimelineScene::PixelsPerFrame, (track + 0.5) * TimelineScene::TrackHeight));
}

// Looks up the window's action by its object name and fires it; an unknown name fails the check,
// naming the action.
void trigger(HostWindow &host, const char *action)
{
    QAction *a = host.window.findChild<QAction *>(QLatin1String(action));
    QVERIFY2(a, action);
    a->trigger();
}

// Seconds to the nearest frame at talk::FrameRate, with halves rounded away from zero by lround.
int frameOf(double seconds)
{
    return int(std::lround(seconds * talk::FrameRate));
}

} // namespace

// Each slot builds its own host window; the talk made in initTestCase is shared, and openTalk
// opens it for the slots that need real sound and shot cuts.
class TestAudioTiming : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void timingKeys_data();
    void timingKeys();
    void keysNeedOneSelectedCaption();
    void playSelectedCaption_data();
    void playSelectedCaption();
    void waveformClickSeeksAndDragSelects();
    void waveformIsDrawnUnderTheClips();
    void spectrogramShowsTheTone_data();
    void spectrogramShowsTheTone();
    void spectrogramToggle();
    void captionsFromSpeech();
    void edgesSnapToSpeech();
    void cutsFoundOnTheirFrames();
    void noCutInAMovingGradient();
    void cutRules_data();
    void cutRules();
    void conform_data();
    void conform();
    void conformTimingInTheWindow();

private:
    // A host with the talk open as its video, its sound read.
    std::unique_ptr<HostWindow> openTalk();

    // Folder for the talk and for the gradient video.
    QTemporaryDir m_dir;
    // The talk: its video, its sentence regions and its pause times.
    talk::Made m_talk;
};

void TestAudioTiming::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(talk::make(m_dir.path(), &m_talk));
}

// Opens a host with no captions at the talk's frame rate and loads the talk video into it, then
// waits up to 120 s for both the sound analysis and the shot cuts, since the slots read both.
// Returns null on any failure, so callers need only QVERIFY(host).
std::unique_ptr<HostWindow> TestAudioTiming::openTalk()
{
    auto host = openHost({}, talk::FrameRate);
    if (!host)
        return nullptr;
    QString error;
    if (!videofile::openFile(&host->editor, m_talk.video, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    AudioAnalyzer *analyzer = host->window.audio()->analyzer();
    ShotDetector *shots = host->window.audio()->shots();
    if (!QTest::qWaitFor([&] { return analyzer->analysis() && shots->hasCuts(); }, 120000))
        return nullptr;
    return host;
}

// Each row gives the action, the playhead, the selected caption before and after, the following
// caption after, which caption is selected afterwards, and the expected undo text.
void TestAudioTiming::timingKeys_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("playhead");
    QTest::addColumn<kxa::Span>("first"); // the selected caption; the next is at [200, 250)
    QTest::addColumn<kxa::Span>("firstAfter");
    QTest::addColumn<kxa::Span>("nextAfter");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QString>("step"); // empty: no step
    // Spans are start, duration and track, so c0 covers frames 100..150 and c1 200..250.
    const kxa::Span c0{100, 50, 0};
    const kxa::Span c1{200, 50, 0};
    auto row = [&](const char *name, const char *action, int playhead, kxa::Span first,
                   kxa::Span firstAfter, kxa::Span nextAfter, int selected, const char *step) {
        QTest::newRow(name) << QString::fromLatin1(action) << playhead << first << firstAfter
                            << nextAfter << selected << QString::fromLatin1(step);
    };
    const char *setStart = "Set Start at Playhead";
    const char *setEnd = "Set End at Playhead";
    const char *next = "Set End and Start Next";
    // A start at 120 keeps the end at 150, so the duration becomes 30.
    row("[ inside", ObjectName::SetStartAction, 120, c0, {120, 30, 0}, c1, 0, setStart);
    row("[ before", ObjectName::SetStartAction, 80, c0, {80, 70, 0}, c1, 0, setStart);
    // A start at 160 is past the end at 150, so the caption moves whole and keeps its 50 frames.
    row("[ past the end moves it whole", ObjectName::SetStartAction, 160, c0, {160, 50, 0}, c1, 0,
        setStart);
    row("[ at its start: nothing", ObjectName::SetStartAction, 100, c0, c0, c1, 0, "");
    row("] inside", ObjectName::SetEndAction, 130, c0, {100, 30, 0}, c1, 0, setEnd);
    // An end at 180 gives 100..180, a duration of 80.
    row("] after", ObjectName::SetEndAction, 180, c0, {100, 80, 0}, c1, 0, setEnd);
    row("] at its start: nothing", ObjectName::SetEndAction, 100, c0, c0, c1, 0, "");
    row("] before its start: nothing", ObjectName::SetEndAction, 60, c0, c0, c1, 0, "");
    // At 170 the first ends (100..170, 70 frames) and the next starts there keeping its end at
    // 250, so 80 frames, and the selection moves to it.
    row("\\ ends it and starts the next", ObjectName::SetEndStartNextAction, 170, c0, {100, 70, 0},
        {170, 80, 0}, 1, next);
    // At 250, the next caption's own end, the first stretches to 100..250 and the next moves whole
    // to 250..300.
    row("\\ at the next one's end", ObjectName::SetEndStartNextAction, 250, c0, {100, 150, 0},
        {250, 50, 0}, 1, next);
    row("\\ before its start: nothing", ObjectName::SetEndStartNextAction, 90, c0, c0, c1, 0, "");
    // Each nudge moves one edge by one frame and leaves the other where it was.
    row("start a frame earlier", ObjectName::StartEarlierAction, 0, c0, {99, 51, 0}, c1, 0,
        "Start One Frame Earlier");
    row("start a frame later", ObjectName::StartLaterAction, 0, c0, {101, 49, 0}, c1, 0,
        "Start One Frame Later");
    row("end a frame earlier", ObjectName::EndEarlierAction, 0, c0, {100, 49, 0}, c1, 0,
        "End One Frame Earlier");
    row("end a frame later", ObjectName::EndLaterAction, 0, c0, {100, 51, 0}, c1, 0,
        "End One Frame Later");
    // A start already at frame 0 cannot go earlier, so nothing changes and no step is pushed.
    row("start at zero stays", ObjectName::StartEarlierAction, 0, {0, 10, 0}, {0, 10, 0}, c1, 0,
        "");
    // A one-frame caption keeps its frame: neither nudge may leave it with none.
    row("one frame long: the start stays", ObjectName::StartLaterAction, 0, {100, 1, 0},
        {100, 1, 0}, c1, 0, "");
    row("one frame long: the end stays", ObjectName::EndEarlierAction, 0, {100, 1, 0}, {100, 1, 0},
        c1, 0, "");
}

// Selects the first caption, fires the row's action, and checks both captions' times, the
// selection and the undo stack, then undoes and expects the exact spans from before.
void TestAudioTiming::timingKeys()
{
    QFETCH(QString, action);
    QFETCH(int, playhead);
    QFETCH(kxa::Span, first);
    QFETCH(kxa::Span, firstAfter);
    QFETCH(kxa::Span, nextAfter);
    QFETCH(int, selectedAfter);
    QFETCH(QString, step);
    const kxa::Span next{200, 50, 0};
    auto host = openHost({first, next});
    QVERIFY(host);
    Editor &editor = host->editor;
    // Only clip 0 is selected before the action.
    TimelineScene::of(&editor)->clip(0)->setSelected(true);
    editor.playhead()->seek(playhead);
    // Baseline undo count, to tell whether the action pushed a step.
    const int steps = editor.undoStack()->count();

    trigger(*host, qPrintable(action));
    // Only the times are the key's: a clip pushed onto another track is the layout's business.
    auto times = [&](int i) {
        kxa::Span s = editor.span(i);
        s.track = 0;
        return s;
    };
    QCOMPARE(times(0).start, firstAfter.start);
    QCOMPARE(times(0).duration, firstAfter.duration);
    QCOMPARE(times(1).start, nextAfter.start);
    QCOMPARE(times(1).duration, nextAfter.duration);
    QVERIFY(TimelineScene::of(&editor)->clip(selectedAfter)->isSelected());
    // Exactly one of the two clips is selected afterwards.
    QCOMPARE(TimelineScene::of(&editor)->clip(1 - selectedAfter)->isSelected(), false);
    if (step.isEmpty()) {
        QCOMPARE(editor.undoStack()->count(), steps);
        return;
    }
    QCOMPARE(editor.undoStack()->count(), steps + 1);
    QCOMPARE(editor.undoStack()->undoText(), step);
    // Undo restores both captions exactly, track included.
    editor.model()->undo();
    QCOMPARE(times(0), first);
    QCOMPARE(times(1), next);
}

// With no caption selected, and then with two, neither key changes anything or pushes a step.
void TestAudioTiming::keysNeedOneSelectedCaption()
{
    auto host = openHost({{100, 50, 0}, {200, 50, 0}});
    QVERIFY(host);
    Editor &editor = host->editor;
    editor.playhead()->seek(120);
    trigger(*host, ObjectName::SetStartAction);
    TimelineScene::of(&editor)->clip(0)->setSelected(true);
    TimelineScene::of(&editor)->clip(1)->setSelected(true);
    trigger(*host, ObjectName::SetEndAction);
    QCOMPARE(editor.undoStack()->count(), 0);
    QCOMPARE(editor.span(0), kxa::Span({100, 50, 0}));
}

void TestAudioTiming::playSelectedCaption_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("from");
    QTest::newRow("the caption") << QString::fromLatin1(ObjectName::PlayCaptionAction) << 100;
    // Twelve frames before the start at 100, which the row calls half a second.
    QTest::newRow("half a second before")
        << QString::fromLatin1(ObjectName::PlayCaptionPrerollAction) << 100 - 12;
}

// The transport reads time from the injected clock, so the test moves time by setting now, in
// milliseconds, and calling tick.
void TestAudioTiming::playSelectedCaption()
{
    QFETCH(QString, action);
    QFETCH(int, from);
    auto host = openHost({{100, 50, 0}});
    QVERIFY(host);
    Editor &editor = host->editor;
    Transport *transport = host->window.transport();
    qint64 now = 0;
    transport->setClock([&now] { return now; });
    TimelineScene::of(&editor)->clip(0)->setSelected(true);
    // The playhead starts well away, at 300, so the jump to from is visible.
    editor.playhead()->seek(300);
    trigger(*host, qPrintable(action));
    QVERIFY(transport->isPlaying());
    QCOMPARE(editor.currentTime(), from);
    // 1000 ms at 25 frames a second is 25 frames.
    now = 1000; // 25 frames on
    transport->tick();
    QVERIFY(transport->isPlaying());
    QCOMPARE(editor.currentTime(), from + 25);
    // By 5000 ms playback has run past the caption's end at 150 (100 + 50), so it stops there,
    // even from the preroll start at 88.
    now = 5000;
    transport->tick();
    QVERIFY(!transport->isPlaying());
    QCOMPARE(editor.currentTime(), 150);
}

void TestAudioTiming::waveformClickSeeksAndDragSelects()
{
    auto host = openHost({{100, 50, 0}});
    QVERIFY(host);
    Editor &editor = host->editor;
    TimelineView *view = host->window.timeline();
    WaveformItem *waveform = host->window.audio()->waveform();
    TimelineScene::of(&editor)->clip(0)->setSelected(true);

    // Press and release at the same point is a click: it seeks to frame 200 and drops the clip
    // selection without making a range.
    dragOnView(view, viewPoint(*host, 200, 0), viewPoint(*host, 200, 0));
    QCOMPARE(editor.currentTime(), 200);
    QVERIFY(!TimelineScene::of(&editor)->clip(0)->isSelected());
    QVERIFY(!waveform->range());

    // A drag from frame 230 to frame 180 gives the range ordered low to high, whichever way it
    // ran.
    dragOnView(view, viewPoint(*host, 230, 1), viewPoint(*host, 180, 0));
    QCOMPARE(waveform->range(), std::make_optional(std::make_pair(180, 230)));

    // Insert over the stretch: a caption with exactly that span, one step.
    const int steps = editor.undoStack()->count();
    trigger(*host, ObjectName::InsertCaptionAction);
    QCOMPARE(editor.captionCount(), 2);
    QCOMPARE(editor.span(1).start, 180);
    QCOMPARE(editor.span(1).duration, 50);
    QCOMPARE(editor.undoStack()->count(), steps + 1);
    QVERIFY(!waveform->range());
    editor.model()->undo();
    QCOMPARE(editor.captionCount(), 1);

    // With nothing selected Insert makes its two seconds at the playhead.
    host->window.timeline()->setFocus();
    trigger(*host, ObjectName::InsertCaptionAction);
    QCOMPARE(editor.captionCount(), 2);
    QCOMPARE(editor.span(1).start, editor.currentTime());
    // QuickCaptionSeconds seconds at 25 frames a second.
    QCOMPARE(editor.span(1).duration, Editor::QuickCaptionSeconds * 25);
}

void TestAudioTiming::waveformIsDrawnUnderTheClips()
{
    // Two seconds of silence, then two of a loud square wave, marked as speech.
    auto analysis = std::make_shared<audio::Analysis>();
    analysis->sampleRate = 48000;
    // Four seconds at 48 kHz, all zero to begin with.
    std::vector<float> sound(4 * 48000, 0.0f);
    // From 2 s on, samples switch between +0.8 and -0.8 every 100 samples, a 240 Hz square wave.
    for (size_t i = 2 * 48000; i < sound.size(); ++i)
        sound[i] = (i / 100) % 2 ? 0.8f : -0.8f;
    analysis->peaks.append(sound.data(), int(sound.size()));
    analysis->peaks.finish();
    // The only clip sits at frames 150..200, outside the first 100 frames rendered, so the sampled
    // pixels show the waveform alone.
    auto host = openHost({{150, 50, 0}});
    QVERIFY(host);
    Editor &editor = host->editor;
    WaveformItem *waveform = host->window.audio()->waveform();
    waveform->setAnalysis(analysis);
    waveform->setSpeech({{2.0, 4.0}});
    // Frame 75 is 3 s at 25 frames a second.
    waveform->setCuts({75});

    const QRectF scene = TimelineScene::of(&editor)->scene()->sceneRect();
    // The first 100 frames of the timeline, at the scene's full height.
    const QRectF source(0, 0, 100 * TimelineScene::PixelsPerFrame, scene.height());
    QImage image(source.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    const QColor background(40, 40, 46);
    // The image starts at the background colour, so any pixel left untouched compares equal to it.
    image.fill(background);
    {
        QPainter painter(&image);
        TimelineScene::of(&editor)->scene()->render(&painter, QRectF(image.rect()), source);
    }
    const int mid = image.height() / 2;
    // x for a time in seconds at 25 frames a second; y is a pixel row.
    auto at = [&](double seconds, int y) {
        return image.pixelColor(int(seconds * 25 * TimelineScene::PixelsPerFrame), y);
    };
    // Silence draws nothing; the loud part draws its peaks up to 0.8 of the half height.
    QCOMPARE(at(1.0, mid), background);
    QVERIFY(at(2.5, mid) != background);
    // At 0.7 of the half height, less a 2-pixel margin, the loud part's 0.8 peaks still draw while
    // the silence does not.
    QVERIFY(at(2.5, mid - int(0.7 * (mid - 2))) != at(1.0, mid - int(0.7 * (mid - 2))));
    // Above the peaks the speech is shaded, and the silence is not.
    QVERIFY(at(2.5, 1) != background);
    QCOMPARE(at(1.0, 1), background);
    // The cut at frame 75 is a line.
    QVERIFY(at(3.0, mid / 2) != at(3.2, mid / 2));
}

void TestAudioTiming::spectrogramShowsTheTone_data()
{
    QTest::addColumn<double>("hz");
    QTest::newRow("low voice") << 150.0;
    QTest::newRow("1 kHz") << 1000.0;
    QTest::newRow("sibilant") << 6000.0;
}

void TestAudioTiming::spectrogramShowsTheTone()
{
    QFETCH(double, hz);
    // Two seconds of the tone, then two of silence.
    const int rate = 48000;
    // Two seconds of a 0.5-amplitude sine at the row's frequency, then two of zeros.
    std::vector<float> sound(4 * rate, 0.0f);
    for (int i = 0; i < 2 * rate; ++i)
        sound[size_t(i)] = float(0.5 * std::sin(2 * M_PI * hz * i / rate));
    auto analysis = std::make_shared<audio::Analysis>();
    analysis->sampleRate = rate;
    analysis->peaks.append(sound.data(), int(sound.size()));
    analysis->peaks.finish();
    // The spectrogram is built separately from the pyramid, and finish comes after the last
    // append.
    audio::SpectrogramBuilder builder(rate);
    builder.append(sound.data(), int(sound.size()));
    const auto spectrogram = std::make_shared<const audio::Spectrogram>(builder.finish());
    // Four seconds give 4 × ColumnsPerSecond columns.
    QCOMPARE(spectrogram->columnCount(), 4 * audio::Spectrogram::ColumnsPerSecond);
    analysis->spectrogram = spectrogram;

    auto host = openHost({{150, 50, 0}});
    QVERIFY(host);
    Editor &editor = host->editor;
    WaveformItem *waveform = host->window.audio()->waveform();
    waveform->setAnalysis(analysis);
    waveform->setSpectrogramShown(true);
    // The item alone, two pixels a band, the clips left out.
    const QRectF source(0, 0, 150 * TimelineScene::PixelsPerFrame,
                        TimelineScene::of(&editor)->scene()->height());
    // Two pixels of height per spectrogram row; the width matches the 150 frames drawn.
    QImage image(int(source.width()), 2 * audio::Spectrogram::Rows, QImage::Format_RGB32);
    image.fill(Qt::white);
    QStyleOptionGraphicsItem option;
    // exposedRect tells paint which part of the item to draw.
    option.exposedRect = source;
    {
        QPainter painter(&image);
        // Scales the 150 frames of scene width and the scene's height onto the image.
        painter.scale(image.width() / source.width(), image.height() / source.height());
        waveform->paint(&painter, &option, nullptr);
    }
    // Returns the row of the brightest pixel in the column at the given time and stores its gray
    // level; starting at -1 means the first row is always taken.
    auto brightest = [&](double seconds, int *level) {
        const int x =
            int(seconds * 25 * TimelineScene::PixelsPerFrame * image.width() / source.width());
        int best = 0;
        *level = -1;
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) > *level) {
                *level = qGray(image.pixel(x, y));
                best = y;
            }
        return best;
    };
    int level = 0;
    const int y = brightest(1.0, &level);
    // Low frequencies at the bottom: the tone's band, counted from there.
    const int band = audio::Spectrogram::Rows - 1 - y / 2;
    QVERIFY2(std::abs(band - spectrogram->rowOf(hz)) <= 1,
             qPrintable(QStringLiteral("brightest band %1, the tone's %2")
                            .arg(band)
                            .arg(spectrogram->rowOf(hz))));
    // The tone's band is close to white.
    QVERIFY(level > 200);
    // The silence after it is dark from top to bottom.
    int quiet = 0;
    brightest(3.0, &quiet);
    // The silence is dark in every row of that column.
    QVERIFY2(quiet < 40, qPrintable(QString::number(quiet)));
    // Past the end of the sound nothing is drawn.
    int past = 0;
    // 5 s lies inside the 150-frame image (6 s at 25 frames a second) but past the 4 s sound, so
    // the white fill remains and the brightest level is 255.
    brightest(5.0, &past);
    QCOMPARE(past, 255);
    // With the toggle off the waveform is back: the silence draws nothing there.
    waveform->setSpectrogramShown(false);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(image.width() / source.width(), image.height() / source.height());
        waveform->paint(&painter, &option, nullptr);
    }
    brightest(3.0, &quiet);
    // In waveform mode the silent column is still all white.
    QCOMPARE(quiet, 255);
}

void TestAudioTiming::spectrogramToggle()
{
    auto host = openTalk();
    QVERIFY(host);
    WaveformItem *waveform = host->window.audio()->waveform();
    QVERIFY(!waveform->isSpectrogramShown());
    // Opening the talk does not make a spectrogram.
    QVERIFY(waveform->analysis() && !waveform->analysis()->spectrogram);
    // Made in the background from the talk's sound, the waveform shown meanwhile.
    trigger(*host, ObjectName::SpectrogramAction);
    // Shown at once, while the analysis stays available as it builds.
    QVERIFY(waveform->isSpectrogramShown());
    QVERIFY(waveform->analysis());
    QTRY_VERIFY_WITH_TIMEOUT(waveform->analysis() && waveform->analysis()->spectrogram, 60000);
    const auto &made = *waveform->analysis()->spectrogram;
    // Columns are the sample count over the hop, rounded up: 100 samples at a hop of 30 give (100
    // + 29) / 30 = 4.
    QCOMPARE(made.columnCount(),
             int((waveform->analysis()->peaks.sampleCount() + made.hop() - 1) / made.hop()));
    // The choice is kept, and the next open reads the spectrogram from the cache.
    QVERIFY(AudioTiming::spectrogramShown());
    audio::Analysis again;
    QString error;
    // The final true asks load for the spectrogram as well; it must come from the cache.
    QVERIFY2(audio::load(m_talk.video, &again, nullptr, &error, true), qPrintable(error));
    QVERIFY(again.fromCache && again.spectrogram);
    QVERIFY(again.spectrogram->levels() == made.levels());
    // Toggling again hides it and clears the kept choice.
    trigger(*host, ObjectName::SpectrogramAction);
    QVERIFY(!waveform->isSpectrogramShown());
    QVERIFY(!AudioTiming::spectrogramShown());
}

void TestAudioTiming::captionsFromSpeech()
{
    auto host = openTalk();
    QVERIFY(host);
    Editor &editor = host->editor;
    QAction *fromSpeech =
        host->window.findChild<QAction *>(QLatin1String(ObjectName::CaptionsFromSpeechAction));
    QVERIFY(fromSpeech);
    // The action stays disabled until the sound is ready; QTRY polls until it is enabled.
    QTRY_VERIFY(fromSpeech->isEnabled());
    const int steps = editor.undoStack()->count();
    fromSpeech->trigger();
    // One per sentence, the long one in two at its pause, in one step.
    QCOMPARE(editor.captionCount(), int(m_talk.speech.size() + m_talk.pauses.size()));
    QCOMPARE(editor.undoStack()->count(), steps + 1);
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Create Captions from Speech"));
    // Expected frames: every sentence but the last whole, and the last split at the pause.
    std::vector<std::pair<int, int>> expected;
    for (size_t i = 0; i + 1 < m_talk.speech.size(); ++i)
        expected.emplace_back(frameOf(m_talk.speech[i].start), frameOf(m_talk.speech[i].end));
    expected.emplace_back(frameOf(m_talk.speech.back().start), frameOf(m_talk.pauses[0]));
    expected.emplace_back(frameOf(m_talk.pauses[0]), frameOf(m_talk.speech.back().end));
    for (int i = 0; i < editor.captionCount(); ++i) {
        const kxa::Span s = editor.span(i);
        const QString where = QStringLiteral("caption %1 at %2-%3, expected %4-%5")
                                  .arg(i)
                                  .arg(s.start)
                                  .arg(s.end())
                                  .arg(expected[size_t(i)].first)
                                  .arg(expected[size_t(i)].second);
        // Starts may be off by two frames, ends by three.
        QVERIFY2(std::abs(s.start - expected[size_t(i)].first) <= 2, qPrintable(where));
        QVERIFY2(std::abs(int(s.end()) - expected[size_t(i)].second) <= 3, qPrintable(where));
        // Nothing typed yet: the module shows its own placeholder for an empty caption.
        QCOMPARE(editor.text(i), QCoreApplication::translate("kx::KX_TextItem", "DAze-字幕"));
        if (i > 0)
            QVERIFY(s.start - editor.span(i - 1).end() >= 2);
    }
    // One undo removes every caption made.
    editor.model()->undo();
    QCOMPARE(editor.captionCount(), 0);
}

void TestAudioTiming::edgesSnapToSpeech()
{
    auto host = openTalk();
    QVERIFY(host);
    Editor &editor = host->editor;
    // A caption just after the first sentence; its start dragged back to near the sentence's
    // end lands on it.
    const int speechEnd = frameOf(host->window.audio()->waveform()->speech().front().end);
    // The caption starts 10 frames after the first sentence ends and runs 20 frames.
    const int start = speechEnd + 10;
    timing::addCaptions(&editor, {{start, start + 20}}, 0, QStringLiteral("add"));
    editor.playhead()->seek(0);
    QCOMPARE(editor.captionCount(), 1);
    TimelineView *view = host->window.timeline();
    // Centering brings the clip into view so the drag hits it.
    view->centerOn(TimelineScene::of(&editor)->clip(0));
    const QRect clip =
        view->mapFromScene(TimelineScene::of(&editor)->clip(0)->sceneBoundingRect()).boundingRect();
    // Two pixels inside the left edge, so the drag takes the caption's start.
    const QPoint grip(clip.left() + 2, clip.center().y());
    // Dragging back 8 frames would land at speechEnd + 2; that is within snapping reach, so the
    // start lands on speechEnd.
    dragOnView(view, grip, grip - QPoint(int(8 * TimelineScene::PixelsPerFrame), 0));
    QCOMPARE(editor.span(0).start, speechEnd);
    editor.model()->undo();
    // With Shift held the drag does not snap, and the start stays at speechEnd + 2.
    dragOnView(view, grip, grip - QPoint(int(8 * TimelineScene::PixelsPerFrame), 0),
               Qt::ShiftModifier);
    QCOMPARE(editor.span(0).start, speechEnd + 2);
}

void TestAudioTiming::cutsFoundOnTheirFrames()
{
    std::vector<double> cuts;
    QString error;
    // cached starts true, so the check after load shows that load itself reported a fresh
    // detection.
    bool cached = true;
    // Removing the entry forces a fresh detection at the default threshold.
    QFile::remove(shots::cachePath(m_talk.video, shots::DefaultThreshold));
    QVERIFY2(shots::load(m_talk.video, shots::DefaultThreshold, &cuts, nullptr, &error, &cached),
             qPrintable(error));
    QVERIFY(!cached);
    std::vector<int> frames;
    for (double t : cuts)
        frames.push_back(frameOf(t));
    // Each cut time, rounded to its frame, must equal the frame talk::cuts lists.
    QCOMPARE(frames, talk::cuts());
    // Kept for the next open, by threshold.
    std::vector<double> again;
    QVERIFY(shots::load(m_talk.video, shots::DefaultThreshold, &again, nullptr, &error, &cached));
    QVERIFY(cached);
    QVERIFY(again == cuts);
    // A different threshold has its own entry, so threshold 30 is not cached.
    QVERIFY(shots::load(m_talk.video, 30, &again, nullptr, &error, &cached));
    QVERIFY(!cached);
}

void TestAudioTiming::noCutInAMovingGradient()
{
    const QString path = m_dir.filePath(QStringLiteral("gradient.mp4"));
    // An 8 s, 25 fps video of gradients that drift with no hard change anywhere.
    QVERIFY(testmedia::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("gradients=s=320x180:r=25:d=8:speed=0.3:n=3"),
                               QStringLiteral("-c:v"), QStringLiteral("libx264"),
                               QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path}));
    // cuts begins non-empty, so an empty result shows detect replaced the list rather than adding
    // to it.
    std::vector<double> cuts{1.0};
    QString error;
    QVERIFY2(shots::detect(path, shots::DefaultThreshold, &cuts, nullptr, &error),
             qPrintable(error));
    QVERIFY(cuts.empty());
}

void TestAudioTiming::cutRules_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("faults"); // against a cut at frame 100
    QTest::newRow("far from it") << 20 << 60 << 0;
    // Ending on the cut or 2 frames before passes; 1 to 5 frames before fails; 12 frames before
    // passes again.
    QTest::newRow("ends on it") << 50 << 100 << 0;
    QTest::newRow("ends 2 frames before") << 50 << 98 << 0;
    QTest::newRow("ends 1 frame before") << 50 << 99 << 1;
    QTest::newRow("ends 5 frames before") << 50 << 95 << 1;
    QTest::newRow("ends 12 frames before") << 50 << 88 << 0;
    QTest::newRow("crosses it by 3 frames") << 50 << 103 << 1;
    // Starting on the cut passes; starting 4 frames after it or 11 before it fails.
    QTest::newRow("starts on it") << 100 << 140 << 0;
    QTest::newRow("starts 4 frames after") << 104 << 140 << 1;
    QTest::newRow("starts 11 frames before") << 89 << 140 << 1;
    // Start and end each break the rule, so two problems.
    QTest::newRow("starts and ends near it") << 97 << 99 << 2;
}

// Checks caption index 3 against a cut at frame 100; every problem must carry that index, the
// ShotChange rule, and a message starting with the rule's name.
void TestAudioTiming::cutRules()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, faults);
    const auto problems =
        shots::problems(readability::Caption(start, end - start, QStringLiteral("x")), 3, {100});
    QCOMPARE(int(problems.size()), faults);
    for (const readability::Problem &p : problems) {
        QCOMPARE(p.caption, 3);
        QCOMPARE(p.rule, readability::Rule::ShotChange);
        QVERIFY(p.message.startsWith(readability::ruleName(readability::Rule::ShotChange)));
    }
}

// spans are start and end frames; chosen lists the caption indices conform may change.
void TestAudioTiming::conform_data()
{
    using Spans = std::vector<shots::Span>;
    QTest::addColumn<Spans>("spans");
    QTest::addColumn<std::vector<int>>("chosen");
    QTest::addColumn<Spans>("expected");
    const std::vector<int> first{0};
    // A cut at frame 100; the minimum gap is 2 frames.
    QTest::newRow("end 1 frame before the cut") << Spans{{50, 99}} << first << Spans{{50, 98}};
    QTest::newRow("end crossing the cut") << Spans{{50, 104}} << first << Spans{{50, 98}};
    QTest::newRow("end on the cut stays") << Spans{{50, 100}} << first << Spans{{50, 100}};
    // A start at 95 moves onto the cut at 100.
    QTest::newRow("start near the cut onto it") << Spans{{95, 140}} << first << Spans{{100, 140}};
    QTest::newRow("far from the cut stays") << Spans{{10, 60}} << first << Spans{{10, 60}};
    // The 1-frame gap between 59 and 60 widens to 2 by ending the first caption at 58.
    QTest::newRow("gap closed to the minimum")
        << Spans{{10, 59}, {60, 80}} << first << Spans{{10, 58}, {60, 80}};
    // Only caption 1 is chosen: its end at 99 goes to 98, while caption 0 keeps its 1-frame gap.
    QTest::newRow("a caption not chosen stays")
        << Spans{{10, 59}, {60, 99}} << std::vector<int>{1} << Spans{{10, 59}, {60, 98}};
    // Moving the end of 98..99 back to 98 would leave no frame, so it stays.
    QTest::newRow("no change that leaves no frame") << Spans{{98, 99}} << first << Spans{{98, 99}};
    // Only the end moves here; the start at 97 stays.
    QTest::newRow("start and end both near the cut") << Spans{{97, 99}} << first << Spans{{97, 98}};
}

void TestAudioTiming::conform()
{
    QFETCH(std::vector<shots::Span>, spans);
    QFETCH(std::vector<int>, chosen);
    QFETCH(std::vector<shots::Span>, expected);
    // One cut at frame 100 and a minimum gap of 2 frames for every row.
    const auto conformed = shots::conform(spans, chosen, {100}, 2);
    QCOMPARE(conformed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(conformed[i].start, expected[i].start);
        QCOMPARE(conformed[i].end, expected[i].end);
    }
}

void TestAudioTiming::conformTimingInTheWindow()
{
    auto host = openTalk();
    QVERIFY(host);
    Editor &editor = host->editor;
    // The waveform's cut marks are the talk's cut frames.
    QCOMPARE(host->window.audio()->waveform()->cuts(), talk::cuts());
    // A caption that ends 1 frame before the first cut: the Checks tab names it.
    const int cut = talk::cuts().front();
    // Forty frames long, ending one frame before the first cut.
    timing::addCaptions(&editor, {{cut - 40, cut - 1}}, 0, QStringLiteral("add"));
    ChecksDock *checks = host->window.checksDock();
    // recheck refreshes the checks list for the new caption.
    checks->recheck();
    // Counts every cell of the checks tree that names the shot-change rule.
    auto shotFaults = [&] {
        int n = 0;
        auto *list = checks->findChild<QTreeWidget *>();
        for (int r = 0; list && r < list->topLevelItemCount(); ++r)
            for (int c = 0; c < list->columnCount(); ++c)
                if (list->topLevelItem(r)->text(c).contains(
                        readability::ruleName(readability::Rule::ShotChange)))
                    ++n;
        return n;
    };
    QCOMPARE(shotFaults(), 1);

    const int steps = editor.undoStack()->count();
    trigger(*host, ObjectName::ConformTimingAction);
    // The end moves to the cut less EndBeforeCut; the start stays.
    QCOMPARE(int(editor.span(0).end()), cut - shots::EndBeforeCut);
    QCOMPARE(editor.span(0).start, cut - 40);
    QCOMPARE(editor.undoStack()->count(), steps + 1);
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Conform Timing"));
    // The report box, found by object name, names the old end frame, cut - 1, in its details.
    auto *report = host->window.findChild<QMessageBox *>(QLatin1String(ObjectName::ConformReport));
    QVERIFY(report);
    QVERIFY(report->detailedText().contains(QString::number(cut - 1)));
    report->close();
    // After conforming, the recheck finds no shot-change problem.
    checks->recheck();
    QCOMPARE(shotFaults(), 0);

    // A dragged end snaps to the cut.
    editor.model()->undo();
    TimelineView *view = host->window.timeline();
    view->centerOn(TimelineScene::of(&editor)->clip(0));
    const QRect clip =
        view->mapFromScene(TimelineScene::of(&editor)->clip(0)->sceneBoundingRect()).boundingRect();
    // Two pixels inside the right edge, so the drag takes the caption's end.
    const QPoint grip(clip.right() - 2, clip.center().y());
    // Dragging 5 frames right would put the end near cut + 4; it snaps back onto the cut.
    dragOnView(view, grip, grip + QPoint(int(5 * TimelineScene::PixelsPerFrame), 0));
    QCOMPARE(int(editor.span(0).end()), cut);
}

QTEST_MAIN(TestAudioTiming)
#include "tst_audiotiming.moc"
