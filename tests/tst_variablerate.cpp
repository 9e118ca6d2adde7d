// A video whose frame rate changes midway (two seconds at 24 fps, then two at 60), with a short
// tone at a known time: the waveform stands on the frames the clips stand on; subtitle files and
// the video export wait for the video's frame times, on the command line and in the window; the
// Timing dialog, the preroll and a paste count in time, not in frame numbers.
#include "hostwindow.h"

#include "host/audio/analyzer.h"
#include "host/media/mediainfo.h"
#include "host/subtitles/subtitlereader.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/waveformitem.h"
#include "host/transport/transport.h"
#include "host/video/videoexporter.h"
#include "host/video/videofile.h"
#include "host/window/audiotiming.h"
#include "host/window/subtitlefiles.h"
#include "host/window/timingdialog.h"
#include "host/window/objectnames.h"
#include "host/window/videoactions.h"
#include "tests/isolatedhome.h"
#include "tests/testmedia.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStyleOptionGraphicsItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <cmath>

Q_DECLARE_METATYPE(kxa::Span)

namespace {

const IsolatedHome home;

// The tone lasts from the middle of frame 108 (3 s, the first of the fourth second) to the
// middle of frame 113.
constexpr double ToneFrom = 3.008;
constexpr double ToneTo = 3.092;

// The frame's number drawn large on each frame, the sound silent but for the tone.
bool makeVideo(const QString &path)
{
    testmedia::Counter counter;
    counter.size = QSize(1280, 720);
    counter.parts = {{QStringLiteral("24"), 2}, {QStringLiteral("60"), 2}};
    counter.bits = false;
    counter.digitSize = 160;
    counter.digitsAt = QPoint(40, 420);
    counter.sound =
        QStringLiteral("aevalsrc=exprs='if(between(t\\,%1\\,%2)\\,0.8*sin(2*PI*440*t)\\,0)':"
                       "s=48000:d=4")
            .arg(ToneFrom)
            .arg(ToneTo);
    counter.videoCodec = QStringList{QStringLiteral("-c:v"),    QStringLiteral("libx264"),
                                     QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                     QStringLiteral("-bf"),     QStringLiteral("0")};
    return testmedia::makeCounter(path, counter);
}

// Grey levels apart, on average over the upper half (the caption's; the counter is below).
double upperDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    double sum = 0;
    const int rows = a.height() / 2;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (rows * a.width());
}

VideoActions *videoActions(HostWindow &host)
{
    return host.window.findChild<VideoActions *>(QLatin1String(ObjectName::VideoActions));
}

QByteArray srt(qint64 startMs, qint64 endMs)
{
    auto time = [](qint64 ms) {
        return QStringLiteral("00:00:%1,%2")
            .arg(ms / 1000, 2, 10, QLatin1Char('0'))
            .arg(ms % 1000, 3, 10, QLatin1Char('0'))
            .toLatin1();
    };
    return "1\n" + time(startMs) + " --> " + time(endMs) + "\nHello\n";
}

std::pair<qint64, qint64> firstCue(const QString &path)
{
    subtitles::ReadResult read;
    QString error;
    if (!subtitles::read(path, QString(), &read, &error) || read.cues.empty()) {
        qWarning("%s", qPrintable(error));
        return {-1, -1};
    }
    return {read.cues.front().startMs, read.cues.front().endMs};
}

} // namespace

class TestVariableRate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void waveformStandsOnTheFrames();
    void subtitleJobsWaitForTheFrameTimes_data();
    void subtitleJobsWaitForTheFrameTimes();
    void videoExportWaitsForTheFrameTimes();
    void commandLineReadsTheFrameTimes_data();
    void commandLineReadsTheFrameTimes();
    void timingDialogCountsInTime_data();
    void timingDialogCountsInTime();
    void timingPreviewFollowsTheFrameTimes();
    void prerollIsHalfASecond_data();
    void prerollIsHalfASecond();
    void pasteKeepsSeconds_data();
    void pasteKeepsSeconds();

