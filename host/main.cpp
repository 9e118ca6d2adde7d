/*
 * Entry point of the caption editor host. It reads the command line twice: first with no display,
 * so help, version and mistakes are answered without a screen, then with the real QApplication. It
 * then loads the caption module and takes one of three paths. A check runs and exits. A headless
 * run opens a project, then a video, then imports subtitles, then exports subtitles, exports video
 * or takes screenshots, in that order, and exits with the combined code. Otherwise the editor
 * window opens with a project session and the event loop runs. One Options object and one Editor
 * are shared by every step of the run.
 */
#include "host/edit/builtintexts.h"
#include "host/edit/editor.h"
#include "host/edit/templatelibrary.h"
#include "host/project/installpaths.h"
#include "host/project/moduleloader.h"
#include "host/project/projectfile.h"
#include "host/video/videofile.h"
#include "host/window/audiotiming.h"
#include "host/window/checkcommand.h"
#include "host/window/mainwindow.h"
#include "host/window/projectsession.h"
#include "host/window/recentprojects.h"
#include "host/window/subtitlefiles.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Blocks the caller for ms milliseconds while a local event loop keeps timers, painting and other
// queued work running; a single-shot timer quits the loop.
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
    // A fixed size and position make every run grab the same picture; the 300 ms after showing
    // lets the window lay itself out and paint.
    window.resize(1600, 1000);
    window.move(0, 0);
    window.show();
    wait(300);
    // The waveform and the shot changes belong in the picture; reading them takes a moment.
    for (int waited = 0; waited < 30000 && window.audio()->isBusy(); waited += 100)
        wait(100);

    // Defaults to the first caption, or -1 when there are none; the loop replaces it with the
    // first caption whose DesktopText flag is true, reading false when a caption lacks the key.
    int chosen = editor.captionCount() > 0 ? 0 : -1;
    for (int i = 0; i < editor.captionCount(); ++i)
        if (editor.captionObject(i)
                ->get_data(kxa::Key::DesktopText, kxa::Value::boolean(false), false)
                .toBool()) {
            chosen = i;
            break;
        }
    // Without user span data, start and middle are both 0, so only frame 0 is played before the
    // caption is selected.
    if (chosen >= 0) {
        const kxa::DObj_User *span = editor.captionObject(chosen)->user;
        const qint64 start = span ? span->startPts : 0;
        const qint64 middle = span ? start + qint64(span->duration) / 2 : 0;
        // A span can start anywhere and last billions of frames; the last second before its
        // middle, on the timeline, is what the pictures need.
        if (middle >= start) {
            // Example: if 1000 ms is 25 frames, start is 100 and duration is 200, then middle is
            // 200 and last is 200 clamped to the timeline's end; first is max(100, 200 - 25 + 1) =
            // 176, so frames 176 to 200 play, 25 in all.
            const qint64 last = qBound<qint64>(0, middle, editor.endTime());
            const qint64 first = qBound<qint64>(
                0, qMax(start, middle - editor.frameRate().frameAtMs(1000) + 1), last);
            for (qint64 t = first; t <= last; ++t) {
                // Each frame is sought and played in turn, with events processed after each one,
                // so the editor and the desktop caption update as they would during playback.
                editor.seek(int(t));
                editor.playFrame();
                QCoreApplication::processEvents();
            }
        }
        editor.caption(chosen)->setSelected(true);
    }
    // The extra 1200 ms of events let the selection and the last played frame repaint before
    // anything is grabbed.
    wait(1200);

    const QString editorPng = QDir(dir).filePath(QStringLiteral("editor.png"));
    const QString desktopPng = QDir(dir).filePath(QStringLiteral("desktop.png"));
    // The window is grabbed on its own, and grabWindow(0) takes the whole primary screen; because
    // of &&, desktop.png is not attempted when editor.png fails to save.
    const bool saved = window.grab().save(editorPng) &&
                       QGuiApplication::primaryScreen()->grabWindow(0).save(desktopPng);
    if (!saved) {
        std::fprintf(stderr, "textitem-host: cannot write the screenshots into %s\n",
                     qPrintable(dir));
        return 2;
    }
    // Both paths go to standard output, one per line, for a script to read; the result is 0 when
    // both saved and 2 on any failure.
    std::printf("%s\n%s\n", qPrintable(editorPng), qPrintable(desktopPng));
    return 0;
}

