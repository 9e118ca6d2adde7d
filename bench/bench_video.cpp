// Captions over a real video. Export: ten seconds of 1920 x 1080 at 25 fps with twenty captions
// burned in by the editor, beside the ffmpeg tool burning the same captions from the editor's
// own ASS export with its subtitles filter (libass), and beside a plain re-encode, all with
// libx264 at CRF 18, preset medium. Preview: from a seek to the frame on the canvas, and frames
// dropped in ten seconds of playback. Each row runs for many seconds: this program is run by
// hand, never by the tests.
//   bench_video [--benchmark_filter=...]
#include "bench/hostmodule.h"
#include "bench/program.h"
#include "host/edit/editor.h"
#include "host/project/moduleloader.h"
#include "host/project/projectfile.h"
#include "host/subtitles/captions.h"
#include "host/subtitles/subtitlewriter.h"
#include "host/transport/transport.h"
#include "host/video/captionoverlay.h"
#include "host/video/videofile.h"
#include "host/video/videopreview.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdio>
#include <memory>
#include <mpv/client.h>
#include <mpv/render.h>

using benchmark::State;

namespace {

constexpr int Captions = 20;
// With FrameRate 25 and Seconds 10 the source has 250 frames, numbered 0 to 249, which bounds the
// seeks and steps below.
constexpr int FrameRate = 25;
constexpr int Seconds = 10;

// One temporary directory per run, made on first use. The source, the ASS file and every export
// are written into it, and QTemporaryDir removes it when it is destroyed at exit.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Runs the ffmpeg tool with only errors logged and -y so outputs are overwritten, and blocks with
// no time-out. The result is true only when the process finished, exited normally and returned
// code 0, so a missing executable also gives false.
bool ffmpeg(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The source: a moving test pattern with a tone and a key frame every two seconds, made once.
const QString &source()
{
    // The static is made by the lambda on the first call only, so the source is encoded once per
    // run whichever row asks first.
    static const QString path = [] {
        const QString video = folder().filePath(QStringLiteral("source.mp4"));
        const bool made = ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2")
                 .arg(FrameRate)
                 .arg(Seconds),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:duration=%1").arg(Seconds), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
             QStringLiteral("-crf"), QStringLiteral("18"),
             // Exactly every two seconds: no scene cuts in between.
             QStringLiteral("-g"), QString::number(2 * FrameRate), QStringLiteral("-keyint_min"),
             QString::number(2 * FrameRate), QStringLiteral("-sc_threshold"), QStringLiteral("0"),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
             QStringLiteral("aac"), QStringLiteral("-shortest"), video});
        // A failure is only reported and the path is still returned, so the rows that use it fail
        // later in their own way.
        if (!made)
            std::fprintf(stderr, "bench_video: the ffmpeg tool could not make the source\n");
        return video;
    }();
    return path;
}

// Start and duration are counted in frames, and position is a point on the 1920 x 1080 canvas.
struct Cue
{
    int start;
    int duration;
    QPointF position;
    QString text;
};

// Twenty captions of two seconds, two at a time, over the ten seconds.
QVector<Cue> cues()
{
    QVector<Cue> list;
    // Caption i starts at (i / 2) seconds and lasts 45 frames, with even i at y 120 and odd i at y
    // 980. For example, i = 5 starts at frame 50 at the bottom and runs to frame 95. The last pair
    // starts at frame 225 and runs to 270.
    for (int i = 0; i < Captions; ++i)
        list.append({(i / 2) * FrameRate, 2 * FrameRate - 5, QPointF(960, i % 2 ? 980 : 120),
                     QStringLiteral("Caption number %1 of the film").arg(i + 1)});
    return list;
}

std::unique_ptr<Editor> editorWithCaptions()
{
    // Each caption is built from a copy of the host module's canvas prototype. The code owns both
    // the item and its data object, and the unique_ptrs free them on return.
    std::unique_ptr<kxa::KXObjectItem> prototype(bench::hostModule().newCanvasPrototype());
    std::unique_ptr<kxa::DObject> prototypeObject(prototype->dataObject());
    // The font is serialized once with QFont::toString and stored on every caption as a font-typed
    // text value.
    const QByteArray font = QFont(QStringLiteral("DejaVu Sans"), 48).toString().toUtf8();
    ProjectData data;
    data.frameRate = FrameRate;
    for (const Cue &cue : cues()) {
        // Each caption copies the prototype's data object, then gets a new id so no two share one.
        auto o = std::make_unique<kxa::DObject>(*prototypeObject);
        o->id = QUuid::createUuid();
        o->rect = QRectF(0, 0, 1400, 110);
        o->position = cue.position;
        o->properties.insert_data("content", kxa::Value::text(cue.text.toUtf8()), true);
        o->properties.insert_data("font", kxa::Value::text(font, kxa::Value::Font), true);
        // Each caption gets its own clone of the prototype's user data before its start and
        // duration are set on it.
        o->user = prototypeObject->user->clone();
        o->user->startPts = cue.start;
        o->user->duration = cue.duration;
        data.captions.push_back(std::move(o));
    }
    // The captions go in as project bytes from projectfile::write, and only then is the video
    // attached. On an error the message is printed and the editor is still returned.
    auto editor = std::make_unique<Editor>(bench::hostModule());
    QString error;
    if (!editor->openBytes(projectfile::write(data), &error) ||
        !videofile::openFile(editor.get(), source(), &error))
        std::fprintf(stderr, "bench_video: %s\n", qPrintable(error));
    return editor;
}

