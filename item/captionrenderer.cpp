#include "item/captionrenderer.h"

#include "kxalib/markup.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QFont>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <limits>
#include <optional>
#include <cstring>

namespace kx {

namespace {

// The largest shadow mask drawn; beyond it the shadow is left out rather than allocated.
constexpr qint64 MaxMaskPixels = 64LL * 1000 * 1000;

template <class Fn> void forEachLine(const QTextDocument *doc, Fn fn)
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i)
            fn(layout->lineAt(i), layout->position());
    }
}

QPainterPath boxPath(const QTextDocument *doc, const CaptionStyle &style)
{
    QPainterPath path;
    // Boxes of neighbouring lines overlap; winding fill paints the overlap once.
    path.setFillRule(Qt::WindingFill);
    const qreal pad = style.boxPadding;
    forEachLine(doc, [&](const QTextLine &line, const QPointF &origin) {
        const QRectF text = line.naturalTextRect().translated(origin);
        if (text.width() <= 0)
            return;
        const QRectF box = text.adjusted(-pad, -pad, pad, pad);
        const qreal radius = qMin<qreal>(style.boxRadius, qMin(box.width(), box.height()) / 2);
        path.addRoundedRect(box, radius, radius);
    });
    return path;
}

void drawFill(QPainter *painter, const QTextDocument *doc, const QColor &fill)
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, fill);
    doc->documentLayout()->draw(painter, context);
}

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
        for (int i = 0; i < length; ++i) {
            if (i + radius < length)
                sum += scratch[i + radius];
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

// Three box blurs in a row come close to a Gaussian; each pass reaches radius pixels. Only the
// inked part of the mask and as far around it as the passes reach is worked on; that part is
// returned (none for a mask without ink), and the mask is empty outside it.
QRect blurAlpha(QImage *mask, int radius)
{
    const int w = mask->width(), h = mask->height();
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const uchar *line = mask->constScanLine(y);
        int first = 0;
        while (first < w && !line[first])
            ++first;
        if (first == w)
            continue;
        int last = w - 1;
        while (!line[last])
            --last;
        top = qMin(top, y);
        bottom = y;
        left = qMin(left, first);
        right = qMax(right, last);
    }
    if (bottom < 0)
        return QRect();
    const int reach = 3 * radius;
    const QRect r = QRect(QPoint(left - reach, top - reach), QPoint(right + reach, bottom + reach))
                        .intersected(mask->rect());
    QVarLengthArray<uchar, 4096> scratch(r.width());
    QVarLengthArray<quint32, 4096> sums(r.width());
    QVarLengthArray<uchar, 16384> ring(r.width() * (radius + 1));
    uchar *bits = mask->bits();
    const int stride = mask->bytesPerLine();
    for (int pass = 0; pass < 3; ++pass) {
        blurRows(bits, stride, r, radius, scratch.data());
        blurColumns(bits, stride, r, radius, sums.data(), ring.data());
    }
    return r;
}

