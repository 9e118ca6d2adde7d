#include "item/glyphpieces.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <vector>

namespace kx {

namespace {

// Glyphs up to this many device pixels high come from the painter's glyph cache, drawn by
// another rasteriser; those are left to the document.
int cachedGlyphPixels()
{
    static const int pixels = [] {
        const int env = qEnvironmentVariableIntValue("QT_MAX_CACHED_GLYPH_SIZE");
        return env ? env : 64;
    }();
    return pixels;
}

// Nothing but glyphs: what else a document draws is drawn by the document.
bool onlyGlyphs(const QTextDocument *doc)
{
    const QTextFrame *root = doc->rootFrame();
    if (!root->childFrames().isEmpty() || root->frameFormat().border() > 0 ||
        root->frameFormat().hasProperty(QTextFormat::BackgroundBrush))
        return false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.textList() || block.blockFormat().hasProperty(QTextFormat::BackgroundBrush))
            return false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.fontUnderline() || f.fontOverline() || f.fontStrikeOut() ||
                f.hasProperty(QTextFormat::BackgroundBrush) || f.isImageFormat() ||
                f.objectType() != QTextFormat::NoObject || f.hasProperty(QTextFormat::TextOutline))
                return false;
        }
    }
    return true;
}

struct Glyph
{
    // The device columns it may touch: its box as the font measures it at its size, widened by
    // more than the outline, unhinted, may stand out of it.
    int left = 0, right = 0;
    quint32 index = 0;
    QPointF position;
};

struct Run
{
    QRawFont font;
    QPointF origin;
    std::vector<Glyph> glyphs;
};

} // namespace

bool drawGlyphsInPieces(QPainter *painter, const QTextDocument *doc)
{
    const QTransform m = painter->deviceTransform();
    if (m.type() > QTransform::TxScale || !onlyGlyphs(doc))
        return false;
    const qreal limit = qreal(cachedGlyphPixels()) * cachedGlyphPixels();
    const qreal det = qAbs(m.determinant());
    const int margin = qCeil(qAbs(m.m11())) + 1;
    // Each piece costs the font a new start on its outlines; a few glyphs to a piece keep both
    // that and the bands few.
    constexpr int perPiece = 3;
    std::vector<Run> runs;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QList<QGlyphRun> lineRuns = layout->lineAt(i).glyphRuns();
            for (const QGlyphRun &glyphRun : lineRuns) {
                Run run{glyphRun.rawFont(), layout->position(), {}};
                const qreal pixels = run.font.pixelSize();
                if (pixels * pixels * det <= limit)
                    return false;
                const QVector<quint32> indexes = glyphRun.glyphIndexes();
                const QVector<QPointF> positions = glyphRun.positions();
                run.glyphs.reserve(size_t(indexes.size()));
                for (int g = 0; g < indexes.size(); ++g) {
                    const QRectF shape = run.font.boundingRect(indexes[g]);
                    if (shape.isEmpty())
                        continue;
                    const QRectF shown = m.mapRect(shape.translated(positions[g] + run.origin));
                    run.glyphs.push_back(Glyph{qFloor(shown.left()) - margin,
                                               qCeil(shown.right()) + margin, indexes[g],
                                               positions[g]});
                }
                runs.push_back(std::move(run));
            }
        }
    }
    QVector<quint32> indexes;
    QVector<QPointF> positions;
    for (Run &run : runs) {
        std::sort(run.glyphs.begin(), run.glyphs.end(),
                  [](const Glyph &a, const Glyph &b) { return a.left < b.left; });
        for (size_t first = 0; first < run.glyphs.size();) {
            indexes.clear();
            positions.clear();
            int right = run.glyphs[first].right;
            size_t next = first;
            for (; next < run.glyphs.size() &&
                   (run.glyphs[next].left <= right || indexes.size() < perPiece);
                 ++next) {
                right = qMax(right, run.glyphs[next].right);
                indexes.append(run.glyphs[next].index);
                positions.append(run.glyphs[next].position);
            }
            QGlyphRun piece;
            piece.setRawFont(run.font);
            piece.setGlyphIndexes(indexes);
            piece.setPositions(positions);
            painter->drawGlyphRun(run.origin, piece);
            first = next;
        }
    }
    return true;
}

} // namespace kx
