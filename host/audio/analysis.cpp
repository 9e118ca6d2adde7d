/*
 * Turns a media file's sound into peaks and loudness windows, and keeps that result in a per-user
 * cache file so that later opens skip the decode. load tries readCache first, then the
 * spectrogram's own cache when one is wanted, and only otherwise calls analyze. In analyze, decode
 * feeds mono blocks to a sink that fills the peaks, the optional spectrogram and the energy
 * windows. Cache files are named by a hash of cacheKey and also hold the key itself, so a file
 * that moves, changes size or is touched gets a fresh analysis. The stored arrays end with an MD5
 * that readCache recomputes before accepting them.
 */
#include "host/audio/analysis.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>

namespace audio {

namespace {

constexpr quint32 CacheMagic = 0x54495046; // "TIPF"
// readCache refuses any file whose version differs from this one, so a change to what writeCache
// lays out needs this raised.
constexpr quint32 CacheVersion = 1;

} // namespace

// The absolute path, the size and the modification time in milliseconds, joined by newlines;
// readCache compares it in full, so two files whose names hash alike still cannot share a cache.
QByteArray cacheKey(const QString &mediaPath)
{
    const QFileInfo file(mediaPath);
    return file.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(file.size()) + '\n' +
           QByteArray::number(file.lastModified().toMSecsSinceEpoch());
}

namespace {

// Hashes the arrays' raw in-memory bytes, which is also how writeCache stores them.
QByteArray digest(const std::vector<Peak> &base, const std::vector<float> &energy)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(reinterpret_cast<const char *>(base.data()), int(base.size() * sizeof(Peak)));
    hash.addData(reinterpret_cast<const char *>(energy.data()), int(energy.size() * sizeof(float)));
    return hash.result();
}

// Independent lanes, so that the compiler keeps them in vector registers. A window is a few
// hundred samples: floats are precise enough for the loudness of one.
double sumOfSquares(const float *samples, int count)
{
    constexpr int Lanes = 16;
    float lanes[Lanes] = {};
    int i = 0;
    for (; i + Lanes <= count; i += Lanes)
        for (int j = 0; j < Lanes; ++j)
            lanes[j] += samples[i + j] * samples[i + j];
    double sum = 0;
    // The tail that does not fill a whole group of lanes is summed in double; for example, with 40
    // samples, two passes cover 32 in the lanes and the last 8 go here.
    for (; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    for (float l : lanes)
        sum += l;
    return sum;
}

} // namespace

bool analyze(const QString &path, Analysis *out, Progress *progress, QString *error,
             bool withSpectrogram)
{
    Analysis a;
    std::unique_ptr<SpectrogramBuilder> spectrogram;
    double sum = 0;
    int inWindow = 0;
    int windowSamples = 0;
    // The sample rate is known only once decode has set it, so the window length and the
    // spectrogram builder are made on the first call. At 48000 Hz a window is 480 samples: a block
    // of 1024 arriving with 300 already in the window takes 180 to close it, closes another with
    // 480, and leaves 364 in progress.
    auto sink = [&](const float *samples, int count) {
        if (windowSamples == 0)
            windowSamples = a.windowSamples();
        if (withSpectrogram && !spectrogram)
            spectrogram = std::make_unique<SpectrogramBuilder>(a.sampleRate);
        if (spectrogram)
            spectrogram->append(samples, count);
        a.peaks.append(samples, count);
        while (count > 0) {
            const int take = std::min(count, windowSamples - inWindow);
            sum += sumOfSquares(samples, take);
            samples += take;
            count -= take;
            inWindow += take;
            if (inWindow == windowSamples) {
                a.energy.push_back(float(sum / windowSamples));
                sum = 0;
                inWindow = 0;
            }
        }
    };
    // *out is assigned only after success, so a failed or cancelled decode leaves it as it was.
    if (!decode(path, &a.sampleRate, sink, progress, error))
        return false;
    // A trailing partial window is averaged over its own length rather than windowSamples, so it
    // is not diluted by samples that never came.
    if (inWindow > 0)
        a.energy.push_back(float(sum / inWindow));
    a.peaks.finish();
    a.energy.shrink_to_fit();
    // With no samples decoded the builder was never made; an empty spectrogram at the file's rate
    // is stored instead, so a caller that asked for one always gets one.
    if (withSpectrogram)
        a.spectrogram = std::make_shared<const Spectrogram>(
            spectrogram ? spectrogram->finish() : Spectrogram(a.sampleRate));
    *out = std::move(a);
    return true;
}

// Kind keeps the different caches of one media file apart, each in its own folder under textitem
// in the generic cache location.
QString cacheFile(const QString &mediaPath, const QString &kind)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/textitem/") + kind + QLatin1Char('/');
    return folder +
           QString::fromLatin1(
               QCryptographicHash::hash(cacheKey(mediaPath), QCryptographicHash::Sha1).toHex());
}

