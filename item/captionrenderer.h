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
// burned-in export all draw through here, so the three look the same. From the bottom up: a
// box behind each line, the shadow, the outline (under the fill, never over it) and the text's
// own fill as the document draws it. Plain captions never come here; they keep the text
// item's own painting.
class CaptionRenderer final
{
public:
    // The last shadow drawn, for a caller that paints the same caption again and again.
    struct ShadowCache
    {
        quint64 content = 0;
        QString font;
        qreal textWidth = -1;
        QSizeF documentSize;
        CaptionStyle style;
        qreal scale = 0;
        QImage image;
        QRectF target;
    };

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

    // Draws the document in document coordinates. contentSerial names the document's content
    // for the cache; without a cache it is not used.
    static void paint(QPainter *painter, const QTextDocument *doc, const QColor &fill,
                      const CaptionStyle &style, ShadowCache *cache = nullptr,
                      quint64 contentSerial = 0);

    // The caption drawn at the given scale into a transparent image whose top-left is the
    // bounding rectangle's top-left (returned through bounds). A video export composites it.
    static QImage render(const QString &text, const QFont &font, const QColor &fill,
                         const CaptionStyle &style, qreal wrapWidth, qreal scale,
                         QRectF *bounds = nullptr);
};

} // namespace kx
