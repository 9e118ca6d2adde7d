/*
 * Finds speech in per-window loudness and cuts it into caption-sized regions. speechRegions turns
 * each window's mean square into dB and compares it with an adaptive noise floor from noiseFloor.
 * A hysteresis state machine then opens a region above onAbove and closes it below offAbove or
 * quietest, bridging short pauses and dropping short bursts. captionTimes splits any region longer
 * than longest at its quietest smoothed window, and stretches any part shorter than shortest into
 * the room between its neighbours.
 */
#include "host/audio/speech.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

double decibels(float meanSquare)
{
    // The 1e-10 floor turns digital silence into -100 dB instead of taking the log of zero.
    return 10.0 * std::log10(std::max(double(meanSquare), 1e-10));
}

// The noise floor under each window: the quiet tenth of each second, the lowest of them within
// five seconds either side.
std::vector<double> noiseFloor(const std::vector<double> &db)
{
    const size_t block = Analysis::WindowsPerSecond;
    const size_t blocks = (db.size() + block - 1) / block;
    std::vector<double> quiet(blocks);
    std::vector<double> part;
    for (size_t b = 0; b < blocks; ++b) {
        part.assign(db.begin() + long(b * block),
                    db.begin() + long(std::min(db.size(), (b + 1) * block)));
        // k is the 10th percentile; a block of fewer than 10 windows uses its minimum, at k = 0.
        const size_t k = part.size() / 10;
        std::nth_element(part.begin(), part.begin() + long(k), part.end());
        // The floor never goes below -80 dB, so stretches of digital silence do not drag it out of
        // reach.
        quiet[b] = std::max(part[k], -80.0);
    }
    std::vector<double> floor(db.size());
    const size_t reach = 5;
    for (size_t b = 0; b < blocks; ++b) {
        double low = quiet[b];
        // Looks at up to 11 blocks, b - 5 to b + 5, clipped at both ends of the sound.
        for (size_t o = b > reach ? b - reach : 0; o < std::min(blocks, b + reach + 1); ++o)
            low = std::min(low, quiet[o]);
        for (size_t i = b * block; i < std::min(db.size(), (b + 1) * block); ++i)
            floor[i] = low;
    }
    return floor;
}

} // namespace

std::vector<Region> speechRegions(const Analysis &analysis, const SpeechSettings &settings)
{
    std::vector<Region> out;
    const size_t n = analysis.energy.size();
    if (n == 0)
        return out;
    std::vector<double> db(n);
    for (size_t i = 0; i < n; ++i)
        db[i] = decibels(analysis.energy[i]);
    const std::vector<double> floor = noiseFloor(db);
    const double w = analysis.windowSeconds();

    bool inside = false;
    size_t from = 0;
    // Turns windows [from, to) into seconds, and merges the result into the previous region when
    // the gap is shorter than hangover.
    auto close = [&](size_t to) {
        Region r{from * w, to * w};
        if (!out.empty() && r.start - out.back().end < settings.hangover)
            out.back().end = r.end;
        else
            out.push_back(r);
    };
    for (size_t i = 0; i < n; ++i) {
        const double above = db[i] - floor[i];
        const bool loud = db[i] > settings.quietest;
        // An onset must clear both the absolute quietest level and onAbove over the floor.
        if (!inside && loud && above > settings.onAbove) {
            inside = true;
            from = i;
            // The onset's first quieter windows belong to it.
            while (from > 0 && db[from - 1] - floor[from - 1] > settings.offAbove &&
                   db[from - 1] > settings.quietest &&
                   (out.empty() || (from - 1) * w > out.back().end))
                --from;
        } else if (inside && (!loud || above < settings.offAbove)) {
            inside = false;
            close(i);
        }
    }
    if (inside)
        close(n);
    // Short regions are dropped only after merging, so a short burst that was bridged into a
    // neighbour survives.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const Region &r) { return r.length() < settings.shortest; }),
              out.end());
    for (Region &r : out)
        r.end = std::min(r.end, analysis.seconds());
    return out;
}

std::vector<Region> captionTimes(const Analysis &analysis, const std::vector<Region> &regions,
                                 double shortest, double longest)
{
    const double w = analysis.windowSeconds();
    const size_t n = analysis.energy.size();
    // Loudness smoothed over 50 ms, so the deepest pause is a pause and not one quiet window.
    auto level = [&](size_t i) {
        double sum = 0;
        int count = 0;
        // The average covers windows i - 2 to i + 2, so there are fewer at either end of the
        // sound.
        for (size_t j = i >= 2 ? i - 2 : 0; j <= std::min(n - 1, i + 2); ++j, ++count)
            sum += analysis.energy[j];
        return count ? sum / count : 0.0;
    };
    std::vector<Region> parts;
    std::vector<Region> todo;
    for (const Region &r : regions) {
        todo.assign(1, r);
        while (!todo.empty()) {
            const Region piece = todo.back();
            todo.pop_back();
            // Pieces within the limit pass through unchanged, and so does any piece when there are
            // no windows to measure.
            if (piece.length() <= longest || w <= 0 || n == 0) {
                parts.push_back(piece);
                continue;
            }
            // The quietest point that leaves both sides at least the shortest length.
            size_t first = size_t(std::ceil((piece.start + shortest) / w));
            // With shortest 1 s, 10 ms windows and a piece from 0 to 10 s, the cut is searched in
            // windows 100 to 900.
            size_t last = std::min(n - 1, size_t(std::floor((piece.end - shortest) / w)));
            size_t best = first;
            double bestLevel = 1e30;
            for (size_t i = first; i <= last; ++i)
                if (const double l = level(i); l < bestLevel) {
                    bestLevel = l;
                    best = i;
                }
            // When no window leaves both sides long enough, the piece is split at its middle.
            const double cut = first <= last ? best * w : (piece.start + piece.end) / 2;
            // Second half first on the stack, so the parts come out in order.
            todo.push_back({cut, piece.end});
            todo.push_back({piece.start, cut});
        }
    }
    const double end = analysis.seconds();
    for (size_t i = 0; i < parts.size(); ++i) {
        Region &p = parts[i];
        if (p.length() >= shortest)
            continue;
        // The last part may grow up to the sound's end, or keep an end already past it.
        const double next = i + 1 < parts.size() ? parts[i + 1].start : std::max(end, p.end);
        // The end grows first, then the start moves back: a part from 5.0 to 5.4 s with the next
        // at 5.8, the previous ending at 4.0 and shortest 1 becomes 4.8 to 5.8.
        p.end = std::max(p.end, std::min(p.start + shortest, next));
        const double previous = i > 0 ? parts[i - 1].end : 0.0;
        p.start = std::min(p.start, std::max(p.end - shortest, previous));
    }
    return parts;
}

} // namespace audio