// The command line, read before the GUI starts.
struct Options
{
    // Each option is a member so that later code can ask the parser about it by object; an option
    // with a value name takes a value, and the last argument, when present, is its default.
    QCommandLineParser parser;
    QCommandLineOption module{
        QStringLiteral("module"),
        QObject::tr("Load the caption module from <path> (default: beside this program)."),
        QStringLiteral("path")};
    QCommandLineOption screenshot{
        QStringLiteral("screenshot"),
        QObject::tr(
            "Open the project, play it and save editor.png and desktop.png into <dir>, then quit."),
        QStringLiteral("dir")};
    // The default is zh when the system locale's name begins with zh, else en; main rejects any
    // other value with exit code 2.
    QCommandLineOption lang{
        QStringLiteral("lang"),
        QObject::tr("Language of the caption panels: en or zh (default: the system's)."),
        QStringLiteral("language"),
        QLocale::system().name().startsWith(QLatin1String("zh")) ? QStringLiteral("zh")
                                                                 : QStringLiteral("en")};
    // Shown and defaulted in seconds, derived from ProjectSession::AutosaveInterval in
    // milliseconds; main multiplies the value by 1000 again.
    QCommandLineOption autosave{
        QStringLiteral("autosave"),
        QObject::tr("Write a recovery copy of unsaved changes every <seconds> (default: %1).")
            .arg(ProjectSession::AutosaveInterval / 1000),
        QStringLiteral("seconds"), QString::number(ProjectSession::AutosaveInterval / 1000)};
    QCommandLineOption import{
        QStringLiteral("import"),
        QObject::tr("Import the subtitle file <file> (SubRip, WebVTT or ASS) into the project."),
        QStringLiteral("file")};
    QCommandLineOption encoding{
        QStringLiteral("subtitle-encoding"),
        QObject::tr("Character encoding of the imported file when it is neither UTF-8 nor "
                    "UTF-16, such as CP1252."),
        QStringLiteral("encoding")};
    QCommandLineOption exportSubtitles{
        QStringLiteral("export-subtitles"),
        QObject::tr("Write the project's captions to <file> (.srt, .vtt or .ass), then quit."),
        QStringLiteral("file")};
    QCommandLineOption video{
        QStringLiteral("video"),
        QObject::tr("Put the video <file> under the project's captions; with --check, also check "
                    "them against its shot changes."),
        QStringLiteral("file")};
    QCommandLineOption exportVideo{
        QStringLiteral("export-video"),
        QObject::tr("Export the project's video with the captions burned in to <file>, then quit."),
        QStringLiteral("file")};
    // Defaults are strings; main turns crf into an int and stops with 2 when it is not a whole
    // number, and passes the preset on as given.
    QCommandLineOption crf{QStringLiteral("crf"),
                           QObject::tr("H.264 quality of the export, 0 to 51 (default: 18)."),
                           QStringLiteral("n"), QStringLiteral("18")};
    QCommandLineOption preset{QStringLiteral("preset"),
                              QObject::tr("H.264 encoder preset of the export (default: medium)."),
                              QStringLiteral("name"), QStringLiteral("medium")};
    // It has no value name, so --check is a flag; the files to check are the positional arguments.
    QCommandLineOption check{
        QStringLiteral("check"),
        QObject::tr("Check the captions of every project or subtitle file given, print each "
                    "fault and quit: 0 when there is none, 1 when there are faults, 2 when a "
                    "file cannot be read.")};
    QCommandLineOption profile{
        QStringLiteral("profile"),
        QObject::tr("With --check: the guide to check against (streaming-adult, "
                    "streaming-children, broadcast-teletext, accessibility or one of yours); "
                    "default: a project's own, else your limits."),
        QStringLiteral("name")};
    QCommandLineOption format{QStringLiteral("format"),
                              QObject::tr("With --check: text (a line per fault) or json."),
                              QStringLiteral("format"), QStringLiteral("text")};

