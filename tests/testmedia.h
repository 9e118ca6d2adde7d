#pragma once

// Media the tests make with the ffmpeg tools and espeak-ng, and what they read back with them.
#include "host/audio/speech.h"

#include <QImage>
#include <QJsonObject>
#include <QPair>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <vector>

namespace testmedia {

// A file of these bytes in dir; its path, or empty when it cannot be written.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);
// Runs a program to its end; false, with its error output as a warning, when it cannot start,
// takes too long or fails. Its standard output goes to output when given.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
         int timeoutMs = 300000);
// The ffmpeg tool, overwriting its output and saying only warnings and errors; these come back
// in messages when given.
bool ffmpeg(const QStringList &arguments, QString *messages = nullptr);
// Frame n of a video, picked by index, as an RGB image (written to png on the way); null when
// the tool fails.
QImage frameOf(const QString &video, int n, const QString &png);
// What ffprobe says of a file's streams and container (its -show_streams -show_format JSON);
// empty when it cannot read it.
QJsonObject probe(const QString &path);
// The times of the first video stream's packets in microseconds as ffprobe reads them, in order.
std::vector<qint64> packetTimes(const QString &path);

// A video whose every frame shows its own number: in digits and, where bits is set, as sixteen
// boxes along the top, box k white when bit k of the number is set.
struct Counter
{
    QSize size{256, 96};
    // Each part's frame rate (a whole number or a fraction) and length in seconds, one after the
    // other; with more than one the frames keep the times of their own rates.
    QVector<QPair<QString, double>> parts;
    bool bits = true;
    int digitSize = 24;
    QPoint digitsAt{4, 40};
    // An ffmpeg audio source for the sound, kept as PCM, which starts with no encoder delay; no
    // sound when empty.
    QString sound;
    QStringList videoCodec{QStringLiteral("-c:v"),    QStringLiteral("libx264"),
                           QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                           QStringLiteral("-crf"),    QStringLiteral("10"),
                           QStringLiteral("-g"),      QStringLiteral("300")};
};
constexpr int CounterBits = 16;
bool makeCounter(const QString &path, const Counter &counter);
// The number a counter frame carries in its boxes, the picture scaled from a video of width.
int counterOf(const QImage &picture, int width);

} // namespace testmedia

// A talk made by espeak-ng and the ffmpeg tool: sentences laid at known times over a little
// noise, under a picture of flat colours with hard cuts at known frames.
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
const std::vector<Sentence> &sentences();
// The frames where the picture cuts to another colour.
const std::vector<int> &cuts();

struct Made
{
    QString video;
    // Where each sentence's speech is, and where the pause inside a two-part one is.
    std::vector<audio::Region> speech;
    std::vector<double> pauses;
};

// Makes the talk in folder; false when a tool is missing or fails.
bool make(const QString &folder, Made *made);

} // namespace talk