// The same captions as the editor's subtitle export writes them to an ASS file.
QString assFile(Editor *editor)
{
    // One cue per caption in the editor, converted at the editor's frame rate, is written as ASS
    // at the canvas size. The path is fixed, so each call overwrites the file.
    const QString path = folder().filePath(QStringLiteral("captions.ass"));
    std::vector<subtitles::Cue> list;
    for (int i = 0; i < editor->captionCount(); ++i)
        list.push_back(subtitles::toCue(*editor->captionObject(i), editor->frameRate()));
    QString error;
    if (!subtitles::write(path, subtitles::Format::Ass, std::move(list), editor->canvasSize(),
                          &error))
        std::fprintf(stderr, "bench_video: %s\n", qPrintable(error));
    return path;
}

void V1_export_ours(State &state)
{
    // The editor is built outside the loop, so only burnCaptions is timed. The settings are left
    // at their defaults apart from the target file.
    auto editor = editorWithCaptions();
    VideoExporter::Settings settings;
    settings.target = folder().filePath(QStringLiteral("ours.mp4"));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QString error;
        if (!burnCaptions(editor.get(), settings, nullptr, &error))
            state.SkipWithError(qPrintable(error));
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
// With UseManualTime the reported time is the one passed to SetIterationTime, and one iteration
// gives a single multi-second sample.
BENCHMARK(V1_export_ours)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Any filter arguments go between the input and the encoder options. An empty list gives the plain
// re-encode, and the audio is copied rather than encoded again. The measured time includes
// starting the process.
void encodeWithTool(State &state, const QStringList &filter, const QString &name)
{
    // The source is fetched before the loop, so its one-time encode stays out of the measured
    // time.
    const QString input = source();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!ffmpeg(QStringList{QStringLiteral("-i"), input} + filter +
                    QStringList{
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"),
                        QStringLiteral("18"), QStringLiteral("-preset"), QStringLiteral("medium"),
                        QStringLiteral("-c:a"), QStringLiteral("copy"), folder().filePath(name)}))
            state.SkipWithError("the ffmpeg tool failed");
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}

