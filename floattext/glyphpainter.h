#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace kx {

// Draws text into image as QPainter::drawText(QRectF(0, 0, box), text, QTextOption()) does under
// a painter scaled by scale: the same lines and glyph positions, but each glyph taken from the
// shared GlyphCache and composited premultiplied. Returns false, having drawn nothing or only
// part, when the text needs the painter: decorated fonts and glyphs with colours of their own.
bool drawCachedText(QImage &image, const QString &text, const QFont &font, const QColor &color,
                    const QSizeF &box, qreal scale);

} // namespace kx
