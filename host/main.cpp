#include "host/edit/editor.h"
#include "host/project/moduleloader.h"
#include "host/window/mainwindow.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QLocale>
#include <cstdio>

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
            const qint64 first =
                qBound<qint64>(0, qMax(start, middle - editor.frameRate() + 1), last);
            for (qint64 t = first; t <= last; ++t) {
                editor.seek(int(t));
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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("textitem-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QObject::tr("A small editor for the TextItem caption module."));
    parser.addHelpOption();
    const QCommandLineOption moduleOption(QStringLiteral("module"),
                                          QObject::tr("Load the caption module from <path>."),
                                          QStringLiteral("path"), ModuleLoader::defaultPath());
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QObject::tr(
            "Open the project, play it and save editor.png and desktop.png into <dir>, then quit."),
        QStringLiteral("dir"));
    const QCommandLineOption langOption(
        QStringLiteral("lang"),
        QObject::tr("Language of the caption panels: en or zh (default: the system's)."),
        QStringLiteral("language"),
        QLocale::system().name().startsWith(QLatin1String("zh")) ? QStringLiteral("zh")
                                                                 : QStringLiteral("en"));
    parser.addOption(moduleOption);
    parser.addOption(screenshotOption);
    parser.addOption(langOption);
    parser.addPositionalArgument(
        QStringLiteral("project"),
        QObject::tr("The project to open; the sample project when omitted."));
    parser.process(app);
    const bool headless = parser.isSet(screenshotOption);

    ModuleLoader module;
    QString error;
    if (!module.load(parser.value(moduleOption), &error)) {
        std::fprintf(stderr, "textitem-host: %s\n", qPrintable(error));
        return 2;
    }
    // The module's own texts are Chinese; its English translation travels inside it.
    QTranslator translator;
    const QString language = parser.value(langOption);
    if (language == QLatin1String("en")) {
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
    if (QScreen *screen = QGuiApplication::primaryScreen())
        app.setProperty(kxa::AppProperty::Dpi, screen->logicalDotsPerInch() / 96.0);

    Editor editor(module);
    const QString path = parser.positionalArguments().value(0);
    bool opened = false;
    if (path.isEmpty()) {
        QFile sample(QStringLiteral(":/sample/sample.textitem"));
        opened = sample.open(QIODevice::ReadOnly) && editor.openBytes(sample.readAll(), &error);
    } else {
        opened = editor.open(path, &error);
    }
    if (!opened && headless) {
        std::fprintf(stderr, "textitem-host: cannot open %s: %s\n",
                     qPrintable(path.isEmpty() ? QStringLiteral("the sample project") : path),
                     qPrintable(error));
        return 2;
    }

    MainWindow window(&editor);
    if (opened && !path.isEmpty())
        window.setFilePath(path);
    if (headless)
        return takeScreenshots(editor, window, parser.value(screenshotOption));
    window.resize(1500, 950);
    window.show();
    if (!opened)
        QMessageBox::critical(&window, QObject::tr("Open project"),
                              QObject::tr("%1 is not a caption project this editor can open.\n\n%2")
                                  .arg(QDir::toNativeSeparators(path), error));
    return app.exec();
}
