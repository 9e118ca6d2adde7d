// The film's sound and pictures read beside the ffmpeg tool, one run each: the peaks of a long
// stereo track beside the tool only decoding it, a second open from the cache, waveform repaints
// at any zoom near the start and the end of the film, the peaks' memory, and shot changes beside
// the tool's own detector. Names pair as in bench_textitem: "<goal>/ours" and "<goal>/floor".
#include "bench/program.h"
#include "host/audio/analysis.h"
#include "host/edit/editor.h"
#include "host/project/moduleloader.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/waveformitem.h"
#include "host/video/shotchanges.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <sys/resource.h>

namespace {

int g_minutes = 120;
int g_videoSeconds = 300;
QTemporaryDir *g_dir = nullptr;
ModuleLoader *g_module = nullptr;

bool ffmpeg(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                           QStringLiteral("error"), QStringLiteral("-y")} +
                   arguments);
    return tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

// A stereo 48 kHz AAC track g_minutes long: a tone on the left, noise on the right.
QString track()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = g_dir->filePath(QStringLiteral("track.m4a"));
    const QString seconds = QString::number(g_minutes * 60);
    if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=f=220:r=48000:d=") + seconds, QStringLiteral("-f"),
                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("anoisesrc=a=0.3:r=48000:d=") + seconds,
                 QStringLiteral("-filter_complex"), QStringLiteral("[0][1]amerge=inputs=2"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), path}))
        path.clear();
    return path;
}

// A 720p H.264 video of moving test patterns, g_videoSeconds long.
QString video()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = g_dir->filePath(QStringLiteral("video.mp4"));
    if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=size=1280x720:rate=25:duration=%1").arg(g_videoSeconds),
                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("ultrafast"), path}))
        path.clear();
    return path;
}

// CPU seconds (user and system) of this process or of its finished children: on a loaded
// machine the fairer measure of the two sides than the time on the wall.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const audio::Analysis &analysis()
{
    static audio::Analysis a;
    static bool made = false;
    if (!made) {
        QString error;
        made = audio::analyze(track(), &a, nullptr, &error);
    }
    return a;
}

void A1_peaks_ours(benchmark::State &state)
{
    const QString in = track();
    if (in.isEmpty()) {
        state.SkipWithError("the ffmpeg tool could not make the track");
        return;
    }
    for (auto _ : state) {
        audio::Analysis a;
        QString error;
        const double cpu = cpuSeconds(RUSAGE_SELF);
        if (!audio::analyze(in, &a, nullptr, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.counters["cpu_s"] = cpuSeconds(RUSAGE_SELF) - cpu;
        state.counters["peaks_MB"] =
            double(a.peaks.memoryUse() + a.energy.capacity() * sizeof(float)) / (1024 * 1024);
    }
}
BENCHMARK(A1_peaks_ours)->Unit(benchmark::kMillisecond)->Iterations(1);

void A1_peaks_floor(benchmark::State &state)
{
    const QString in = track();
    for (auto _ : state) {
        const double cpu = cpuSeconds(RUSAGE_CHILDREN);
        if (in.isEmpty() ||
            !ffmpeg({QStringLiteral("-i"), in, QStringLiteral("-vn"), QStringLiteral("-f"),
                     QStringLiteral("null"), QStringLiteral("-")}))
            state.SkipWithError("the ffmpeg tool failed");
        state.counters["cpu_s"] = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    }
}
BENCHMARK(A1_peaks_floor)->Unit(benchmark::kMillisecond)->Iterations(1);

void A2_cacheOpen(benchmark::State &state)
{
    const QString in = track();
    if (in.isEmpty() || !audio::writeCache(in, analysis())) {
        state.SkipWithError("no cache to read");
        return;
    }
    for (auto _ : state) {
        audio::Analysis a;
        if (!audio::readCache(in, &a))
            state.SkipWithError("the cache was not used");
        benchmark::DoNotOptimize(a.peaks.levelCount());
    }
}
BENCHMARK(A2_cacheOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// One repaint of a 1600-pixel-wide waveform at the zoom (pixels per frame, over the editor's
// own), at the film's start or its end.
void A3_repaint(benchmark::State &state)
{
    const double zoom = std::pow(2.0, double(state.range(0)) / 10.0);
    const bool atEnd = state.range(1) != 0;
    const audio::Analysis &a = analysis();
    if (a.sampleRate <= 0) {
        state.SkipWithError("no track");
        return;
    }
    Editor editor(*g_module);
    const int frames = int(editor.frameRate().frameAtSeconds(a.seconds()));
    editor.setVideoFormat(editor.canvasSize(), frames);
    WaveformItem waveform(&editor);
    TimelineScene::of(&editor)->scene()->addItem(&waveform);
    waveform.setAnalysis(
        std::shared_ptr<const audio::Analysis>(&a, [](const audio::Analysis *) {}));
    const QSize size(1600, 90);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const double sceneWidth = size.width() / zoom;
    const double left = atEnd ? frames * TimelineScene::PixelsPerFrame - sceneWidth : 0;
    QStyleOptionGraphicsItem option;
    option.exposedRect = QRectF(left, 0, sceneWidth, TimelineScene::of(&editor)->scene()->height());
    for (auto _ : state) {
        QPainter painter(&image);
        painter.scale(zoom, size.height() / TimelineScene::of(&editor)->scene()->height());
        painter.translate(-left, 0);
        waveform.paint(&painter, &option, nullptr);
    }
    TimelineScene::of(&editor)->scene()->removeItem(&waveform);
}
BENCHMARK(A3_repaint)
    ->ArgsProduct({{-40, 0, 30, 60}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

void A4_shots_ours(benchmark::State &state)
{
    const QString in = video();
    for (auto _ : state) {
        std::vector<double> cuts;
        QString error;
        const double cpu = cpuSeconds(RUSAGE_SELF);
        if (in.isEmpty() || !shots::detect(in, shots::DefaultThreshold, &cuts, nullptr, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.counters["cpu_s"] = cpuSeconds(RUSAGE_SELF) - cpu;
    }
}
BENCHMARK(A4_shots_ours)->Unit(benchmark::kMillisecond)->Iterations(1);

void A4_shots_floor(benchmark::State &state)
{
    const QString in = video();
    for (auto _ : state) {
        const double cpu = cpuSeconds(RUSAGE_CHILDREN);
        if (in.isEmpty() ||
            !ffmpeg({QStringLiteral("-i"), in, QStringLiteral("-an"), QStringLiteral("-vf"),
                     QStringLiteral("scdet"), QStringLiteral("-f"), QStringLiteral("null"),
                     QStringLiteral("-")}))
            state.SkipWithError("the ffmpeg tool failed");
        state.counters["cpu_s"] = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    }
}
BENCHMARK(A4_shots_floor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

bench::Program bench::program()
{
    // --minutes=N and --video-seconds=N make smaller media, for the smoke test.
    return {{{"--minutes", &g_minutes}, {"--video-seconds", &g_videoSeconds}},
            true,
            [](QString *error) {
                static QTemporaryDir dir;
                g_dir = &dir;
                // The cache goes with the media, not into the user's.
                qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
                static ModuleLoader module;
                g_module = &module;
                return module.load(QStringLiteral(TEXTITEM_MODULE_PATH), error);
            }};
}
