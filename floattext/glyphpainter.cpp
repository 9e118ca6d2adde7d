/*
 * Draws a caption's text straight into a 32-bit straight-alpha image from the shared glyph cache,
 * as a painter would lay it out, or answers false so the caller paints it instead. drawCachedText
 * lays the text out against the image's font, splits each scaled glyph position into a whole pixel
 * and a phase with place, takes that phase's mask from GlyphCache, and blends it in through an Ink
 * table and over. Decorated fonts and text that prepareText refuses return false before anything
 * is drawn; a colour glyph returns false midway, with the glyphs before it already drawn.
 */
#include "floattext/glyphpainter.h"

#include "floattext/glyphcache.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <QtMath>

namespace kx {

namespace {

// The text as QPainter lays it out: line breaks become line separators, tabs and carriage
// returns spaces. Text with length variants is left to the painter.
bool prepareText(QString *text)
{
    for (QChar &c : *text) {
        switch (c.unicode()) {
        case '\n':
            c = QChar::LineSeparator;
            break;
        case '\r':
        case '\t':
            c = QLatin1Char(' ');
            break;
        case 0x9c:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Premultiplied source over a straight-alpha pixel, back to straight alpha.
inline QRgb over(QRgb source, QRgb pixel)
{
    // The share of the old pixel that survives: a fully opaque source leaves none of it.
    const uint keep = 255 - qAlpha(source);
    const QRgb d = qPremultiply(pixel);
    const auto mul = [keep](uint v) { return (v * keep + 127) / 255; };
    // Example: a premultiplied source of alpha 128 over an opaque pixel keeps 127 of it, so the
    // result has alpha 128 + 127 = 255.
    return qUnpremultiply(
        qRgba(int(qRed(source) + mul(qRed(d))), int(qGreen(source) + mul(qGreen(d))),
              int(qBlue(source) + mul(qBlue(d))), int(qAlpha(source) + mul(qAlpha(d)))));
}

struct Ink
{
    QRgb onClear[256]; // the pixel a coverage gives over a transparent one
    QRgb premultiplied[256];

    explicit Ink(const QColor &color)
    {
        const QRgb c = color.rgba();
        for (int cover = 0; cover < 256; ++cover) {
            // Coverage scales the colour's own alpha, rounded: coverage 128 of alpha 255 gives
            // 128. Zero coverage gives a fully transparent 0.
            const int a = (cover * qAlpha(c) + 127) / 255;
            onClear[cover] = a ? qRgba(qRed(c), qGreen(c), qBlue(c), a) : 0;
            premultiplied[cover] = qPremultiply(onClear[cover]);
        }
    }
};

void composite(uchar *bits, qsizetype bytesPerLine, const QSize &size, const GlyphCache::Mask &mask,
               int x0, int y0, const Ink &ink)
{
    const QImage &m = mask.image;
    // Clips the mask to the image: with x0 = -3, the first three mask columns fall left of the
    // image and are skipped.
    const int left = qMax(0, -x0);
    const int top = qMax(0, -y0);
    const int right = qMin(m.width(), size.width() - x0);
    const int bottom = qMin(m.height(), size.height() - y0);
    if (left >= right || top >= bottom)
        return;
    const uchar *maskBits = m.constBits();
    const qsizetype maskBytesPerLine = m.bytesPerLine();
    for (int y = top; y < bottom; ++y) {
        const uchar *src = maskBits + y * maskBytesPerLine;
        auto *dst = reinterpret_cast<QRgb *>(bits + (y0 + y) * bytesPerLine) + x0;
        for (int x = left; x < right; ++x) {
            const uint cover = src[x];
            if (!cover)
                continue;
            const QRgb d = dst[x];
            // Over a transparent pixel the table already holds the result, so only pixels with ink
            // are blended.
            dst[x] = qAlpha(d) ? over(ink.premultiplied[cover], d) : ink.onClear[cover];
        }
    }
}

// Splits a position into a whole pixel and a phase of GlyphCache::Phases per pixel.
inline void place(qreal v, int *pixel, int *phase)
{
    // Rounds to the nearest quarter pixel and floors, so the phase is always 0 to 3: v = -0.3
    // gives q = -1, pixel -1 and phase 3, that is -0.25.
    const qint64 q = qRound64(v * GlyphCache::Phases);
    const qint64 whole =
        q >= 0 ? q / GlyphCache::Phases : -((-q + GlyphCache::Phases - 1) / GlyphCache::Phases);
    *pixel = int(whole);
    *phase = int(q - whole * GlyphCache::Phases);
}

} // namespace

bool drawCachedText(QImage &image, const QString &text, const QFont &font, const QColor &color,
                    const QSizeF &box, qreal scale)
{
    // Underline, overline and strike-out are not drawn by this path.
    if (font.underline() || font.overline() || font.strikeOut())
        return false;
    QString laid = text;
    if (!prepareText(&laid))
        return false;

    // The font as a painter on this image holds it.
    const QFont deviceFont(font.resolve(QFont()), &image);
    QTextLayout layout(laid, deviceFont, &image);
    layout.setTextOption(QTextOption());
    layout.setCacheEnabled(true);
    const qreal leading = QFontMetricsF(deviceFont).leading();
    // Starting at minus the leading means the first line gets no leading above it.
    qreal height = -leading;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax<qreal>(0, box.width()));
        height += leading;
        // Lines sit on whole pixels; those below the box are not laid out.
        height = qCeil(height);
        line.setPosition(QPointF(0, height));
        height += line.height();
        // The line that reaches the box's bottom is still kept; only the lines after it are not
        // laid out.
        if (height >= box.height())
            break;
    }
    layout.endLayout();

    const Ink ink(color.isValid() ? color : QColor(Qt::black));
    GlyphCache &cache = GlyphCache::instance();
    uchar *bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const QSize size = image.size();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun &run : runs) {
        const QRawFont rawFont = run.rawFont();
        const QVector<quint32> glyphs = run.glyphIndexes();
        const QVector<QPointF> positions = run.positions();
        // Glyphs this small are drawn on whole pixel rows, so their vertical phase stays 0.
        const bool wholeRows = rawFont.pixelSize() * scale < GlyphCache::QtCachedGlyphSize;
        for (int i = 0; i < glyphs.size(); ++i) {
            int x, y, phaseX, phaseY = 0;
            place(positions[i].x() * scale, &x, &phaseX);
            if (wholeRows)
                y = qRound(positions[i].y() * scale);
            else
                place(positions[i].y() * scale, &y, &phaseY);
            // The pointer is only good until the next mask call, so it is used before the loop
            // asks again.
            const GlyphCache::Mask *mask = cache.mask(rawFont, scale, glyphs[i], phaseX, phaseY);
            // A glyph with colours of its own cannot be tinted as a mask, so the painter takes
            // over.
            if (mask->colour)
                return false;
            if (!mask->image.isNull())
                composite(bits, bytesPerLine, size, *mask, x + mask->offset.x(),
                          y + mask->offset.y(), ink);
        }
    }
    return true;
}

} // namespace kx
