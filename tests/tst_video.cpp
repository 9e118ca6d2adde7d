// Captions over a real video: the project's video element, the canvas and timeline following the
// file, the libmpv preview at the playhead, and the burned-in export checked with the ffmpeg
// tools. Every video is made here by the ffmpeg tool.
#include "host/edit/editor.h"
#include "host/edit/objectnames.h"
#include "host/project/moduleloader.h"
#include "host/project/projectfile.h"
#include "host/transport/transport.h"
#include "host/video/captionoverlay.h"
#include "host/media/mediainfo.h"
#include "host/video/videoexporter.h"
#include "host/video/videofile.h"
#include "host/video/videopreview.h"
#include "host/window/mainwindow.h"
#include "host/window/objectnames.h"
#include "host/window/videoactions.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "kxalib/span.h"
#include "tests/hostwindow.h"
#include "tests/isolatedhome.h"
#include "tests/testmedia.h"

#include <QAction>
#include <QDir>
#include <QGraphicsView>
#include <QMessageBox>
#include <QStatusBar>
#include <QFile>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <cmath>
#include <memory>
#include <unistd.h>

namespace {

const IsolatedHome home;

// The counter video: 640 x 360 at 30 fps, 45 frames, frame n a flat grey of luma 20 + 4 n
// (stored losslessly), with a sine tone.
constexpr QSize VideoSize{640, 360};
constexpr int VideoRate = 30;
constexpr int VideoFrames = 45;

// The frame whose grey an RGB grey (full range, from limited-range luma) belongs to.
int frameOfGrey(int rgb)
{
    // Inverts the two mappings the counter video goes through. Full-range RGB from limited-range
    // luma is (Y − 16) · 255 / 219, so Y is rgb · 219 / 255 + 16, and the frame is (Y − 20) / 4.
    // For example, frame 13 has luma 72, shows as RGB 65, and 65 · 219 / 255 + 16 = 71.8 gives
    // (71.8 − 20) / 4 = 12.96, which rounds to 13. Rounding absorbs up to about two luma levels of
    // decoder error.
    return int(std::lround((rgb * 219.0 / 255 + 16 - 20) / 4));
}

using testmedia::ffmpeg;
using testmedia::frameOf;

// Mean absolute difference of two images' channels over the pixels where mask is set (all
// when the mask is null).
double meanDifference(const QImage &a, const QImage &b, const QImage &mask = QImage())
{
    // b and mask are read at a's coordinates, so both must be at least as large as a.
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Only a mask pixel with zero alpha excludes a point; any nonzero alpha counts it.
            if (!mask.isNull() && qAlpha(mask.pixel(x, y)) == 0)
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
            // n counts channel samples, three per pixel, so the result is a per-channel mean on
            // the 0–255 scale.
            n += 3;
        }
    // When no pixel is counted, for example under an all-transparent mask, a huge value comes
    // back, so a "less than" check cannot pass on an empty comparison.
    return n ? sum / n : 1e9;
}

// A project of the sample's first caption at each span, centred at position.
QByteArray projectBytes(const QVector<kxa::Span> &spans, QPointF position, int frameRate = 25)
{
    // Every caption object gets the same position; the lambda ignores its index argument.
    return sampleProject(spans, frameRate,
                         [position](kxa::DObject &o, int) { o.position = position; });
}

std::unique_ptr<Editor> openEditor(const QVector<kxa::Span> &spans = {},
                                   QPointF position = QPointF(320, 180), int frameRate = 25)
{
    // Each call builds a fresh editor on the loaded module, so tests share no undo history or
    // project state.
    auto editor = std::make_unique<Editor>(loadedModule());
    QString error;
    // On a parse failure the reason is dropped and a null pointer returned; callers catch it with
    // QVERIFY(editor).
    if (!editor->openBytes(projectBytes(spans, position, frameRate), &error))
        return nullptr;
    return editor;
}

// Returns false and leaves the editor untouched when probing fails. takeFrameRate is passed on to
// videofile::open, which decides whether the project adopts the file's rate.
bool openVideo(Editor *editor, const QString &path, bool takeFrameRate)
{
    MediaInfo info;
    QString error;
    if (!media::probe(path, &info, &error)) {
        // The probe's reason goes to the test log, since callers only see the false.
        qWarning("%s", qPrintable(error));
        return false;
    }
    // Called only after a successful probe, so the MediaInfo it reads is filled in.
    videofile::open(editor, path, info, takeFrameRate);
    return true;
}

} // namespace

// QtTest runs the private slots in declaration order. initTestCase runs first and writes the
// counter video, which most later slots read through m_video. Every generated file goes into
// m_dir.
class TestVideo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void openFollowsTheVideo();
    void projectKeepsTheVideo();
    void badVideos_data();
    void badVideos();
    void previewSeeksToTheFrame();
    void previewStepsFrames_data();
    void previewStepsFrames();
    void scrubbingShowsKeyframes();
    void playbackKeepsCaptionsOnThePicture();
    void silentWithoutSoundDevice_data();
    void silentWithoutSoundDevice();
    void previewShowsTheFilesColours_data();
    void previewShowsTheFilesColours();
    void exportBurnsCaptionsIn();
    void exportSparesItsSource();
    void exportKeepsTheSound_data();
    void exportKeepsTheSound();
    void cancelledExportLeavesNoFile();
    void unwritableTargetReportsWhy();
    void headlessExport();
    void windowShowsAndExportsTheVideo();

private:
    // Resolves a name inside the per-run temporary folder.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A QTemporaryDir removes itself and its contents when destroyed, so outputs last only as long
    // as the test object.
    QTemporaryDir m_dir;
    // Empty until initTestCase has written the counter video.
    QString m_video;
};

void TestVideo::initTestCase()
{
    // If no temporary folder could be made, nothing can be written, so the run stops here.
    QVERIFY(m_dir.isValid());
    m_video = path(QStringLiteral("counter.mp4"));
    // geq sets luma to 20 + 4·N for frame N, with neutral chroma 128 so each frame is a flat grey.
    // Frame 44 reaches 196, still inside the limited range. -qp 0 makes x264 lossless, so
    // frameOfGrey reads back the exact frame. Both inputs last 1.5 s, and -shortest ends the file
    // with them: 45 frames at 30 fps.
    QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=black:s=%1x%2:r=%3:d=1.5,format=yuv420p,"
                                   "geq=lum='20+4*N':cb=128:cr=128")
                        .arg(VideoSize.width())
                        .arg(VideoSize.height())
                        .arg(VideoRate),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=440:duration=1.5"), QStringLiteral("-c:v"),
                    QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("0"),
                    QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-c:a"),
                    QStringLiteral("aac"), QStringLiteral("-shortest"), m_video}));
}