    Options()
    {
        parser.setApplicationDescription(
            QObject::tr("A small editor for the TextItem caption module."));
        parser.addHelpOption();
        parser.addVersionOption();
        // Every option is registered in this one loop; an option missing from the list is unknown
        // to the parser and makes it fail.
        for (const QCommandLineOption *option :
             {&module, &screenshot, &lang, &autosave, &import, &encoding, &exportSubtitles, &video,
              &exportVideo, &crf, &preset, &check, &profile, &format})
            parser.addOption(*option);
        parser.addPositionalArgument(
            QStringLiteral("project"),
            QObject::tr("The project to open. Without one the editor opens the last project, "
                        "else the sample; a path that does not exist starts a new project. A "
                        "subtitle file (.srt, .vtt, .ass, .ssa) is imported into a new project."),
            QStringLiteral("[project]"));
    }

    // A subtitle file in the project's place, as a file manager passes it, is imported into a
    // new project.
    QString subtitleArgument() const
    {
        // Only the first positional argument is examined, and its suffix is compared in lower
        // case, so film.SRT counts. When --import is given, the positional argument is never taken
        // as a subtitle file.
        const QString file = parser.positionalArguments().value(0);
        static const QStringList suffixes{QStringLiteral("srt"), QStringLiteral("vtt"),
                                          QStringLiteral("ass"), QStringLiteral("ssa")};
        return !parser.isSet(import) && suffixes.contains(QFileInfo(file).suffix().toLower())
                   ? file
                   : QString();
    }
    QString project() const
    {
        // Empty when the positional argument was taken as a subtitle file, so project() and
        // importFile() never both return it.
        return subtitleArgument().isEmpty() ? parser.positionalArguments().value(0) : QString();
    }
    bool importing() const { return parser.isSet(import) || !subtitleArgument().isEmpty(); }
    QString importFile() const
    {
        return parser.isSet(import) ? parser.value(import) : subtitleArgument();
    }
    QString modulePath() const
    {
        return parser.isSet(module) ? parser.value(module) : ModuleLoader::defaultPath();
    }
};

