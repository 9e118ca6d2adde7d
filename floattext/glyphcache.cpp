#include "floattext/glyphcache.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>
#include <QtMath>
#include <cstring>

namespace kx {

namespace {

GlyphCache *s_instance = nullptr;

// A font at its shown size keeps its own copy of every glyph it rendered; after this many it is
// made afresh, which drops them.
constexpr int RenderedPerFont = 256;

// Moves a mask right and down by a fraction of a pixel: each pixel takes its share of the two
// (or four) it now overlaps. Done once per phase; the result is cached like any mask.
QImage shifted(const QImage &mask, int phaseX, int phaseY)
{
    constexpr int P = GlyphCache::Phases;
    const int w = mask.width();
    const int h = mask.height();
    const int ow = w + (phaseX ? 1 : 0);
    const int oh = h + (phaseY ? 1 : 0);
    QImage out(ow, oh, QImage::Format_Alpha8);
    if (out.isNull())
        return out;

    // Horizontal pass into whole numbers scaled by P, then the vertical pass.
    QVarLengthArray<quint16, 1024> rows(ow * (h + 2));
    std::memset(rows.data(), 0, size_t(rows.size()) * sizeof(quint16));
    const int wx1 = phaseX;
    const int wx0 = P - phaseX;
    for (int y = 0; y < h; ++y) {
        const uchar *src = mask.constScanLine(y);
        quint16 *dst = rows.data() + (y + 1) * ow;
        if (!phaseX) {
            for (int x = 0; x < w; ++x)
                dst[x] = quint16(src[x] * P);
            continue;
        }
        dst[0] = quint16(wx0 * src[0]);
        for (int x = 1; x < w; ++x)
            dst[x] = quint16(wx0 * src[x] + wx1 * src[x - 1]);
        dst[w] = quint16(wx1 * src[w - 1]);
    }
    const int wy1 = phaseY;
    const int wy0 = P - phaseY;
    for (int y = 0; y < oh; ++y) {
        const quint16 *cur = rows.data() + (y + 1) * ow;
        const quint16 *above = cur - ow;
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < ow; ++x)
            dst[x] = uchar((wy0 * cur[x] + wy1 * above[x] + P * P / 2) / (P * P));
    }
    return out;
}

int floorDiv(int v, int d)
{
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

// A mask rendered at Phases times the size, boxed down at the phase: exact coverage, as sharp as
// the glyph rendered at its phase.
QImage boxedDown(const QImage &big, QPoint bigOffset, int phaseX, int phaseY, QPoint *offset)
{
    constexpr int P = GlyphCache::Phases;
    const int sx = bigOffset.x() + phaseX;
    const int sy = bigOffset.y() + phaseY;
    const int left = floorDiv(sx, P);
    const int top = floorDiv(sy, P);
    const int dx = sx - left * P;
    const int dy = sy - top * P;
    const int w = (dx + big.width() + P - 1) / P;
    const int h = (dy + big.height() + P - 1) / P;
    QVarLengthArray<int, 1024> sums(w * h);
    std::memset(sums.data(), 0, size_t(sums.size()) * sizeof(int));
    for (int y = 0; y < big.height(); ++y) {
        const uchar *src = big.constScanLine(y);
        int *row = sums.data() + ((dy + y) / P) * w;
        for (int x = 0; x < big.width(); ++x)
            row[(dx + x) / P] += src[x];
    }
    QImage out(w, h, QImage::Format_Alpha8);
    if (out.isNull())
        return out;
    for (int y = 0; y < h; ++y) {
        uchar *dst = out.scanLine(y);
        const int *row = sums.data() + y * w;
        for (int x = 0; x < w; ++x)
            dst[x] = uchar((row[x] + P * P / 2) / (P * P));
    }
    *offset = QPoint(left, top);
    return out;
}

// The glyph's outline filled at the phase: for glyphs too large for the font engine's bitmaps,
// and for fonts that cannot be made at another size.
GlyphCache::Mask outlineMask(const GlyphCache::Key &key)
{
    GlyphCache::Mask m;
    QPainterPath path = key.font.pathForGlyph(key.glyph);
    if (path.isEmpty())
        return m;
    path.setFillRule(Qt::WindingFill);
    const qreal dx = qreal(key.phaseX) / GlyphCache::Phases;
    const qreal dy = qreal(key.phaseY) / GlyphCache::Phases;
    path = QTransform(key.scale, 0, 0, key.scale, dx, dy).map(path);
    const QRect box = path.controlPointRect().toAlignedRect();
    if (box.isEmpty())
        return m;
    m.image = QImage(box.size(), QImage::Format_Alpha8);
    if (m.image.isNull())
        return m;
    m.image.fill(0);
    m.offset = box.topLeft();
    QPainter painter(&m.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-box.topLeft());
    painter.fillPath(path, Qt::black);
    return m;
}

} // namespace

uint qHash(const GlyphCache::Key &key, uint seed)
{
    uint h = ::qHash(key.font, seed);
    h = h * 31 + ::qHash(key.scale, seed);
    h = h * 31 + key.glyph;
    return h * 31 + uint(key.phaseX * GlyphCache::Phases + key.phaseY);
}

GlyphCache::GlyphCache() = default;

GlyphCache &GlyphCache::instance()
{
    if (!s_instance) {
        s_instance = new GlyphCache;
        // Fonts must go while the application (and its font database) still exists.
        qAddPostRoutine([] {
            delete s_instance;
            s_instance = nullptr;
        });
    }
    return *s_instance;
}

const GlyphCache::Mask *GlyphCache::mask(const QRawFont &font, qreal scale, quint32 glyph,
                                         int phaseX, int phaseY)
{
    const Key key{font, scale, glyph, phaseX, phaseY};
    if (Mask *m = m_masks.object(key))
        return m;
    auto *m = new Mask(render(key));
    // The image plus what the entry itself costs, so that empty glyphs count too.
    const int cost = int(m->image.sizeInBytes()) + 64;
    if (cost > m_masks.maxCost()) {
        m_uncached = *m;
        delete m;
        return &m_uncached;
    }
    m_masks.insert(key, m, cost);
    return m;
}

bool GlyphCache::contains(const QRawFont &font, qreal scale, quint32 glyph, int phaseX,
                          int phaseY) const
{
    return m_masks.contains(Key{font, scale, glyph, phaseX, phaseY});
}

void GlyphCache::clear()
{
    m_masks.clear();
    m_fonts.clear();
    m_uncached = Mask();
}

void GlyphCache::setMaxBytes(int bytes)
{
    m_masks.setMaxCost(bytes);
}

GlyphCache::ScaledFont *GlyphCache::scaledFont(const QRawFont &font, qreal scale)
{
    const Key key{font, scale};
    ScaledFont *sf = m_fonts.object(key);
    if (sf && sf->rendered < RenderedPerFont)
        return sf;
    sf = new ScaledFont;
    sf->font = font;
    sf->font.setPixelSize(font.pixelSize() * scale);
    m_fonts.insert(key, sf);
    return sf;
}

GlyphCache::Mask GlyphCache::render(const Key &key)
{
    // Small magnified glyphs, which a painter draws unhinted at their phase, are rendered at
    // Phases times their size and boxed down at the phase. The others are rendered once and
    // moved: larger ones (a painter fills their outlines where they fall), and small ones at
    // their own size, which a painter draws hinted.
    const QRectF box = scaledFont(key.font, key.scale)->font.boundingRect(key.glyph);
    if (key.scale != 1 && key.font.pixelSize() * key.scale < QtCachedGlyphSize &&
        box.width() * Phases < MaxBitmapSide && box.height() * Phases < MaxBitmapSide) {
        Mask big = rendered(key.font, key.scale * Phases, key.glyph);
        if (!big.image.isNull() && !big.colour)
            big.image = boxedDown(big.image, big.offset, key.phaseX, key.phaseY, &big.offset);
        return big;
    }
    if (key.phaseX || key.phaseY) {
        Mask m = *mask(key.font, key.scale, key.glyph, 0, 0);
        if (!m.image.isNull() && !m.colour)
            m.image = shifted(m.image, key.phaseX, key.phaseY);
        return m;
    }
    Mask m = rendered(key.font, key.scale, key.glyph);
    if (m.image.isNull() && !box.isEmpty())
        return outlineMask(key);
    return m;
}

GlyphCache::Mask GlyphCache::rendered(const QRawFont &font, qreal scale, quint32 glyph)
{
    ScaledFont *sf = scaledFont(font, scale);
    Mask m;
    if (!sf->font.isValid())
        return outlineMask(Key{font, scale, glyph});
    ++sf->rendered;
    m.image = sf->font.alphaMapForGlyph(glyph, QRawFont::PixelAntialiasing);
    const QRectF box = sf->font.boundingRect(glyph);
    m.offset = QPoint(qFloor(box.x()), qFloor(box.y()));
    switch (m.image.format()) {
    case QImage::Format_Alpha8:
        break;
    case QImage::Format_Invalid:
        // Without a bitmap but with ink: larger than the engine renders.
        if (!box.isEmpty())
            return outlineMask(Key{font, scale, glyph});
        break;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        m.colour = true;
        break;
    default:
        m.image = m.image.convertToFormat(QImage::Format_Alpha8);
        break;
    }
    return m;
}

} // namespace kx