void TestVideo::openFollowsTheVideo()
{
    // An empty project takes the video's frame rate; one with captions keeps its own.
    for (const bool withCaptions : {false, true}) {
        // With captions, the caption sits at (900, 650), outside the 640 × 360 canvas the video
        // will give.
        auto editor = withCaptions ? openEditor({{10, 20, 0}}, QPointF(900, 650)) : openEditor();
        QVERIFY(editor);
        QCOMPARE(editor->canvasSize(), ProjectVideo::DefaultSize);
        // Only the caption-free project is told to take the video's frame rate.
        QVERIFY(openVideo(editor.get(), m_video, !withCaptions));
        QCOMPARE(editor->canvasSize(), VideoSize);
        QCOMPARE(editor->canvasItem()->rect(), QRectF(QPointF(0, 0), QSizeF(VideoSize)));
        QCOMPARE(editor->video().path, m_video);
        if (withCaptions) {
            QCOMPARE(editor->frameRate(), 25);
            // 1.5 s at 25 fps.
            QCOMPARE(editor->video().frames, 38);
            // Captions keep their canvas coordinates, even outside the smaller canvas.
            QCOMPARE(editor->captionObject(0)->position, QPointF(900, 650));
        } else {
            QCOMPARE(editor->frameRate(), VideoRate);
            QCOMPARE(editor->video().frames, VideoFrames);
        }
        // The timeline must reach at least to the video's last frame.
        QVERIFY(editor->endTime() >= editor->video().frames);
        // One step, undone as one.
        QCOMPARE(editor->undoStack()->count(), 1);
        QCOMPARE(editor->undoStack()->undoText(), QStringLiteral("Open Video"));
        // A single undo restores the size, the rate and the empty path together.
        editor->undoStack()->undo();
        QCOMPARE(editor->canvasSize(), ProjectVideo::DefaultSize);
        QCOMPARE(editor->frameRate(), 25);
        QVERIFY(editor->video().path.isEmpty());
        // Redo reapplies the whole step, size included.
        editor->undoStack()->redo();
        QCOMPARE(editor->canvasSize(), VideoSize);
    }
}

void TestVideo::projectKeepsTheVideo()
{
    const QString folder = path(QStringLiteral("project"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/media")));
    const QString beside = folder + QStringLiteral("/media/clip.mp4");
    QVERIFY(QFile::copy(m_video, beside));
    const QString project = folder + QStringLiteral("/film.textitem");

    // Each row pairs a video path with the exact element text expected in the saved file.
    struct Row
    {
        QString video;
        QString stored; // as written into the file
    };
    // The first video lies in the project's own folder tree and is stored relative to it. The
    // second lies outside it and is stored as an absolute path.
    for (const Row &row : {Row{beside, QStringLiteral("<video>media/clip.mp4</video>")},
                           Row{m_video, QStringLiteral("<video>%1</video>").arg(m_video)}}) {
        auto editor = openEditor({{0, 10, 0}});
        QVERIFY(editor);
        QVERIFY(openVideo(editor.get(), row.video, false));
        QString error;
        QVERIFY2(editor->save(project, &error), qPrintable(error));
        QFile file(project);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll().contains(row.stored.toUtf8()), qPrintable(row.stored));

        // A separate editor proves the path comes from the file, not from state left in the first
        // editor.
        auto reopened = std::make_unique<Editor>(loadedModule());
        QVERIFY(reopened->open(project, &error));
        QCOMPARE(reopened->video().path, row.video);
        // describe succeeds only if the stored path resolves to a readable video.
        QVERIFY(videofile::describe(reopened.get(), &error));
        QCOMPARE(reopened->canvasSize(), VideoSize);
        // Opening a project adds nothing to the undo stack.
        QCOMPARE(reopened->undoStack()->count(), 0);
    }

    // The project and its folder of media move together.
    auto editor = openEditor({{0, 10, 0}});
    QVERIFY(openVideo(editor.get(), beside, false));
    QString error;
    QVERIFY(editor->save(project, &error));
    const QString moved = path(QStringLiteral("moved"));
    // The whole folder moves, project and media together, so only a relative path can still
    // resolve.
    QVERIFY(QDir().rename(folder, moved));
    QVERIFY(editor->open(moved + QStringLiteral("/film.textitem"), &error));
    // The relative path is resolved against the project's new location.
    QCOMPARE(editor->video().path, moved + QStringLiteral("/media/clip.mp4"));
    QVERIFY(videofile::describe(editor.get(), &error));

    // Without its video the project still opens, on a dark canvas, and relinking mends it.
    QVERIFY(QFile::rename(moved + QStringLiteral("/media/clip.mp4"),
                          moved + QStringLiteral("/elsewhere.mp4")));
    QVERIFY(editor->open(moved + QStringLiteral("/film.textitem"), &error));
    QCOMPARE(editor->captionCount(), 1);
    // A missing video does not stop the project from opening, but describe reports it.
    QVERIFY(!videofile::describe(editor.get(), &error));
    QVERIFY2(error.contains(QStringLiteral("does not exist")), qPrintable(error));
    QCOMPARE(editor->canvasSize(), ProjectVideo::DefaultSize);
    // Relinking is just opening the moved file; the canvas then takes its size again.
    QVERIFY(openVideo(editor.get(), moved + QStringLiteral("/elsewhere.mp4"), false));
    QCOMPARE(editor->canvasSize(), VideoSize);
    QCOMPARE(editor->video().path, moved + QStringLiteral("/elsewhere.mp4"));

    // A video path the reader cannot take is refused like any other bad element.
    ProjectData data;
    // Two video elements in one project are refused rather than one of them winning.
    const QByteArray twice = "<textitem-project version=\"1\"><video>a.mp4</video>"
                             "<video>b.mp4</video></textitem-project>";
    QVERIFY(!projectfile::read(twice, nullptr, &data, &error));
}

void TestVideo::badVideos_data()
{
    // Each name selects how badVideos makes the file. "missing.mp4" is never made.
    QTest::addColumn<QString>("name");
    // Matched case-insensitively against the probe's and the exporter's message.
    QTest::addColumn<QString>("reason"); // part of the message
    QTest::newRow("missing") << "missing.mp4"
                             << "does not exist";
    QTest::newRow("text named .mp4") << "text.mp4"
                                     << "Invalid data";
    QTest::newRow("truncated MP4") << "truncated.mp4"
                                   << "Invalid data";
    QTest::newRow("no video stream") << "sound.mp4"
                                     << "no video stream";
    QTest::newRow("a folder") << "folder.mp4"
                              << "not a file";
    // FFmpeg's reader gives up on this one before it knows the size; a header is enough.
    QTest::newRow("16384 x 16384") << "square.y4m"
                                   << "too large: 16384 x 16384 pixels";
    QTest::newRow("wider than a side may be") << "wide.y4m"
                                              << "too large: 20000 x 64 pixels";
}

void TestVideo::badVideos()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString video = path(name);
    // Each branch makes a different kind of bad input at the row's path.
    if (name == QLatin1String("text.mp4")) {
        QFile text(video);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("These are no moving pictures.\n");
    } else if (name == QLatin1String("truncated.mp4")) {
        QFile source(m_video), cut(video);
        QVERIFY(source.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        // Half the bytes of the good video: a valid start with the rest cut off.
        cut.write(source.read(source.size() / 2));
    } else if (name == QLatin1String("sound.mp4")) {
        // Audio only, so the container opens but holds no picture.
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=duration=0.5"), QStringLiteral("-c:a"),
                        QStringLiteral("aac"), video}));
    } else if (name == QLatin1String("folder.mp4")) {
        // A folder that carries a video file's name.
        QVERIFY(QDir().mkpath(video));
    } else if (name.endsWith(QLatin1String(".y4m"))) {
        QFile header(video);
        QVERIFY(header.open(QIODevice::WriteOnly));
        // A YUV4MPEG2 header that names a huge size. The FRAME marker that follows has no pixel
        // data behind it, so the size must be refused from the header alone.
        header.write(name == QLatin1String("square.y4m") ? "YUV4MPEG2 W16384 H16384"
                                                         : "YUV4MPEG2 W20000 H64");
        header.write(" F25:1 Ip A1:1 C420jpeg\nFRAME\n");
    }

    MediaInfo info;
    QString error;
    // Probing must fail with the row's reason before any editor sees the file.
    QVERIFY(!media::probe(video, &info, &error));
    QVERIFY2(error.contains(reason, Qt::CaseInsensitive), qPrintable(error));

    // The project stays as it was, and an export from the file says why and writes nothing.
    auto editor = openEditor({{0, 10, 0}});
    QVERIFY(editor);
    // The project is serialised before the attempt, so any change the failed export makes shows up
    // as a byte difference.
    const QByteArray before = projectfile::write(editor->projectData());
    VideoExporter::Settings settings;
    settings.source = video;
    settings.target = path(QStringLiteral("bad-out.mp4"));
    error.clear();
    // Exporting straight from the bad file must fail for the same reason the probe gave.
    QVERIFY(!VideoExporter::run(settings, nullptr, nullptr, &error));
    QVERIFY2(error.contains(reason, Qt::CaseInsensitive), qPrintable(error));
    // A failed export leaves no target file behind.
    QVERIFY(!QFile::exists(settings.target));
    QCOMPARE(projectfile::write(editor->projectData()), before);
    QCOMPARE(editor->undoStack()->count(), 0);
}

