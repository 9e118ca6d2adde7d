#pragma once

#include <QImage>

namespace kx {

enum class ShadowPrecision {
    // Blurred at half the size where the radius allows, and moved while scaled back up.
    Fast,
    // Moved and blurred at full size: what Fast comes close to.
    Exact,
};

// The shadow's coverage in device pixels: the glyphs with the outline under them (outline may be
// null), moved by (dx, dy) and softened by three box blurs of the given radius (none for 0).
// glyphs and outline are Format_Alpha8 masks of the same size; so is the result, null when it
// cannot be allocated.
// The smallest rectangle holding every pixel of an Alpha8 mask at or above minimum (1 and up);
// empty when there is none.
QRect inkBounds(const QImage &mask, uchar minimum);

QImage shadowMask(const QImage &glyphs, const QImage &outline, qreal dx, qreal dy, int radius,
                  ShadowPrecision precision = ShadowPrecision::Fast);

} // namespace kx
