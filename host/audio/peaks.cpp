/*
 * Builds and queries a min/max peak pyramid for drawing a waveform. append folds incoming samples
 * into an open bucket of BaseBucket floats, and each full bucket is closed into a quantized Peak
 * on level 0. finish or setBase then builds coarser levels by merging Fan peaks at a time. range
 * answers a sample span by reading the partial buckets at each end of a level and climbing to
 * whole parents above. The two columns overloads turn screen columns into such spans. Until finish
 * or setBase runs, only level 0 exists, and range then scans it directly.
 */
#include "host/audio/peaks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace audio {

qint16 quantize(float sample)
{
    // Clamping before scaling keeps the product within ±32767, so the cast cannot overflow; 0.5
    // becomes lround(16383.5) = 16384.
    return qint16(std::lround(qBound(-1.0f, sample, 1.0f) * 32767.0f));
}

void minMax(const float *samples, int count, float *low, float *high)
{
    // Independent lanes, so that the compiler keeps them in vector registers; a NaN is passed
    // over.
    constexpr int Lanes = 16;
    // Every lane starts from the caller's current bounds, so results fold into earlier calls; with
    // the ±infinity starts that append uses, a count of 0 leaves them untouched.
    float lo[Lanes], hi[Lanes];
    for (int j = 0; j < Lanes; ++j) {
        lo[j] = *low;
        hi[j] = *high;
    }
    int i = 0;
    for (; i + Lanes <= count; i += Lanes)
        for (int j = 0; j < Lanes; ++j) {
            const float x = samples[i + j];
            lo[j] = x < lo[j] ? x : lo[j];
            hi[j] = x > hi[j] ? x : hi[j];
        }
    // The tail of fewer than Lanes samples goes through lane 0 only; a count of 40 makes two full
    // passes over 16 samples each and then 8 single steps.
    for (; i < count; ++i) {
        const float x = samples[i];
        lo[0] = x < lo[0] ? x : lo[0];
        hi[0] = x > hi[0] ? x : hi[0];
    }
    for (int j = 0; j < Lanes; ++j) {
        *low = lo[j] < *low ? lo[j] : *low;
        *high = hi[j] > *high ? hi[j] : *high;
    }
}

void PeakPyramid::append(const float *samples, int count)
{
    if (m_levels.empty())
        m_levels.resize(1);
    std::vector<Peak> &base = m_levels[0];
    // Counts every sample handed in, including those still sitting in the open bucket.
    m_samples += count;
    while (count > 0) {
        // A fresh bucket starts from the empty range (min above max), so its first real sample
        // sets both ends.
        if (m_inBucket == 0) {
            m_openMin = std::numeric_limits<float>::infinity();
            m_openMax = -std::numeric_limits<float>::infinity();
        }
        // Takes only the room left in the open bucket; with 200 already in and count 1000, 56
        // close it, then 256 at a time follow.
        const int take = std::min(count, BaseBucket - m_inBucket);
        minMax(samples, take, &m_openMin, &m_openMax);
        samples += take;
        count -= take;
        m_inBucket += take;
        if (m_inBucket == BaseBucket) {
            base.push_back(closedBucket());
            m_inBucket = 0;
        }
    }
}

Peak PeakPyramid::closedBucket() const
{
    // A bucket of nothing but NaNs reads as silence.
    if (m_openMin > m_openMax)
        return {};
    return {quantize(m_openMin), quantize(m_openMax)};
}

void PeakPyramid::finish()
{
    if (m_levels.empty())
        m_levels.resize(1);
    // The partial last bucket is closed as it is, so the final peak may cover fewer than
    // BaseBucket samples.
    if (m_inBucket > 0)
        m_levels[0].push_back(closedBucket());
    m_inBucket = 0;
    // Grown a bucket at a time, the base may hold twice the room it needs.
    m_levels[0].shrink_to_fit();
    buildLevels();
}

