#include "host/cli/headless.h"
#include "host/cli/options.h"
#include "host/edit/builtintexts.h"
#include "host/edit/editor.h"
#include "host/edit/templatelibrary.h"
#include "host/project/moduleloader.h"
#include "host/video/videofile.h"
#include "host/window/mainwindow.h"
#include "host/window/projectsession.h"
#include "host/window/recentprojects.h"
#include "kxalib/constants.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

namespace {

using cli::Options;

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TextItem"));
    QCoreApplication::setApplicationName(QStringLiteral("textitem-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TEXTITEM_VERSION));
}

// Help, version and mistakes on the command line are answered without a display.
void answerWithoutDisplay(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Options options;
    bool seconds = false;
    const bool parsed = options.parser.parse(arguments);
    options.parser.value(options.autosave).toInt(&seconds);
    const bool answer = !parsed || options.parser.isSet(QStringLiteral("help")) ||
                        options.parser.isSet(QStringLiteral("help-all")) ||
                        options.parser.isSet(QStringLiteral("version"));
    if (!answer && parsed && seconds &&
        (options.parser.positionalArguments().size() <= 1 || options.parser.isSet(options.check)))
        return;
    QCoreApplication core(argc, argv);
    nameApplication();
    options.parser.process(core); // prints help, the version or the fault, and exits
    if (options.parser.positionalArguments().size() > 1)
        std::fprintf(stderr, "textitem-host: one project at a time\n");
    else
        std::fprintf(stderr, "textitem-host: --autosave takes a number of seconds\n");
    std::fputs(qPrintable(options.parser.helpText()), stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char *argv[])
{
    answerWithoutDisplay(argc, argv);
    cli::prepare(argc, argv);
    QApplication app(argc, argv);
    nameApplication();
    // The menu entry's name and icon, for the window manager and the task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.textitem.TextItem"));
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("org.textitem.TextItem")));
    Options options;
    options.parser.process(app);

    ModuleLoader module;
    QString error;
    if (!module.load(options.modulePath(), &error)) {
        std::fprintf(stderr, "textitem-host: %s\n", qPrintable(error));
        return 2;
    }
    const int exitCode = cli::runWithoutEditor(module, options);
    if (exitCode >= 0)
        return exitCode;
    // The module's own texts are Chinese; its English translation travels inside it.
    QTranslator translator;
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
    if (QScreen *screen = QGuiApplication::primaryScreen())
        app.setProperty(kxa::AppProperty::Dpi, screen->logicalDotsPerInch() / 96.0);

    Editor editor(module);
    if (cli::isHeadless(options))
        return cli::runHeadless(editor, module, options);
    const QString path = options.project();
    const bool importing = options.importing();

    if (!importing)
        cli::openSample(editor, module, &error);
    if (!editor.library()->loadUserTemplates(TemplateLibrary::defaultUserFile(), &error))
        std::fprintf(stderr, "textitem-host: your templates cannot be read: %s\n",
                     qPrintable(error));
    MainWindow window(&editor);
    ProjectSession *session = window.session();
    session->setAutosaveInterval(options.parser.value(options.autosave).toInt() * 1000);
    if (!window.restoreLayout())
        window.resize(1500, 950);
    window.show();
    window.activateWindow();
    if (!path.isEmpty() && !QFileInfo::exists(path))
        session->startNew(path);
    else if (!path.isEmpty())
        session->open(path);
    else if (!importing && !RecentProjects::last().isEmpty())
        session->open(RecentProjects::last());
    if (options.parser.isSet(options.video) &&
        !videofile::openFile(&editor, options.parser.value(options.video), &error))
        std::fprintf(stderr, "textitem-host: cannot use the video %s: %s\n",
                     qPrintable(options.parser.value(options.video)), qPrintable(error));
    QTimer::singleShot(0, session, &ProjectSession::offerRecovery);
    if (importing)
        QTimer::singleShot(0, &window, [&] { cli::importSubtitles(&editor, options, &window); });
    return app.exec();
}
