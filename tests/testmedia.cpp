/*
 * Builds test media by driving the ffmpeg, ffprobe and espeak-ng command-line tools through
 * QProcess, and reads results back from them. Calls go through one of two launchers: run, used for
 * ffprobe and espeak-ng, and ffmpeg, which adds fixed flags in front of the caller's arguments.
 * makeCounter builds a lavfi filter graph that stamps each frame's index as digits and as a row of
 * white boxes. counterOf reads those boxes back from a decoded frame, so the two functions must
 * agree on the 16-pixel box layout. talk::make places espeak-ng sentences at set times over pink
 * noise, shifting each clip so that its loud part, not its file start, falls at the requested
 * time, and records where the speech and the pauses ended up.
 */
#include "tests/testmedia.h"

#include "host/audio/audiodecode.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace testmedia {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // A short write counts as a failure, so an empty path means the file is missing or incomplete.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

bool run(const QString &program, const QStringList &arguments, QByteArray *output, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished returns false both when the program cannot start and when it is still
    // running at the timeout; a crash or a non-zero exit also fails here.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    // Standard output is read only after success, so on failure the caller's output buffer is left
    // untouched.
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool ffmpeg(const QStringList &arguments, QString *messages)
{
    QProcess process;
    // -nostdin keeps ffmpeg off the test's console input, -y overwrites existing outputs without
    // asking, and -v warning limits standard error to warnings and errors.
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                              QStringLiteral("-v"), QStringLiteral("warning"),
                              QStringLiteral("-y")} +
                      arguments);
    // Five minutes, the same limit as run's default.
    const bool finished = process.waitForFinished(300000);
    // Standard error is read whether or not the run succeeded, so callers also get warnings from
    // runs that worked.
    const QString said = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (messages)
        *messages = said;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", qPrintable(said));
        return false;
    }
    return true;
}