// Called after each application object is made, so --version and the help text use these names.
void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TextItem"));
    QCoreApplication::setApplicationName(QStringLiteral("textitem-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TEXTITEM_VERSION));
}

// Help, version and mistakes on the command line are answered without a display.
void answerWithoutDisplay(int argc, char *argv[])
{
    // Parses a copy of argv with a separate Options before any application exists; in the usual
    // case it returns without creating one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Options options;
    bool seconds = false;
    const bool parsed = options.parser.parse(arguments);
    // Only checks that --autosave, or its default when unset, reads as an integer; the value
    // itself is discarded here.
    options.parser.value(options.autosave).toInt(&seconds);
    const bool answer = !parsed || options.parser.isSet(QStringLiteral("help")) ||
                        options.parser.isSet(QStringLiteral("help-all")) ||
                        options.parser.isSet(QStringLiteral("version"));
    // Returns when parsing succeeded, no help or version was asked for, autosave is a number, and
    // there is at most one positional argument, except under --check, which takes any number of
    // files.
    if (!answer && parsed && seconds &&
        (options.parser.positionalArguments().size() <= 1 || options.parser.isSet(options.check)))
        return;
    // process() needs an application, so a non-GUI one is made here. For help, a version or a
    // parse error, process() prints and exits on its own, so the lines after it run only for the
    // two faults this function finds itself.
    QCoreApplication core(argc, argv);
    nameApplication();
    options.parser.process(core); // prints help, the version or the fault, and exits
    if (options.parser.positionalArguments().size() > 1)
        std::fprintf(stderr, "textitem-host: one project at a time\n");
    else
        std::fprintf(stderr, "textitem-host: --autosave takes a number of seconds\n");
    std::fputs(qPrintable(options.parser.helpText()), stderr);
    // Both of those faults end the process with code 2 after the help text.
    std::exit(2);
}

// Imports the --import file into the open project; a failure is reported on standard error, or
// in a message box over window when there is one. 0: every cue imported, 1: some left out (a
// pipeline must not take that for success), 2: nothing imported.
int importSubtitles(Editor *editor, const Options &options, QWidget *window)
{
    const QString file = options.importFile();
    subtitlefiles::ImportReport imported;
    QString error;
    // The encoding is empty when --subtitle-encoding is not given.
    if (!subtitlefiles::importFile(editor, file, options.parser.value(options.encoding), -1,
                                   nullptr, &imported, &error)) {
        if (window)
            QMessageBox::critical(window, QObject::tr("Import Subtitles"), error);
        else
            std::fprintf(stderr, "textitem-host: %s\n", qPrintable(error));
        return 2;
    }
    // The encoding that was read is reported whenever importFile names one, even when every cue
    // went in.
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
    // Changed cues (notes) are only reported, and only cues that were left out turn the result
    // into 1.
    return imported.skipped.empty() ? 0 : 1;
}

// The sample captions in the language of the panels, over the video the build makes for them
// when it is there (without it they play on a dark canvas).
bool openSample(Editor &editor, const ModuleLoader &module, QString *error)
{
    // Failing to open the resource returns false without setting *error.
    QFile sample(QStringLiteral(":/sample/sample.textitem"));
    if (!sample.open(QIODevice::ReadOnly))
        return false;
    // The module's canvas prototype supplies the user data that projectfile::read needs; both
    // objects are owned here and freed on return.
    std::unique_ptr<kxa::KXObjectItem> prototype(module.newCanvasPrototype());
    std::unique_ptr<kxa::DObject> prototypeObject(prototype->dataObject());
    ProjectData data;
    if (!projectfile::read(sample.readAll(), prototypeObject->user, &data, error))
        return false;
    // Names and contents are looked up under the context Sample, so they follow the installed
    // translators; a text without a translation stays as it is.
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
    // The translated data is written back to bytes and opened as a project would be.
    if (!editor.openBytes(projectfile::write(data), error))
        return false;
    const QString video = installpaths::dataFile(QStringLiteral("sample.mp4"));
    QString ignored;
    // Errors from the sample video are ignored. After the video opens, the undo stack is cleared,
    // so opening it is not a step the user can undo.
    if (!video.isEmpty() && videofile::openFile(&editor, video, &ignored))
        editor.undoStack()->clear();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Runs before QApplication exists, so help and command-line mistakes work without a display;
    // it either returns or exits the process.
    answerWithoutDisplay(argc, argv);
    // A check shows no window: it runs in a build without a display.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--check") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    nameApplication();
    // The menu entry's name and icon, for the window manager and the task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.textitem.TextItem"));
    // The icon is looked up in the icon theme under the same name as the desktop file.
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("org.textitem.TextItem")));
    Options options;
    // Parsed again against the real application; the cases in which process() would exit have
    // already been answered by answerWithoutDisplay.
    options.parser.process(app);
    // These three modes run without waiting for the user and then end the process; --check is
    // handled separately below and returns before any of them.
    const bool headless = options.parser.isSet(options.screenshot) ||
                          options.parser.isSet(options.exportSubtitles) ||
                          options.parser.isSet(options.exportVideo);

    ModuleLoader module;
    QString error;
    // Every path needs the module, so failing to load it ends the run with 2.
    if (!module.load(options.modulePath(), &error)) {
        std::fprintf(stderr, "textitem-host: %s\n", qPrintable(error));
        return 2;
    }
    if (options.parser.isSet(options.check)) {
        QTextStream out(stdout), err(stderr);
        // A check returns here, before translations, DPI and the editor are set up; the exit code
        // is checkcommand's own.
        return checkcommand::run(
            module, options.parser.positionalArguments(), options.parser.value(options.profile),
            options.parser.value(options.format), out, err, options.parser.value(options.video));
    }
    // The module's own texts are Chinese; its English translation travels inside it.
    QTranslator translator;
    // en installs the built-in texts and, when it loads, the module's English catalogue; zh
    // installs nothing; any other value ends the run with 2.
    const QString language = options.parser.value(options.lang);
    BuiltInTexts builtInTexts;
    if (language == QLatin1String("en")) {
        app.installTranslator(&builtInTexts);
        if (translator.load(QStringLiteral(":/textItem/translations/textitem_en.qm")))
            app.installTranslator(&translator);
        else
            std::fprintf(stderr,
                         "textitem-host: the caption module carries no English translation\n");
    } else if (language != QLatin1String("zh")) {
        std::fprintf(stderr, "textitem-host: unknown language %s (en or zh)\n",
                     qPrintable(language));
        return 2;
    }
    // The ratio of logical DPI to 96, for example 1.5 at 144 DPI; it stays unset when there is no
    // primary screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        app.setProperty(kxa::AppProperty::Dpi, screen->logicalDotsPerInch() / 96.0);

    Editor editor(module);
    const QString path = options.project();
    const bool importing = options.importing();

    if (headless) {
        // Always the same result: the given project or the sample, nothing of the user's.
        // Subtitles imported on their own go into a new project.
        // A path that does not exist yet is a new project, as in the window.
        bool opened = true;
        // An existing path is opened; a missing path, or an import with no project, starts an
        // empty project; with neither, the sample is opened. Only open and openSample can fail
        // here.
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
        // From here imported is 0 or 1. Whichever step ends the run returns it, unless that step
        // fails itself.
        const int imported = importing ? importSubtitles(&editor, options, nullptr) : 0;
        if (imported == 2)
            return 2;
        // Subtitle export ends the run unless a screenshot or a video export is also asked for;
        // all three can run in one call, in this order.
        if (options.parser.isSet(options.exportSubtitles)) {
            QString exportError;
            std::vector<subtitles::Skipped> altered;
            const QString out = options.parser.value(options.exportSubtitles);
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
            if (!options.parser.isSet(options.screenshot) &&
                !options.parser.isSet(options.exportVideo))
                return imported;
        }
        if (options.parser.isSet(options.exportVideo)) {
            bool crfOk = false;
            const int crf = options.parser.value(options.crf).toInt(&crfOk);
            if (!crfOk) {
                std::fprintf(stderr, "textitem-host: --crf takes a whole number\n");
                return 2;
            }
            // A nonzero code from the video export takes precedence over the import's result.
            const int exported =
                videofile::exportFromCommandLine(&editor, options.parser.value(options.exportVideo),
                                                 crf, options.parser.value(options.preset));
            return exported != 0 ? exported : imported;
        }
        // Screenshots come last; the window is given the project's path, which is empty for the
        // sample or an import into a new project.
        MainWindow window(&editor);
        window.setFilePath(path);
        const int shot = takeScreenshots(editor, window, options.parser.value(options.screenshot));
        return shot != 0 ? shot : imported;
    }

    // The sample is the starting content unless subtitles are being imported; the session may
    // replace it below with a given or recent project. A failure here is not reported.
    if (!importing)
        openSample(editor, module, &error);
    // Templates that cannot be read only produce a warning; the editor still opens.
    if (!editor.library()->loadUserTemplates(TemplateLibrary::defaultUserFile(), &error))
        std::fprintf(stderr, "textitem-host: your templates cannot be read: %s\n",
                     qPrintable(error));
    MainWindow window(&editor);
    ProjectSession *session = window.session();
    // Seconds from --autosave become milliseconds; answerWithoutDisplay has already checked that
    // the value is a number.
    session->setAutosaveInterval(options.parser.value(options.autosave).toInt() * 1000);
    if (!window.restoreLayout())
        window.resize(1500, 950);
    window.show();
    window.activateWindow();
    // A missing path starts a new project under that name, an existing one is opened, and with no
    // path the last recent project is opened, except when importing, which keeps the new project.
    if (!path.isEmpty() && !QFileInfo::exists(path))
        session->startNew(path);
    else if (!path.isEmpty())
        session->open(path);
    else if (!importing && !RecentProjects::last().isEmpty())
        session->open(RecentProjects::last());
    // Unlike the headless path, a video that cannot be used is only reported, and the window stays
    // open.
    if (options.parser.isSet(options.video) &&
        !videofile::openFile(&editor, options.parser.value(options.video), &error))
        std::fprintf(stderr, "textitem-host: cannot use the video %s: %s\n",
                     qPrintable(options.parser.value(options.video)), qPrintable(error));
    // Both of these run once the event loop starts, after the window is shown. The import lambda
    // captures locals by reference; they live until app.exec() returns.
    QTimer::singleShot(0, session, &ProjectSession::offerRecovery);
    if (importing)
        QTimer::singleShot(0, &window, [&] { importSubtitles(&editor, options, &window); });
    return app.exec();
}
