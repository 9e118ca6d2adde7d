/*
 * Computes spectrograms from mono samples and keeps them in a per-file cache. SpectrogramBuilder
 * precomputes a Hann window and, for each logarithmic band of Spectrogram, the FFT bins it covers.
 * append buffers samples; whenever a full FftSize window is present, addColumn transforms it,
 * keeps the loudest bin of each band as a byte, and the window moves on by hop(). finish pads with
 * silence until the column count matches the samples, then hands the result over. The cache
 * functions write a header, the raw levels and an MD5 digest of them; the reader rejects a file
 * whose header, key, size or digest does not match.
 */
#include "host/audio/spectrogram.h"

#include "host/audio/analysis.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <fftw3.h>
#include <mutex>

namespace audio {

namespace {

constexpr quint32 CacheMagic = 0x54495347; // "TISG"
constexpr quint32 CacheVersion = 1;

// FFTW makes and destroys its plans in shared state: one thread at a time.
std::mutex &planLock()
{
    // A function-local static is built once, and C++ makes that first construction thread-safe.
    static std::mutex lock;
    return lock;
}

QString spectrogramCachePath(const QString &mediaPath)
{
    return cacheFile(mediaPath, QStringLiteral("spectrograms")) + QStringLiteral(".spec");
}

QByteArray digest(const std::vector<uint8_t> &levels)
{
    // The digest covers the levels only; the header fields are checked one by one on reading.
    return QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char *>(levels.data()), int(levels.size())),
        QCryptographicHash::Md5);
}

} // namespace

Spectrogram::Spectrogram(int sampleRate) : m_sampleRate(sampleRate) {}

double Spectrogram::highestHz() const
{
    // At 44100 Hz this gives min(16000, 22050) = 16000, and at 8000 Hz it gives 4000; the floor of
    // twice LowestHz keeps the bands spanning a positive range even at a rate of 0.
    return std::max(LowestHz * 2, std::min(HighestHz, m_sampleRate / 2.0));
}

int Spectrogram::hop() const
{
    // Integer division: 48000 Hz gives 1200 samples a column, and 44100 Hz gives 1102.
    return std::max(1, m_sampleRate / ColumnsPerSecond);
}

int Spectrogram::rowOf(double hz) const
{
    if (hz <= LowestHz)
        return 0;
    // At a top of 16000 Hz, 1000 Hz gives 96 * ln(16.67) / ln(266.67) ≈ 48.35, which is row 48.
    const double at = Rows * std::log(hz / LowestHz) / std::log(highestHz() / LowestHz);
    return std::clamp(int(std::floor(at)), 0, Rows - 1);
}

double Spectrogram::frequencyOf(int row) const
{
    // This is the inverse of rowOf; frequencyOf(Rows) returns highestHz().
    return LowestHz * std::pow(highestHz() / LowestHz, double(row) / Rows);
}

bool Spectrogram::setLevels(std::vector<uint8_t> levels)
{
    if (levels.size() % Rows != 0)
        return false;
    m_levels = std::move(levels);
    return true;
}

struct SpectrogramBuilder::Fft
{
    float *in = nullptr;
    fftwf_complex *out = nullptr;
    fftwf_plan plan = nullptr;

    Fft()
    {
        std::lock_guard<std::mutex> locked(planLock());
        in = fftwf_alloc_real(Spectrogram::FftSize);
        out = fftwf_alloc_complex(Spectrogram::FftSize / 2 + 1);
        // When an allocation fails, the plan stays null, addColumn does nothing, and finish stops
        // padding.
        if (in && out)
            plan = fftwf_plan_dft_r2c_1d(Spectrogram::FftSize, in, out, FFTW_ESTIMATE);
    }
    ~Fft()
    {
        std::lock_guard<std::mutex> locked(planLock());
        if (plan)
            fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
};

SpectrogramBuilder::SpectrogramBuilder(int sampleRate)
    : m_result(sampleRate), m_fft(std::make_unique<Fft>())
{
    constexpr int N = Spectrogram::FftSize;
    m_window.resize(N);
    double sum = 0;
    for (int i = 0; i < N; ++i) {
        // A periodic Hann window, divided by N rather than N - 1, so consecutive windows overlap
        // smoothly.
        m_window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * M_PI * i / N));
        sum += m_window[size_t(i)];
    }
    // A full-scale sine fills its bin with half the window's sum.
    m_fullScale = float(sum / 2);
    // At 44100 Hz a bin spans about 21.5 Hz.
    const double binHz = double(std::max(1, sampleRate)) / N;
    for (int row = 0; row < Spectrogram::Rows; ++row) {
        const double low = m_result.frequencyOf(row), high = m_result.frequencyOf(row + 1);
        // A band takes the bins whose centres lie in [low, high); the lowest band at 44100 Hz, 60
        // to 63.6 Hz, gives first 3 and last 2, so it falls back to bin lround(61.8 / 21.5) = 3.
        int first = int(std::ceil(low / binHz));
        int last = int(std::ceil(high / binHz)) - 1;
        // A band narrower than a bin shows the bin nearest its middle.
        if (last < first)
            first = last = int(std::lround(std::sqrt(low * high) / binHz));
        // Clamped to the bins a real FFT of N samples yields, 0 to N / 2.
        m_bins.emplace_back(std::clamp(first, 0, N / 2), std::clamp(last, 0, N / 2));
    }
    // The first window is centred on the middle of the first column: it begins before the sound.
    const int lead = N / 2 - m_result.hop() / 2;
    if (lead > 0)
        m_pending.assign(size_t(lead), 0.0f);
    else
        m_skip = -lead;
}

SpectrogramBuilder::~SpectrogramBuilder() = default;

