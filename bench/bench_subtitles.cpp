// A 10,000-cue SubRip file imported into the editor and exported again as WebVTT, beside the
// ffmpeg tool converting the same file to WebVTT, one run each; a long cue exported; a million
// cues read. Names pair as in bench_textitem: "<goal>/ours" and "<goal>/floor".
#include "bench/program.h"
#include "host/edit/editor.h"
#include "host/project/moduleloader.h"
#include "host/subtitles/captions.h"
#include "host/subtitles/subtitlereader.h"
#include "host/subtitles/subtitlewriter.h"
#include "host/window/subtitlefiles.h"
#include "kxalib/dobject.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <sys/resource.h>

namespace {

int g_cues = 10000;
QTemporaryDir *g_dir = nullptr;
ModuleLoader *g_module = nullptr;

QString input()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = g_dir->filePath(QStringLiteral("cues.srt"));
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
    for (int i = 0; i < g_cues; ++i) {
        const qint64 start = qint64(i) * 2500;
        f.write(QByteArray::number(i + 1) + '\n' + t(start) + " --> " + t(start + 2000) +
                "\nCaption number " + QByteArray::number(i + 1) +
                "\n<i>with a second line</i>\n\n");
    }
    return path;
}

void B10_subtitles_ours(benchmark::State &state)
{
    const QString in = input();
    const QString out = g_dir->filePath(QStringLiteral("ours.vtt"));
    Editor editor(*g_module);
    for (auto _ : state) {
        subtitlefiles::ImportReport report;
        QString error;
        if (!subtitlefiles::importFile(&editor, in, QString(), 0, nullptr, &report, &error) ||
            !subtitlefiles::exportFile(&editor, out, nullptr, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.PauseTiming();
        if (report.added != g_cues)
            state.SkipWithError("not every cue was imported");
        editor.newProject();
        state.ResumeTiming();
    }
}
BENCHMARK(B10_subtitles_ours)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same work without the editor: the file read into captions' data objects and those
// written again. What the editor adds is binding the module's canvas and timeline items.
void B10_files_ours(benchmark::State &state)
{
    const QString in = input();
    const QString out = g_dir->filePath(QStringLiteral("files.vtt"));
    Editor editor(*g_module);
    const std::unique_ptr<kxa::DObject> style = editor.captionFromTemplate(0);
    for (auto _ : state) {
        subtitles::ReadResult read;
        QString error;
        if (!subtitles::read(in, QString(), &read, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        const auto captions =
            subtitles::toCaptions(read.cues, *style, DefaultFrameRate, Editor::CanvasSize, nullptr);
        std::vector<subtitles::Cue> cues;
        cues.reserve(captions.size());
        for (const auto &c : captions)
            cues.push_back(subtitles::toCue(*c, DefaultFrameRate));
        if (!subtitles::write(out, subtitles::Format::WebVtt, std::move(cues), Editor::CanvasSize,
                              &error))
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(B10_files_ours)->Unit(benchmark::kMillisecond)->Iterations(1);

void B10_subtitles_floor(benchmark::State &state)
{
    const QString in = input();
    const QString out = g_dir->filePath(QStringLiteral("ffmpeg.vtt"));
    for (auto _ : state) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-i"), in, out});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
            state.SkipWithError("the ffmpeg tool failed");
    }
}
BENCHMARK(B10_subtitles_floor)->Unit(benchmark::kMillisecond)->Iterations(1);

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
        if (!subtitles::write(out, subtitles::Format::SubRip, {cue}, Editor::CanvasSize, &error))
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
    const std::unique_ptr<kxa::DObject> style = editor.captionFromTemplate(0);
    for (auto _ : state) {
        subtitles::ReadResult read;
        QString error;
        if (!subtitles::read(in, QString(), &read, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        const auto captions =
            subtitles::toCaptions(read.cues, *style, DefaultFrameRate, Editor::CanvasSize, nullptr);
        if (int(captions.size()) != g_cues * 100)
            state.SkipWithError("not every cue was read");
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(B12_million_ours)->Unit(benchmark::kMillisecond)->Iterations(1);

void B12_million_floor(benchmark::State &state)
{
    const QString in = millionInput();
    const QString out = g_dir->filePath(QStringLiteral("million.vtt"));
    for (auto _ : state) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-i"), in, out});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
            state.SkipWithError("the ffmpeg tool failed");
    }
}
BENCHMARK(B12_million_floor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

bench::Program bench::program()
{
    // --cues=N makes a smaller file, for the smoke test.
    return {{{"--cues", &g_cues}}, true, [](QString *error) {
                static QTemporaryDir dir;
                g_dir = &dir;
                static ModuleLoader module;
                g_module = &module;
                return module.load(QStringLiteral(TEXTITEM_MODULE_PATH), error);
            }};
}
