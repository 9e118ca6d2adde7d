// NTSC and film videos at their own fractional rates: the project takes the rate exactly, a frame
// step shows the video's next frame even half an hour in, and a burned-in caption covers exactly
// its frames. A video whose rate changes midway keeps its own frame times on the timeline, in a
// step and in an export. The videos are made here by the ffmpeg tool, each frame's number drawn
// on it as digits and as a row of sixteen black or white bits.
#include "host/edit/editor.h"
#include "host/project/moduleloader.h"
#include "host/project/projectfile.h"
#include "host/transport/transport.h"
#include "host/video/captionoverlay.h"
#include "host/media/mediainfo.h"
#include "host/video/frametimes.h"
#include "host/video/videoexporter.h"
#include "host/video/videofile.h"
#include "host/video/videopreview.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "kxalib/span.h"
#include "tests/hostwindow.h"
#include "tests/isolatedhome.h"
#include "tests/testmedia.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const IsolatedHome home;

constexpr QSize VideoSize{256, 96};

// A counter video at rate lasting seconds.
bool makeCounter(const QString &path, const QString &rate, double seconds)
{
    testmedia::Counter counter;
    counter.size = VideoSize;
    counter.parts = {{rate, seconds}};
    return testmedia::makeCounter(path, counter);
}

// A counter video of two seconds at 24 fps and two at 60, its frames at their own times.
bool makeVariableCounter(const QString &path)
{
    testmedia::Counter counter;
    counter.size = VideoSize;
    counter.parts = {{QStringLiteral("24"), 2}, {QStringLiteral("60"), 2}};
    return testmedia::makeCounter(path, counter);
}

int counterOf(const QImage &picture)
{
    return testmedia::counterOf(picture, VideoSize.width());
}

double meanDifference(const QImage &a, const QImage &b, const QRect &area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (area.width() * area.height());
}

// An editor with the sample's first caption at each span, centred at position, and the video
// opened with its frame rate taken.
std::unique_ptr<Editor> openEditor(const QString &video, const QVector<kxa::Span> &spans,
                                   QPointF position)
{
    const QByteArray project =
        sampleProject(spans, DefaultFrameRate, [position](kxa::DObject &o, int) {
            o.position = position;
            o.rect.setSize(QSizeF(100, 30));
        });
    QString error;
    auto editor = std::make_unique<Editor>(loadedModule());
    MediaInfo info;
    if (project.isEmpty() || !editor->openBytes(project, &error) ||
        !media::probe(video, &info, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    videofile::open(editor.get(), video, info, true);
    return editor;
}

} // namespace

class TestNtscVideo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stepping_data();
    void stepping();
    void burnedCaptionSpansItsFrames_data();
    void burnedCaptionSpansItsFrames();
    void variableRateTimes_data();
    void variableRateTimes();
    void variableRateStepping();
    void variableRateDurations();
    void variableRateExportKeepsTimes();

private:
    QString video(const QString &rate, bool longOne) const
    {
        return m_dir.filePath(QStringLiteral("%1-%2.mp4")
                                  .arg(QString(rate).replace(QLatin1Char('/'), QLatin1Char('-')),
                                       longOne ? QStringLiteral("long") : QStringLiteral("short")));
    }
    QString variableVideo() const { return m_dir.filePath(QStringLiteral("variable.mp4")); }
    QTemporaryDir m_dir;
};

void TestNtscVideo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char *rate : {"30000/1001", "24000/1001"}) {
        // Half an hour and a second more, and four seconds to export.
        QVERIFY(makeCounter(video(QLatin1String(rate), true), QLatin1String(rate), 1801));
        QVERIFY(makeCounter(video(QLatin1String(rate), false), QLatin1String(rate), 4));
    }
    QVERIFY(makeVariableCounter(variableVideo()));
}

void TestNtscVideo::stepping_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("timecode"); // of the frame a step lands on
    QTest::addColumn<int>("frame");
    QTest::newRow("29.97 at 1 min") << "30000/1001"
                                    << "00:01:00;02" << 1800;
    QTest::newRow("29.97 at 30 min") << "30000/1001"
                                     << "00:30:00;00" << 53946;
    // The film's count runs 24 a second, slower than the clock: a minute in is 00:00:59:23.
    QTest::newRow("23.976 at 1 min") << "24000/1001"
                                     << "00:00:59:23" << 1439;
    QTest::newRow("23.976 at 30 min") << "24000/1001"
                                      << "00:29:58:05" << 43157;
}