void TestVideo::previewSeeksToTheFrame()
{
    // The caption spans 1000 frames, so it is shown at every frame the loop visits.
    auto editor = openEditor({{0, 1000, 0}});
    QVERIFY(editor);
    Transport transport(editor.get());
    // The preview is built before the video is opened, so it must pick up the file from the
    // editor's change.
    VideoPreview preview(editor.get(), &transport);
    QVERIFY(openVideo(editor.get(), m_video, false));
    // Loading happens asynchronously; the test polls for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(preview.isLoaded(), 10000);
    // The video was opened without taking its rate, so switching to 30 fps makes project frame n
    // match video frame n.
    editor->setFrameRate(VideoRate);
    const QPoint corner(8, 8); // far from the caption
    // The sequence covers the first frame, a neighbour, jumps both ways, a backward jump from 44
    // to 30, and repeats of 0 and 44.
    for (const int frame : {0, 1, 13, 29, 44, 30, 2, 0, 44}) {
        editor->playhead()->seek(frame);
        editor->playFrame();
        QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 10000);
        const QImage picture = preview.picture();
        QVERIFY(!picture.isNull());
        // The sample is taken at the top middle, row 4, far above the caption centred at (320,
        // 180).
        QCOMPARE(frameOfGrey(qRed(picture.pixel(picture.width() / 2, 4))), frame);

        // The canvas shows that frame under the caption.
        QImage canvas(editor->canvasSize(), QImage::Format_RGB32);
        {
            QPainter painter(&canvas);
            // Drawing the scene 1:1 into an image of canvas size puts scene and image pixels at
            // the same coordinates.
            editor->canvasScene()->render(&painter, QRectF(canvas.rect()), QRectF(canvas.rect()));
        }
        // The grey has equal channels, so green reads as well as red.
        QCOMPARE(frameOfGrey(qGreen(canvas.pixel(corner))), frame);
        QPoint at;
        QImage caption;
        {
            // The overlay lives only inside this block and is destroyed before the pixels are
            // compared.
            CaptionOverlay overlay(editor.get(), {preview.layer()});
            caption = overlay.render(frame, &at);
        }
        // Only fully opaque caption pixels are compared: semi-transparent edges blend with the
        // frame beneath and would not match exactly.
        int solid = 0;
        for (int y = 0; y < caption.height(); ++y)
            for (int x = 0; x < caption.width(); ++x)
                if (qAlpha(caption.pixel(x, y)) == 255) {
                    ++solid;
                    // The overlay's pixel, shifted by its reported offset, must equal the canvas
                    // pixel exactly.
                    QCOMPARE(canvas.pixel(at + QPoint(x, y)), caption.pixel(x, y));
                }
        // The check fails if the caption drew fewer than 101 opaque pixels, which keeps the
        // comparison from passing on an empty overlay.
        QVERIFY(solid > 100);
    }
}

void TestVideo::previewStepsFrames_data()
{
    // Moves of the playhead from frame 20; a move of one frame is the player's own step.
    QTest::addColumn<QVector<int>>("moves");
    // From 20, three forward steps end on frame 23; every move stays within the 45 frames.
    QTest::newRow("on") << QVector<int>{1, 1, 1};
    QTest::newRow("back") << QVector<int>{-1, -1, -1};
    QTest::newRow("on and back") << QVector<int>{1, -1, -1, 1, 1};
    // From 20: +7 seeks to 27, +1 steps to 28, −12 seeks to 16, −1 steps to 15, and +1 steps back
    // to 16.
    QTest::newRow("steps between jumps") << QVector<int>{7, 1, -12, -1, 1};
}

