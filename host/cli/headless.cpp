#include "host/cli/headless.h"

#include "host/cli/checkcommand.h"
#include "host/edit/editor.h"
#include "host/project/installpaths.h"
#include "host/project/projectfile.h"
#include "host/video/captionoverlay.h"
#include "host/video/videofile.h"
#include "host/window/audiotiming.h"
#include "host/window/mainwindow.h"
#include "host/window/subtitlefiles.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace cli {

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Plays into the span of the first caption that floats on the desktop and saves the editor
// window and the whole screen.
int takeScreenshots(Editor &editor, MainWindow &window, const QString &dir)
{
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "textitem-host: cannot create %s\n", qPrintable(dir));
        return 2;
    }
    window.resize(1600, 1000);
    window.move(0, 0);
    window.show();
    wait(300);
    // The waveform and the shot changes belong in the picture; reading them takes a moment.
    for (int waited = 0; waited < 30000 && window.audio()->isBusy(); waited += 100)
        wait(100);

    int chosen = editor.captionCount() > 0 ? 0 : -1;
    for (int i = 0; i < editor.captionCount(); ++i)
        if (editor.captionObject(i)
                ->get_data(kxa::Key::DesktopText, kxa::Value::boolean(false), false)
                .toBool()) {
            chosen = i;
            break;
        }
    if (chosen >= 0) {
        const kxa::DObj_User *span = editor.captionObject(chosen)->user;
        const qint64 start = span ? span->startPts : 0;
        const qint64 middle = span ? start + qint64(span->duration) / 2 : 0;
        // A span can start anywhere and last billions of frames; the last second before its
        // middle, on the timeline, is what the pictures need.
        if (middle >= start) {
            const qint64 last = qBound<qint64>(0, middle, editor.endTime());
            const qint64 first = qBound<qint64>(
                0, qMax(start, middle - editor.frameRate().frameAtMs(1000) + 1), last);
            for (qint64 t = first; t <= last; ++t) {
                editor.playhead()->seek(int(t));
                editor.playFrame();
                QCoreApplication::processEvents();
            }
        }
        editor.caption(chosen)->setSelected(true);
    }
    wait(1200);

    const QString editorPng = QDir(dir).filePath(QStringLiteral("editor.png"));
    const QString desktopPng = QDir(dir).filePath(QStringLiteral("desktop.png"));
    const bool saved = window.grab().save(editorPng) &&
                       QGuiApplication::primaryScreen()->grabWindow(0).save(desktopPng);
    if (!saved) {
        std::fprintf(stderr, "textitem-host: cannot write the screenshots into %s\n",
                     qPrintable(dir));
        return 2;
    }
    std::printf("%s\n%s\n", qPrintable(editorPng), qPrintable(desktopPng));
    return 0;
}

// Times in and out of the project fall on the video's own frames, also where its rate varies:
// its frame times are read before captions are imported or exported.
void readFrameTimes(Editor *editor)
{
    QString error;
    if (editor->video().path.isEmpty() ||
        (editor->video().frames <= 0 && !videofile::describe(editor, &error)))
        return;
    if (!videofile::readFrameTimes(editor, &error))
        std::fprintf(stderr,
                     "textitem-host: the video's frame times cannot be read (%s); frames "
                     "are counted at its average rate\n",
                     qPrintable(error));
}

