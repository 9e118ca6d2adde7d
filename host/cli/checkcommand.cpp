/*
 * Runs the command-line caption check over one or more files and reports what fails. run checks
 * the format and profile, and when a video is given it finds its shot changes once. For each file
 * it opens a project or imports a subtitle file into a fresh Editor, then chooses guidelines. It
 * collects import skips together with readability, shot-change and spelling problems, and prints
 * them as text lines or as one JSON document at the end. The return value tells an unreadable file
 * (Failed) from problems found (Faults) and from none (Clean).
 */
#include "host/cli/checkcommand.h"

#include "host/cli/translate.h"
#include "host/edit/editor.h"
#include "host/subtitles/drawnlines.h"
#include "host/subtitles/inlinetags.h"
#include "host/subtitles/profiles.h"
#include "host/subtitles/readability.h"
#include "host/subtitles/spelling.h"
#include "host/project/timecode.h"
#include "host/video/shotchanges.h"
#include "host/video/videofile.h"
#include "host/window/audiotiming.h"
#include "host/window/subtitlefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTextStream>
#include <algorithm>
#include <optional>

namespace checkcommand {

namespace {

using cliroom::tr;

// Names for scripts, the same in every language.
QString ruleId(readability::Rule rule)
{
    using readability::Rule;
    // These ids appear in both text and JSON output and do not depend on the interface language.
    switch (rule) {
    case Rule::CharsPerSecond:
        return QStringLiteral("chars-per-second");
    case Rule::WordsPerMinute:
        return QStringLiteral("words-per-minute");
    case Rule::LineLength:
        return QStringLiteral("line-length");
    case Rule::Lines:
        return QStringLiteral("lines");
    case Rule::TooShort:
        return QStringLiteral("min-duration");
    case Rule::TooLong:
        return QStringLiteral("max-duration");
    case Rule::Gap:
        return QStringLiteral("gap");
    case Rule::Overlap:
        return QStringLiteral("overlap");
    case Rule::Overflow:
        return QStringLiteral("overflow");
    case Rule::Spelling:
        return QStringLiteral("spelling");
    case Rule::ShotChange:
        return QStringLiteral("shot-change");
    }
    // Reached only for a Rule value the switch does not name, which gives an empty id.
    return QString();
}

bool isProject(const QString &path)
{
    // The extension is checked first; otherwise the first 4096 bytes are searched for the
    // project's root element. A file that cannot be opened counts as not a project and goes on to
    // import.
    if (path.endsWith(QLatin1String(".textitem"), Qt::CaseInsensitive))
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.peek(4096).contains("<textitem-project");
}

struct Fault
{
    int caption = -1; // -1: the file itself
    // The caption's start as the editor holds it; it becomes a timecode or seconds only when
    // printed.
    qint64 start = 0;
    QString rule;
    QString message;
    QString text;
};

} // namespace

int run(const ModuleLoader &module, const QStringList &files, const QString &profileName,
        const QString &format, QTextStream &out, QTextStream &err, const QString &video)
{
    // The format is checked before any file is read, so a bad option fails at once.
    const bool json = format == QLatin1String("json");
    if (!json && format != QLatin1String("text")) {
        err << tr("textitem-host: unknown format %1 (text or json)").arg(format) << '\n';
        return Failed;
    }
    QSettings stored;
    std::optional<readability::Profile> profile;
    if (!profileName.isEmpty()) {
        // The profile is looked up among those in the stored settings; when it is unknown, the
        // error lists every known id.
        profile = readability::findProfile(stored, profileName);
        if (!profile) {
            QStringList known;
            for (const readability::Profile &p : readability::allProfiles(stored))
                known << p.id;
            err << tr("textitem-host: unknown profile %1 (one of: %2)")
                       .arg(profileName, known.join(QLatin1String(", ")))
                << '\n';
            return Failed;
        }
    }
    if (files.isEmpty()) {
        err << tr("textitem-host: --check needs at least one file") << '\n';
        return Failed;
    }

    // The cuts are found once, for every file.
    std::vector<double> cuts;
    if (!video.isEmpty()) {
        QString error;
        // A video that fails here stops the whole run, since every file would be checked against
        // it.
        if (!shots::load(video, AudioTiming::shotThreshold(), &cuts, nullptr, &error)) {
            err << tr("textitem-host: cannot find the shot changes of %1: %2")
                       .arg(QDir::toNativeSeparators(video), error)
                << '\n';
            return Failed;
        }
    }

    bool failed = false;
    int faults = 0;
    QJsonArray reports;
    for (const QString &path : files) {
        // A fresh Editor for each file, so no project state carries over from one file to the
        // next.
        Editor editor(module);
        QString error;
        subtitlefiles::ImportReport imported;
        bool read = false;
        // The video first: the captions are read at its frame rate, on its own frames' times.
        auto openVideo = [&] {
            if (video.isEmpty())
                return true;
            if (!videofile::openFile(&editor, video, &error))
                return false;
            QString timesError;
            // Missing frame times only produce a warning; the check goes on at the average rate.
            if (!videofile::readFrameTimes(&editor, &timesError))
                err << tr("textitem-host: the frame times of %1 cannot be read (%2); frames are "
                          "counted at its average rate")
                           .arg(QDir::toNativeSeparators(video), timesError)
                    << '\n';
            return true;
        };
        if (isProject(path)) {
            // A project is opened before its video, whereas a subtitle file is imported only after
            // the video, so the import sees the video's frame rate.
            read = editor.open(path, &error) && openVideo();
        } else {
            editor.newProject();
            read = openVideo() && subtitlefiles::importFile(&editor, path, QString(), 0, nullptr,
                                                            &imported, &error);
        }
        if (!read) {
            err << tr("textitem-host: cannot read %1: %2")
                       .arg(QDir::toNativeSeparators(path), error)
                << '\n';
            failed = true;
            continue;
        }
        // The profile named on the command line wins over the project's own guidelines, and those
        // win over the thresholds stored in settings.
        readability::Guidelines guidelines;
        if (profile)
            guidelines = {profile->id, profile->limits};
        else if (editor.guidelines())
            guidelines = *editor.guidelines();
        else
            guidelines = {QString(), readability::Thresholds::load(stored)};

        std::vector<Fault> found;
        // Cues skipped on import become faults of the file itself, with no caption number.
        for (const subtitles::Skipped &s : imported.skipped)
            found.push_back(
                {-1, 0, QStringLiteral("unreadable-cue"), subtitlefiles::describe({s}), QString()});
        std::vector<readability::Caption> captions;
        for (int i = 0; i < editor.captionCount(); ++i) {
            const kxa::Span span = editor.span(i);
            const kxa::DObject *o = editor.captionObject(i);
            // With a caption object, the text is read without inline tags; otherwise the editor's
            // plain text is used.
            captions.push_back(
                {span.start, span.duration, o ? inlinetags::shownText(*o) : editor.text(i)});
        }
        std::vector<readability::Problem> problems =
            readability::check(captions, guidelines.limits, editor.frameRate());
        spelling::Checker checker(editor.spellingLanguage().isEmpty() ? spelling::defaultLanguage()
                                                                      : editor.spellingLanguage());
        checker.setWords(editor.words());
        if (!video.isEmpty()) {
            std::vector<int> frames;
            for (double t : cuts)
                frames.push_back(int(editor.frameRate().frameAtSeconds(t)));
            for (size_t i = 0; i < captions.size(); ++i)
                for (const readability::Problem &p : shots::problems(captions[i], int(i), frames))
                    problems.push_back(p);
        }
        for (const readability::Problem &p : spelling::problems(checker, captions))
            problems.push_back(p);
        // A stable sort keeps each caption's problems in the order the checks ran: readability,
        // then shot changes, then spelling.
        std::stable_sort(problems.begin(), problems.end(),
                         [](const auto &a, const auto &b) { return a.caption < b.caption; });
        for (const readability::Problem &p : problems) {
            const readability::Caption &c = captions[size_t(p.caption)];
            found.push_back({p.caption, c.start, ruleId(p.rule), p.message, c.text});
        }
        // The total includes the skipped cues as well as the caption problems.
        faults += int(found.size());

        if (json) {
            QJsonArray list;
            for (const Fault &f : found) {
                QJsonObject o{{QStringLiteral("rule"), f.rule},
                              {QStringLiteral("message"), f.message}};
                if (f.caption >= 0) {
                    // Captions are numbered from 1 in the output.
                    o.insert(QStringLiteral("caption"), f.caption + 1);
                    o.insert(QStringLiteral("start"), editor.timecode(f.start));
                    o.insert(QStringLiteral("startSeconds"), editor.frameRate().secondsAt(f.start));
                    o.insert(QStringLiteral("text"), f.text);
                }
                list.append(o);
            }
            reports.append(QJsonObject{
                {QStringLiteral("file"), path},
                {QStringLiteral("profile"), guidelines.profile},
                {QStringLiteral("limits"), QJsonObject::fromVariantMap(guidelines.limits.toMap())},
                {QStringLiteral("faults"), list}});
        } else {
            for (const Fault &f : found) {
                // A file-level fault has no caption number or timecode.
                if (f.caption < 0)
                    out << QStringLiteral("%1: %2").arg(path, f.message) << '\n';
                else
                    out << QStringLiteral("%1:%2: %3: %4")
                               .arg(path)
                               .arg(f.caption + 1)
                               .arg(editor.timecode(f.start), f.message)
                        << '\n';
            }
        }
    }
    // All the JSON is written once, after every file, so stdout holds a single document;
    // unreadable files appear only on err.
    if (json)
        out << QJsonDocument(QJsonObject{{QStringLiteral("files"), reports},
                                         {QStringLiteral("faults"), faults}})
                   .toJson(QJsonDocument::Indented);
    out.flush();
    err.flush();
    // An unreadable file outranks faults: the run returns Failed even when other files had
    // problems.
    return failed ? Failed : faults > 0 ? Faults : Clean;
}

} // namespace checkcommand
