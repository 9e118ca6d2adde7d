#include "item/shadowmask.h"

#include <QRect>
#include <QVarLengthArray>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kx {

QRect inkBounds(const QImage &mask, uchar minimum)
{
    const int w = mask.width(), h = mask.height();
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const uchar *line = mask.constScanLine(y);
        // The row's largest value first, in a loop the compiler vectorises: most rows of a
        // caption's mask hold no ink at all.
        uchar most = 0;
        for (int x = 0; x < w; ++x)
            most = qMax(most, line[x]);
        if (most < minimum)
            continue;
        int first = 0, last = w - 1;
        while (line[first] < minimum)
            ++first;
        while (line[last] < minimum)
            --last;
        top = qMin(top, y);
        bottom = y;
        left = qMin(left, first);
        right = qMax(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

namespace {

// One box blur along each row of the rectangle: every pixel the mean of the window of
// 2 * radius + 1 around it, what lies outside counted as empty.
void blurRows(uchar *bits, int stride, const QRect &r, int radius, uchar *scratch)
{
    const quint32 inverse = (1u << 24) / quint32(2 * radius + 1);
    const int length = r.width();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uchar *data = bits + y * stride + r.left();
        memcpy(scratch, data, size_t(length));
        quint32 sum = 0;
        for (int i = 0; i < qMin(radius, length); ++i)
            sum += scratch[i];
        // The window's start and end taken apart from its middle: no test per pixel there.
        const int head = qMin(radius, length), tail = qMax(head, length - radius);
        int i = 0;
        for (; i < head; ++i) {
            if (i + radius < length)
                sum += scratch[i + radius];
            data[i] = uchar((sum * inverse) >> 24);
        }
        for (; i < tail; ++i) {
            sum += scratch[i + radius];
            data[i] = uchar((sum * inverse) >> 24);
            sum -= scratch[i - radius];
        }
        for (; i < length; ++i) {
            data[i] = uchar((sum * inverse) >> 24);
            if (i - radius >= 0)
                sum -= scratch[i - radius];
        }
    }
}

// The same down each column, a row at a time so that memory is read in order: the rows still
// to be taken out of the sums are kept as they were before being overwritten.
void blurColumns(uchar *bits, int stride, const QRect &r, int radius, quint32 *sums, uchar *ring)
{
    const quint32 inverse = (1u << 24) / quint32(2 * radius + 1);
    const int w = r.width(), h = r.height();
    const auto row = [&](int i) { return bits + (r.top() + i) * stride + r.left(); };
    std::fill(sums, sums + w, 0u);
    for (int i = 0; i < qMin(radius, h); ++i) {
        const uchar *src = row(i);
        for (int x = 0; x < w; ++x)
            sums[x] += src[x];
    }
    for (int i = 0; i < h; ++i) {
        if (i + radius < h) {
            const uchar *src = row(i + radius);
            for (int x = 0; x < w; ++x)
                sums[x] += src[x];
        }
        uchar *data = row(i);
        memcpy(ring + size_t(i % (radius + 1)) * size_t(w), data, size_t(w));
        for (int x = 0; x < w; ++x)
            data[x] = uchar((sums[x] * inverse) >> 24);
        if (i - radius >= 0) {
            const uchar *old = ring + size_t((i - radius) % (radius + 1)) * size_t(w);
            for (int x = 0; x < w; ++x)
                sums[x] -= old[x];
        }
    }
}

// Three box blurs in a row come close to a Gaussian; each pass reaches its radius in pixels. Only
// the inked part of the mask and as far around it as the passes reach is worked on; that part is
// returned (none for a mask without ink), and the mask is empty outside it.
QRect blurAlpha(QImage *mask, const std::array<int, 3> &radii)
{
    const QRect ink = inkBounds(*mask, 1);
    if (ink.isEmpty())
        return QRect();
    const int reach = radii[0] + radii[1] + radii[2];
    const int widest = *std::max_element(radii.begin(), radii.end());
    const QRect r = ink.adjusted(-reach, -reach, reach, reach).intersected(mask->rect());
    QVarLengthArray<uchar, 4096> scratch(r.width());
    QVarLengthArray<quint32, 4096> sums(r.width());
    QVarLengthArray<uchar, 16384> ring(r.width() * (widest + 1));
    uchar *bits = mask->bits();
    const int stride = mask->bytesPerLine();
    for (const int radius : radii) {
        if (radius <= 0)
            continue;
        blurRows(bits, stride, r, radius, scratch.data());
        blurColumns(bits, stride, r, radius, sums.data(), ring.data());
    }
    return r;
}

// The mask moved by (dx, dy) pixels, whole or fractional; what moves in from outside is empty.
QImage shifted(const QImage &mask, qreal dx, qreal dy)
{
    QImage out(mask.size(), QImage::Format_Alpha8);
    if (out.isNull())
        return out;
    out.fill(0);
    const int w = mask.width(), h = mask.height();
    const int ix = qFloor(dx), iy = qFloor(dy);
    const int fx = qRound((dx - ix) * 256), fy = qRound((dy - iy) * 256);
    // out(x, y) = mask(x - dx, y - dy), between the four pixels around it. A source row moved
    // by whole pixels sits at [1, w] of a line with an empty pixel in front.
    // Each source row's inked columns; an empty row has first > last.
    std::vector<int> first(static_cast<size_t>(h), w), last(static_cast<size_t>(h), -1);
    for (int y = 0; y < h; ++y) {
        const uchar *src = mask.constScanLine(y);
        int i = 0;
        while (i < w && !src[i])
            ++i;
        if (i == w)
            continue;
        int j = w - 1;
        while (!src[j])
            --j;
        first[size_t(y)] = i;
        last[size_t(y)] = j;
    }
    std::vector<uchar> upper(static_cast<size_t>(w) + 1), lower(static_cast<size_t>(w) + 1);
    int from = w, to = -1; // the columns of out the rows moved in reach
    const auto moved = [&](int sy, std::vector<uchar> &line) {
        std::fill(line.begin(), line.end(), uchar(0));
        if (sy < 0 || sy >= h || first[size_t(sy)] > last[size_t(sy)])
            return false;
        const uchar *src = mask.constScanLine(sy);
        const int begin = qMax(0, ix), end = qMin(w, w + ix);
        if (begin < end)
            memcpy(line.data() + 1 + begin, src + begin - ix, size_t(end - begin));
        from = qMin(from, first[size_t(sy)] + ix);
        to = qMax(to, last[size_t(sy)] + ix + 1);
        return true;
    };
    for (int y = 0; y < h; ++y) {
        from = w;
        to = -1;
        const bool a = moved(y - iy, upper);
        const bool b = fy && moved(y - iy - 1, lower);
        if (!a && !b)
            continue;
        const uchar *p = upper.data(), *q = b ? lower.data() : upper.data();
        const int fb = b ? fy : 0;
        uchar *line = out.scanLine(y);
        for (int x = qMax(0, from); x <= qMin(w - 1, to); ++x) {
            const int top = p[x + 1] * (256 - fx) + p[x] * fx;
            const int bottom = q[x + 1] * (256 - fx) + q[x] * fx;
            line[x] = uchar((top * (256 - fy) + bottom * fb + (1 << 15)) >> 16);
        }
    }
    return out;
}

// The glyphs over the outline at one pixel, as a painter lays one coverage over another.
inline uchar merged(uchar outline, uchar glyph)
{
    return uchar(outline + (glyph * (255 - outline) + 127) / 255);
}

// The shape the shadow is cast by, at full size.
QImage castingShape(const QImage &glyphs, const QImage &outline)
{
    if (outline.isNull())
        return glyphs;
    QImage shape = outline.copy();
    if (shape.isNull())
        return shape;
    for (int y = 0; y < shape.height(); ++y) {
        uchar *o = shape.scanLine(y);
        const uchar *g = glyphs.constScanLine(y);
        for (int x = 0; x < shape.width(); ++x)
            o[x] = merged(o[x], g[x]);
    }
    return shape;
}

// Where a full-size pixel's centre falls between two half-size ones, moved by shift: the two
// pixels (clamped into the row) and their weights in 256ths, none for a pixel outside.
struct Taps
{
    int first = 0, second = 0;
    int w0 = 0, w1 = 0;
};

Taps tapsAt(int x, qreal shift, int halfLength)
{
    const qreal s = (x - shift + 0.5) / 2 - 0.5;
    const int i = qFloor(s);
    const int f = qRound((s - i) * 256);
    Taps t;
    t.first = qBound(0, i, halfLength - 1);
    t.second = qBound(0, i + 1, halfLength - 1);
    t.w0 = (i >= 0 && i < halfLength) ? 256 - f : 0;
    t.w1 = (i + 1 >= 0 && i + 1 < halfLength) ? f : 0;
    return t;
}

// Three radii at half the size whose blurs spread as far, counted in variance, as three of the
// whole radius do at full size, less what halving and scaling back up spread themselves. One
// radius halved three times spreads too far at small radii, softening a small shadow visibly.
std::array<int, 3> halfRadii(int radius)
{
    // A box of radius r has the variance r (r + 1) / 3; halving and bilinear scaling back
    // add about 3 / 16 of a half-size pixel squared.
    const double target = radius * (radius + 1) / 4.0 - 3.0 / 16.0;
    const auto variance = [](int r) { return r * (r + 1) / 3.0; };
    std::array<int, 3> best{0, 0, 0};
    double error = target;
    for (int a = 0; a <= radius / 2 + 1; ++a)
        for (int b = qMax(0, a - 2); b <= a; ++b)
            for (int c = qMax(0, b - 2); c <= b; ++c) {
                const double e = qAbs(variance(a) + variance(b) + variance(c) - target);
                if (e < error) {
                    error = e;
                    best = {a, b, c};
                }
            }
    return best;
}

// The shape halved (each pixel the mean of four), blurred there with half the radius, and
// scaled back up by bilinear interpolation at the moved place: moving costs nothing more than
// scaling back.
QImage halfSizeShadow(const QImage &glyphs, const QImage &outline, qreal dx, qreal dy, int radius)
{
    const int w = glyphs.width(), h = glyphs.height();
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    QImage half(hw, hh, QImage::Format_Alpha8);
    QImage out(w, h, QImage::Format_Alpha8);
    if (half.isNull() || out.isNull())
        return QImage();
    // Where the glyphs' and the outline's edges meet, the one that covers more stands for both:
    // blurred, that is the same.
    std::vector<uchar> upperRow(size_t(2 * hw)), lowerRow(size_t(2 * hw));
    const auto unite = [&](int y, uchar *row) {
        const uchar *g = glyphs.constScanLine(y);
        if (outline.isNull()) {
            memcpy(row, g, size_t(w));
        } else {
            const uchar *o = outline.constScanLine(y);
            for (int x = 0; x < w; ++x)
                row[x] = std::max(o[x], g[x]);
        }
        if (w & 1)
            row[w] = row[w - 1];
    };
    for (int y = 0; y < hh; ++y) {
        const uchar *p = upperRow.data(), *q = lowerRow.data();
        unite(2 * y, upperRow.data());
        unite(qMin(2 * y + 1, h - 1), lowerRow.data());
        uchar *dst = half.scanLine(y);
        for (int x = 0; x < hw; ++x)
            dst[x] = uchar((p[2 * x] + p[2 * x + 1] + q[2 * x] + q[2 * x + 1] + 2) >> 2);
    }
    out.fill(0);
    const QRect worked = blurAlpha(&half, halfRadii(radius));
    if (worked.isNull())
        return out;

    // Only the full-size columns and rows that take anything from the worked part.
    std::vector<Taps> columns(static_cast<size_t>(w));
    int left = w, right = -1;
    for (int x = 0; x < w; ++x) {
        Taps t = tapsAt(x, dx, hw);
        if (t.first < worked.left() || t.first > worked.right())
            t.w0 = 0;
        if (t.second < worked.left() || t.second > worked.right())
            t.w1 = 0;
        columns[size_t(x)] = t;
        if (t.w0 || t.w1) {
            left = qMin(left, x);
            right = x;
        }
    }
    if (right < 0)
        return out;
    // Each half-size row widened once, and kept while the two full rows it serves use it. The
    // even and the odd columns each fall at one place between two half-size pixels, the same for
    // every column of them: a row is widened as two runs of neighbours, read from a copy with
    // empty pixels around it.
    const int pad = qCeil(qAbs(dx) / 2) + 3;
    std::vector<uchar> padded(size_t(hw + 2 * pad), 0);
    int step[2], weight[2];
    for (int p = 0; p < 2; ++p) {
        const qreal c = (p - dx + 0.5) / 2 - 0.5;
        step[p] = qFloor(c);
        weight[p] = qRound((c - step[p]) * 256);
    }
    std::vector<int> wide[2] = {std::vector<int>(size_t(w)), std::vector<int>(size_t(w))};
    int widened[2] = {-1, -1};
    const auto widen = [&](int hy) -> const int * {
        const int slot = hy & 1;
        int *line = wide[slot].data();
        if (widened[slot] != hy) {
            memcpy(padded.data() + pad, half.constScanLine(hy), size_t(hw));
            for (int p = 0; p < 2; ++p) {
                if (right - p < 0)
                    continue;
                const uchar *a = padded.data() + pad + step[p];
                const int f = weight[p];
                for (int j = (left - p + 1) / 2; j <= (right - p) / 2; ++j)
                    line[2 * j + p] = a[j] * (256 - f) + a[j + 1] * f;
            }
            widened[slot] = hy;
        }
        return line;
    };
    for (int y = 0; y < h; ++y) {
        Taps t = tapsAt(y, dy, hh);
        if (t.first < worked.top() || t.first > worked.bottom())
            t.w0 = 0;
        if (t.second < worked.top() || t.second > worked.bottom())
            t.w1 = 0;
        if (!t.w0 && !t.w1)
            continue;
        const int *upper = widen(t.first);
        const int *lower = t.second == t.first ? upper : widen(t.second);
        uchar *line = out.scanLine(y);
        for (int x = left; x <= right; ++x)
            line[x] = uchar((upper[x] * t.w0 + lower[x] * t.w1 + (1 << 15)) >> 16);
    }
    return out;
}

} // namespace

QImage shadowMask(const QImage &glyphs, const QImage &outline, qreal dx, qreal dy, int radius,
                  ShadowPrecision precision)
{
    const bool halves = radius >= 2 && glyphs.width() >= 4 && glyphs.height() >= 4;
    if (precision == ShadowPrecision::Fast && halves)
        return halfSizeShadow(glyphs, outline, dx, dy, radius);
    const QImage shape = castingShape(glyphs, outline);
    if (shape.isNull())
        return shape;
    QImage shadow = shifted(shape, dx, dy);
    if (!shadow.isNull() && radius > 0)
        blurAlpha(&shadow, {radius, radius, radius});
    return shadow;
}

} // namespace kx