QString cachePath(const QString &mediaPath)
{
    return cacheFile(mediaPath, QStringLiteral("waveforms")) + QStringLiteral(".peaks");
}

bool readCache(const QString &mediaPath, Analysis *out)
{
    QFile file(cachePath(mediaPath));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0, version = 0;
    QByteArray key;
    qint32 sampleRate = 0;
    qint64 samples = 0;
    quint64 peakCount = 0, windowCount = 0;
    in >> magic >> version >> key >> sampleRate >> samples >> peakCount >> windowCount;
    // Sizes are checked against the file before anything is allocated from them.
    const quint64 expected =
        (quint64(samples) + PeakPyramid::BaseBucket - 1) / PeakPyramid::BaseBucket;
    // The peak count must be the rounded-up number of base buckets the sample count needs, and
    // both arrays must fit inside the file's whole size. Both checks happen before the vectors are
    // sized, so a damaged count is refused here rather than allocated.
    if (in.status() != QDataStream::Ok || magic != CacheMagic || version != CacheVersion ||
        key != cacheKey(mediaPath) || sampleRate <= 0 || samples < 0 || peakCount != expected ||
        peakCount * sizeof(Peak) + windowCount * sizeof(float) > quint64(file.size()))
        return false;
    std::vector<Peak> base(peakCount);
    std::vector<float> energy(windowCount);
    const int peakBytes = int(peakCount * sizeof(Peak));
    const int energyBytes = int(windowCount * sizeof(float));
    QByteArray sum;
    if (in.readRawData(reinterpret_cast<char *>(base.data()), peakBytes) != peakBytes ||
        in.readRawData(reinterpret_cast<char *>(energy.data()), energyBytes) != energyBytes)
        return false;
    in >> sum;
    // No bytes may follow the digest, and the digest must match the arrays just read; otherwise
    // load decodes afresh.
    if (in.status() != QDataStream::Ok || !file.atEnd() || sum != digest(base, energy))
        return false;
    Analysis a;
    a.sampleRate = sampleRate;
    // Only the base level is stored; the pyramid is handed that level with the sample count.
    a.peaks.setBase(std::move(base), samples);
    a.energy = std::move(energy);
    a.fromCache = true;
    *out = std::move(a);
    return true;
}

bool writeCache(const QString &mediaPath, const Analysis &analysis)
{
    const QString path = cachePath(mediaPath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit; a failed stream
    // returns before commit, and the temporary is discarded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Only level 0 is written, as readCache expects.
    const std::vector<Peak> &base = analysis.peaks.level(0);
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_5_15);
    out << CacheMagic << CacheVersion << cacheKey(mediaPath) << qint32(analysis.sampleRate)
        << qint64(analysis.peaks.sampleCount()) << quint64(base.size())
        << quint64(analysis.energy.size());
    out.writeRawData(reinterpret_cast<const char *>(base.data()), int(base.size() * sizeof(Peak)));
    out.writeRawData(reinterpret_cast<const char *>(analysis.energy.data()),
                     int(analysis.energy.size() * sizeof(float)));
    out << digest(base, analysis.energy);
    return out.status() == QDataStream::Ok && file.commit();
}

bool load(const QString &path, Analysis *out, Progress *progress, QString *error,
          bool withSpectrogram)
{
    Analysis cached;
    const bool peaksCached = readCache(path, &cached);
    if (peaksCached && !withSpectrogram) {
        *out = std::move(cached);
        return true;
    }
    // Peaks are cached but a spectrogram is wanted: its own cache is tried, and without it the
    // whole sound is decoded again.
    if (peaksCached) {
        Spectrogram spectrogram;
        if (readSpectrogramCache(path, &spectrogram)) {
            cached.spectrogram = std::make_shared<const Spectrogram>(std::move(spectrogram));
            *out = std::move(cached);
            return true;
        }
    }
    if (!analyze(path, out, progress, error, withSpectrogram))
        return false;
    // Peaks that already matched are not rewritten; a cache that cannot be written does not fail
    // the load.
    if (!peaksCached)
        writeCache(path, *out);
    if (out->spectrogram)
        writeSpectrogramCache(path, *out->spectrogram);
    return true;
}

} // namespace audio