void SpectrogramBuilder::append(const float *samples, int count)
{
    m_samples += count;
    // m_skip passes over samples that lie between one window's end and the next window's start.
    const int skipped = int(std::min<qint64>(count, m_skip));
    m_skip -= skipped;
    m_pending.insert(m_pending.end(), samples + skipped, samples + count);
    constexpr size_t N = Spectrogram::FftSize;
    const size_t hop = size_t(m_result.hop());
    // Each pass takes a column from the window at m_read, then moves on by hop. When fewer than
    // hop samples are buffered, the shortfall moves into m_skip and the buffer counts as fully
    // read.
    while (m_pending.size() - m_read >= N) {
        addColumn();
        if (m_pending.size() - m_read >= hop) {
            m_read += hop;
        } else {
            m_skip = qint64(hop - (m_pending.size() - m_read));
            m_read = m_pending.size();
        }
    }
    // Read samples are dropped now and then, not at every column.
    if (m_read >= 8 * N) {
        // Erasing only after 8 windows' worth have been read keeps the cost of shifting the buffer
        // low.
        m_pending.erase(m_pending.begin(), m_pending.begin() + qint64(m_read));
        m_read = 0;
    }
}

void SpectrogramBuilder::addColumn()
{
    if (!m_fft->plan)
        return;
    constexpr int N = Spectrogram::FftSize;
    const float *samples = m_pending.data() + m_read;
    for (int i = 0; i < N; ++i)
        m_fft->in[i] = samples[i] * m_window[size_t(i)];
    fftwf_execute(m_fft->plan);
    uint8_t column[Spectrogram::Rows];
    // Power is measured against the full-scale sine's bin power, so such a sine reads 0 dB.
    const float reference = m_fullScale * m_fullScale;
    for (int row = 0; row < Spectrogram::Rows; ++row) {
        float loudest = 0;
        for (int k = m_bins[size_t(row)].first; k <= m_bins[size_t(row)].second; ++k) {
            const float re = m_fft->out[k][0], im = m_fft->out[k][1];
            loudest = std::max(loudest, re * re + im * im);
        }
        // A band of pure silence gets -1000 dB, which clamps to byte 0.
        const double db = loudest > 0 ? 10 * std::log10(loudest / reference) : -1000.0;
        // Maps FloorDb..0 dB onto 0..255: -90 dB gives 0, -45 dB gives 127.5 and rounds to 128,
        // and anything louder than 0 dB clamps to 255.
        const double level = (db - Spectrogram::FloorDb) / -Spectrogram::FloorDb * 255;
        column[row] = uint8_t(std::clamp(std::lround(level), 0L, 255L));
    }
    m_result.append(column);
}

Spectrogram SpectrogramBuilder::finish()
{
    // The sound ends in silence: the last columns' windows read past it.
    const qint64 hop = m_result.hop();
    // Rounds up; 100000 samples with a hop of 1102 need 91 columns.
    const qint64 columns = (m_samples + hop - 1) / hop;
    const std::vector<float> silence(size_t(hop), 0.0f);
    while (m_result.columnCount() < columns) {
        const int before = m_result.columnCount();
        append(silence.data(), int(hop));
        // Without a plan no column is ever added, so the loop would never end.
        if (m_result.columnCount() == before && !m_fft->plan)
            break;
    }
    m_result.shrink();
    Spectrogram out = std::move(m_result);
    // The builder keeps an empty result at the same rate; its sample buffer and counters are not
    // reset.
    m_result = Spectrogram(out.sampleRate());
    return out;
}

bool readSpectrogramCache(const QString &mediaPath, Spectrogram *out)
{
    QFile file(spectrogramCachePath(mediaPath));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0, version = 0, rows = 0;
    QByteArray key;
    qint32 sampleRate = 0;
    quint64 columns = 0;
    in >> magic >> version >> key >> sampleRate >> rows >> columns;
    // Sizes are checked against the file before anything is allocated from them.
    if (in.status() != QDataStream::Ok || magic != CacheMagic || version != CacheVersion ||
        key != cacheKey(mediaPath) || sampleRate <= 0 || rows != quint32(Spectrogram::Rows) ||
        columns * rows > quint64(file.size()))
        return false;
    // Reached only after the size check, so the allocation is bounded by the file's size.
    std::vector<uint8_t> levels(size_t(columns * rows));
    const int bytes = int(levels.size());
    QByteArray sum;
    if (in.readRawData(reinterpret_cast<char *>(levels.data()), bytes) != bytes)
        return false;
    in >> sum;
    // The stream must end exactly after the digest, and the digest must match the levels just
    // read.
    if (in.status() != QDataStream::Ok || !file.atEnd() || sum != digest(levels))
        return false;
    Spectrogram s(sampleRate);
    if (!s.setLevels(std::move(levels)))
        return false;
    *out = std::move(s);
    return true;
}

bool writeSpectrogramCache(const QString &mediaPath, const Spectrogram &spectrogram)
{
    const QString path = spectrogramCachePath(mediaPath);
    // The cache folder may not exist yet.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
    // never sees a half-written cache.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_5_15);
    const std::vector<uint8_t> &levels = spectrogram.levels();
    out << CacheMagic << CacheVersion << cacheKey(mediaPath) << qint32(spectrogram.sampleRate())
        << quint32(Spectrogram::Rows) << quint64(spectrogram.columnCount());
    out.writeRawData(reinterpret_cast<const char *>(levels.data()), int(levels.size()));
    out << digest(levels);
    // A stream error short-circuits before commit, and an uncommitted QSaveFile is discarded.
    return out.status() == QDataStream::Ok && file.commit();
}

} // namespace audio
