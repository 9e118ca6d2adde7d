// SubRip files of 10,000 and 100,000 cues imported into the editor and exported again as WebVTT,
// beside the ffmpeg tool converting the same file to WebVTT, one run each, by CPU time; a long
// cue exported; a million cues read (and, asked with --million-editor, imported). Names pair as in
// bench_textitem: "<goal>/ours" and "<goal>/floor".
#include "bench/program.h"
#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/video/projectvideo.h"
#include "host/project/moduleloader.h"
#include "host/subtitles/captions.h"
#include "host/subtitles/subtitlereader.h"
#include "host/subtitles/subtitlewriter.h"
#include "host/window/subtitlefiles.h"
#include "kxalib/dobject.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>

namespace {

int g_cues = 10000;
QTemporaryDir *g_dir = nullptr;
ModuleLoader *g_module = nullptr;

// CPU seconds of this process, or of the child processes it waited for: the machine may be
// shared, and the ffmpeg tool's row is a process of its own.
double cpuSeconds(int who)
{
    struct rusage usage;
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Bytes the heap holds now, to tell what a cue and a caption each keep.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

double peakMegabytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// The ffmpeg tool converting in to out; its CPU time, or a negative number when it failed.
double ffmpegSeconds(const QString &in, const QString &out)
{
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-i"), in, out});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        return -1;
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

// A file of count cues (scaled by --cues) of two lines each.
QString input(int count)
{
    static QHash<int, QString> paths;
    QString &path = paths[count];
    if (!path.isEmpty())
        return path;
    path = g_dir->filePath(QStringLiteral("cues%1.srt").arg(count));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return path;
    auto t = [](qint64 ms) {
        return QStringLiteral("%1:%2:%3,%4")
            .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
            .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms % 1000, 3, 10, QLatin1Char('0'))
            .toLatin1();
    };
    for (int i = 0; i < count; ++i) {
        const qint64 start = qint64(i) * 2500;
        f.write(QByteArray::number(i + 1) + '\n' + t(start) + " --> " + t(start + 2000) +
                "\nCaption number " + QByteArray::number(i + 1) +
                "\n<i>with a second line</i>\n\n");
    }
    return path;
}

// The template an import uses when none is chosen: the first that fits its captions to the
// canvas, as the command line and a first import in the window take.
int importTemplate(const Editor &editor)
{
    for (int i = 0; i < editor.templateCount(); ++i)
        if (editor.fitsCanvas(i))
            return i;
    return 0;
}

int scaled(const benchmark::State &state)
{
    return int(qMax<qint64>(1, state.range(0) * g_cues / 10000));
}

// Timed by CPU time on both sides: the ffmpeg tool's own, and this process's.
void B10_subtitles_ours(benchmark::State &state)
{
    const int count = scaled(state);
    const QString in = input(count);
    const QString out = g_dir->filePath(QStringLiteral("ours.vtt"));
    Editor editor(*g_module);
    double teardown = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        subtitlefiles::ImportReport report;
        QString error;
        if (!subtitlefiles::importFile(&editor, in, QString(), -1, nullptr, &report, &error) ||
            !subtitlefiles::exportFile(&editor, out, nullptr, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        const double done = cpuSeconds(RUSAGE_SELF);
        state.SetIterationTime(done - before);
        if (report.added != count)
            state.SkipWithError("not every cue was imported");
        editor.newProject();
        teardown = cpuSeconds(RUSAGE_SELF) - done;
    }
    state.counters["teardown_ms"] = teardown * 1000;
}
BENCHMARK(B10_subtitles_ours)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The same work without the editor: the file read into captions' data objects and those
// written again. What the editor adds is binding the module's canvas and timeline items.
void B10_files_ours(benchmark::State &state)
{
    const int count = scaled(state);
    const QString in = input(count);
    const QString out = g_dir->filePath(QStringLiteral("files.vtt"));
    Editor editor(*g_module);
    const std::unique_ptr<kxa::DObject> style = editor.captionFromTemplate(importTemplate(editor));
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        subtitles::ReadResult read;
        QString error;
        if (!subtitles::read(in, QString(), &read, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        const auto captions =
            subtitles::toCaptions(read.cues, *style, DefaultFrameRate, ProjectVideo::DefaultSize,
                                  nullptr, CanvasView::TitleSafe);
        std::vector<subtitles::Cue> cues;
        cues.reserve(captions.size());
        for (const auto &c : captions)
            cues.push_back(subtitles::toCue(*c, DefaultFrameRate, false));
        if (!subtitles::write(out, subtitles::Format::WebVtt, std::move(cues),
                              ProjectVideo::DefaultSize, &error))
            state.SkipWithError(qPrintable(error));
        state.SetIterationTime(cpuSeconds(RUSAGE_SELF) - before);
    }
}
BENCHMARK(B10_files_ours)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void B10_subtitles_floor(benchmark::State &state)
{
    const QString in = input(scaled(state));
    const QString out = g_dir->filePath(QStringLiteral("ffmpeg.vtt"));
    for (auto _ : state) {
        const double seconds = ffmpegSeconds(in, out);
        if (seconds < 0)
            state.SkipWithError("the ffmpeg tool failed");
        state.SetIterationTime(qMax(0.0, seconds));
    }
}
BENCHMARK(B10_subtitles_floor)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A cue of many megabytes on one line, exported to SubRip: linear work, so the 20 MB row takes
// about ten times the 2 MB one. (--cues scales the sizes down with the file.)
void B11_longCue(benchmark::State &state)
{
    subtitles::Cue cue;
    cue.startMs = 1000;
    cue.endMs = 2000;
    cue.text = QString(int(state.range(0) * 1024 * 1024 * g_cues / 10000), QLatin1Char('x'));
    const QString out = g_dir->filePath(QStringLiteral("long.srt"));
    for (auto _ : state) {
        QString error;
        if (!subtitles::write(out, subtitles::Format::SubRip, {cue}, ProjectVideo::DefaultSize,
                              &error))
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(B11_longCue)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

// A hundred times the cues of B10 (1,000,000 by default) read into captions' data objects, beside
// the ffmpeg tool converting the same file; the peak memory of the process is counted.
QString millionInput()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = g_dir->filePath(QStringLiteral("million.srt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return path;
    QByteArray chunk;
    for (int i = 0; i < g_cues * 100; ++i) {
        const qint64 start = qint64(i) * 2500, end = start + 2000;
        chunk += QByteArray::number(i + 1) + '\n' +
                 QStringLiteral("%1:%2:%3,%4 --> %5:%6:%7,%8\n")
                     .arg(start / 3600000, 2, 10, QLatin1Char('0'))
                     .arg(start / 60000 % 60, 2, 10, QLatin1Char('0'))
                     .arg(start / 1000 % 60, 2, 10, QLatin1Char('0'))
                     .arg(start % 1000, 3, 10, QLatin1Char('0'))
                     .arg(end / 3600000, 2, 10, QLatin1Char('0'))
                     .arg(end / 60000 % 60, 2, 10, QLatin1Char('0'))
                     .arg(end / 1000 % 60, 2, 10, QLatin1Char('0'))
                     .arg(end % 1000, 3, 10, QLatin1Char('0'))
                     .toLatin1() +
                 "Caption number " + QByteArray::number(i + 1) + "\n\n";
        if (chunk.size() > 1 << 20) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    return path;
}

void B12_million_ours(benchmark::State &state)
{
    const QString in = millionInput();
    Editor editor(*g_module);
    const int chosen = importTemplate(editor);
    const std::unique_ptr<kxa::DObject> style = editor.captionFromTemplate(chosen);
    const double titleSafe = editor.fitsCanvas(chosen) ? CanvasView::TitleSafe : 0.0;
    for (auto _ : state) {
        const double heapBefore = heapBytes();
        const double before = cpuSeconds(RUSAGE_SELF);
        subtitles::ReadResult read;
        QString error;
        if (!subtitles::read(in, QString(), &read, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        // The file read into cues, on its own: what the reader holds at its peak.
        state.counters["read_ms"] = (cpuSeconds(RUSAGE_SELF) - before) * 1000;
        state.counters["read_peak_MB"] = peakMegabytes();
        const double heapRead = heapBytes();
        // As an import does: each cue let go once it is a caption.
        const auto captions = subtitles::toCaptions(std::move(read.cues), *style, DefaultFrameRate,
                                                    ProjectVideo::DefaultSize, nullptr, titleSafe);
        state.SetIterationTime(cpuSeconds(RUSAGE_SELF) - before);
        const double count = qMax<double>(1, double(captions.size()));
        state.counters["cue_B"] = (heapRead - heapBefore) / count;
        // The cues are gone by now: what the heap holds more than before is the captions.
        state.counters["caption_B"] = (heapBytes() - heapBefore) / count;
        if (int(captions.size()) != g_cues * 100)
            state.SkipWithError("not every cue was read");
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(B12_million_ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The million cues imported into the editor, timeline and all, with the template an import takes
// when none is chosen. Left out of the default run for its minutes and its memory;
// --million-editor adds it, best alone (with --benchmark_filter=B12_million) so that the peak
// memory is the import's own.
void B12_million_editor(benchmark::State &state)
{
    const QString in = millionInput();
    Editor editor(*g_module);
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        subtitlefiles::ImportReport report;
        QString error;
        if (!subtitlefiles::importFile(&editor, in, QString(), -1, nullptr, &report, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(cpuSeconds(RUSAGE_SELF) - before);
        if (report.added != g_cues * 100)
            state.SkipWithError("not every cue was imported");
    }
    state.counters["peak_MB"] = peakMegabytes();
}

void B12_million_floor(benchmark::State &state)
{
    const QString in = millionInput();
    const QString out = g_dir->filePath(QStringLiteral("million.vtt"));
    for (auto _ : state) {
        const double seconds = ffmpegSeconds(in, out);
        if (seconds < 0)
            state.SkipWithError("the ffmpeg tool failed");
        state.SetIterationTime(qMax(0.0, seconds));
    }
}
BENCHMARK(B12_million_floor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

bench::Program bench::program()
{
    // --cues=N makes smaller files (N for 10,000), for the smoke test; --million-editor adds the
    // row that imports a million cues into the editor.
    static int millionEditor = 0;
    return {{{"--cues", &g_cues}, {"--million-editor", &millionEditor}}, true, [](QString *error) {
                if (millionEditor)
                    benchmark::RegisterBenchmark("B12_million_editor", B12_million_editor)
                        ->Unit(benchmark::kMillisecond)
                        ->UseManualTime()
                        ->Iterations(1);
                static QTemporaryDir dir;
                g_dir = &dir;
                static ModuleLoader module;
                g_module = &module;
                return module.load(QStringLiteral(TEXTITEM_MODULE_PATH), error);
            }};
}
