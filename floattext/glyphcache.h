#pragma once

#include <QCache>
#include <QImage>
#include <QRawFont>

namespace kx {

// Alpha masks of glyphs at the size the floating caption shows them, shared by every caption of
// the process and bounded in bytes: the least recently drawn masks go first. A caption that
// comes back, or another caption in the same font, draws from here instead of rasterising again.
class GlyphCache final
{
public:
    // Pen positions are kept to a quarter of a pixel along each axis.
    static constexpr int Phases = 4;
    static constexpr int DefaultMaxBytes = 16 * 1024 * 1024;
    // A painter draws glyphs smaller than this many pixels from Qt's own glyph cache, hinted
    // when not magnified and on whole pixels vertically; larger ones as outlines.
    static constexpr qreal QtCachedGlyphSize = 64;

    struct Mask
    {
        QImage image;        // Format_Alpha8; null for a glyph without ink
        QPoint offset;       // top-left of the image from the pen position
        bool colour = false; // a glyph with colours of its own: it cannot be drawn as a mask
    };

    static GlyphCache &instance();

    // The mask of glyph in font (as laid out) magnified by scale, with the pen phaseX/Phases and
    // phaseY/Phases of a pixel right of and below a whole pixel. The pointer stays valid until
    // the next call.
    const Mask *mask(const QRawFont &font, qreal scale, quint32 glyph, int phaseX, int phaseY);
    bool contains(const QRawFont &font, qreal scale, quint32 glyph, int phaseX, int phaseY) const;

    void clear();
    void setMaxBytes(int bytes);
    int maxBytes() const { return m_masks.maxCost(); }
    int bytes() const { return m_masks.totalCost(); }
    int count() const { return m_masks.count(); }

    struct Key
    {
        QRawFont font;
        qreal scale = 1;
        quint32 glyph = 0;
        int phaseX = 0;
        int phaseY = 0;
        bool operator==(const Key &o) const
        {
            return glyph == o.glyph && phaseX == o.phaseX && phaseY == o.phaseY &&
                   scale == o.scale && font == o.font;
        }
    };

private:
    GlyphCache();

    struct ScaledFont
    {
        QRawFont font;
        int rendered = 0;
    };
    // FreeType bitmaps of the font engine stop short of this many pixels a side.
    static constexpr int MaxBitmapSide = 255;

    ScaledFont *scaledFont(const QRawFont &font, qreal scale);
    Mask render(const Key &key);
    Mask rendered(const QRawFont &font, qreal scale, quint32 glyph);

    QCache<Key, Mask> m_masks{DefaultMaxBytes};
    Mask m_uncached; // a mask larger than the whole cache
    // Fonts at the size they are shown. Each keeps the glyphs it rendered, so it is replaced
    // after a while to bound that copy too.
    QCache<Key, ScaledFont> m_fonts{8};
};

uint qHash(const GlyphCache::Key &key, uint seed = 0);

} // namespace kx