void TestVideo::previewStepsFrames()
{
    QFETCH(QVector<int>, moves);
    auto editor = openEditor({{0, 1000, 0}});
    QVERIFY(editor);
    Transport transport(editor.get());
    VideoPreview preview(editor.get(), &transport);
    // Taking the video's rate makes the playhead time equal the video frame index.
    QVERIFY(openVideo(editor.get(), m_video, true));
    QTRY_VERIFY_WITH_TIMEOUT(preview.isLoaded() && preview.isSettled(), 10000);
    QCOMPARE(editor->frameRate(), VideoRate);
    editor->playhead()->seek(20);
    // The preview must settle at frame 20 before the first move.
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 10000);
    for (const int move : moves) {
        editor->playhead()->seek(editor->currentTime() + move);
        editor->playFrame();
        // A move of exactly one frame either way counts as a step; anything larger is a seek.
        const VideoPreview::Move expected =
            std::abs(move) == 1 ? VideoPreview::Move::Step : VideoPreview::Move::Seek;
        // The kind of move is known as soon as playFrame returns, before the picture has landed.
        QCOMPARE(preview.lastMove(), expected);
        QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 10000);
        // Landed by the step itself, not by a seek after it.
        QCOMPARE(preview.lastMove(), expected);
        // Pixel (4, 4) lies in a corner, away from the caption, and reads the frame's grey.
        QCOMPARE(frameOfGrey(qRed(preview.picture().pixel(4, 4))), editor->currentTime());
    }
}

// Dragging the slider shows the keyframe before the playhead (this video has one, its first
// frame); let go, the playhead's own frame.
void TestVideo::scrubbingShowsKeyframes()
{
    // Scrubbing mode is switched on before the seek, so the seek is handled as a drag.
    auto editor = openEditor({{0, 1000, 0}});
    QVERIFY(editor);
    Transport transport(editor.get());
    VideoPreview preview(editor.get(), &transport);
    QVERIFY(openVideo(editor.get(), m_video, true));
    QTRY_VERIFY_WITH_TIMEOUT(preview.isLoaded() && preview.isSettled(), 10000);
    preview.setScrubbing(true);
    editor->playhead()->seek(30);
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 10000);
    // While scrubbing, frame 30 shows the keyframe's grey, frame 0.
    QCOMPARE(frameOfGrey(qRed(preview.picture().pixel(4, 4))), 0);
    preview.setScrubbing(false);
    // Releasing unsettles the preview immediately, before any new picture arrives.
    QVERIFY(!preview.isSettled());
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 10000);
    // Once released, the exact frame 30 is decoded.
    QCOMPARE(frameOfGrey(qRed(preview.picture().pixel(4, 4))), 30);
}

void TestVideo::playbackKeepsCaptionsOnThePicture()
{
    // There are no captions here, so the sampled corner shows only the picture.
    auto editor = openEditor();
    QVERIFY(editor);
    Transport transport(editor.get());
    VideoPreview preview(editor.get(), &transport);
    QVERIFY(openVideo(editor.get(), m_video, true));
    QTRY_VERIFY_WITH_TIMEOUT(preview.isLoaded() && preview.isSettled(), 10000);

    // Each picture shown while playing, beside the frame the playhead is on.
    QVector<QPair<int, int>> seen; // (playhead, frame in the picture)
    // Runs on every shown picture but records only during playback and before the last frame,
    // where the picture can no longer keep up with the playhead.
    connect(&preview, &VideoPreview::pictureShown, this, [&] {
        if (transport.isPlaying() && editor->currentTime() < VideoFrames - 1)
            seen.append({editor->currentTime(), frameOfGrey(qRed(preview.picture().pixel(2, 2)))});
    });
    transport.setPlaying(true);
    // The test waits until playback reaches frame 43, near the video's end.
    QTRY_VERIFY_WITH_TIMEOUT(editor->currentTime() >= VideoFrames - 2, 10000);
    transport.pause();
    // Past the video's end the playhead moves on in real time.
    transport.setPlaying(true);
    // Ten frames past the end take about a third of a second at 30 fps, well inside the 5 s
    // allowed.
    QTRY_VERIFY_WITH_TIMEOUT(editor->currentTime() >= VideoFrames + 10, 5000);
    transport.pause();
    // At least ten samples are needed for the average to mean anything.
    QVERIFY2(seen.size() >= 10, qPrintable(QString::number(seen.size())));
    // No start-up offset and no drift: on average the picture is the playhead's frame, and at
    // the end it still is.
    double offset = 0;
    for (const auto &s : qAsConst(seen))
        offset += std::abs(s.first - s.second);
    offset /= seen.size();
    QVERIFY2(offset <= 1.0, qPrintable(QString::number(offset)));
    // The last sample bounds drift separately, since early agreement could hide a growing lag in
    // the average.
    QVERIFY2(std::abs(seen.last().first - seen.last().second) <= 2,
             qPrintable(QStringLiteral("playhead %1, picture %2")
                            .arg(seen.last().first)
                            .arg(seen.last().second)));
}

// Where nothing can play sound, libmpv is told so instead of probing ALSA, which would print
// its failures on standard error.
void TestVideo::silentWithoutSoundDevice_data()
{
    // These are ALSA device node names; a pcm node ending in "p" plays and one ending in "c"
    // records.
    QTest::addColumn<QStringList>("devices"); // files in the sound device folder
    QTest::addColumn<QString>("socket");      // a sound server's socket in the runtime folder
    QTest::addColumn<bool>("serverNamed");    // PULSE_SERVER or PIPEWIRE_REMOTE set
    // "null" means the preview is told to use no sound output; an empty value means it is left to
    // choose.
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("nothing") << QStringList() << QString() << false << QByteArray("null");
    // Capture and timer nodes alone give no playback device, so the output is still "null".
    QTest::newRow("a card that only records") << QStringList{"controlC0", "pcmC0D0c", "timer"}
                                              << QString() << false << QByteArray("null");
    QTest::newRow("a card that plays")
        << QStringList{"controlC0", "pcmC0D0c", "pcmC0D3p"} << QString() << false << QByteArray();
    QTest::newRow("PulseAudio") << QStringList() << "pulse/native" << false << QByteArray();
    QTest::newRow("PipeWire") << QStringList() << "pipewire-0" << false << QByteArray();
    // A server named through the environment counts even with no socket or device on disk.
    QTest::newRow("a named server") << QStringList() << QString() << true << QByteArray();
}

