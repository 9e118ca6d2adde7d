// A video whose frame rate changes midway (two seconds at 24 fps, then two at 60), with a short
// tone at a known time: the waveform stands on the frames the clips stand on.
#include "hostwindow.h"

#include "host/audio/analyzer.h"
#include "host/media/mediainfo.h"
#include "host/subtitles/subtitlereader.h"
#include "host/timeline/waveformitem.h"
#include "host/transport/transport.h"
#include "host/video/videoexporter.h"
#include "host/window/audiotiming.h"
#include "host/window/subtitlefiles.h"
#include "host/window/timingdialog.h"
#include "host/window/videoactions.h"
#include "tests/isolatedhome.h"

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

bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                      arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The frame's number drawn large on each frame, the sound silent but for the tone. The sound is
// kept as PCM, which starts with no encoder delay.
bool makeVideo(const QString &path)
{
    auto black = [](int rate) {
        return QStringLiteral("color=c=black:s=1280x720:r=%1:d=2").arg(rate);
    };
    return ffmpeg(
        {QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         black(24),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         black(60),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("aevalsrc=exprs='if(between(t\\,%1\\,%2)\\,0.8*sin(2*PI*440*t)\\,0)':"
                        "s=48000:d=4")
             .arg(ToneFrom)
             .arg(ToneTo),
         QStringLiteral("-filter_complex"),
         QStringLiteral("[0][1]concat=n=2:v=1,format=yuv420p,"
                        "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
                        "text='%{n}':x=40:y=420:fontsize=160:fontcolor=white[v]"),
         QStringLiteral("-map"),
         QStringLiteral("[v]"),
         QStringLiteral("-map"),
         QStringLiteral("2:a"),
         QStringLiteral("-fps_mode"),
         QStringLiteral("vfr"),
         QStringLiteral("-c:v"),
         QStringLiteral("libx264"),
         QStringLiteral("-preset"),
         QStringLiteral("ultrafast"),
         QStringLiteral("-bf"),
         QStringLiteral("0"),
         QStringLiteral("-c:a"),
         QStringLiteral("pcm_s16le"),
         path});
}

VideoActions *videoActions(HostWindow &host)
{
    return host.window.findChild<VideoActions *>(QStringLiteral("videoActions"));
}

} // namespace

class TestVariableRate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void waveformStandsOnTheFrames();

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
    const QRectF source(0, 0, 168 * Editor::PixelsPerFrame, editor.timelineScene()->height());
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
    const double columnsPerFrame = Editor::PixelsPerFrame * Zoom;
    QCOMPARE(int(first / columnsPerFrame), 108);
    QCOMPARE(int(last / columnsPerFrame), 113);
    // The caption's clip begins in the tone's first column's frame.
    QCOMPARE(int(editor.span(0).start), int(first / columnsPerFrame));
}

QTEST_MAIN(TestVariableRate)
#include "tst_variablerate.moc"