// x's four channels times a / 255, rounded as the raster engine rounds.
inline QRgb byteMul(QRgb x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// One layer of one colour: its shape as coverage and the premultiplied colour at each
// coverage, faded by the opacity.
struct Layer
{
    const QImage *mask = nullptr;
    QRgb shade[256];

    Layer(const QImage *m, const QColor &color, qreal opacity) : mask(m)
    {
        const QRgb c = color.rgba();
        const quint32 a = quint32(qAlpha(c)), r = quint32(qRed(c)), g = quint32(qGreen(c)),
                      b = quint32(qBlue(c));
        const uint fade = uint(qBound(0, qRound(opacity * 255), 255));
        for (quint32 v = 0; v < 256; ++v) {
            const quint32 k = v * a; // 0 .. 255 * 255
            const QRgb full =
                qRgba(int(r * k / 65025), int(g * k / 65025), int(b * k / 65025), int(k / 255));
            shade[v] = fade == 255 ? full : byteMul(full, fade);
        }
    }
};

// The layers laid over the image in order, source over, in one pass: no image of each layer in
// its colour is made, and the image's pixels are read and written once. Stretches of eight
// pixels that no layer covers are passed over whole; where the top layer covers a pixel fully
// in an opaque colour, nothing under it counts.
template <int Count> void layOverRows(QImage *image, const Layer *const *layers)
{
    const int w = image->width(), h = image->height();
    const Layer &top = *layers[Count - 1];
    const bool topHides = qAlpha(top.shade[255]) == 255;
    for (int y = 0; y < h; ++y) {
        const uchar *m[Count];
        for (int i = 0; i < Count; ++i)
            m[i] = layers[i]->mask->constScanLine(y);
        const uchar *t = m[Count - 1];
        auto *dst = reinterpret_cast<QRgb *>(image->scanLine(y));
        int x = 0;
        while (x < w) {
            if (x + 8 <= w) {
                quint64 any = 0;
                for (int i = 0; i < Count; ++i) {
                    quint64 eight;
                    memcpy(&eight, m[i] + x, sizeof eight);
                    any |= eight;
                }
                if (!any) {
                    x += 8;
                    continue;
                }
            }
            const int end = qMin(x + 8, w);
            for (; x < end; ++x) {
                if (topHides && t[x] == 255) {
                    dst[x] = top.shade[255];
                    continue;
                }
                QRgb d = dst[x];
                for (int i = 0; i < Count; ++i) {
                    const uchar v = m[i][x];
                    if (!v)
                        continue;
                    const QRgb s = layers[i]->shade[v];
                    d = s >= 0xff000000u ? s : s + byteMul(d, qAlpha(~s));
                }
                dst[x] = d;
            }
        }
    }
}

void layOver(QImage *image, const Layer *const *layers, int count)
{
    switch (count) {
    case 1:
        layOverRows<1>(image, layers);
        break;
    case 2:
        layOverRows<2>(image, layers);
        break;
    case 3:
        layOverRows<3>(image, layers);
        break;
    }
}

// Blurs at half the size where the radius halves without reaching farther (an odd radius of 3
// would reach farther or less far); the result is scaled back up.
void blurMask(QImage *mask, int radius)
{
    if (radius < 2 || radius == 3 || mask->width() < 4 || mask->height() < 4) {
        blurAlpha(mask, radius);
        return;
    }
    const int w = mask->width(), h = mask->height();
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    QImage half(hw, hh, QImage::Format_Alpha8);
    if (half.isNull()) {
        blurAlpha(mask, radius);
        return;
    }
    for (int y = 0; y < hh; ++y) {
        const uchar *a = mask->constScanLine(2 * y);
        const uchar *b = mask->constScanLine(qMin(2 * y + 1, h - 1));
        uchar *out = half.scanLine(y);
        for (int x = 0; x < hw; ++x) {
            const int x1 = qMin(2 * x + 1, w - 1);
            out[x] = uchar((a[2 * x] + a[x1] + b[2 * x] + b[x1] + 2) / 4);
        }
    }
    const QRect worked = blurAlpha(&half, radius / 2);
    // Back to full size by bilinear interpolation, half-pixel centres, over the rows and columns
    // that take anything from the worked part; the rest is empty.
    if (worked.isNull()) {
        mask->fill(0);
        return;
    }
    const int top = qMax(0, 2 * worked.top() - 1), bottom = qMin(h - 1, 2 * worked.bottom() + 2);
    const int left = qMax(0, 2 * worked.left() - 1), right = qMin(w - 1, 2 * worked.right() + 2);
    std::vector<int> x0(static_cast<size_t>(w)), x1(static_cast<size_t>(w)),
        fx(static_cast<size_t>(w));
    for (int x = left; x <= right; ++x) {
        const qreal sx = qBound<qreal>(0, (x + 0.5) / 2 - 0.5, hw - 1);
        x0[size_t(x)] = int(sx);
        x1[size_t(x)] = qMin(int(sx) + 1, hw - 1);
        fx[size_t(x)] = int((sx - int(sx)) * 256);
    }
    // Each half-size row widened once, and kept while the two full rows between it and the
    // next use it.
    std::vector<int> wide[2] = {std::vector<int>(size_t(w)), std::vector<int>(size_t(w))};
    int widened[2] = {-1, -1};
    const auto widen = [&](int hy) -> const int * {
        const int slot = hy & 1;
        int *line = wide[slot].data();
        if (widened[slot] != hy) {
            const uchar *src = half.constScanLine(hy);
            for (int x = left; x <= right; ++x) {
                const int f = fx[size_t(x)];
                line[x] = src[x0[size_t(x)]] * (256 - f) + src[x1[size_t(x)]] * f;
            }
            widened[slot] = hy;
        }
        return line;
    };
    for (int y = 0; y < h; ++y) {
        uchar *out = mask->scanLine(y);
        if (y < top || y > bottom) {
            memset(out, 0, size_t(w));
            continue;
        }
        const qreal sy = qBound<qreal>(0, (y + 0.5) / 2 - 0.5, hh - 1);
        const int y0 = int(sy), y1 = qMin(y0 + 1, hh - 1);
        const int fy = int((sy - y0) * 256);
        const int *upper = widen(y0);
        const int *lower = y1 == y0 ? upper : widen(y1);
        memset(out, 0, size_t(left));
        for (int x = left; x <= right; ++x)
            out[x] = uchar((upper[x] * (256 - fy) + lower[x] * fy + (1 << 15)) >> 16);
        memset(out + right + 1, 0, size_t(w - 1 - right));
    }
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

// The outline: the glyphs grown by its width, every pixel within that distance of a glyph's
// pixel, the last pixel antialiased. Grown glyphs are what a pen of twice the width drawn along
// their edges with round joins covers with them; measuring distances costs a fraction of
// stroking the outlines of large glyphs. width is in the document's units, sx and sy its scale.
QImage grown(const QImage &glyphs, qreal width, qreal sx, qreal sy)
{
    const int w = glyphs.width(), h = glyphs.height();
    QImage out(w, h, QImage::Format_Alpha8);
    if (out.isNull())
        return out;
    out.fill(0);
    const qreal s = qSqrt(sx * sy);
    // Distances are measured in device pixels of the mean scale: a stretched caption has its
    // outline stretched with it.
    const float kx = float(s / sx), ky = float(s / sy);
    const float edge = float(width * s) + 1.0f; // coverage 0 from here on
    const int rx = qCeil(edge / kx), ry = qCeil(edge / ky);
    const int far = qMin(ry + 1, 65535);

    // Rows up or down to the nearest glyph pixel in each column.
    std::vector<quint16> rows(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::vector<quint16> run(static_cast<size_t>(w), static_cast<quint16>(far));
    for (int y = 0; y < h; ++y) {
        const uchar *g = glyphs.constScanLine(y);
        quint16 *v = rows.data() + y * w;
        for (int x = 0; x < w; ++x) {
            run[x] = g[x] >= 128 ? 0 : quint16(qMin(run[x] + 1, far));
            v[x] = run[x];
        }
    }
    std::fill(run.begin(), run.end(), quint16(far));
    for (int y = h - 1; y >= 0; --y) {
        quint16 *v = rows.data() + y * w;
        for (int x = 0; x < w; ++x) {
            run[x] = v[x] == 0 ? 0 : quint16(qMin(run[x] + 1, far));
            v[x] = qMin(v[x], run[x]);
        }
    }

    std::vector<float> across(static_cast<size_t>(rx) + 1), down(static_cast<size_t>(far) + 1);
    for (int i = 0; i <= rx; ++i)
        across[i] = (i * kx) * (i * kx);
    for (int i = 0; i <= far; ++i)
        down[i] = (i * ky) * (i * ky);
    const float reach2 = edge * edge;
    // Per row, each column's squared distance down to its nearest glyph pixel (none beyond
    // reach), with rx columns of none on either side; then, a column offset at a time over the
    // whole row, the nearest of the columns that far left and right. Loops without branches
    // over whole rows run several pixels to an instruction.
    const float none = std::numeric_limits<float>::infinity();
    std::vector<float> column(static_cast<size_t>(w) + 2 * static_cast<size_t>(rx), none);
    std::vector<float> best(static_cast<size_t>(w));
    float *const d = column.data() + rx;
    for (int y = 0; y < h; ++y) {
        const quint16 *v = rows.data() + y * w;
        bool any = false;
        for (int x = 0; x < w; ++x) {
            const bool within = v[x] < far;
            d[x] = within ? down[v[x]] : none;
            any |= within;
        }
        if (!any)
            continue;
        float *b = best.data();
        std::fill(best.begin(), best.end(), reach2);
        for (int dx = 0; dx <= rx; ++dx) {
            const float a = across[dx];
            const float *left = d - dx, *right = d + dx;
            for (int x = 0; x < w; ++x)
                b[x] = std::min(b[x], a + std::min(left[x], right[x]));
        }
        uchar *o = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            if (v[x] == 0)
                o[x] = 255;
            else if (b[x] < reach2)
                o[x] = uchar(qBound(0.0f, edge - std::sqrt(b[x]), 1.0f) * 255.0f + 0.5f);
        }
    }
    return out;
}

// Every layer of the caption drawn into a transparent image of the given size, the document
// mapped into it by toImage (a scale and a move). From the bottom up: the boxes, the shadow,
// the outline and the fill. The outline is rasterised once and serves the shadow too; the blur
// only ever touches the shadow.
QImage drawLayers(const QTextDocument *doc, const QColor &fill, const CaptionStyle &style,
                  const QSize &size, const QTransform &toImage, qreal opacity, qreal ratio)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setOpacity(opacity);
    p.setTransform(toImage);
    if (style.hasBox()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(boxPath(doc, style), style.boxColor);
        p.setRenderHint(QPainter::Antialiasing, false);
    }

    // Large text is drawn as paths, and that costs: the glyphs are drawn once, as a mask that
    // the outline grows from, gives the shadow its shape and, in one colour, is the fill.
    QImage glyphs;
    if (style.hasShadow() || style.hasOutline()) {
        glyphs = QImage(size, QImage::Format_Alpha8);
        if (!glyphs.isNull()) {
            glyphs.fill(0);
            QPainter m(&glyphs);
            m.setTransform(toImage);
            drawFill(&m, doc, Qt::black);
        }
    }
    QImage outline;
    if (style.hasOutline() && !glyphs.isNull())
        outline = grown(glyphs, style.outlineWidth, toImage.m11(), toImage.m22());

    QImage shadow;
    if (style.hasShadow() && !glyphs.isNull()) {
        // The outline and the fill over it, moved by the offset.
        QImage shape = glyphs;
        if (!outline.isNull()) {
            shape = outline.copy();
            for (int y = 0; y < size.height(); ++y) {
                uchar *o = shape.scanLine(y);
                const uchar *g = glyphs.constScanLine(y);
                for (int x = 0; x < size.width(); ++x)
                    if (g[x])
                        o[x] = uchar(o[x] + (g[x] * (255 - o[x]) + 127) / 255);
            }
        }
        shadow = shifted(shape, style.shadowOffset.x() * toImage.m11(),
                         style.shadowOffset.y() * toImage.m22());
        if (!shadow.isNull()) {
            const int radius = qRound(style.shadowBlur * qSqrt(qAbs(toImage.determinant())) / 3.0);
            if (radius > 0)
                blurMask(&shadow, radius);
        }
    }

    // Shadow, outline and, in one colour, the fill: coverage masks laid over the box at once.
    std::optional<Layer> shadowLayer, outlineLayer, fillLayer;
    const Layer *layers[3];
    int count = 0;
    if (!shadow.isNull())
        layers[count++] = &shadowLayer.emplace(&shadow, style.shadowColor, opacity);
    if (!outline.isNull())
        layers[count++] = &outlineLayer.emplace(&outline, style.outlineColor, opacity);
    const bool oneColour = !glyphs.isNull() && !style.markup;
    if (oneColour)
        layers[count++] = &fillLayer.emplace(&glyphs, fill, opacity);
    if (count) {
        p.end();
        layOver(&image, layers, count);
    }
    if (!oneColour) {
        if (!p.isActive()) {
            p.begin(&image);
            p.setOpacity(opacity);
        }
        p.setTransform(toImage);
        drawFill(&p, doc, fill);
    }
    if (p.isActive())
        p.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

// What a rendered caption depends on. The text names the document's content; the mapping is
// the document's scale and its place within the image's pixels.
struct RenderKey
{
    QString text;
    QFont font;
    QRgb fill = 0;
    CaptionStyle style;
    qreal textWidth = 0;
    QSizeF documentSize;
    QTransform toImage;
    QSize size;
    qreal opacity = 1;
    qreal ratio = 1;

    bool operator==(const RenderKey &o) const
    {
        return fill == o.fill && size == o.size && toImage == o.toImage && opacity == o.opacity &&
               ratio == o.ratio && textWidth == o.textWidth && documentSize == o.documentSize &&
               style == o.style && text == o.text && font == o.font;
    }
};

uint qHash(const RenderKey &k, uint seed = 0)
{
    uint h = ::qHash(k.text, seed);
    h = h * 31 + ::qHash(k.font, seed);
    h = h * 31 + k.fill;
    h = h * 31 + uint(k.size.width()) * 8191u + uint(k.size.height());
    h = h * 31 + ::qHash(k.toImage.dx(), seed) + ::qHash(k.toImage.m11(), seed);
    return h;
}

// Rendered captions by the bytes they hold, the least recently drawn given up first. The
// canvas, the desktop copy and a burn-in share it; an export may draw from its own thread.
struct RenderCache
{
    QMutex mutex;
    QCache<RenderKey, QImage> images{int(CaptionRenderer::CacheBytes / 1024)};
};

RenderCache &renderCache()
{
    static RenderCache *cache = new RenderCache;
    return *cache;
}

// A rendering is kept only within this size; a larger one (a caption zoomed far in) is drawn
// for the part shown, every time.
constexpr qint64 MaxCachedPixels = 4LL * 1024 * 1024;

} // namespace

void CaptionRenderer::setText(QTextDocument *doc, const QString &text, bool markup)
{
    if (!markup) {
        doc->setPlainText(text);
        return;
    }
    kxa::markup::fillDocument(doc, text);
}

void CaptionRenderer::setUp(QTextDocument *doc, const QString &text, const QFont &font,
                            const CaptionStyle &style, qreal wrapWidth)
{
    doc->setDefaultFont(font);
    setText(doc, text, style.markup);
    layout(doc, style, wrapWidth);
}

void CaptionRenderer::layout(QTextDocument *doc, const CaptionStyle &style, qreal wrapWidth)
{
    const bool wraps = style.wrap && wrapWidth > 0;
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(style.alignment());
    // Long words break too, so that no line runs past the width.
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    if (option.alignment() != doc->defaultTextOption().alignment() ||
        option.wrapMode() != doc->defaultTextOption().wrapMode())
        doc->setDefaultTextOption(option);
    if (wraps) {
        if (doc->textWidth() != wrapWidth)
            doc->setTextWidth(wrapWidth);
        return;
    }
    // Unwrapped lines keep their natural widths whatever the document's width is. An aligned
    // caption lays them out across its box (or across the widest line when that is wider), so
    // that the text, centred on the caption, fills the box and its lines sit where they are
    // aligned to; without a box they align in the widest line.
    qreal width = -1;
    if (style.align != CaptionStyle::AlignNatural)
        width = qMax(doc->idealWidth(), wrapWidth);
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
}

QRectF CaptionRenderer::boundingRect(const QTextDocument *doc, const CaptionStyle &style)
{
    return QRectF(QPointF(0, 0), doc->size()) + style.reach(doc->documentMargin());
}

void CaptionRenderer::paint(QPainter *painter, const QTextDocument *doc, const QColor &fill,
                            const CaptionStyle &style, const QString &key)
{
    const QRectF bounds = boundingRect(doc, style);
    if (bounds.isEmpty())
        return;
    const QTransform device = painter->deviceTransform();
    const QRectF clip =
        painter->hasClipping() ? device.mapRect(painter->clipBoundingRect()) : QRectF();
    // What logical coordinates are without a transform: the device's pixel ratio and any
    // redirection. An image drawn there at that ratio lands on whole device pixels.
    painter->save();
    painter->resetTransform();
    const QTransform base = painter->deviceTransform();
    painter->restore();
    const bool aligned = device.type() <= QTransform::TxScale && device.m11() > 0 &&
                         device.m22() > 0 && base.type() <= QTransform::TxScale && base.m11() > 0 &&
                         qFuzzyCompare(base.m11(), base.m22());
    QTransform toImage;
    QRect area; // device pixels when aligned
    qreal ratio = 1;
    qreal scale = 1;
    bool keep = !key.isEmpty();
    if (aligned) {
        // Drawn in device pixels, the document at its fractional place among them: the pixels
        // drawing it straight onto the device gives.
        ratio = base.m11();
        const QRectF shown = device.mapRect(bounds);
        area = QRect(QPoint(qFloor(shown.left()), qFloor(shown.top())),
                     QPoint(qCeil(shown.right()) - 1, qCeil(shown.bottom()) - 1));
        if (qint64(area.width()) * area.height() > MaxCachedPixels && !clip.isNull()) {
            // Zoomed far in: only the part shown, with all the shadow gathers from around it.
            const int reach = qCeil(
                (style.shadowBlur + style.shadowOffset.manhattanLength() + style.outlineWidth + 2) *
                qMax(device.m11(), device.m22()));
            area &= clip.toAlignedRect().adjusted(-reach, -reach, reach, reach);
            keep = false;
        }
        toImage = QTransform(device.m11(), 0, 0, device.m22(), device.dx() - area.left(),
                             device.dy() - area.top());
    } else {
        // Turned or mirrored: drawn at the device's scale, then mapped as the painter maps.
        scale = qBound<qreal>(0.01, qSqrt(qAbs(device.determinant())), 64.0);
        toImage = QTransform::fromScale(scale, scale).translate(-bounds.left(), -bounds.top());
        area = QRect(0, 0, qCeil(bounds.width() * scale), qCeil(bounds.height() * scale));
    }
    if (area.isEmpty() || qint64(area.width()) * area.height() > MaxMaskPixels)
        return;
    keep = keep && qint64(area.width()) * area.height() <= MaxCachedPixels;

    RenderKey k;
    QImage image;
    if (keep) {
        k = RenderKey{
            key,     doc->defaultFont(), fill.rgba(),        style, doc->textWidth(), doc->size(),
            toImage, area.size(),        painter->opacity(), ratio};
        RenderCache &cache = renderCache();
        QMutexLocker lock(&cache.mutex);
        if (const QImage *known = cache.images.object(k))
            image = *known;
    }
    if (image.isNull()) {
        image = drawLayers(doc, fill, style, area.size(), toImage, painter->opacity(), ratio);
        if (keep && !image.isNull()) {
            RenderCache &cache = renderCache();
            QMutexLocker lock(&cache.mutex);
            cache.images.insert(k, new QImage(image),
                                int(qMax<qint64>(1, image.sizeInBytes() / 1024)));
        }
    }
    if (image.isNull())
        return;
    painter->save();
    painter->setOpacity(1.0);
    if (aligned) {
        painter->resetTransform();
        painter->drawImage(base.inverted().map(QPointF(area.topLeft())), image);
    } else {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(bounds.topLeft(), QSizeF(area.size()) / scale), image);
    }
    painter->restore();
}