// The frame at a minute mark, reached by a step from the frame before it and left by a step
// back, is the video's own frame of that number.
void TestNtscVideo::stepping()
{
    QFETCH(QString, rate);
    QFETCH(QString, timecode);
    QFETCH(int, frame);
    auto editor = openEditor(video(rate, true), {{0, 10, 0}}, QPointF(128, 80));
    QVERIFY(editor);
    QCOMPARE(editor->frameRate(), FrameRate::fromString(rate));
    QCOMPARE(editor->parseTime(timecode), std::optional<qint32>(frame));
    QVERIFY(editor->video().frames > frame);
    Transport transport(editor.get());
    VideoPreview preview(editor.get(), &transport);
    QTRY_VERIFY_WITH_TIMEOUT(preview.isLoaded(), 10000);
    // The opening seek lands first: two seeks in flight may both report one restart.
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 20000);
    editor->playhead()->seek(frame - 1);
    editor->playFrame();
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOf(preview.picture()), frame - 1, 20000);
    transport.stepForward();
    QCOMPARE(editor->currentTime(), frame);
    QCOMPARE(editor->timecode(frame), timecode);
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOf(preview.picture()), frame, 20000);
    transport.stepForward();
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOf(preview.picture()), frame + 1, 20000);
    transport.stepBackward();
    transport.stepBackward();
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOf(preview.picture()), frame - 1, 20000);
}

void TestNtscVideo::burnedCaptionSpansItsFrames_data()
{
    QTest::addColumn<QString>("rate");
    QTest::newRow("29.97") << "30000/1001";
    QTest::newRow("23.976") << "24000/1001";
}

// A caption over frames [40, 50) is on those frames of the export and on no other; every frame
// keeps its number.
void TestNtscVideo::burnedCaptionSpansItsFrames()
{
    QFETCH(QString, rate);
    const QString source = video(rate, false);
    auto editor = openEditor(source, {{40, 10, 0}}, QPointF(180, 75));
    QVERIFY(editor);
    VideoExporter::Settings settings;
    settings.target = m_dir.filePath(QStringLiteral("burned.mp4"));
    settings.crf = 10;
    settings.preset = QStringLiteral("ultrafast");
    QString error;
    QVERIFY2(
        burnCaptions(
            editor.get(), settings, [](const VideoExporter::Progress &) { return true; }, &error),
        qPrintable(error));
    MediaInfo info;
    QVERIFY2(media::probe(settings.target, &info, &error), qPrintable(error));
    QCOMPARE(info.frameRate, FrameRate::fromString(rate));

    QPoint at;
    QImage overlay;
    {
        CaptionOverlay captions(editor.get());
        overlay = captions.render(45, &at);
    }
    QVERIFY(!overlay.isNull());
    const QRect area = QRect(at, overlay.size()).intersected(QRect(QPoint(0, 40), VideoSize));
    QVERIFY(!area.isEmpty());
    for (int n : {38, 39, 40, 41, 48, 49, 50, 51}) {
        const QImage a = testmedia::frameOf(source, n, m_dir.filePath(QStringLiteral("a.png")));
        const QImage b =
            testmedia::frameOf(settings.target, n, m_dir.filePath(QStringLiteral("b.png")));
        QCOMPARE(counterOf(b), n);
        const double difference = meanDifference(a, b, area);
        if (n >= 40 && n < 50)
            QVERIFY2(difference > 10, qPrintable(QStringLiteral("%1: %2").arg(n).arg(difference)));
        else
            QVERIFY2(difference < 3, qPrintable(QStringLiteral("%1: %2").arg(n).arg(difference)));
    }
}

void TestNtscVideo::variableRateTimes_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("timecode");
    QTest::newRow("first") << 0 << 0LL << "00:00:00:00";
    QTest::newRow("last at 24") << 47 << 1958LL << "00:00:01:23";
    QTest::newRow("first at 60") << 48 << 2000LL << "00:00:02:00";
    QTest::newRow("second at 60") << 49 << 2017LL << "00:00:02:01";
    QTest::newRow("last") << 167 << 3983LL << "00:00:03:59";
}

// The frames of the video whose rate changes are its packets' times, as ffprobe reads them;
// the timeline's frames, times and timecodes follow them. A video at one rate keeps the rate's
// own arithmetic.
void TestNtscVideo::variableRateTimes()
{
    QFETCH(int, frame);
    QFETCH(qint64, ms);
    QFETCH(QString, timecode);
    std::vector<qint64> us;
    QString error;
    QVERIFY2(media::readFrameTimes(variableVideo(), &us, nullptr, &error), qPrintable(error));
    const std::vector<qint64> probed = testmedia::packetTimes(variableVideo());
    QCOMPARE(us.size(), size_t(168));
    QCOMPARE(us, probed);

    auto editor = openEditor(variableVideo(), {{0, 10, 0}}, QPointF(128, 80));
    QVERIFY(editor);
    QVERIFY(!editor->frameRate().isVariable());
    QVERIFY2(videofile::readFrameTimes(editor.get(), &error), qPrintable(error));
    const FrameRate &rate = editor->frameRate();
    QVERIFY(rate.isVariable());
    QCOMPARE(editor->video().frames, 168);
    QCOMPARE(rate.usAt(frame), probed[size_t(frame)]);
    QCOMPARE(rate.msAt(frame), ms);
    QCOMPARE(rate.frameAtMs(ms), qint64(frame));
    QCOMPARE(editor->timecode(frame), timecode);
    QCOMPARE(editor->parseTime(timecode), std::optional<qint32>(frame));
    // Another video unloads them.
    videofile::open(
        editor.get(), video(QStringLiteral("24000/1001"), false),
        [&] {
            MediaInfo info;
            media::probe(video(QStringLiteral("24000/1001"), false), &info, &error);
            return info;
        }(),
        true);
    QVERIFY(!editor->frameRate().isVariable());
    QVERIFY2(videofile::readFrameTimes(editor.get(), &error), qPrintable(error));
    QVERIFY(!editor->frameRate().isVariable());
    QCOMPARE(editor->frameRate(), FrameRate(24000, 1001));
}