void TestVideo::silentWithoutSoundDevice()
{
    QFETCH(QStringList, devices);
    QFETCH(QString, socket);
    QFETCH(bool, serverNamed);
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir root(dir.path());
    // run/pulse is always created, so the "nothing" row also checks that an empty pulse folder
    // without its socket is not taken for a server.
    QVERIFY(root.mkpath(QStringLiteral("snd")) && root.mkpath(QStringLiteral("run/pulse")));
    for (const QString &device : devices) {
        QFile file(root.filePath(QStringLiteral("snd/") + device));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The socket is an ordinary empty file; only its presence under the runtime folder is looked
    // at.
    if (!socket.isEmpty()) {
        QFile file(root.filePath(QStringLiteral("run/") + socket));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The first runtime folder does not exist, so a socket can only be found if the search goes on
    // to the second.
    QCOMPARE(VideoPreview::audioOutput(
                 root.filePath(QStringLiteral("snd")),
                 {root.filePath(QStringLiteral("none")), root.filePath(QStringLiteral("run"))},
                 serverNamed),
             output);
}

void TestVideo::previewShowsTheFilesColours_data()
{
    QTest::addColumn<QString>("source");   // a lavfi picture
    // Left of the bar is the -vf filter chain; right of it are the colour tags written into the
    // file. A string with no bar has no tags.
    QTest::addColumn<QString>("encoding"); // how it is stored: scale filter, then x264's marks
    const QString bars = QStringLiteral("smptebars=size=640x360:rate=25:duration=0.2");
    // Six by four patches, blown up to HD, where an unmarked picture is easily read as BT.709.
    const QString chart = QStringLiteral(
        "colorchart=preset=reference:rate=25:duration=0.2,scale=960:640:flags=neighbor");
    // Plain 4:2:0 with no tags, so the reader must assume the range and matrix itself.
    const QString unmarked = QStringLiteral("format=yuv420p");
    // Full-range samples, tagged as such with -color_range pc.
    const QString full = QStringLiteral("scale=out_range=full,format=yuv420p|-color_range pc");
    // Converted with the BT.709 matrix and tagged with matching primaries and transfer.
    const QString hd = QStringLiteral(
        "scale=out_color_matrix=bt709,format=yuv420p|-colorspace bt709 -color_primaries bt709 "
        "-color_trc bt709");
    QTest::newRow("bars, limited, unmarked") << bars << unmarked;
    QTest::newRow("bars, full range") << bars << full;
    QTest::newRow("bars, BT.709") << bars << hd;
    QTest::newRow("chart in HD, limited, unmarked") << chart << unmarked;
    QTest::newRow("chart in HD, full range") << chart << full;
    QTest::newRow("chart in HD, BT.709") << chart << hd;
}

// The canvas shows the colours the file holds: those the ffmpeg tool reads from it, which are
// the colours of the exported frame.
void TestVideo::previewShowsTheFilesColours()
{
    QFETCH(QString, source);
    QFETCH(QString, encoding);
    const QString video = path(QStringLiteral("colours.mp4"));
    // Everything before the first bar.
    const QString filter = encoding.section(QLatin1Char('|'), 0, 0);
    // Everything after it, split into separate arguments; it is empty for the unmarked encoding.
    const QStringList marks =
        encoding.section(QLatin1Char('|'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The file is encoded losslessly so the colours stored in it are exactly what the filter
    // produced.
    QVERIFY(
        ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           source, QStringLiteral("-vf"), filter, QStringLiteral("-c:v"),
                           QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("0")} +
               marks + QStringList{video}));
    // The reference frame is decoded by the ffmpeg tool from the same file, with its own reading
    // of the tags.
    const QImage reference = frameOf(video, 0, path(QStringLiteral("colours.png")));
    QVERIFY(!reference.isNull());

    auto editor = openEditor();
    QVERIFY(editor);
    Transport transport(editor.get());
    VideoPreview preview(editor.get(), &transport);
    QVERIFY(openVideo(editor.get(), video, true));
    QTRY_VERIFY_WITH_TIMEOUT(preview.isLoaded() && preview.isSettled(), 10000);
    editor->playhead()->seek(0);
    editor->playFrame();
    QTRY_VERIFY_WITH_TIMEOUT(preview.isSettled(), 10000);
    // Converting to RGB32 lets pixels be compared as plain QRgb values.
    const QImage picture = preview.picture().convertToFormat(QImage::Format_RGB32);
    // The preview must give the file's full size: 640 × 360 for the bars, 960 × 640 for the chart.
    QCOMPARE(picture.size(), reference.size());

    // Every flat patch of the picture, sampled away from its edges and from chroma smear: a
    // point counts where its 9 x 9 neighbourhood in the reference is one colour.
    int compared = 0, worst = 0;
    QString worstAt;
    // Points lie every 12 pixels, starting 8 in, so each one's ±4 neighbourhood stays inside the
    // image.
    for (int y = 8; y < reference.height() - 8; y += 12)
        for (int x = 8; x < reference.width() - 8; x += 12) {
            const QRgb want = reference.pixel(x, y);
            bool flat = true;
            for (int dy = -4; dy <= 4 && flat; ++dy)
                for (int dx = -4; dx <= 4 && flat; ++dx)
                    flat = reference.pixel(x + dx, y + dy) == want;
            if (!flat)
                continue;
            const QRgb got = picture.pixel(x, y);
            // The error at a point is its largest per-channel difference.
            const int off =
                std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                          std::abs(qBlue(got) - qBlue(want))});
            ++compared;
            if (off > worst) {
                worst = off;
                worstAt = QStringLiteral("at %1,%2 the canvas has %3 for %4")
                              .arg(x)
                              .arg(y)
                              .arg(QColor(got).name(), QColor(want).name());
            }
        }
    // Fewer than 101 flat points would mean the sampling missed the patches.
    QVERIFY(compared > 100);
    // Three levels out of 255 still allows rounding differences between the two converters.
    QVERIFY2(worst <= 3, qPrintable(worstAt));
}

