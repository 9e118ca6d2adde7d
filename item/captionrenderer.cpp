#include "item/captionrenderer.h"

#include "kxalib/markup.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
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
// inked part of the mask and as far around it as the passes reach is worked on.
void blurAlpha(QImage *mask, int radius)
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
        return;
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
}

QImage tinted(const QImage &mask, const QColor &color)
{
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const QRgb c = color.rgba();
    const quint32 a = quint32(qAlpha(c)), r = quint32(qRed(c)), g = quint32(qGreen(c)),
                  b = quint32(qBlue(c));
    QRgb shade[256];
    for (quint32 v = 0; v < 256; ++v) {
        const quint32 m = v * a; // 0 .. 255 * 255
        shade[v] = qRgba(int(r * m / 65025), int(g * m / 65025), int(b * m / 65025), int(m / 255));
    }
    const int w = mask.width(), h = mask.height();
    for (int y = 0; y < h; ++y) {
        const uchar *src = mask.constScanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = shade[src[x]];
    }
    return out;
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
    blurAlpha(&half, radius / 2);
    // Back to full size by bilinear interpolation, half-pixel centres.
    std::vector<int> x0(static_cast<size_t>(w)), x1(static_cast<size_t>(w)),
        fx(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        const qreal sx = qBound<qreal>(0, (x + 0.5) / 2 - 0.5, hw - 1);
        x0[size_t(x)] = int(sx);
        x1[size_t(x)] = qMin(int(sx) + 1, hw - 1);
        fx[size_t(x)] = int((sx - int(sx)) * 256);
    }
    for (int y = 0; y < h; ++y) {
        const qreal sy = qBound<qreal>(0, (y + 0.5) / 2 - 0.5, hh - 1);
        const int y0 = int(sy), y1 = qMin(y0 + 1, hh - 1);
        const int fy = int((sy - y0) * 256);
        const uchar *r0 = half.constScanLine(y0);
        const uchar *r1 = half.constScanLine(y1);
        uchar *out = mask->scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int a = x0[size_t(x)], b = x1[size_t(x)], f = fx[size_t(x)];
            const int top = r0[a] * (256 - f) + r0[b] * f;
            const int bottom = r1[a] * (256 - f) + r1[b] * f;
            out[x] = uchar((top * (256 - fy) + bottom * fy + (1 << 15)) >> 16);
        }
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
    std::vector<uchar> upper(static_cast<size_t>(w) + 1), lower(static_cast<size_t>(w) + 1);
    const auto moved = [&](int sy, std::vector<uchar> &line) {
        std::fill(line.begin(), line.end(), uchar(0));
        if (sy < 0 || sy >= h)
            return false;
        const uchar *src = mask.constScanLine(sy);
        const int from = qMax(0, ix), to = qMin(w, w + ix);
        if (from < to)
            memcpy(line.data() + 1 + from, src + from - ix, size_t(to - from));
        return true;
    };
    for (int y = 0; y < h; ++y) {
        const bool a = moved(y - iy, upper);
        const bool b = fy && moved(y - iy - 1, lower);
        if (!a && !b)
            continue;
        const uchar *p = upper.data(), *q = lower.data();
        uchar *line = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int top = p[x + 1] * (256 - fx) + p[x] * fx;
            const int bottom = q[x + 1] * (256 - fx) + q[x] * fx;
            line[x] = uchar((top * (256 - fy) + bottom * fy + (1 << 15)) >> 16);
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
    // Per row, how far each pixel is from the nearest column with a glyph pixel within reach
    // above or below it: pixels with none within reach across are skipped.
    std::vector<int> nearest(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const quint16 *v = rows.data() + y * w;
        uchar *o = out.scanLine(y);
        int last = -(1 << 20);
        for (int x = 0; x < w; ++x) {
            if (v[x] < far)
                last = x;
            nearest[x] = x - last;
        }
        last = 1 << 20;
        for (int x = w - 1; x >= 0; --x) {
            if (v[x] < far)
                last = x;
            nearest[x] = qMin(nearest[x], last - x);
        }
        for (int x = 0; x < w; ++x) {
            if (v[x] == 0) {
                o[x] = 255;
                continue;
            }
            if (nearest[x] > rx)
                continue;
            float best = reach2;
            // Outward from the pixel's own column; no farther column can be nearer.
            for (int dx = 0; dx <= rx && across[dx] < best; ++dx) {
                if (x - dx >= 0 && v[x - dx] < far)
                    best = qMin(best, across[dx] + down[v[x - dx]]);
                if (x + dx < w && v[x + dx] < far)
                    best = qMin(best, across[dx] + down[v[x + dx]]);
            }
            if (best < reach2) {
                const float coverage = qBound(0.0f, edge - std::sqrt(best), 1.0f);
                o[x] = uchar(coverage * 255.0f + 0.5f);
            }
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
        QImage mask = shifted(shape, style.shadowOffset.x() * toImage.m11(),
                              style.shadowOffset.y() * toImage.m22());
        if (!mask.isNull()) {
            QImage soft = mask;
            const int radius = qRound(style.shadowBlur * qSqrt(qAbs(toImage.determinant())) / 3.0);
            if (radius > 0)
                blurMask(&soft, radius);
            p.resetTransform();
            p.drawImage(0, 0, tinted(soft, style.shadowColor));
        }
    }

    if (!outline.isNull()) {
        p.resetTransform();
        p.drawImage(0, 0, tinted(outline, style.outlineColor));
    }
    if (!glyphs.isNull() && !style.markup) {
        // One colour: the glyphs' mask in it is the fill.
        p.resetTransform();
        p.drawImage(0, 0, tinted(glyphs, fill));
    } else {
        p.setTransform(toImage);
        drawFill(&p, doc, fill);
    }
    p.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

// What a rendered caption depends on. The text names the document's content; the mapping is
// the document's scale and its place within the image's pixels.
struct RenderKey
{
    QString text;
    QString font;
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
        k = RenderKey{key,
                      doc->defaultFont().toString(),
                      fill.rgba(),
                      style,
                      doc->textWidth(),
                      doc->size(),
                      toImage,
                      area.size(),
                      painter->opacity(),
                      ratio};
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
                               const CaptionStyle &style, qreal wrapWidth, qreal scale,
                               QRectF *bounds)
{
    QTextDocument doc;
    setUp(&doc, text, font, style, wrapWidth);
    const QRectF rect = boundingRect(&doc, style);
    if (bounds)
        *bounds = rect;
    const int w = qCeil(rect.width() * scale), h = qCeil(rect.height() * scale);
    if (w <= 0 || h <= 0 || qint64(w) * h > MaxMaskPixels)
        return QImage();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-rect.topLeft());
    paint(&painter, &doc, fill, style, text);
    return image;
}

} // namespace kx
