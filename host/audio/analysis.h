#pragma once

#include "host/audio/audiodecode.h"
#include "host/audio/peaks.h"
#include "host/audio/spectrogram.h"

#include <QString>
#include <memory>
#include <vector>

namespace audio {

// What the editor keeps of a film's sound: its peaks for drawing and its loudness every
// hundredth of a second for finding speech.
struct Analysis
{
    // Loudness windows per second.
    static constexpr int WindowsPerSecond = 100;

    int sampleRate = 0;
    PeakPyramid peaks;
    // Mean square of each window's samples.
    std::vector<float> energy;
    // Only when asked for: it costs a transform per column to make.
    std::shared_ptr<const Spectrogram> spectrogram;
    // Read from the cache rather than decoded.
    bool fromCache = false;

    double seconds() const { return sampleRate > 0 ? double(peaks.sampleCount()) / sampleRate : 0; }
    int windowSamples() const { return qMax(1, sampleRate / WindowsPerSecond); }
    // Seconds per loudness window.
    double windowSeconds() const
    {
        return sampleRate > 0 ? double(windowSamples()) / sampleRate : 0;
    }
};

// Decodes the file's sound into an analysis, with its spectrogram when asked. Fails with a
// reason, also when cancelled.
bool analyze(const QString &path, Analysis *out, Progress *progress, QString *error,
             bool withSpectrogram = false);

// What names a file's version in a cache: its absolute path, size and modification time.
QByteArray cacheKey(const QString &mediaPath);
// A file in the user's cache folder for what was found in the file, by its version and a kind.
QString cacheFile(const QString &mediaPath, const QString &kind);

// Where the analysis of a file is kept between sessions: a file in the user's cache folder
// named by the file's path, size and modification time.
QString cachePath(const QString &mediaPath);
// The cached analysis of the file, when there is one that is whole and matches the file.
bool readCache(const QString &mediaPath, Analysis *out);
// Written atomically; a failure leaves no partial file and only costs the next open a decode.
bool writeCache(const QString &mediaPath, const Analysis &analysis);

// The cache when it matches the file (and holds the spectrogram when asked for), else a decode
// that is then cached.
bool load(const QString &path, Analysis *out, Progress *progress, QString *error,
          bool withSpectrogram = false);

} // namespace audio
