// Captions burned into 4:2:0 pictures: the colour each plane takes, checked against the BT.601
// and BT.709 definitions, and which samples a picture reaches at odd sizes, odd places and the
// picture's edges.
#include "host/video/captionblend.h"

#include <QColor>
#include <QtTest>
#include <cmath>
#include <vector>

namespace {

// The three background values differ from one another, so a sample written into the wrong plane,
// or one left untouched, cannot pass for a correctly blended one.
constexpr int BackgroundY = 100, BackgroundCb = 90, BackgroundCr = 160;

// A 4:2:0 picture of one background colour, its planes wider than the picture as decoders
// leave them.
struct Picture
{
    // The strides are wider than the picture (width 9 gives yStride 16 and cStride 10), so a blend
    // that steps rows by width instead of stride lands on the wrong samples. Chroma sizes round
    // up, so 9 by 7 has 5 by 4 colour samples.
    Picture(int width, int height)
        : width(width), height(height), yStride(width + 7), cStride((width + 1) / 2 + 5),
          y(size_t(yStride) * size_t(height), BackgroundY),
          cb(size_t(cStride) * size_t((height + 1) / 2), BackgroundCb),
          cr(size_t(cStride) * size_t((height + 1) / 2), BackgroundCr)
    {
    }
    // The pointers point into the vectors, so they stay valid only while this Picture lives and
    // its vectors are not resized; both chroma planes get the same stride.
    captionblend::Planes planes()
    {
        return {y.data(), cb.data(), cr.data(), yStride, cStride, cStride, width, height};
    }
    int width, height, yStride, cStride;
    // Members are initialised in declaration order, and these vectors are sized from yStride and
    // cStride, so they must stay declared after those fields.
    std::vector<uint8_t> y, cb, cr;
};

// Y'CbCr of an RGB colour by the matrix's definition.
struct Expected
{
    double y, cb, cr;
};

// Y' is the kr, kg, kb weighted sum and Pb, Pr lie in -0.5 to 0.5; full range scales by 255,
// limited puts luma at 16 + 219 and chroma at 128 + 224. Red in limited BT.601 gives Y' 16 + 219 *
// 0.299 = 81.5 and Cr 128 + 224 * 0.5 = 240.
Expected reference(const QColor &c, bool bt709, bool full)
{
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const double r = c.redF(), g = c.greenF(), b = c.blueF();
    const double ey = kr * r + kg * g + kb * b;
    const double pb = (b - ey) / (2 * (1 - kb)), pr = (r - ey) / (2 * (1 - kr));
    if (full)
        return {255 * ey, 128 + 255 * pb, 128 + 255 * pr};
    return {16 + 219 * ey, 128 + 224 * pb, 128 + 224 * pr};
}

// Straight alpha: 0 keeps the background, 1 gives the colour. Background 100, colour 235 and alpha
// 128/255 give about 167.8.
double over(double background, double colour, double alpha)
{
    return background * (1 - alpha) + colour * alpha;
}

// The fill is unpremultiplied and the conversion multiplies each channel by alpha, so the blend is
// handed premultiplied pixels; alpha 0 becomes all-zero pixels.
QImage uniform(const QSize &size, const QColor &colour, int alpha)
{
    QImage image(size, QImage::Format_ARGB32);
    QColor c = colour;
    c.setAlpha(alpha);
    image.fill(c);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestCaptionBlend : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs each test once per row its _data slot adds.
    void colourInEachPlane_data();
    void colourInEachPlane();
    void samplesReached_data();
    void samplesReached();
};

void TestCaptionBlend::colourInEachPlane_data()
{
    QTest::addColumn<bool>("bt709");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("alpha");
    const QColor colours[] = {Qt::black,
                              Qt::white,
                              Qt::red,
                              Qt::green,
                              Qt::blue,
                              Qt::yellow,
                              QColor(128, 128, 128),
                              QColor(255, 128, 0),
                              QColor(20, 200, 240)};
    // Two matrices, two ranges, nine colours and six alphas make 216 rows; alphas 1 and 254 sit
    // one step from the ends.
    for (const bool bt709 : {false, true})
        for (const bool full : {false, true})
            for (const QColor &colour : colours)
                for (const int alpha : {0, 1, 100, 128, 254, 255})
                    QTest::addRow("%s %s %s alpha %d", bt709 ? "BT.709" : "BT.601",
                                  full ? "full" : "limited", qPrintable(colour.name()), alpha)
                        << bt709 << full << colour << alpha;
}

// A picture of one colour over a whole-block area: every Y', Cb and Cr sample it covers is the
// matrix's colour over the background at its alpha, within a step of rounding; the rest stay.
void TestCaptionBlend::colourInEachPlane()
{
    QFETCH(bool, bt709);
    QFETCH(bool, full);
    QFETCH(QColor, colour);
    QFETCH(int, alpha);
    Picture picture(8, 6);
    // Columns 2 to 5 and rows 2 to 3 fill chroma blocks 1 and 2 of row 1 completely, so each
    // covered colour sample takes the full alpha.
    const QRect area(2, 2, 4, 2);
    captionblend::blend(picture.planes(), captionblend::Matrix::of(bt709, full),
                        uniform(area.size(), colour, alpha), area.topLeft());
    const Expected e = reference(colour, bt709, full);
    const double a = alpha / 255.0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const int got = picture.y[size_t(y * picture.yStride + x)];
            // One step either way allows for the blend's rounding.
            if (area.contains(x, y))
                QVERIFY2(std::abs(got - over(BackgroundY, e.y, a)) <= 1.0,
                         qPrintable(QStringLiteral("Y' at %1,%2 is %3, not %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(got)
                                        .arg(over(BackgroundY, e.y, a))));
            else
                QCOMPARE(got, BackgroundY);
        }
    // The 8 by 6 picture is even, so its colour planes are exactly 4 by 3.
    for (int y = 0; y < picture.height / 2; ++y)
        for (int x = 0; x < picture.width / 2; ++x) {
            const size_t i = size_t(y * picture.cStride + x);
            // The area is block aligned, so a block's top-left pixel tells whether the whole block
            // is covered.
            const bool covered = area.contains(2 * x, 2 * y);
            const double cb = covered ? over(BackgroundCb, e.cb, a) : BackgroundCb;
            const double cr = covered ? over(BackgroundCr, e.cr, a) : BackgroundCr;
            QVERIFY2(std::abs(picture.cb[i] - cb) <= 1.0,
                     qPrintable(QStringLiteral("Cb at %1,%2 is %3, not %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(picture.cb[i])
                                    .arg(cb)));
            QVERIFY2(std::abs(picture.cr[i] - cr) <= 1.0,
                     qPrintable(QStringLiteral("Cr at %1,%2 is %3, not %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(picture.cr[i])
                                    .arg(cr)));
        }
}

void TestCaptionBlend::samplesReached_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("caption");
    QTest::newRow("even, inside") << QSize(8, 8) << QRect(2, 2, 4, 4);
    QTest::newRow("odd size, odd place") << QSize(8, 8) << QRect(1, 3, 3, 5);
    QTest::newRow("one pixel") << QSize(8, 8) << QRect(5, 2, 1, 1);
    QTest::newRow("odd frame, to its edges") << QSize(9, 7) << QRect(4, 3, 5, 4);
    QTest::newRow("odd frame, whole") << QSize(9, 7) << QRect(0, 0, 9, 7);
    QTest::newRow("past left and top") << QSize(8, 8) << QRect(-3, -1, 6, 4);
    QTest::newRow("past right and bottom") << QSize(8, 8) << QRect(5, 6, 6, 5);
    QTest::newRow("larger than the frame") << QSize(6, 4) << QRect(-2, -2, 11, 9);
    QTest::newRow("outside") << QSize(8, 8) << QRect(8, 2, 4, 4);
}

// Each luma pixel the caption covers takes its colour and no other changes; each colour sample
// takes the colour at the share of its block's pixels the caption covers.
void TestCaptionBlend::samplesReached()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, caption);
    const QColor colour(240, 200, 30);
    const int alpha = 200;
    Picture picture(frame.width(), frame.height());
    captionblend::blend(picture.planes(), captionblend::Matrix::of(false, false),
                        uniform(caption.size(), colour, alpha), caption.topLeft());
    const Expected e = reference(colour, false, false);
    const double a = alpha / 255.0;
    // The caption clipped to the frame; for the "outside" row it is empty and nothing may change.
    const QRect inside = caption.intersected(QRect(QPoint(), frame));
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const int got = picture.y[size_t(y * picture.yStride + x)];
            if (inside.contains(x, y))
                QVERIFY2(std::abs(got - over(BackgroundY, e.y, a)) <= 1.0,
                         qPrintable(QStringLiteral("Y' at %1,%2").arg(x).arg(y)));
            else
                QCOMPARE(got, BackgroundY);
        }
    // Rounding up includes the half blocks along an odd frame's right and bottom edges.
    for (int cy = 0; cy < (frame.height() + 1) / 2; ++cy)
        for (int cx = 0; cx < (frame.width() + 1) / 2; ++cx) {
            // Clipping to the frame leaves an edge block fewer pixels: in 9 by 7, cx 4 gives a
            // block one pixel wide and cy 3 one pixel high.
            const QRect block = QRect(2 * cx, 2 * cy, 2, 2).intersected(QRect(QPoint(), frame));
            const QRect covered = block.intersected(inside);
            // For "odd size, odd place", caption 1,3 3 by 5 meets block 0,2 2 by 2 only at pixel
            // 1,3, so share is 1/4 and the sample is mixed at a quarter of the alpha.
            const double share = covered.isEmpty() ? 0.0
                                                   : double(covered.width() * covered.height()) /
                                                         (block.width() * block.height());
            const size_t i = size_t(cy * picture.cStride + cx);
            // Untouched samples are compared exactly, with no rounding allowance.
            if (share == 0) {
                QCOMPARE(int(picture.cb[i]), BackgroundCb);
                QCOMPARE(int(picture.cr[i]), BackgroundCr);
                continue;
            }
            QVERIFY2(std::abs(picture.cb[i] - over(BackgroundCb, e.cb, a * share)) <= 1.0,
                     qPrintable(QStringLiteral("Cb at %1,%2").arg(cx).arg(cy)));
            QVERIFY2(std::abs(picture.cr[i] - over(BackgroundCr, e.cr, a * share)) <= 1.0,
                     qPrintable(QStringLiteral("Cr at %1,%2").arg(cx).arg(cy)));
        }
    // Nothing is written past the planes' rows.
    for (int y = 0; y < frame.height(); ++y)
        for (int x = frame.width(); x < picture.yStride; ++x)
            QCOMPARE(int(picture.y[size_t(y * picture.yStride + x)]), BackgroundY);
}

// QImage and QColor need no window system, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCaptionBlend)
#include "tst_captionblend.moc"