void V1_export_floor_libass(State &state)
{
    // The editor is needed only to write the ASS file, which is done before encodeWithTool starts
    // timing.
    auto editor = editorWithCaptions();
    encodeWithTool(state,
                   {QStringLiteral("-vf"), QStringLiteral("subtitles=") + assFile(editor.get())},
                   QStringLiteral("libass.mp4"));
}
BENCHMARK(V1_export_floor_libass)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void V1_export_floor_plain(State &state)
{
    encodeWithTool(state, {}, QStringLiteral("plain.mp4"));
}
BENCHMARK(V1_export_floor_plain)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// From a seek to a random frame to that frame's picture on the canvas.
void V2_preview_seek(State &state)
{
    // The measurement starts only after the preview reports loaded and settled, or after 10 s have
    // passed. Each wait of up to 10 ms sleeps for events instead of spinning.
    auto editor = editorWithCaptions();
    Transport transport(editor.get());
    VideoPreview preview(editor.get(), &transport);
    QElapsedTimer wait;
    wait.start();
    while (!(preview.isLoaded() && preview.isSettled()) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // The fixed seed gives every run the same seek sequence, with bounded(250) picking frames 0 to
    // 249.
    QRandomGenerator random(19);
    for (auto _ : state) {
        const int frame = random.bounded(FrameRate * Seconds);
        QElapsedTimer t;
        t.start();
        editor->playhead()->seek(frame);
        editor->playFrame();
        // The wait is capped at 10 s, and a seek that never settles is recorded as about 10 s
        // rather than as an error.
        while (!preview.isSettled() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(V2_preview_seek)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// V4: one frame on from a paused picture (the period key), to that frame's picture on the canvas;
// beside a minimal libmpv program that steps with the same options and draws the same picture.
void V4_step_ours(State &state)
{
    auto editor = editorWithCaptions();
    Transport transport(editor.get());
    VideoPreview preview(editor.get(), &transport);
    QElapsedTimer wait;
    wait.start();
    while (!(preview.isLoaded() && preview.isSettled()) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    for (auto _ : state) {
        // Across the film and back, a keyframe passed every fifty steps.
        const int frame = (editor->currentTime() + 1) % (FrameRate * Seconds - 1);
        QElapsedTimer t;
        t.start();
        editor->playhead()->seek(frame);
        editor->playFrame();
        while (!preview.isSettled() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(V4_step_ours)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

void V4_step_floor_mpv(State &state)
{
    // libmpv requires the numeric locale to be "C" when a handle is created.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *mpv = mpv_create();
    // The options set no user config, software decoding, a paused start and keep-open so the file
    // stays loaded at its end. They also set exact seeks and a null audio output.
    for (const auto &option :
         std::initializer_list<std::pair<const char *, const char *>>{{"config", "no"},
                                                                      {"terminal", "no"},
                                                                      {"vo", "libmpv"},
                                                                      {"hwdec", "no"},
                                                                      {"pause", "yes"},
                                                                      {"keep-open", "always"},
                                                                      {"hr-seek", "yes"},
                                                                      {"ao", "null"}})
        mpv_set_option_string(mpv, option.first, option.second);
    mpv_initialize(mpv);
    // The software render API draws frames into plain memory, so no GL context is needed.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *render = nullptr;
    mpv_render_context_create(&render, mpv, params);
    // The 1280 x 720 RGBX buffer matches the "rgb0" format of four bytes per pixel, and its own
    // stride is passed to libmpv.
    QImage picture(1280, 720, QImage::Format_RGBX8888);
    // Waits for a new frame and draws it.
    auto draw = [&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            mpv_wait_event(mpv, 0.001);
            if (mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME) {
                int size[2] = {picture.width(), picture.height()};
                size_t stride = size_t(picture.bytesPerLine());
                mpv_render_param draw[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                           {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("rgb0")},
                                           {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                           {MPV_RENDER_PARAM_SW_POINTER, picture.bits()},
                                           {MPV_RENDER_PARAM_INVALID, nullptr}};
                mpv_render_context_render(render, draw);
                return;
            }
        }
        state.SkipWithError("libmpv showed no frame");
    };
    const QByteArray path = QFile::encodeName(source());
    const char *load[] = {"loadfile", path.constData(), nullptr};
    mpv_command(mpv, load);
    // The first picture is drawn before the loop, so timing starts from a paused, shown frame,
    // just as the row for ours does.
    draw();
    int frame = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The frame counter goes from 1 to 248 by frame-step, and on reaching 249 it seeks exactly
        // to 0. This gives the same 249-frame cycle as V4_step_ours.
        const bool wrap = ++frame >= FrameRate * Seconds - 1;
        if (wrap) {
            frame = 0;
            const char *seek[] = {"seek", "0", "absolute+exact", nullptr};
            mpv_command(mpv, seek);
        } else {
            const char *step[] = {"frame-step", nullptr};
            mpv_command(mpv, step);
        }
        draw();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    // libmpv requires the render context to be freed before the handle is destroyed.
    mpv_render_context_free(render);
    mpv_terminate_destroy(mpv);
}
BENCHMARK(V4_step_floor_mpv)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// Ten seconds of playback at normal speed: pictures shown and frames dropped.
void V3_preview_play(State &state)
{
    auto editor = editorWithCaptions();
    Transport transport(editor.get());
    VideoPreview preview(editor.get(), &transport);
    QElapsedTimer wait;
    wait.start();
    while (!(preview.isLoaded() && preview.isSettled()) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    int shown = 0;
    // Every pictureShown signal adds one, and the count is reset at the start of each iteration.
    QObject::connect(&preview, &VideoPreview::pictureShown, [&] { ++shown; });
    for (auto _ : state) {
        // droppedFrames is a running total, so the row reports the difference across this
        // iteration.
        const qint64 droppedBefore = preview.droppedFrames();
        shown = 0;
        QElapsedTimer t;
        t.start();
        transport.setPlaying(true);
        // Playback runs for 9900 ms, which is Seconds * 1000 - 100, with events processed in waits
        // of at most 5 ms.
        while (t.elapsed() < Seconds * 1000 - 100)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        transport.pause();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        state.counters["dropped"] = double(preview.droppedFrames() - droppedBefore);
        state.counters["shown"] = shown;
        // The playhead shows how far playback got in that time.
        state.counters["playhead"] = editor->currentTime();
    }
}
BENCHMARK(V3_preview_play)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// Returns a Program with only its defaults, so this binary adds no options or set-up of its own.
bench::Program bench::program()
{
    return {};
}
