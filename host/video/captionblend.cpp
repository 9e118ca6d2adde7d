/*
 * Writes premultiplied ARGB captions over a 4:2:0 Y'CbCr frame in place. The matrix turns RGB into
 * luma and chroma terms, without chroma's centre. blend walks the picture in 2 x 2 blocks. It
 * updates each block's luma pixels one by one, then sets the block's single Cb and Cr sample once
 * from their averaged colour and coverage.
 */
#include "host/video/captionblend.h"

namespace captionblend {

namespace {

inline uint8_t clampByte(float v)
{
    // Clamps, then rounds to the nearest value: 254.7 gives 255 and -3 gives 0.
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f);
}

} // namespace

Matrix Matrix::of(bool bt709, bool fullRange)
{
    // For BT.601 this gives kg = 1 - 0.299 - 0.114 = 0.587.
    const float kr = bt709 ? 0.2126f : 0.299f, kb = bt709 ? 0.0722f : 0.114f, kg = 1 - kr - kb;
    const float ys = fullRange ? 1.0f : 219.0f / 255.0f, cs = fullRange ? 1.0f : 224.0f / 255.0f;
    Matrix m;
    m.yr = kr * ys;
    m.yg = kg * ys;
    m.yb = kb * ys;
    m.ub = 0.5f * cs;
    m.ur = -0.5f * kr / (1 - kb) * cs;
    m.ug = -0.5f * kg / (1 - kb) * cs;
    m.vr = 0.5f * cs;
    m.vg = -0.5f * kg / (1 - kr) * cs;
    m.vb = -0.5f * kb / (1 - kr) * cs;
    // Chroma's centre of 128 is added in blend and is not stored here.
    m.yOffset = fullRange ? 0.0f : 16.0f;
    return m;
}

void blend(const Planes &planes, const Matrix &m, const QImage &picture, QPoint at)
{
    const QRect area =
        QRect(at, picture.size()).intersected(QRect(0, 0, planes.width, planes.height));
    if (area.isEmpty())
        return;
    // Whole 2 x 2 blocks: each has one Cb and one Cr sample.
    for (int by = area.top() & ~1; by <= area.bottom(); by += 2) {
        const QRgb *rows[2] = {nullptr, nullptr};
        uint8_t *luma[2] = {nullptr, nullptr};
        for (int dy = 0; dy < 2; ++dy) {
            const int y = by + dy;
            if (y < area.top() || y > area.bottom())
                continue;
            rows[dy] = reinterpret_cast<const QRgb *>(picture.constScanLine(y - at.y()));
            luma[dy] = planes.y + ptrdiff_t(y) * planes.yStride;
        }
        // The luma rows the block's colour sample stands for: one at an odd bottom edge.
        const int blockRows = by + 1 < planes.height ? 2 : 1;
        uint8_t *cb = planes.cb + ptrdiff_t(by / 2) * planes.cbStride;
        uint8_t *cr = planes.cr + ptrdiff_t(by / 2) * planes.crStride;
        for (int bx = area.left() & ~1; bx <= area.right(); bx += 2) {
            float r = 0, g = 0, b = 0, a = 0;
            bool any = false;
            for (int dy = 0; dy < 2; ++dy) {
                if (!rows[dy])
                    continue;
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = bx + dx;
                    if (x < area.left() || x > area.right())
                        continue;
                    const QRgb p = rows[dy][x - at.x()];
                    const int alpha = qAlpha(p);
                    if (alpha == 0)
                        continue;
                    any = true;
                    const float pa = alpha / 255.0f;
                    uint8_t &yv = luma[dy][x];
                    // p is premultiplied, so the matrix terms already carry the pixel's alpha.
                    // Only the old value and the offset need scaling by coverage, which is the
                    // over operator applied to Y'.
                    yv = clampByte(yv * (1 - pa) + m.yOffset * pa + m.yr * qRed(p) +
                                   m.yg * qGreen(p) + m.yb * qBlue(p));
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    a += pa;
                }
            }
            if (!any)
                continue;
            // Divides by the block's pixels inside the plane, not by the covered ones. One opaque
            // pixel in a full block gives a = 0.25 and moves chroma a quarter of the way toward
            // the caption.
            const float pixels = float(blockRows * (bx + 1 < planes.width ? 2 : 1));
            r /= pixels;
            g /= pixels;
            b /= pixels;
            a /= pixels;
            const int cx = bx / 2;
            // The same over operator as for luma, with 128 as chroma's zero.
            cb[cx] = clampByte(cb[cx] * (1 - a) + 128 * a + m.ur * r + m.ug * g + m.ub * b);
            cr[cx] = clampByte(cr[cx] * (1 - a) + 128 * a + m.vr * r + m.vg * g + m.vb * b);
        }
    }
}

} // namespace captionblend