void TestVideo::exportSparesItsSource()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mp4"));
    QVERIFY(QFile::copy(m_video, source));
    const QString linked = dir.filePath(QStringLiteral("linked.mp4"));
    // A hard link gives the source a second name that a plain path comparison cannot catch.
    QVERIFY(::link(QFile::encodeName(source).constData(), QFile::encodeName(linked).constData()) ==
            0);
    const qint64 size = QFileInfo(source).size();
    VideoExporter::Settings settings;
    settings.source = source;
    settings.preset = QStringLiteral("ultrafast");
    // Onto the source by its own name, by another path to it, and by a hard link.
    for (const QString &target : {source, dir.filePath(QStringLiteral("./source.mp4")), linked}) {
        settings.target = target;
        QString error;
        QVERIFY(!VideoExporter::run(settings, nullptr, nullptr, &error));
        QVERIFY2(error.contains(QLatin1String("is the video being exported")), qPrintable(error));
        // Each refusal must leave the source's size unchanged.
        QCOMPARE(QFileInfo(source).size(), size);
    }

    // What a killed export left goes with the next export to that name; a running one's stays.
    QProcess gone;
    // "true" exits at once, which leaves a process id that no longer runs.
    gone.start(QStringLiteral("true"), QStringList());
    QVERIFY(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    QVERIFY(gone.waitForFinished());
    // The leftover is named .<target>.<pid>.part, after the process that wrote it.
    const QString stale = dir.filePath(QStringLiteral(".out.mp4.%1.part").arg(deadPid));
    // pid 1 belongs to a running process, so this leftover must be treated as belonging to a live
    // export.
    const QString running = dir.filePath(QStringLiteral(".out.mp4.1.part"));
    for (const QString &part : {stale, running}) {
        QFile f(part);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("partial");
    }
    settings.target = dir.filePath(QStringLiteral("out.mp4"));
    QString error;
    // No editor is involved: the export reads the source file directly.
    QVERIFY2(VideoExporter::run(settings, nullptr, nullptr, &error), qPrintable(error));
    // Only the leftover of the dead process is removed.
    QVERIFY(!QFile::exists(stale));
    QVERIFY(QFile::exists(running));
}

void TestVideo::exportKeepsTheSound_data()
{
    // The source is created inside the test from this name, so its extension sets the container.
    QTest::addColumn<QString>("source"); // the file name of a video with a sound
    QTest::addColumn<QString>("soundCodec");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("exportedCodec");
    // MP4 holds no PCM: the sound is encoded anew. The others hold it as it is.
    QTest::newRow("PCM in MOV to MP4") << "pcm.mov"
                                       << "pcm_s16le"
                                       << "out.mp4"
                                       << "aac";
    QTest::newRow("PCM in MOV to Matroska") << "pcm.mov"
                                            << "pcm_s16le"
                                            << "out.mkv"
                                            << "pcm_s16le";
    QTest::newRow("AAC in MP4 to MOV") << "aac.mp4"
                                       << "aac"
                                       << "out.mov"
                                       << "aac";
}

// The export writes the sound in a form its container holds, lasting as long as the source's.
void TestVideo::exportKeepsTheSound()
{
    QFETCH(QString, source);
    QFETCH(QString, soundCodec);
    QFETCH(QString, target);
    QFETCH(QString, exportedCodec);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VideoExporter::Settings settings;
    settings.source = dir.filePath(source);
    settings.target = dir.filePath(target);
    settings.preset = QStringLiteral("ultrafast");
    // Matches the source's 25 fps.
    settings.frameRate = 25;
    // A 2 s grey clip with a 48 kHz tone, its sound stored in the row's codec.
    QVERIFY(ffmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=gray:s=160x90:r=25:d=2"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:r=48000:d=2"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
         QStringLiteral("ultrafast"), QStringLiteral("-c:a"), soundCodec, settings.source}));
    QString error;
    QVERIFY2(VideoExporter::run(settings, nullptr, nullptr, &error), qPrintable(error));

    // Returns the first audio stream of an ffprobe JSON result, or an empty object if there is
    // none.
    auto soundOf = [](const QJsonObject &probed) {
        for (const QJsonValue &stream : probed[QLatin1String("streams")].toArray())
            if (stream[QLatin1String("codec_type")].toString() == QLatin1String("audio"))
                return stream.toObject();
        return QJsonObject();
    };
    // The sound's length, or the file's where the container keeps none per stream.
    auto seconds = [](const QJsonObject &o) {
        // ffprobe gives durations as strings; a missing one converts to 0.
        return o[QLatin1String("duration")].toString().toDouble();
    };
    // Falls back to the container's duration when the audio stream carries none.
    auto lengthOf = [&](const QJsonObject &probed) {
        const QJsonObject sound = soundOf(probed);
        return seconds(sound.contains(QLatin1String("duration"))
                           ? sound
                           : probed[QLatin1String("format")].toObject());
    };
    const QJsonObject after = testmedia::probe(settings.target);
    const QJsonObject sound = soundOf(after);
    QVERIFY2(!sound.isEmpty(), QJsonDocument(after).toJson().constData());
    QCOMPARE(sound[QLatin1String("codec_name")].toString(), exportedCodec);
    // ffprobe reports the sample rate as a string.
    QCOMPARE(sound[QLatin1String("sample_rate")].toString(), QStringLiteral("48000"));
    const double length = lengthOf(testmedia::probe(settings.source));
    // The source must really hold about 2 s of sound before lengths are compared.
    QVERIFY(length > 1.9);
    // Within an AAC frame and its priming.
    const double exported = lengthOf(after);
    // One AAC frame is 1024 samples, about 21 ms at 48 kHz, so 0.05 s allows a frame plus encoder
    // priming.
    QVERIFY2(std::abs(exported - length) < 0.05,
             qPrintable(QStringLiteral("%1 s, not %2 s").arg(exported).arg(length)));
    // The container's own duration must also match the source's sound, within 0.1 s.
    QVERIFY2(std::abs(seconds(after[QLatin1String("format")].toObject()) - length) < 0.1,
             QJsonDocument(after).toJson().constData());
}