void CaptionRenderer::clearCache()
{
    RenderCache &cache = renderCache();
    QMutexLocker lock(&cache.mutex);
    cache.images.clear();
}

qint64 CaptionRenderer::cachedBytes()
{
    RenderCache &cache = renderCache();
    QMutexLocker lock(&cache.mutex);
    return qint64(cache.images.totalCost()) * 1024;
}

QImage CaptionRenderer::render(const QString &text, const QFont &font, const QColor &fill,
                               const CaptionStyle &style, qreal wrapWidth, const QSizeF &scale,
                               const QSize &size, qreal opacity)
{
    if (size.isEmpty() || qint64(size.width()) * size.height() > MaxMaskPixels ||
        !(scale.width() > 0) || !(scale.height() > 0))
        return QImage();
    const bool keep = qint64(size.width()) * size.height() <= MaxCachedPixels;
    // No document size: a key made from the inputs alone, never one of a laid-out document.
    const RenderKey k{text,
                      font,
                      fill.rgba(),
                      style,
                      wrapWidth,
                      QSizeF(-1, -1),
                      QTransform::fromScale(scale.width(), scale.height()),
                      size,
                      opacity,
                      1};
    if (keep) {
        RenderCache &cache = renderCache();
        QMutexLocker lock(&cache.mutex);
        if (const QImage *known = cache.images.object(k))
            return *known;
    }
    QTextDocument doc;
    setUp(&doc, text, font, style, wrapWidth);
    const QRectF bounds = boundingRect(&doc, style);
    QImage image;
    if (bounds.isEmpty()) {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    } else {
        const QTransform toImage(scale.width(), 0, 0, scale.height(),
                                 -bounds.left() * scale.width(), -bounds.top() * scale.height());
        image = drawLayers(&doc, fill, style, size, toImage, opacity, 1);
    }
    if (keep && !image.isNull()) {
        RenderCache &cache = renderCache();
        QMutexLocker lock(&cache.mutex);
        cache.images.insert(k, new QImage(image), int(qMax<qint64>(1, image.sizeInBytes() / 1024)));
    }
    return image;
}

} // namespace kx
