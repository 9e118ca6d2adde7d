/*
 * Describes the whole command line as one struct: each option is a QCommandLineOption member, the
 * constructor registers them all with parser, and the helper methods interpret the parsed result.
 * A caller builds Options, has parser process the arguments, and only then asks project(),
 * importing(), importFile() or modulePath(), since they read what the parser found. A first
 * positional argument ending in a subtitle suffix is treated as a file to import into a new
 * project rather than as a project path, unless --import is also given.
 */
#pragma once

#include "host/project/moduleloader.h"
#include "host/window/projectsession.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QLocale>

namespace cli {

// The command line, read before the GUI starts: the window's options and every headless mode's.
struct Options
{
    // Holds the parsed values; an option member is only known to it once the constructor has added
    // it.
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
    // The default is fixed when Options is built: a system locale name such as "zh_CN" gives "zh",
    // any other, such as "de_DE", gives "en".
    QCommandLineOption lang{
        QStringLiteral("lang"),
        QObject::tr("Language of the caption panels: en or zh (default: the system's)."),
        QStringLiteral("language"),
        QLocale::system().name().startsWith(QLatin1String("zh")) ? QStringLiteral("zh")
                                                                 : QStringLiteral("en")};
    // AutosaveInterval is divided by 1000 for both the help text and the default value, so an
    // interval of 60000 shows and defaults to 60 seconds.
    QCommandLineOption autosave{
        QStringLiteral("autosave"),
        QObject::tr("Write a recovery copy of unsaved changes every <seconds> (default: %1).")
            .arg(ProjectSession::AutosaveInterval / 1000),
        QStringLiteral("seconds"), QString::number(ProjectSession::AutosaveInterval / 1000)};
    QCommandLineOption import{
        QStringLiteral("import"),
        QObject::tr("Import the subtitle file <file> (SubRip, WebVTT or ASS) into the project."),
        QStringLiteral("file")};
    // Its value goes to the subtitle import unchanged; when the option is not set, that value is
    // an empty string.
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
    // The default is a string; runHeadless turns it into a number and exits with 2 when it is not
    // a whole number, while the 0 to 51 range is stated in the help text but not checked here.
    QCommandLineOption crf{QStringLiteral("crf"),
                           QObject::tr("H.264 quality of the export, 0 to 51 (default: 18)."),
                           QStringLiteral("n"), QStringLiteral("18")};
    QCommandLineOption preset{QStringLiteral("preset"),
                              QObject::tr("H.264 encoder preset of the export (default: medium)."),
                              QStringLiteral("name"), QStringLiteral("medium")};
    // A flag with no value; prepare() looks for the literal "--check" in argv before this parser
    // has run.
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
        // An option left out of this list cannot be used with parser.isSet or parser.value.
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
        // With no positional argument this is an empty string, whose empty suffix matches none of
        // the suffixes, so the result is empty.
        const QString file = parser.positionalArguments().value(0);
        static const QStringList suffixes{QStringLiteral("srt"), QStringLiteral("vtt"),
                                          QStringLiteral("ass"), QStringLiteral("ssa")};
        // The suffix is lowercased, so "Movie.SRT" counts; with --import set, "a.srt --import
        // b.vtt" gives no subtitle argument, and a.srt becomes the project path.
        return !parser.isSet(import) && suffixes.contains(QFileInfo(file).suffix().toLower())
                   ? file
                   : QString();
    }
    QString project() const
    {
        // Empty when the first argument is a subtitle file, so that file is imported into a new
        // project instead of being opened as a project.
        return subtitleArgument().isEmpty() ? parser.positionalArguments().value(0) : QString();
    }
    bool importing() const { return parser.isSet(import) || !subtitleArgument().isEmpty(); }
    QString importFile() const
    {
        // An explicit --import wins over a subtitle file given as the first argument.
        return parser.isSet(import) ? parser.value(import) : subtitleArgument();
    }
    QString modulePath() const
    {
        return parser.isSet(module) ? parser.value(module) : ModuleLoader::defaultPath();
    }
};

} // namespace cli