// A step lands on each of the video's own frames, across the change of rate and back.
void TestNtscVideo::variableRateStepping()
{
    auto editor = openEditor(variableVideo(), {{0, 10, 0}}, QPointF(128, 80));
    QVERIFY(editor);
    QString error;
    QVERIFY2(videofile::readFrameTimes(editor.get(), &error), qPrintable(error));
    QVERIFY(editor->frameRate().isVariable());
    Transport transport(editor.get());
    VideoPreview preview(editor.get(), &transport);
    QTRY_VERIFY_WITH_TIMEOUT(preview.isLoaded(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 20000);
    editor->playhead()->seek(45);
    editor->playFrame();
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOf(preview.picture()), 45, 20000);
    for (int frame : {46, 47, 48, 49, 50}) {
        transport.stepForward();
        QCOMPARE(editor->currentTime(), frame);
        QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(counterOf(preview.picture()), frame, 20000);
    }
    for (int frame : {49, 48, 47}) {
        transport.stepBackward();
        QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(counterOf(preview.picture()), frame, 20000);
    }
    // A seek lands on the frame too, in the stretch at 60.
    editor->playhead()->seek(130);
    editor->playFrame();
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOf(preview.picture()), 130, 20000);
}

// Where frames do not last alike, a length is shown and typed in milliseconds: frames [40, 60)
// are 1.667 s to 2.200 s.
void TestNtscVideo::variableRateDurations()
{
    auto editor = openEditor(variableVideo(), {{0, 10, 0}}, QPointF(128, 80));
    QVERIFY(editor);
    QString error;
    QVERIFY2(videofile::readFrameTimes(editor.get(), &error), qPrintable(error));
    QVERIFY(editor->frameRate().isVariable());
    QCOMPARE(editor->durationText(40, 20), QStringLiteral("00:00:00.533"));
    QCOMPARE(editor->parseDuration(40, QStringLiteral("00:00:00.533")), std::optional<qint32>(20));
    // The same length later, all at 60 fps, is 32 frames.
    QCOMPARE(editor->parseDuration(100, QStringLiteral("00:00:00.533")), std::optional<qint32>(32));
    QVERIFY(!editor->parseDuration(40, QStringLiteral("soon")));
}

// A caption over frames [40, 60), across the change of rate, is burned into those frames; the
// export keeps every frame's time.
void TestNtscVideo::variableRateExportKeepsTimes()
{
    const QString source = variableVideo();
    auto editor = openEditor(source, {{40, 20, 0}}, QPointF(180, 75));
    QVERIFY(editor);
    QString error;
    QVERIFY2(videofile::readFrameTimes(editor.get(), &error), qPrintable(error));
    VideoExporter::Settings settings;
    settings.target = m_dir.filePath(QStringLiteral("variable-burned.mp4"));
    settings.crf = 10;
    settings.preset = QStringLiteral("ultrafast");
    QVERIFY2(
        burnCaptions(
            editor.get(), settings, [](const VideoExporter::Progress &) { return true; }, &error),
        qPrintable(error));
    QCOMPARE(testmedia::packetTimes(settings.target), testmedia::packetTimes(source));

    QPoint at;
    QImage overlay;
    {
        CaptionOverlay captions(editor.get());
        overlay = captions.render(45, &at);
    }
    const QRect area = QRect(at, overlay.size()).intersected(QRect(QPoint(0, 40), VideoSize));
    QVERIFY(!area.isEmpty());
    for (int n : {39, 40, 47, 48, 59, 60}) {
        const QImage a = testmedia::frameOf(source, n, m_dir.filePath(QStringLiteral("a.png")));
        const QImage b =
            testmedia::frameOf(settings.target, n, m_dir.filePath(QStringLiteral("b.png")));
        QCOMPARE(counterOf(b), n);
        const double difference = meanDifference(a, b, area);
        if (n >= 40 && n < 60)
            QVERIFY2(difference > 10, qPrintable(QStringLiteral("%1: %2").arg(n).arg(difference)));
        else
            QVERIFY2(difference < 3, qPrintable(QStringLiteral("%1: %2").arg(n).arg(difference)));
    }
}

QTEST_MAIN(TestNtscVideo)
#include "tst_ntscvideo.moc"
