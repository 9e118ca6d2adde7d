#include "item/captionrenderer.h"

#include "item/glyphpieces.h"
#include "item/shadowmask.h"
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
// pixels that no layer covers are passed over whole; where a layer covers a pixel fully in an
// opaque colour, nothing under it counts.
template <int Count> void layOverRows(QImage *image, const Layer *const *layers)
{
    const int w = image->width(), h = image->height();
    bool hides[Count];
    for (int i = 0; i < Count; ++i)
        hides[i] = qAlpha(layers[i]->shade[255]) == 255;
    for (int y = 0; y < h; ++y) {
        const uchar *m[Count];
        for (int i = 0; i < Count; ++i)
            m[i] = layers[i]->mask->constScanLine(y);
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
                // The topmost layer that covers the pixel fully in an opaque colour: what lies
                // under it does not count.
                int from = Count - 1;
                while (from >= 0 && !(hides[from] && m[from][x] == 255))
                    --from;
                QRgb d = from >= 0 ? layers[from]->shade[255] : dst[x];
                for (int i = from + 1; i < Count; ++i) {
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

// The outline: the glyphs grown by its width, every pixel within that distance of a glyph's
// pixel, the last pixel antialiased. Grown glyphs are what a pen of twice the width drawn along
// their edges with round joins covers with them; measuring distances costs a fraction of
// stroking the outlines of large glyphs. width is in the document's units, sx and sy its scale.
QImage grown(const QImage &glyphs, qreal width, qreal sx, qreal sy)
{
    QImage out(glyphs.size(), QImage::Format_Alpha8);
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

    // Only the glyphs' box and as far around it as the outline reaches is worked on.
    const QRect ink = inkBounds(glyphs, 128);
    if (ink.isEmpty())
        return out;
    const QRect area = ink.adjusted(-rx, -ry, rx, ry).intersected(glyphs.rect());
    const int x0 = area.left(), y0 = area.top();
    const int w = area.width(), h = area.height();

    // Rows up or down to the nearest glyph pixel in each column.
    std::vector<quint16> rows(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::vector<quint16> run(static_cast<size_t>(w), static_cast<quint16>(far));
    for (int y = 0; y < h; ++y) {
        const uchar *g = glyphs.constScanLine(y0 + y) + x0;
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
        uchar *o = out.scanLine(y0 + y) + x0;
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
            m.setPen(Qt::black);
            if (!drawGlyphsInPieces(&m, doc))
                drawFill(&m, doc, Qt::black);
        }
    }
    QImage outline;
    if (style.hasOutline() && !glyphs.isNull())
        outline = grown(glyphs, style.outlineWidth, toImage.m11(), toImage.m22());

    QImage shadow;
    if (style.hasShadow() && !glyphs.isNull()) {
        const int radius = qRound(style.shadowBlur * qSqrt(qAbs(toImage.determinant())) / 3.0);
        shadow = shadowMask(glyphs, outline, style.shadowOffset.x() * toImage.m11(),
                            style.shadowOffset.y() * toImage.m22(), radius);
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