private:
    // A host with captions at spans, the project at the video's average rate, the video opened
    // (its frame times still being read when this returns).
    std::unique_ptr<HostWindow> openVideo(const QVector<kxa::Span> &spans);
    // The same, with the frame times read.
    std::unique_ptr<HostWindow> openTimed(const QVector<kxa::Span> &spans);

    QTemporaryDir m_dir;
    QString m_video;
    // What the file says its rate is: 168 frames in 3.98 s, about 42 a second.
    FrameRate m_rate;
};

void TestVariableRate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_video = m_dir.filePath(QStringLiteral("variable.mov"));
    QVERIFY(makeVideo(m_video));
    MediaInfo info;
    QString error;
    QVERIFY2(media::probe(m_video, &info, &error), qPrintable(error));
    m_rate = info.frameRate;
    QVERIFY(std::abs(m_rate.fps() - 42) < 0.5);
}

std::unique_ptr<HostWindow> TestVariableRate::openVideo(const QVector<kxa::Span> &spans)
{
    auto host = openHost(spans, m_rate);
    if (!host || !videoActions(*host) || !videoActions(*host)->openVideo(m_video))
        return nullptr;
    return host;
}

std::unique_ptr<HostWindow> TestVariableRate::openTimed(const QVector<kxa::Span> &spans)
{
    auto host = openVideo(spans);
    if (!host || !QTest::qWaitFor([&] { return host->editor.frameRate().isVariable(); }, 60000))
        return nullptr;
    return host;
}

// The tone's first and last drawn columns fall in the frames that cover its times, where the
// clip of a caption at those times stands; at the average rate they would be 19 frames later.
void TestVariableRate::waveformStandsOnTheFrames()
{
    auto host = openTimed({{108, 6, 0}});
    QVERIFY(host);
    Editor &editor = host->editor;
    AudioAnalyzer *analyzer = host->window.audio()->analyzer();
    QVERIFY(QTest::qWaitFor([&] { return analyzer->analysis() != nullptr; }, 60000));
    const FrameRate &rate = editor.frameRate();
    QCOMPARE(rate.frameShownAtMs(qint64(ToneFrom * 1000)), 108);
    QCOMPARE(rate.frameShownAtMs(qint64(ToneTo * 1000)), 113);

    WaveformItem *waveform = host->window.audio()->waveform();
    // Four device pixels a scene unit: a 60 fps frame is eight columns wide.
    constexpr int Zoom = 4;
    const QRectF source(0, 0, 168 * TimelineScene::PixelsPerFrame,
                        TimelineScene::of(&editor)->scene()->height());
    QImage image(int(source.width()) * Zoom, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QStyleOptionGraphicsItem option;
    option.exposedRect = source;
    {
        QPainter painter(&image);
        painter.scale(Zoom, image.height() / source.height());
        waveform->paint(&painter, &option, nullptr);
    }
    const QColor peak(95, 165, 180);
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, image.height() / 2) == peak) {
            if (first < 0)
                first = x;
            last = x;
        }
    const double columnsPerFrame = TimelineScene::PixelsPerFrame * Zoom;
    QCOMPARE(int(first / columnsPerFrame), 108);
    QCOMPARE(int(last / columnsPerFrame), 113);
    // The caption's clip begins in the tone's first column's frame.
    QCOMPARE(int(editor.span(0).start), int(first / columnsPerFrame));
}

void TestVariableRate::subtitleJobsWaitForTheFrameTimes_data()
{
    QTest::addColumn<bool>("importing");
    QTest::newRow("import") << true;
    QTest::newRow("export") << false;
}