void TestVideo::exportBurnsCaptionsIn()
{
    // One caption over frames [10, 20) in the middle of the picture.
    auto editor = openEditor({{10, 10, 0}}, QPointF(320, 180), VideoRate);
    QVERIFY(editor);
    QVERIFY(openVideo(editor.get(), m_video, true));
    VideoExporter::Settings settings;
    settings.target = path(QStringLiteral("burned.mp4"));
    // In x264, a lower CRF means higher quality; 10 keeps encoding loss small next to the
    // tolerances below.
    settings.crf = 10;
    settings.preset = QStringLiteral("ultrafast");
    QVector<VideoExporter::Progress> reports;
    QString error;
    // The callback returns true to keep going; cancelledExportLeavesNoFile shows false stopping
    // the export.
    QVERIFY2(burnCaptions(
                 editor.get(), settings,
                 [&](const VideoExporter::Progress &p) {
                     reports << p;
                     return true;
                 },
                 &error),
             qPrintable(error));
    // One report arrives per encoded frame, 45 in all, and the last one counts them all.
    QCOMPARE(reports.size(), VideoFrames);
    QCOMPARE(reports.last().frames, qint64(VideoFrames));
    QCOMPARE(reports.last().totalFrames, qint64(VideoFrames));
    QVERIFY(reports.last().framesPerSecond > 0);
    // After the export, the playhead is back on frame 0.
    QCOMPARE(editor->currentTime(), 0);
    // Hidden .part files count as leftovers of an export; a finished one leaves none.
    QVERIFY(QDir(m_dir.path())
                .entryList({QStringLiteral("*.part")}, QDir::Hidden | QDir::Files)
                .isEmpty());

    QByteArray json;
    // -count_frames makes ffprobe decode the stream and report nb_read_frames.
    QVERIFY(testmedia::run(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
         QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_"
                        "frames"),
         QStringLiteral("-of"), QStringLiteral("json"), settings.target},
        &json));
    const QJsonArray streams =
        QJsonDocument::fromJson(json).object()[QLatin1String("streams")].toArray();
    // Exactly one video and one audio stream, with the video first.
    QCOMPARE(streams.size(), 2);
    const QJsonObject video = streams[0].toObject(), audio = streams[1].toObject();
    QCOMPARE(video[QLatin1String("codec_name")].toString(), QStringLiteral("h264"));
    QCOMPARE(video[QLatin1String("width")].toInt(), VideoSize.width());
    QCOMPARE(video[QLatin1String("height")].toInt(), VideoSize.height());
    QCOMPARE(video[QLatin1String("r_frame_rate")].toString(), QStringLiteral("30/1"));
    QCOMPARE(video[QLatin1String("nb_read_frames")].toString(), QString::number(VideoFrames));
    QCOMPARE(audio[QLatin1String("codec_type")].toString(), QStringLiteral("audio"));
    QCOMPARE(audio[QLatin1String("codec_name")].toString(), QStringLiteral("aac"));

    // Inside the span: the source frame with the canvas's caption over it.
    const int inside = 15;
    QImage overlayImage;
    QPoint at;
    {
        // Without the preview's layer, the overlay renders just the captions, which is what is
        // burned in.
        CaptionOverlay overlay(editor.get());
        overlayImage = overlay.render(inside, &at);
    }
    QVERIFY(!overlayImage.isNull());
    const QImage source = frameOf(m_video, inside, path(QStringLiteral("source.png")));
    const QImage burned = frameOf(settings.target, inside, path(QStringLiteral("burned.png")));
    QCOMPARE(burned.size(), VideoSize);
    // The expected frame is the source with the overlay painted at the offset the overlay
    // reported.
    QImage expected = source;
    {
        QPainter painter(&expected);
        painter.drawImage(at, overlayImage);
    }
    // Where the caption is solid (each 2 x 2 block of pixels that shares a colour sample
    // opaque), the burned frame has the caption's own colour. The overlay lies on even bounds.
    QCOMPARE(at.x() % 2, 0);
    QCOMPARE(at.y() % 2, 0);
    QImage solid(VideoSize, QImage::Format_ARGB32);
    solid.fill(Qt::transparent);
    int solidPixels = 0;
    // Only blocks whose four pixels are all opaque go into the mask; partly covered blocks share
    // chroma with the picture beneath.
    for (int y = 0; y + 1 < overlayImage.height(); y += 2)
        for (int x = 0; x + 1 < overlayImage.width(); x += 2) {
            bool opaque = true;
            for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                opaque = opaque && qAlpha(overlayImage.pixel(QPoint(x, y) + d)) == 255;
            if (!opaque)
                continue;
            for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                solid.setPixel(at + QPoint(x, y) + d, 0xff000000);
            solidPixels += 4;
        }
    QVERIFY2(solidPixels > 100, qPrintable(QString::number(solidPixels)));
    // The caption may differ by up to 6 on average and the whole frame by less than 3, which
    // allows for lossy encoding.
    const double onCaption = meanDifference(burned, expected, solid);
    QVERIFY2(onCaption < 6, qPrintable(QString::number(onCaption)));
    const double whole = meanDifference(burned, expected);
    QVERIFY2(whole < 3, qPrintable(QString::number(whole)));
    // ... and the caption is really there: the frame differs from the source.
    QVERIFY(meanDifference(burned, source, solid) > 20);

    // Outside the span: the source frame itself.
    for (const int outside : {0, 9, 20, VideoFrames - 1}) {
        const QImage a = frameOf(m_video, outside, path(QStringLiteral("a.png")));
        const QImage b = frameOf(settings.target, outside, path(QStringLiteral("b.png")));
        const double difference = meanDifference(a, b);
        // Outside the span, re-encoding alone may shift the picture by up to 1.5 per channel.
        QVERIFY2(difference < 1.5,
                 qPrintable(QStringLiteral("frame %1: %2").arg(outside).arg(difference)));
    }
}

