#pragma once

#include <QtGlobal>
#include <climits>
#include <vector>

namespace audio {

// The lowest and highest sample of a stretch of sound, in 1/32767ths of full scale.
struct Peak
{
    qint16 min = 0;
    qint16 max = 0;
    bool operator==(const Peak &o) const { return min == o.min && max == o.max; }
};

qint16 quantize(float sample);

// The lowest and highest of count samples, folded into *low and *high.
void minMax(const float *samples, int count, float *low, float *high);

// Min/max peaks at a few resolutions: level 0 holds one peak per BaseBucket samples, and each
// level above one per Fan of the level below. Any stretch of time reads at most a few peaks per
// level, so a waveform costs the same to draw whatever the length of the film.
class PeakPyramid
{
public:
    static constexpr int BaseBucket = 256;
    static constexpr int Fan = 4;

    void append(const float *samples, int count);
    // Closes the last, partial bucket and builds the levels above.
    void finish();
    // Takes a finished base level (as read from a cache) and builds the levels above.
    void setBase(std::vector<Peak> base, qint64 sampleCount);

    qint64 sampleCount() const { return m_samples; }
    int levelCount() const { return int(m_levels.size()); }
    const std::vector<Peak> &level(int i) const { return m_levels[size_t(i)]; }
    // Bytes held by the levels.
    size_t memoryUse() const;

    // The peak of every bucket that samples [from, to) touch; a stretch outside the sound is 0.
    Peak range(qint64 from, qint64 to) const;
    // One peak per column: column i covers [start + i * perColumn, start + (i + 1) * perColumn).
    void columns(double start, double perColumn, int count, Peak *out) const;
    // One peak per column between edges: column i covers [edges[i], edges[i + 1]), so columns
    // may differ in width (count + 1 edges, rising).
    void columns(const double *edges, int count, Peak *out) const;

private:
    void buildLevels();
    Peak closedBucket() const;

    std::vector<std::vector<Peak>> m_levels;
    qint64 m_samples = 0;
    int m_inBucket = 0;
    // The open bucket in floats: quantizing keeps the order, so only its two ends are quantized.
    float m_openMin = 0;
    float m_openMax = 0;
};

} // namespace audio