// A subtitle file imported or exported as soon as the video is open puts its times on the
// video's own frames: 2.35 s is frame 69 (48 at 24 fps, then 21 at 60); at the average rate it
// would be frame 99.
void TestVariableRate::subtitleJobsWaitForTheFrameTimes()
{
    QFETCH(bool, importing);
    const kxa::Span expected{69, 9, 0};
    auto host = openVideo(importing ? QVector<kxa::Span>{} : QVector<kxa::Span>{expected});
    QVERIFY(host);
    Editor &editor = host->editor;
    QVERIFY(!editor.frameRate().isVariable());
    const QString path =
        m_dir.filePath(importing ? QStringLiteral("in.srt") : QStringLiteral("out.srt"));
    QString error;
    if (importing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(srt(2350, 2500));
        file.close();
        subtitlefiles::ImportReport report;
        QVERIFY2(
            subtitlefiles::importFile(&editor, path, QString(), -1, &host->window, &report, &error),
            qPrintable(error));
        QCOMPARE(report.added, 1);
    } else {
        QVERIFY2(subtitlefiles::exportFile(&editor, path, &host->window, &error),
                 qPrintable(error));
    }
    QVERIFY(editor.frameRate().isVariable());
    QCOMPARE(editor.captionCount(), 1);
    QCOMPARE(editor.span(0).start, expected.start);
    QCOMPARE(editor.span(0).duration, expected.duration);
    QCOMPARE(firstCue(path), std::make_pair(qint64(2350), qint64(2500)));
}

// An export asked for as soon as the video is open burns the caption of frames [100, 120) into
// those frames; at the average rate it would land on frames 71 to 99.
void TestVariableRate::videoExportWaitsForTheFrameTimes()
{
    auto host = openVideo({{100, 20, 0}});
    QVERIFY(host);
    QVERIFY(!host->editor.frameRate().isVariable());
    VideoExporter::Settings settings;
    settings.target = m_dir.filePath(QStringLiteral("burned.mov"));
    settings.crf = 10;
    settings.preset = QStringLiteral("ultrafast");
    QString said;
    connect(videoActions(*host), &VideoActions::message, this,
            [&said](const QString &text) { said = text; });
    const bool exported = videoActions(*host)->exportVideo(settings);
    auto *warning = host->window.findChild<QMessageBox *>(QLatin1String(ObjectName::VideoWarning));
    QVERIFY2(exported, qPrintable(warning ? warning->text() : said));
    QVERIFY(host->editor.frameRate().isVariable());
    for (int n : {99, 100, 119, 120}) {
        const QImage a = testmedia::frameOf(m_video, n, m_dir.filePath(QStringLiteral("a.png")));
        const QImage b =
            testmedia::frameOf(settings.target, n, m_dir.filePath(QStringLiteral("b.png")));
        const double difference = upperDifference(a, b);
        if (n >= 100 && n < 120)
            QVERIFY2(difference > 1, qPrintable(QStringLiteral("%1: %2").arg(n).arg(difference)));
        else
            QVERIFY2(difference >= 0 && difference < 0.5,
                     qPrintable(QStringLiteral("%1: %2").arg(n).arg(difference)));
    }
}

void TestVariableRate::commandLineReadsTheFrameTimes_data()
{
    QTest::addColumn<bool>("checking");
    // A cue of 2.35 s to 2.5 s, imported and checked (too short), on frames [69, 78) (at the
    // average rate [99, 105), from 2.347 s).
    QTest::newRow("imported and checked") << true;
    // A project's frames [69, 78), written out: 2.35 s to 2.5 s (at the average rate from about
    // 1.64 s to 1.85 s).
    QTest::newRow("project exported") << false;
}