void TestVideo::cancelledExportLeavesNoFile()
{
    auto editor = openEditor({{10, 10, 0}});
    QVERIFY(openVideo(editor.get(), m_video, true));
    VideoExporter::Settings settings;
    settings.target = path(QStringLiteral("cancelled.mp4"));
    settings.preset = QStringLiteral("ultrafast");
    // A file already there stays as it was.
    {
        QFile old(settings.target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old contents act as a marker: a replaced or truncated file would no longer read
        // "old".
        old.write("old");
    }
    QString error;
    qint64 last = 0;
    QVERIFY(!burnCaptions(
        editor.get(), settings,
        [&](const VideoExporter::Progress &p) {
            last = p.frames;
            // Returning false once 20 frames are done asks the export to stop, so the 20th report
            // is the last.
            return p.frames < 20;
        },
        &error));
    QCOMPARE(last, qint64(20));
    QVERIFY2(error.contains(QStringLiteral("cancelled")), qPrintable(error));
    // A cancelled export must leave the earlier file byte for byte as it was.
    QFile old(settings.target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    // Cancelling also removes the partial output.
    QVERIFY(QDir(m_dir.path())
                .entryList({QStringLiteral("*.part")}, QDir::Hidden | QDir::Files)
                .isEmpty());
}

void TestVideo::unwritableTargetReportsWhy()
{
    auto editor = openEditor({{10, 10, 0}});
    QVERIFY(openVideo(editor.get(), m_video, true));
    VideoExporter::Settings settings;
    settings.preset = QStringLiteral("ultrafast");
    // /proc refuses new files, and the nested folder does not exist; the export must not create
    // it.
    QStringList targets{QStringLiteral("/proc/textitem-export.mp4"),
                        path(QStringLiteral("no/such/folder/out.mp4"))};
    // Root writes into any folder; everyone else is stopped by a read-only one.
    if (geteuid() != 0) {
        const QString locked = path(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        // Owner read and execute only: the folder can be listed but not written.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        targets << locked + QStringLiteral("/out.mp4");
    }
    for (const QString &target : qAsConst(targets)) {
        settings.target = target;
        QString error;
        QVERIFY(!burnCaptions(editor.get(), settings, nullptr, &error));
        // Each case must fail with a message beginning "cannot write into", and no target may
        // appear.
        QVERIFY2(error.startsWith(QStringLiteral("cannot write into")), qPrintable(error));
        QVERIFY(!QFile::exists(target));
    }
    // A name that says no format is refused before anything is read.
    settings.target = path(QStringLiteral("out.unknown-format"));
    QString error;
    QVERIFY(!burnCaptions(editor.get(), settings, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("names no video format")), qPrintable(error));
}

void TestVideo::headlessExport()
{
    const QString folder = path(QStringLiteral("headless"));
    QVERIFY(QDir().mkpath(folder));
    const QString project = folder + QStringLiteral("/p.textitem");
    const QString video = folder + QStringLiteral("/clip.mp4");
    QVERIFY(QFile::copy(m_video, video));
    // The caption covers frames 5 to 15 and must be saved with the project for the host to export
    // it.
    auto editor = openEditor({{5, 10, 0}});
    QVERIFY(openVideo(editor.get(), video, true));
    QString error;
    QVERIFY(editor->save(project, &error));

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the host run with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    const QString out = folder + QStringLiteral("/out.mp4");
    // The host program at HOST_PATH exports the saved project without a window.
    host.start(QStringLiteral(HOST_PATH),
               {QStringLiteral("--export-video"), out, QStringLiteral("--preset"),
                QStringLiteral("ultrafast"), project});
    QVERIFY(host.waitForFinished(60000));
    const QByteArray errors = host.readAllStandardError();
    QVERIFY2(host.exitCode() == 0, errors.constData());
    QVERIFY(QFile::exists(out));
    // Progress on one line that rewrites itself.
    QVERIFY2(errors.contains("\rExporting 100% · "), errors.constData());

    // Without its video the project says so and nothing is written.
    QVERIFY(QFile::remove(video));
    const QString missing = folder + QStringLiteral("/missing.mp4");
    host.start(QStringLiteral(HOST_PATH), {QStringLiteral("--export-video"), missing, project});
    QVERIFY(host.waitForFinished(60000));
    // Exit code 2 marks this failure, unlike the 0 of the successful run above.
    QCOMPARE(host.exitCode(), 2);
    const QByteArray reason = host.readAllStandardError();
    QVERIFY2(reason.contains("does not exist"), reason.constData());
    // Nothing may be written to the target when the export fails.
    QVERIFY(!QFile::exists(missing));
}

void TestVideo::windowShowsAndExportsTheVideo()
{
    // A project whose video has gone opens, says so without blocking, and offers to relink.
    const QString folder = path(QStringLiteral("window"));
    QVERIFY(QDir().mkpath(folder));
    const QString video = folder + QStringLiteral("/clip.mp4");
    const QString project = folder + QStringLiteral("/film.textitem");
    QVERIFY(QFile::copy(m_video, video));
    {
        // This editor lives only long enough to save the project, so the window below starts from
        // the file.
        auto editor = openEditor({{0, 30, 0}}, QPointF(320, 300), VideoRate);
        QVERIFY(openVideo(editor.get(), video, true));
        QString error;
        QVERIFY(editor->save(project, &error));
    }
    // Moving the video away is what makes the warning appear on open.
    QVERIFY(QFile::rename(video, video + QStringLiteral(".away")));
    Editor editor(loadedModule());
    QString error;
    QVERIFY(editor.open(project, &error));
    MainWindow window(&editor);
    window.resize(1200, 800);
    window.show();
    // The warning is found by its object name; the test reaching this point shows that showing the
    // window did not block on it.
    auto *warning = window.findChild<QMessageBox *>(QLatin1String(ObjectName::VideoWarning));
    QVERIFY(warning);
    QVERIFY(warning->isVisible());
    QVERIFY2(warning->text().contains(video) &&
                 warning->text().contains(QStringLiteral("does not exist")),
             qPrintable(warning->text()));
    auto *relink = window.findChild<QAction *>(QLatin1String(ObjectName::RelinkVideoAction));
    auto *exportAction = window.findChild<QAction *>(QLatin1String(ObjectName::ExportVideoAction));
    QVERIFY(relink && exportAction);
    // With no video, relinking is offered and exporting is not.
    QVERIFY(relink->isEnabled());
    QVERIFY(!exportAction->isEnabled());
    QCOMPARE(editor.canvasSize(), ProjectVideo::DefaultSize);
    // The warning is closed before relinking so it does not linger over the window.
    warning->close();

    // Relinked, the canvas view shows the video's first frame under the caption.
    QVERIFY(QFile::rename(video + QStringLiteral(".away"), video));
    auto *actions = window.findChild<VideoActions *>(QLatin1String(ObjectName::VideoActions));
    QVERIFY(actions);
    QVERIFY(actions->openVideo(video));
    QCOMPARE(editor.canvasSize(), VideoSize);
    QVERIFY(exportAction->isEnabled());
    QCOMPARE(editor.video().frames, VideoFrames);
    // Another frame rate counts the same 1.5 s in its own frames, and back.
    editor.setFrameRate(25);
    QCOMPARE(editor.video().frames, 38);
    editor.undoStack()->undo();
    QCOMPARE(editor.frameRate(), VideoRate);
    QCOMPARE(editor.video().frames, VideoFrames);
    // The preview loads asynchronously and must settle before the view is grabbed.
    QTRY_VERIFY_WITH_TIMEOUT(actions->preview()->isLoaded() && actions->preview()->isSettled(),
                             10000);
    auto *view = window.findChild<QGraphicsView *>(QLatin1String(ObjectName::CanvasView));
    QVERIFY(view);
    // Scene point (10, 10) lies far from the caption at (320, 300), so it shows bare video.
    const QPoint corner = view->mapFromScene(QPointF(10, 10));
    // The view repaints asynchronously, so the comparison is retried until it shows frame 0's
    // grey.
    QTRY_COMPARE(frameOfGrey(qRed(view->viewport()->grab().toImage().pixel(corner))), 0);

    // Exported from the window, the file is there and the status bar says so.
    VideoExporter::Settings settings;
    settings.target = folder + QStringLiteral("/exported.mp4");
    settings.preset = QStringLiteral("ultrafast");
    // The window's export reports success and leaves the file in place.
    QVERIFY(actions->exportVideo(settings));
    QVERIFY(QFile::exists(settings.target));
    QVERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("Exported")),
             qPrintable(window.statusBar()->currentMessage()));
}

// Builds the application object and runs every private slot of TestVideo in order.
QTEST_MAIN(TestVideo)
#include "tst_video.moc"
