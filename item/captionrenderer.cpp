#include "item/captionrenderer.h"

#include "kxalib/markup.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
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

// The outlines of every glyph as the document places them, with underline and strike-out: along
// the whole line, or with runs of their own look along each run.
QPainterPath glyphPath(const QTextDocument *doc, bool runs)
{
    QPainterPath path;
    forEachLine(doc, [&path, runs](const QTextLine &line, const QPointF &origin) {
        const QRectF whole = line.naturalTextRect().translated(origin);
        for (const QGlyphRun &run : line.glyphRuns()) {
            QRectF text = whole;
            if (runs) {
                const QRectF own = run.boundingRect().translated(origin);
                text.setLeft(own.left());
                text.setRight(own.right());
            }
            const QRawFont font = run.rawFont();
            const QVector<quint32> glyphs = run.glyphIndexes();
            const QVector<QPointF> positions = run.positions();
            for (int i = 0; i < glyphs.size(); ++i)
                path.addPath(font.pathForGlyph(glyphs[i]).translated(positions[i] + origin));
            const qreal thickness = qMax<qreal>(1.0, font.lineThickness());
            const qreal baseline = origin.y() + line.y() + line.ascent();
            if (run.underline())
                path.addRect(QRectF(text.left(), baseline + font.underlinePosition(), text.width(),
                                    thickness));
            if (run.strikeOut())
                path.addRect(
                    QRectF(text.left(), baseline - font.ascent() / 3.0, text.width(), thickness));
            if (run.overline())
                path.addRect(
                    QRectF(text.left(), baseline - font.ascent(), text.width(), thickness));
        }
    });
    return path;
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

QPen outlinePen(const CaptionStyle &style, const QColor &color)
{
    // Twice the width: the inner half lies under the fill.
    return QPen(color, 2.0 * style.outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawFill(QPainter *painter, const QTextDocument *doc, const QColor &fill)
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, fill);
    doc->documentLayout()->draw(painter, context);
}

// Three box blurs in a row come close to a Gaussian; each pass reaches radius pixels.
void boxBlur(uchar *data, int length, int step, int radius, uchar *scratch)
{
    const int window = 2 * radius + 1;
    const quint32 inverse = (1u << 24) / quint32(window);
    for (int i = 0; i < length; ++i)
        scratch[i] = data[i * step];
    quint32 sum = 0;
    for (int i = 0; i < qMin(radius, length); ++i)
        sum += scratch[i];
    for (int i = 0; i < length; ++i) {
        if (i + radius < length)
            sum += scratch[i + radius];
        data[i * step] = uchar((sum * inverse) >> 24);
        if (i - radius >= 0)
            sum -= scratch[i - radius];
    }
}

void blurAlpha(QImage *mask, int radius)
{
    const int w = mask->width(), h = mask->height();
    QVarLengthArray<uchar, 4096> scratch(qMax(w, h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            boxBlur(mask->scanLine(y), w, 1, radius, scratch.data());
        uchar *bits = mask->bits();
        const int stride = mask->bytesPerLine();
        for (int x = 0; x < w; ++x)
            boxBlur(bits + x, h, stride, radius, scratch.data());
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
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *src = mask.constScanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const quint32 m = quint32(src[x]) * a; // 0 .. 255 * 255
            dst[x] =
                qRgba(int(r * m / 65025), int(g * m / 65025), int(b * m / 65025), int(m / 255));
        }
    }
    return out;
}

qreal deviceScale(const QPainter *painter)
{
    const QTransform t = painter->deviceTransform();
    return qBound<qreal>(0.01, qSqrt(qAbs(t.determinant())), 64.0);
}

// The shadow of outline and fill, blurred and coloured, and where it goes in document
// coordinates.
bool drawShadowImage(const QTextDocument *doc, const CaptionStyle &style,
                     const QPainterPath &glyphs, qreal scale, QImage *image, QRectF *target)
{
    const qreal reach = (style.hasOutline() ? style.outlineWidth : 0) + 1.0 + style.shadowBlur;
    const QRectF shape = QRectF(QPointF(0, 0), doc->size()).adjusted(-reach, -reach, reach, reach);
    const int w = qCeil(shape.width() * scale), h = qCeil(shape.height() * scale);
    if (w <= 0 || h <= 0 || qint64(w) * h > MaxMaskPixels)
        return false;
    QImage mask(w, h, QImage::Format_Alpha8);
    if (mask.isNull())
        return false;
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-shape.topLeft());
        if (style.hasOutline())
            p.strokePath(glyphs, outlinePen(style, Qt::black));
        drawFill(&p, doc, Qt::black);
    }
    const int radius = qRound(style.shadowBlur * scale / 3.0);
    if (radius > 0)
        blurAlpha(&mask, radius);
    *image = tinted(mask, style.shadowColor);
    *target = QRectF(shape.topLeft() + QPointF(style.shadowOffset), QSizeF(w / scale, h / scale));
    return !image->isNull();
}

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
                            const CaptionStyle &style, ShadowCache *cache, quint64 contentSerial)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (style.hasBox())
        painter->fillPath(boxPath(doc, style), style.boxColor);

    QPainterPath glyphs;
    if (style.hasOutline() || style.hasShadow())
        glyphs = glyphPath(doc, style.markup);

    if (style.hasShadow()) {
        const qreal scale = deviceScale(painter);
        QImage shadow;
        QRectF target;
        const QString font = cache ? doc->defaultFont().toString() : QString();
        if (cache && cache->content == contentSerial && cache->font == font &&
            cache->textWidth == doc->textWidth() && cache->documentSize == doc->size() &&
            cache->style == style && cache->scale == scale && !cache->image.isNull()) {
            shadow = cache->image;
            target = cache->target;
        } else if (drawShadowImage(doc, style, glyphs, scale, &shadow, &target) && cache) {
            *cache = ShadowCache{contentSerial, font,  doc->textWidth(), doc->size(),
                                 style,         scale, shadow,           target};
        }
        if (!shadow.isNull()) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, shadow);
        }
    }

    if (style.hasOutline())
        painter->strokePath(glyphs, outlinePen(style, style.outlineColor));
    painter->restore();

    drawFill(painter, doc, fill);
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
    paint(&painter, &doc, fill, style);
    return image;
}

} // namespace kx
