#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

// How loud each band of frequencies is over time: a column every 1/ColumnsPerSecond s, each of
// Rows bands from LowestHz up to highestHz() on a logarithmic scale (row 0 the lowest), as a
// byte from 0 (FloorDb or quieter) to 255 (full scale).
class Spectrogram
{
public:
    static constexpr int Rows = 96;
    static constexpr int ColumnsPerSecond = 40;
    static constexpr int FftSize = 2048;
    static constexpr double LowestHz = 60;
    static constexpr double HighestHz = 16000;
    static constexpr double FloorDb = -90;

    Spectrogram() = default;
    explicit Spectrogram(int sampleRate);

    int sampleRate() const { return m_sampleRate; }
    // The top of the highest band: HighestHz, or less when the sound holds no more.
    double highestHz() const;
    // Samples from one column to the next.
    int hop() const;
    int columnCount() const { return int(m_levels.size() / Rows); }
    // Column i covers the samples [i * hop(), (i + 1) * hop()).
    const uint8_t *column(int i) const { return m_levels.data() + size_t(i) * Rows; }
    // The band a frequency falls in, and the frequency at the bottom of a band.
    int rowOf(double hz) const;
    double frequencyOf(int row) const;

    size_t memoryUse() const { return m_levels.capacity(); }
    const std::vector<uint8_t> &levels() const { return m_levels; }
    // Takes levels read from a cache (Rows a column); false when they do not fit.
    bool setLevels(std::vector<uint8_t> levels);
    void append(const uint8_t *column) { m_levels.insert(m_levels.end(), column, column + Rows); }
    void shrink() { m_levels.shrink_to_fit(); }

private:
    int m_sampleRate = 0;
    std::vector<uint8_t> m_levels;
};

// Turns the sound (mono, as decode() hands it) into a spectrogram, a column at a time, with a
// Hann window of FftSize samples centred on each column.
class SpectrogramBuilder
{
public:
    explicit SpectrogramBuilder(int sampleRate);
    ~SpectrogramBuilder();
    SpectrogramBuilder(const SpectrogramBuilder &) = delete;
    SpectrogramBuilder &operator=(const SpectrogramBuilder &) = delete;

    void append(const float *samples, int count);
    // Adds the columns the last samples began, and hands the result over.
    Spectrogram finish();

private:
    struct Fft;
    void addColumn();

    Spectrogram m_result;
    std::unique_ptr<Fft> m_fft;
    // The samples the next column's window reads, from its first on.
    std::vector<float> m_pending;
    size_t m_read = 0;
    // Samples still to pass over before the next window begins.
    qint64 m_skip = 0;
    qint64 m_samples = 0;
    // For each band, the FFT bins it takes the loudest of.
    std::vector<std::pair<int, int>> m_bins;
    std::vector<float> m_window;
    float m_fullScale = 1;
};

// The spectrogram of a file's version in the user's cache folder, when it is whole and matches.
bool readSpectrogramCache(const QString &mediaPath, Spectrogram *out);
// Written atomically; a failure only costs the next open a decode.
bool writeSpectrogramCache(const QString &mediaPath, const Spectrogram &spectrogram);

} // namespace audio
