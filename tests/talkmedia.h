#pragma once

// A talk made for the tests by espeak-ng and the ffmpeg tool: sentences laid at known times
// over a little noise, under a picture of flat colours with hard cuts at known frames.
#include "host/audio/audiodecode.h"
#include "host/audio/speech.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>
#include <cmath>
#include <vector>

namespace talk {

constexpr int FrameRate = 25;
constexpr double Seconds = 24;
// The pause inside a two-part sentence (s).
constexpr double Pause = 0.2;

// A sentence and where its first sample goes. A sentence given in two parts is said with a
// short pause between them: one stretch of speech that a caption splits at the pause.
struct Sentence
{
    QStringList parts;
    double at;
};

inline const std::vector<Sentence> &sentences()
{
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

// The frames where the picture cuts to another colour.
inline const std::vector<int> &cuts()
{
    static const std::vector<int> list{100, 237, 400};
    return list;
}

inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Where the sound in a file is, from its first to its last sample above a whisper (seconds).
inline audio::Region loudPart(const QString &wav)
{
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
    return {double(first) / rate, double(last + 1) / rate};
}

struct Made
{
    QString video;
    // Where each sentence's speech is, and where the pause inside a two-part one is.
    std::vector<audio::Region> speech;
    std::vector<double> pauses;
};

// Makes the talk in folder; fails the calling test when a tool fails.
inline bool make(const QString &folder, Made *made)
{
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        qWarning("espeak-ng and ffmpeg are needed (scripts/common.sh installs them)");
        return false;
    }
    const QString ffmpeg = QStringLiteral("ffmpeg");
    QStringList inputs;
    QStringList filters;
    QStringList mixed;
    int n = 0;
    for (const Sentence &sentence : sentences()) {
        double at = sentence.at;
        audio::Region whole{-1, 0};
        for (int p = 0; p < sentence.parts.size(); ++p) {
            const QString wav = QDir(folder).filePath(QStringLiteral("s%1.wav").arg(n));
            if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, sentence.parts[p]}))
                return false;
            const audio::Region loud = loudPart(wav);
            // The loud part starts at the given time: the file starts that much earlier.
            const double fileAt = at - loud.start;
            if (p > 0)
                made->pauses.push_back(at - Pause / 2);
            if (whole.start < 0)
                whole.start = at;
            whole.end = fileAt + loud.end;
            inputs << QStringLiteral("-i") << wav;
            const int ms = int(std::lround(fileAt * 1000));
            filters << QStringLiteral("[%1:a]aresample=48000,adelay=%2|%2[a%1]").arg(n + 1).arg(ms);
            mixed << QStringLiteral("[a%1]").arg(n + 1);
            at = whole.end + Pause;
            ++n;
        }
        made->speech.push_back(whole);
    }
    filters << QStringLiteral("[0:a]") + mixed.join(QString()) +
                   QStringLiteral("amix=inputs=%1:normalize=0:duration=first[mix]").arg(n + 1);
    // Flat colours cut at the given frames; the last runs to the end.
    QStringList colours{QStringLiteral("red"), QStringLiteral("navy"), QStringLiteral("green"),
                        QStringLiteral("white")};
    QStringList video;
    int from = 0;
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
    video << concat + QStringLiteral("concat=n=%1:v=1:a=0[vid]").arg(cuts().size() + 1);
    made->video = QDir(folder).filePath(QStringLiteral("talk.mp4"));
    QStringList args{QStringLiteral("-v"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("anoisesrc=d=%1:a=0.003:r=48000:c=pink:seed=7").arg(Seconds)};
    args << inputs;
    args << QStringLiteral("-filter_complex") << (filters + video).join(QLatin1Char(';'))
         << QStringLiteral("-map") << QStringLiteral("[vid]") << QStringLiteral("-map")
         << QStringLiteral("[mix]") << QStringLiteral("-c:v") << QStringLiteral("libx264")
         << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac")
         << made->video;
    return run(ffmpeg, args);
}

} // namespace talk
