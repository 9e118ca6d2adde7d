#pragma once

#include <QImage>
#include <QPoint>
#include <cstdint>

// Captions burned into a planar 4:2:0 Y'CbCr picture, as an export does it.
namespace captionblend {

// Y'CbCr of RGB (0 to 255) in one matrix and range: Y' = yOffset + yr R + yg G + yb B, Cb and Cr
// about 128.
struct Matrix
{
    float yr, yg, yb, ub, ug, ur, vr, vg, vb, yOffset;

    // BT.709 or else BT.601; full range (0 to 255) or else limited (16 to 235, 16 to 240).
    static Matrix of(bool bt709, bool fullRange);
};

// The three planes of a 4:2:0 picture: Y' at full size, Cb and Cr at half size rounded up.
struct Planes
{
    uint8_t *y;
    uint8_t *cb;
    uint8_t *cr;
    int yStride;
    int cbStride;
    int crStride;
    int width;
    int height;
};

// Blends a premultiplied ARGB picture into the planes with its top left corner at at; what falls
// outside the planes is left out. Each Cb and Cr sample takes the mean of the colour over the
// luma pixels it stands for, a pixel the picture does not cover counting as clear.
void blend(const Planes &planes, const Matrix &matrix, const QImage &picture, QPoint at);

} // namespace captionblend