void PeakPyramid::setBase(std::vector<Peak> base, qint64 sampleCount)
{
    m_levels.clear();
    m_levels.push_back(std::move(base));
    // The count is taken as given and is not checked against the number of base buckets.
    m_samples = sampleCount;
    m_inBucket = 0;
    buildLevels();
}

void PeakPyramid::buildLevels()
{
    // Drops old upper levels so the function can run again; each pass adds one level of ceil(size
    // / Fan) parents until a single peak remains, e.g. 10 base peaks give 3, then 1.
    m_levels.resize(1);
    while (m_levels.back().size() > 1) {
        const std::vector<Peak> &below = m_levels.back();
        // Parents start at the empty range (SHRT_MAX, SHRT_MIN) so their first child sets them.
        std::vector<Peak> up((below.size() + Fan - 1) / Fan, Peak{SHRT_MAX, SHRT_MIN});
        for (size_t i = 0; i < below.size(); ++i) {
            Peak &p = up[i / Fan];
            p.min = std::min(p.min, below[i].min);
            p.max = std::max(p.max, below[i].max);
        }
        m_levels.push_back(std::move(up));
    }
}

size_t PeakPyramid::memoryUse() const
{
    size_t bytes = 0;
    for (const auto &l : m_levels)
        bytes += l.capacity() * sizeof(Peak);
    return bytes;
}

Peak PeakPyramid::range(qint64 from, qint64 to) const
{
    if (m_levels.empty() || m_levels[0].empty())
        return {};
    const qint64 buckets = qint64(m_levels[0].size());
    // The start bucket rounds down and the end bucket rounds up, both clamped to the base; samples
    // 300 to 600 give buckets 1 and 2.
    qint64 b0 = qBound<qint64>(0, from < 0 ? 0 : from / BaseBucket, buckets);
    qint64 b1 = qBound<qint64>(0, (to + BaseBucket - 1) / BaseBucket, buckets);
    if (b1 <= b0)
        return {};
    Peak out{SHRT_MAX, SHRT_MIN};
    auto take = [&out](const Peak &p) {
        out.min = std::min(out.min, p.min);
        out.max = std::max(out.max, p.max);
    };
    // As in a segment tree: the odd buckets at both ends on each level, whole parents above.
    for (size_t level = 0; level < m_levels.size() && b0 < b1; ++level) {
        const std::vector<Peak> &peaks = m_levels[level];
        // On the top level, whatever remains is read one peak at a time.
        if (level + 1 == m_levels.size()) {
            for (qint64 b = b0; b < b1; ++b)
                take(peaks[size_t(b)]);
            break;
        }
        while (b0 < b1 && b0 % Fan != 0)
            take(peaks[size_t(b0++)]);
        // The end is trimmed only while it lies inside the level; a span that reaches the level's
        // end keeps its last, short parent.
        while (b1 > b0 && b1 % Fan != 0 && b1 < qint64(peaks.size()))
            take(peaks[size_t(--b1)]);
        if (b0 >= b1)
            break;
        // The last parent may have fewer children; it stands for all of them.
        b0 /= Fan;
        // The end rounds up to the parent that holds the last remaining child.
        b1 = (b1 + Fan - 1) / Fan;
    }
    return out;
}

void PeakPyramid::columns(double start, double perColumn, int count, Peak *out) const
{
    for (int i = 0; i < count; ++i) {
        const qint64 a = qint64(std::floor(start + i * perColumn));
        // Each column reads at least one sample; with start 0 and perColumn 0.5, both column 0 and
        // column 1 cover samples [0, 1).
        const qint64 b = qMax(a + 1, qint64(std::floor(start + (i + 1) * perColumn)));
        out[i] = range(a, b);
    }
}

void PeakPyramid::columns(const double *edges, int count, Peak *out) const
{
    for (int i = 0; i < count; ++i) {
        const qint64 a = qint64(std::floor(edges[i]));
        // Reads edges[count], so the array must hold count + 1 values.
        const qint64 b = qMax(a + 1, qint64(std::floor(edges[i + 1])));
        out[i] = range(a, b);
    }
}

} // namespace audio