void TestVariableRate::commandLineReadsTheFrameTimes()
{
    QFETCH(bool, checking);
    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("--video"), m_video};
    const QString out = dir.filePath(QStringLiteral("out.srt"));
    if (checking) {
        const QString in = dir.filePath(QStringLiteral("in.srt"));
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(srt(2350, 2500));
        file.close();
        arguments << QStringLiteral("--check") << QStringLiteral("--format")
                  << QStringLiteral("json") << in;
    } else {
        auto host = openHost({{69, 9, 0}}, m_rate);
        QVERIFY(host);
        const QString project = dir.filePath(QStringLiteral("p.textitem"));
        QString error;
        QVERIFY2(host->editor.save(project, &error), qPrintable(error));
        arguments << project << QStringLiteral("--export-subtitles") << out;
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(HOST_PATH), arguments);
    QVERIFY(process.waitForFinished(120000));
    const QByteArray errors = process.readAllStandardError();
    if (!checking) {
        QVERIFY2(process.exitCode() == 0, errors.constData());
        QCOMPARE(firstCue(out), std::make_pair(qint64(2350), qint64(2500)));
        return;
    }
    // Faults found: exit code 1.
    QVERIFY2(process.exitCode() == 1, errors.constData());
    const QJsonObject report = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonArray faults =
        report.value(QStringLiteral("files")).toArray().at(0).toObject().value("faults").toArray();
    QVERIFY(!faults.isEmpty());
    const QJsonObject fault = faults.at(0).toObject();
    QCOMPARE(fault.value(QStringLiteral("caption")).toInt(), 1);
    const double start = fault.value(QStringLiteral("startSeconds")).toDouble();
    QVERIFY2(std::abs(start - 2.35) < 0.0005, qPrintable(QString::number(start)));
}

void TestVariableRate::timingDialogCountsInTime_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("input"); // objectName=value
    QTest::addColumn<int>("caption");
    QTest::addColumn<kxa::Span>("moved");
    // Half a second later: [3 s, 3.5 s) at 60 fps to [3.5 s, 4 s), 30 frames on (not 12).
    QTest::newRow("shift by a time")
        << 0 << QStringList{typedInto(ObjectName::ShiftEdit, QStringLiteral("00:00:00.500"))} << 1
        << kxa::Span{138, 30, 1};
    // A number of frames moves as long as that many of the video's first frames last.
    QTest::newRow("shift by frames")
        << 0 << QStringList{typedInto(ObjectName::ShiftEdit, QStringLiteral("12"))} << 1
        << kxa::Span{138, 30, 1};
    // 1 s to 2 s and 3 s to 3.5 s: 1.25 s goes to 2.1875 s, frame 59 at 60 fps (by frame
    // numbers it would be frame 54).
    QTest::newRow("two points")
        << 1
        << QStringList{typedInto(ObjectName::FirstTimeEdit, QStringLiteral("00:00:02.000")),
                       typedInto(ObjectName::SecondTimeEdit, QStringLiteral("00:00:03.500"))}
        << 0 << kxa::Span{48, 11, 0};
}

// Where frames do not last alike, the dialog moves times in time: a second is a second on
// either side of the change of rate.
void TestVariableRate::timingDialogCountsInTime()
{
    QFETCH(int, tab);
    QFETCH(QStringList, input);
    QFETCH(int, caption);
    QFETCH(kxa::Span, moved);
    // [1 s, 1.25 s) and [3 s, 3.5 s).
    const QVector<kxa::Span> spans{{24, 6, 0}, {108, 30, 1}};
    auto host = openTimed(spans);
    QVERIFY(host);
    Editor &editor = host->editor;
    TimingDialog dialog(&editor, {});
    dialog.findChild<QTabWidget *>(QLatin1String(ObjectName::MethodTabs))->setCurrentIndex(tab);
    for (const QString &pair : input)
        dialog.findChild<QLineEdit *>(pair.section(QLatin1Char('='), 0, 0))
            ->setText(pair.section(QLatin1Char('='), 1));
    QVERIFY2(
        dialog.apply(),
        qPrintable(dialog.findChild<QLabel *>(QLatin1String(ObjectName::PreviewLabel))->text()));
    QCOMPARE(editor.span(caption).start, moved.start);
    QCOMPARE(editor.span(caption).duration, moved.duration);
    editor.undoStack()->undo();
    QCOMPARE(editor.span(caption).start, spans[caption].start);
}