QImage frameOf(const QString &video, int n, const QString &png)
{
    // The select filter passes only the frame whose index n equals the given number. The comma
    // inside eq is escaped so the filter-graph parser does not take it as a filter separator; with
    // n = 3 the filter is select=eq(n\,3).
    if (!ffmpeg({QStringLiteral("-i"), video, QStringLiteral("-vf"),
                 QStringLiteral("select=eq(n\\,%1)").arg(n), QStringLiteral("-frames:v"),
                 QStringLiteral("1"), png}))
        return QImage();
    // Converted to RGB32 so pixel comparisons see one format whatever ffmpeg wrote; if the png
    // cannot be loaded, the null image stays null.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

QJsonObject probe(const QString &path)
{
    QByteArray output;
    if (!run(QStringLiteral("ffprobe"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
              QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path},
             &output, 60000))
        return QJsonObject();
    // Output that is not valid JSON gives an empty object.
    return QJsonDocument::fromJson(output).object();
}

std::vector<qint64> packetTimes(const QString &path)
{
    QByteArray output;
    std::vector<qint64> us;
    if (!run(QStringLiteral("ffprobe"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
              QStringLiteral("v:0"), QStringLiteral("-show_entries"),
              QStringLiteral("packet=pts_time"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
              path},
             &output, 60000))
        return us;
    // csv=p=0 prints one pts_time per line with no section prefix. A line reading 0.04 becomes
    // 40000 µs, rounded to the nearest microsecond.
    for (const QByteArray &line : output.split('\n'))
        if (!line.trimmed().isEmpty())
            us.push_back(std::llround(line.trimmed().toDouble() * 1000000));
    // ffprobe lists packets in decode order, which can differ from presentation order, so the
    // times are sorted.
    std::sort(us.begin(), us.end());
    return us;
}

bool makeCounter(const QString &path, const Counter &counter)
{
    QStringList arguments;
    QString graph;
    // Each part becomes its own black lavfi colour input with its own rate and duration. It is
    // labelled [i] in the graph so concat can join the parts in order.
    for (int i = 0; i < counter.parts.size(); ++i) {
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4")
                         .arg(counter.size.width())
                         .arg(counter.size.height())
                         .arg(counter.parts[i].first)
                         .arg(counter.parts[i].second);
        graph += QStringLiteral("[%1]").arg(i);
    }
    // With one part there is nothing to join, and the [0] label feeds format directly.
    if (counter.parts.size() > 1)
        graph += QStringLiteral("concat=n=%1:v=1,").arg(counter.parts.size());
    graph += QStringLiteral("format=yuv420p");
    // Box k sits at x = 16k and is lit while floor(n / 2^k) is odd, that is, when bit k of the
    // frame index is set. For frame 5 (binary 101), boxes 0 and 2 are white.
    if (counter.bits)
        for (int k = 0; k < CounterBits; ++k)
            graph += QStringLiteral(",drawbox=x=%1:y=0:w=16:h=32:c=white:t=fill:"
                                    "enable='mod(floor(n/%2),2)'")
                         .arg(k * 16)
                         .arg(1 << k);
    // drawtext expands %{n} to each frame's index; the graph ends at the [v] label that -map
    // selects below.
    graph += QStringLiteral(",drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
                            "text='%{n}':x=%1:y=%2:fontsize=%3:fontcolor=white[v]")
                 .arg(counter.digitsAt.x())
                 .arg(counter.digitsAt.y())
                 .arg(counter.digitSize);
    // The audio input comes after every video input, so its input index equals parts.size(), which
    // the -map below relies on.
    if (!counter.sound.isEmpty())
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << counter.sound;
    arguments << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
              << QStringLiteral("[v]");
    if (!counter.sound.isEmpty())
        arguments << QStringLiteral("-map") << QStringLiteral("%1:a").arg(counter.parts.size())
                  << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
    // Variable-frame-rate output keeps each part's own frame times rather than forcing all parts
    // to one rate.
    if (counter.parts.size() > 1)
        arguments << QStringLiteral("-fps_mode") << QStringLiteral("vfr");
    // The codec options go just before the output path so that they apply to that output.
    return ffmpeg(arguments + counter.videoCodec + QStringList{path});
}

int counterOf(const QImage &picture, int width)
{
    // Sample points are given in source-video pixels and scaled to the grabbed picture, at each
    // box's centre x = 16k + 8, y = 16. With width 256 and a 512-wide picture, bit 3 is read at
    // (112, 32).
    const qreal scale = qreal(picture.width()) / width;
    int n = 0;
    for (int k = 0; k < CounterBits; ++k)
        if (qGray(picture.pixel(int((k * 16 + 8) * scale), int(16 * scale))) > 128)
            n |= 1 << k;
    return n;
}

} // namespace testmedia

namespace talk {

const std::vector<Sentence> &sentences()
{
    // Built once on the first call and then shared by reference.
    static const std::vector<Sentence> list{
        {{QStringLiteral("Open the door and take a seat.")}, 1.0},
        {{QStringLiteral("Bring me the red book from the kitchen table.")}, 5.0},
        {{QStringLiteral("Tomorrow morning we will travel to the coast by train and stay there"),
          QStringLiteral("then we will drive back through the mountains to visit our old "
                         "friends")},
         10.0},
    };
    return list;
}

const std::vector<int> &cuts()
{
    // Frame indices in increasing order. make turns n cuts into n + 1 colour segments and has four
    // colours, so this list can hold at most three cuts.
    static const std::vector<int> list{100, 237, 400};
    return list;
}

namespace {

// Where the sound in a file is, from its first to its last sample above a whisper (seconds).
audio::Region loudPart(const QString &wav)
{
    // at counts samples across every decode callback, so first and last are absolute sample
    // indices in the file.
    int rate = 0;
    qint64 at = 0, first = -1, last = -1;
    QString error;
    audio::decode(
        wav, &rate,
        [&](const float *s, int n) {
            for (int i = 0; i < n; ++i, ++at)
                if (std::fabs(s[i]) > 0.02f) {
                    if (first < 0)
                        first = at;
                    last = at;
                }
        },
        nullptr, &error);
    // last + 1 makes the end exclusive: loud samples 4800 to 9599 at 48000 Hz give 0.1 to 0.2 s.
    return {double(first) / rate, double(last + 1) / rate};
}

} // namespace

bool make(const QString &folder, Made *made)
{
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        qWarning("espeak-ng and ffmpeg are needed (scripts/common.sh installs them)");
        return false;
    }
    QStringList inputs;
    QStringList filters;
    QStringList mixed;
    // n numbers the wav files and, plus one, their ffmpeg input indices, because input 0 is the
    // noise source.
    int n = 0;
    for (const Sentence &sentence : sentences()) {
        double at = sentence.at;
        // A start of -1 marks a sentence that has no part placed yet.
        audio::Region whole{-1, 0};
        for (int p = 0; p < sentence.parts.size(); ++p) {
            const QString wav = QDir(folder).filePath(QStringLiteral("s%1.wav").arg(n));
            if (!testmedia::run(QStringLiteral("espeak-ng"),
                                {QStringLiteral("-w"), wav, sentence.parts[p]}))
                return false;
            const audio::Region loud = loudPart(wav);
            // The loud part starts at the given time: the file starts that much earlier.
            const double fileAt = at - loud.start;
            // A later part starts Pause after the previous part's loud end, so the middle of the
            // pause lies Pause / 2 before this part's start.
            if (p > 0)
                made->pauses.push_back(at - Pause / 2);
            if (whole.start < 0)
                whole.start = at;
            // The end is taken from the latest part, so the region covers every part and the
            // pauses between them.
            whole.end = fileAt + loud.end;
            inputs << QStringLiteral("-i") << wav;
            // adelay takes milliseconds; the value is given twice, separated by |, one entry per
            // channel.
            const int ms = int(std::lround(fileAt * 1000));
            // Every clip is resampled to 48000 Hz, the rate of the noise bed it is mixed with.
            filters << QStringLiteral("[%1:a]aresample=48000,adelay=%2|%2[a%1]").arg(n + 1).arg(ms);
            mixed << QStringLiteral("[a%1]").arg(n + 1);
            // The next part's loud start goes Pause after this part's loud end.
            at = whole.end + Pause;
            ++n;
        }
        made->speech.push_back(whole);
    }
    // Input 0, the noise, is mixed with every speech input. duration=first makes the mix as long
    // as the noise (Seconds), and normalize=0 keeps each input at its own level instead of scaling
    // by the input count.
    filters << QStringLiteral("[0:a]") + mixed.join(QString()) +
                   QStringLiteral("amix=inputs=%1:normalize=0:duration=first[mix]").arg(n + 1);
    // Flat colours cut at the given frames; the last runs to the end.
    const QStringList colours{QStringLiteral("red"), QStringLiteral("navy"),
                              QStringLiteral("green"), QStringLiteral("white")};
    QStringList video;
    int from = 0;
    // One segment per cut plus a final one that runs to Seconds × FrameRate = 600 frames. With
    // cuts 100, 237 and 400, the segments last 4, 5.48, 6.52 and 8 seconds.
    for (size_t c = 0; c <= cuts().size(); ++c) {
        const int to = c < cuts().size() ? cuts()[c] : int(Seconds * FrameRate);
        video << QStringLiteral("color=c=%1:s=320x180:r=%2:d=%3[v%4]")
                     .arg(colours[int(c)])
                     .arg(FrameRate)
                     .arg(double(to - from) / FrameRate)
                     .arg(c);
        from = to;
    }
    QString concat;
    for (size_t c = 0; c <= cuts().size(); ++c)
        concat += QStringLiteral("[v%1]").arg(c);
    // concat joins the segment labels in order into [vid], with n set to the number of cuts plus
    // one.
    video << concat + QStringLiteral("concat=n=%1:v=1:a=0[vid]").arg(cuts().size() + 1);
    made->video = QDir(folder).filePath(QStringLiteral("talk.mp4"));
    // The fixed seed makes the noise the same on every run.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("anoisesrc=d=%1:a=0.003:r=48000:c=pink:seed=7").arg(Seconds)};
    args << inputs;
    // All audio and video chains go into one filter_complex, separated by semicolons.
    args << QStringLiteral("-filter_complex") << (filters + video).join(QLatin1Char(';'))
         << QStringLiteral("-map") << QStringLiteral("[vid]") << QStringLiteral("-map")
         << QStringLiteral("[mix]") << QStringLiteral("-c:v") << QStringLiteral("libx264")
         << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac")
         << made->video;
    return testmedia::ffmpeg(args);
}

} // namespace talk