// Exports the editor's video with its captions burned in, showing progress on one updating line
// of standard error. Returns a process exit code: 0, or 2 with the reason on standard error.
int exportVideo(Editor *editor, const QString &target, int crf, const QString &preset)
{
    QString error;
    if (editor->video().path.isEmpty()) {
        std::fprintf(stderr, "textitem-host: the project has no video to export\n");
        return 2;
    }
    if (editor->video().frames <= 0 && !videofile::describe(editor, &error)) {
        std::fprintf(stderr, "textitem-host: cannot read the video %s: %s\n",
                     qPrintable(QDir::toNativeSeparators(editor->video().path)), qPrintable(error));
        return 2;
    }
    // Captions go on the frames the video shows at their times, also where its rate varies.
    readFrameTimes(editor);
    VideoExporter::Settings settings;
    settings.target = target;
    settings.crf = crf;
    settings.preset = preset;
    QElapsedTimer shown;
    shown.start();
    const auto progress = [&](const VideoExporter::Progress &p) {
        if (shown.elapsed() >= 250 || p.frames == p.totalFrames) {
            shown.restart();
            std::fprintf(stderr, "\rExporting %s   ",
                         qPrintable(videofile::progressText(p.frames, p.totalFrames,
                                                            p.framesPerSecond, p.secondsLeft)));
            std::fflush(stderr);
        }
        return true;
    };
    const bool done = burnCaptions(editor, settings, progress, &error);
    std::fprintf(stderr, "\n");
    if (!done) {
        std::fprintf(stderr, "textitem-host: cannot export %s: %s\n",
                     qPrintable(QDir::toNativeSeparators(target)), qPrintable(error));
        return 2;
    }
    std::fprintf(stderr, "Exported %s\n", qPrintable(QDir::toNativeSeparators(target)));
    return 0;
}

} // namespace

void prepare(int argc, char *argv[])
{
    // A check shows no window: it runs in a build without a display.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--check") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
}

int runWithoutEditor(const ModuleLoader &module, const Options &options)
{
    if (options.parser.isSet(options.check)) {
        QTextStream out(stdout), err(stderr);
        return checkcommand::run(
            module, options.parser.positionalArguments(), options.parser.value(options.profile),
            options.parser.value(options.format), out, err, options.parser.value(options.video));
    }
    return -1;
}

bool isHeadless(const Options &options)
{
    return options.parser.isSet(options.screenshot) ||
           options.parser.isSet(options.exportSubtitles) ||
           options.parser.isSet(options.exportVideo);
}

int importSubtitles(Editor *editor, const Options &options, QWidget *window)
{
    const QString file = options.importFile();
    subtitlefiles::ImportReport imported;
    QString error;
    if (!window)
        readFrameTimes(editor);
    if (!subtitlefiles::importFile(editor, file, options.parser.value(options.encoding), -1, window,
                                   &imported, &error)) {
        if (window)
            QMessageBox::critical(window, QObject::tr("Import Subtitles"), error);
        else
            std::fprintf(stderr, "textitem-host: %s\n", qPrintable(error));
        return 2;
    }
    if (!imported.characterEncoding.isEmpty())
        std::fprintf(stderr, "textitem-host: %s: read as %s\n",
                     qPrintable(QDir::toNativeSeparators(file)),
                     qPrintable(imported.characterEncoding));
    if (!imported.skipped.empty())
        std::fprintf(stderr, "textitem-host: %s: %d cue(s) left out:\n%s\n",
                     qPrintable(QDir::toNativeSeparators(file)), int(imported.skipped.size()),
                     qPrintable(subtitlefiles::describe(imported.skipped)));
    if (!imported.notes.empty())
        std::fprintf(stderr, "textitem-host: %s: %d cue(s) changed:\n%s\n",
                     qPrintable(QDir::toNativeSeparators(file)), int(imported.notes.size()),
                     qPrintable(subtitlefiles::describe(imported.notes)));
    return imported.skipped.empty() ? 0 : 1;
}

bool openSample(Editor &editor, const ModuleLoader &module, QString *error)
{
    QFile sample(QStringLiteral(":/sample/sample.textitem"));
    if (!sample.open(QIODevice::ReadOnly))
        return false;
    std::unique_ptr<kxa::KXObjectItem> prototype(module.newCanvasPrototype());
    std::unique_ptr<kxa::DObject> prototypeObject(prototype->dataObject());
    ProjectData data;
    if (!projectfile::read(sample.readAll(), prototypeObject->user, &data, error))
        return false;
    auto translated = [](const QString &text) {
        return QCoreApplication::translate("Sample", text.toUtf8().constData());
    };
    for (auto &caption : data.captions) {
        caption->name = translated(caption->name);
        const QString text = QString::fromUtf8(
            caption->get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes());
        caption->properties.insert_data(kxa::Key::Content,
                                        kxa::Value::text(translated(text).toUtf8()), true);
    }
    if (!editor.openBytes(projectfile::write(data), error))
        return false;
    const QString video = installpaths::dataFile(QStringLiteral("sample.mp4"));
    QString ignored;
    if (!video.isEmpty() && videofile::openFile(&editor, video, &ignored))
        editor.undoStack()->clear();
    return true;
}