// The video's frame times arriving while the dialog is open, a reference file loaded, put its
// preview where a dialog opened afterwards puts it.
void TestVariableRate::timingPreviewFollowsTheFrameTimes()
{
    // [1 s, 1.25 s) and [3 s, 3.5 s), with nothing reading the frame times meanwhile.
    QByteArray project = sampleProject({{24, 6, 0}, {108, 30, 1}}, m_rate);
    QVERIFY(!project.isEmpty());
    Editor editor(loadedModule());
    QString error;
    MediaInfo info;
    QVERIFY2(editor.openBytes(project, &error), qPrintable(error));
    QVERIFY2(media::probe(m_video, &info, &error), qPrintable(error));
    videofile::open(&editor, m_video, info, false);
    QVERIFY(!editor.frameRate().isVariable());
    // The same two captions half a second later.
    const QString reference = m_dir.filePath(QStringLiteral("reference.srt"));
    QFile file(reference);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("1\n00:00:01,500 --> 00:00:01,750\nOne\n\n"
               "2\n00:00:03,500 --> 00:00:04,000\nTwo\n");
    file.close();
    auto syncToReference = [&reference](TimingDialog &dialog) {
        dialog.findChild<QTabWidget *>(QLatin1String(ObjectName::MethodTabs))->setCurrentIndex(3);
        return dialog.loadReference(reference);
    };
    auto previewOf = [](TimingDialog &dialog) {
        return dialog.findChild<QLabel *>(QLatin1String(ObjectName::PreviewLabel))->text();
    };
    TimingDialog open(&editor, {});
    QVERIFY(syncToReference(open));
    const QString before = previewOf(open);

    QVERIFY2(videofile::readFrameTimes(&editor, &error), qPrintable(error));
    QVERIFY(editor.frameRate().isVariable());
    TimingDialog later(&editor, {});
    QVERIFY(syncToReference(later));
    QVERIFY2(previewOf(later) != before, qPrintable(before));
    QCOMPARE(previewOf(open), previewOf(later));
}

void TestVariableRate::prerollIsHalfASecond_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("from");
    // At 24 fps twelve frames; at 60 thirty; across the change 0.5 s before 2.25 s is 1.75 s.
    QTest::newRow("at 24 fps") << 36 << 24;
    QTest::newRow("at 60 fps") << 138 << 108;
    QTest::newRow("across the change") << 63 << 42;
    QTest::newRow("near the start") << 5 << 0;
}

// Playing a caption with its preroll starts at the frame shown half a second before it.
void TestVariableRate::prerollIsHalfASecond()
{
    QFETCH(int, start);
    QFETCH(int, from);
    auto host = openTimed({{start, 10, 0}});
    QVERIFY(host);
    host->window.transport()->setClock([] { return qint64(0); });
    TimelineScene::of(&host->editor)->clip(0)->setSelected(true);
    QAction *play =
        host->window.findChild<QAction *>(QLatin1String(ObjectName::PlayCaptionPrerollAction));
    QVERIFY(play);
    play->trigger();
    QCOMPARE(host->editor.currentTime(), from);
}

void TestVariableRate::pasteKeepsSeconds_data()
{
    QTest::addColumn<int>("playhead");
    QTest::addColumn<kxa::Span>("pasted");
    // A second copied from a 24 fps project: 24 frames at 24 fps, 60 at 60 fps, 36 across the
    // change (12 + 30).
    QTest::newRow("at 24 fps") << 0 << kxa::Span{0, 24, 0};
    QTest::newRow("at 60 fps") << 108 << kxa::Span{108, 60, 0};
    QTest::newRow("across the change") << 36 << kxa::Span{36, 42, 0};
}

// Captions pasted from a project at another rate keep their length in seconds, counted in the
// frames at the playhead.
void TestVariableRate::pasteKeepsSeconds()
{
    QFETCH(int, playhead);
    QFETCH(kxa::Span, pasted);
    QByteArray bytes;
    {
        auto film = openHost({{0, 24, 0}}, FrameRate(24));
        QVERIFY(film);
        bytes = film->editor.copy({film->editor.caption(0)});
    }
    auto host = openTimed({});
    QVERIFY(host);
    Editor &editor = host->editor;
    editor.playhead()->seek(playhead);
    QCOMPARE(editor.paste(bytes).size(), 1);
    QCOMPARE(editor.span(0).start, pasted.start);
    QCOMPARE(editor.span(0).duration, pasted.duration);
}

QTEST_MAIN(TestVariableRate)
#include "tst_variablerate.moc"
