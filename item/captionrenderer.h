#pragma once

#include "item/captionstyle.h"

#include <QImage>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;
class QTextDocument;

namespace kx {

// The one place that draws a styled caption. The canvas text item, the desktop copy and a
// burned-in export all draw through here, so the three look the same, and share what it has
// rendered. From the bottom up: a box behind each line, the shadow, the outline (under the
// fill, never over it) and the text's own fill as the document draws it. Plain captions never
// come here; they keep the text item's own painting.
class CaptionRenderer final
{
public:
    // The most the rendered captions kept for the next paint may hold.
    static constexpr qint64 CacheBytes = 64LL * 1024 * 1024;

    // Fills the document with the caption's text: as it is, or with markup its tags drawn as
    // runs of their own look.
    static void setText(QTextDocument *doc, const QString &text, bool markup);
    // A document laid out as a styled caption: the text in the font (as setText fills it),
    // lines aligned as the style says, wrapped at wrapWidth when the style wraps.
    static void setUp(QTextDocument *doc, const QString &text, const QFont &font,
                      const CaptionStyle &style, qreal wrapWidth);
    // Applies the style's alignment and wrapping to a document that already holds the text.
    static void layout(QTextDocument *doc, const CaptionStyle &style, qreal wrapWidth);

    // The document's rectangle grown by everything the style draws around it.
    static QRectF boundingRect(const QTextDocument *doc, const CaptionStyle &style);

    // Draws the document in document coordinates: rendered into an image in the device's
    // pixels and composited. key names the document's content (the caption's text as stored);
    // with it the image is kept, under everything else it depends on, for the next paint of
    // the same caption anywhere. Without a key it is drawn the same way and not kept.
    static void paint(QPainter *painter, const QTextDocument *doc, const QColor &fill,
                      const CaptionStyle &style, const QString &key = QString());
    // Forgets every rendered caption kept.
    static void clearCache();
    static qint64 cachedBytes();

    // The caption drawn into a transparent, premultiplied image of the given size: the document
    // as setUp lays it out, scaled by scale, its bounding rectangle's top-left at the image's,
    // everything faded by opacity. What the desktop copy shows. Kept with the canvas's
    // renderings under these inputs, so that the same caption asked for again is neither laid
    // out nor drawn.
    static QImage render(const QString &text, const QFont &font, const QColor &fill,
                         const CaptionStyle &style, qreal wrapWidth, const QSizeF &scale,
                         const QSize &size, qreal opacity = 1);
};

} // namespace kx