int runHeadless(Editor &editor, const ModuleLoader &module, const Options &options)
{
    QString error;
    const QString path = options.project();
    const bool importing = options.importing();
    // Always the same result: the given project or the sample, nothing of the user's.
    // Subtitles imported on their own go into a new project.
    // A path that does not exist yet is a new project, as in the window.
    bool opened = true;
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        opened = editor.open(path, &error);
    } else if (!path.isEmpty() || importing) {
        editor.newProject();
    } else {
        opened = openSample(editor, module, &error);
    }
    if (!opened) {
        std::fprintf(stderr, "textitem-host: cannot open %s: %s\n",
                     qPrintable(path.isEmpty() ? QStringLiteral("the sample project") : path),
                     qPrintable(error));
        return 2;
    }
    // The video first: imported captions are placed on its size, and exports use it.
    if (options.parser.isSet(options.video) &&
        !videofile::openFile(&editor, options.parser.value(options.video), &error)) {
        std::fprintf(stderr, "textitem-host: cannot use the video %s: %s\n",
                     qPrintable(options.parser.value(options.video)), qPrintable(error));
        return 2;
    }
    // A project names its video; its picture size is read from the file before subtitles come in
    // or go out, or they would be placed on the canvas of a project without one.
    const bool subtitling = importing || options.parser.isSet(options.exportSubtitles);
    if (subtitling && !editor.video().path.isEmpty() && editor.video().frames <= 0 &&
        !videofile::describe(&editor, &error))
        std::fprintf(
            stderr,
            "textitem-host: cannot read the video %s: %s; captions are placed on a %dx%d canvas\n",
            qPrintable(QDir::toNativeSeparators(editor.video().path)), qPrintable(error),
            editor.canvasSize().width(), editor.canvasSize().height());
    const int imported = importing ? importSubtitles(&editor, options, nullptr) : 0;
    if (imported == 2)
        return 2;
    if (options.parser.isSet(options.exportSubtitles)) {
        QString exportError;
        std::vector<subtitles::Skipped> altered;
        const QString out = options.parser.value(options.exportSubtitles);
        readFrameTimes(&editor);
        if (!subtitlefiles::exportFile(&editor, out, nullptr, &exportError, &altered)) {
            std::fprintf(stderr, "textitem-host: %s\n", qPrintable(exportError));
            return 2;
        }
        if (!altered.empty())
            std::fprintf(stderr,
                         "textitem-host: %s: %d cue(s) could not keep their text "
                         "exactly:\n%s\n",
                         qPrintable(QDir::toNativeSeparators(out)), int(altered.size()),
                         qPrintable(subtitlefiles::describe(altered, true)));
        if (!options.parser.isSet(options.screenshot) && !options.parser.isSet(options.exportVideo))
            return imported;
    }
    if (options.parser.isSet(options.exportVideo)) {
        bool crfOk = false;
        const int crf = options.parser.value(options.crf).toInt(&crfOk);
        if (!crfOk) {
            std::fprintf(stderr, "textitem-host: --crf takes a whole number\n");
            return 2;
        }
        const int exported = exportVideo(&editor, options.parser.value(options.exportVideo), crf,
                                         options.parser.value(options.preset));
        return exported != 0 ? exported : imported;
    }
    MainWindow window(&editor);
    window.setFilePath(path);
    const int shot = takeScreenshots(editor, window, options.parser.value(options.screenshot));
    return shot != 0 ? shot : imported;
}

} // namespace cli
