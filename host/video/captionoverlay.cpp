/*
 * Renders the editor's canvas scene so captions can be burned into an export. The overlay seeks
 * the shared playhead to each requested frame and collects the captions shown there. It then
 * paints only their area into a transparent image, hiding the canvas background and the given
 * items during the paint and restoring them afterwards. Construction saves the time and saves and
 * clears the selection; destruction seeks back and reselects.
 */
#include "host/video/captionoverlay.h"

#include "host/edit/editor.h"
#include "host/video/translate.h"
#include "kxalib/kxobjectitem.h"

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QPainter>
#include <climits>

CaptionOverlay::CaptionOverlay(Editor *editor, QList<QGraphicsItem *> hidden)
    : m_editor(editor), m_hidden(std::move(hidden)), m_time(editor->currentTime())
{
    // Cleared so that selection outlines do not appear in the rendered pictures.
    m_selected = m_editor->canvasScene()->selectedItems();
    m_editor->canvasScene()->clearSelection();
}

CaptionOverlay::~CaptionOverlay()
{
    m_editor->playhead()->seek(m_time);
    m_editor->playFrame();
    // Items no longer in the canvas scene are not reselected.
    for (QGraphicsItem *item : qAsConst(m_selected))
        if (item->scene() == m_editor->canvasScene())
            item->setSelected(true);
}

QVector<const QGraphicsItem *> CaptionOverlay::play(qint64 frame)
{
    // Clamped so an out-of-range frame becomes the nearest time the playhead can hold.
    m_editor->playhead()->seek(int(qBound<qint64>(0, frame, INT_MAX)));
    m_editor->playFrame();
    QVector<const QGraphicsItem *> items;
    for (int i = 0; i < m_editor->captionCount(); ++i)
        if (kxa::KXObjectItem *item = m_editor->shownCaption(i))
            items.append(item);
    return items;
}

// The rectangle cut to the canvas, grown to even bounds: 4:2:0 pictures share colour between
// pixel pairs in both directions.
QRect CaptionOverlay::evenArea(const QRectF &rect) const
{
    QRect area = rect.toAlignedRect().intersected(QRect(QPoint(0, 0), m_editor->canvasSize()));
    if (area.isEmpty())
        return QRect();
    // Example: a rectangle over columns 3 to 6 becomes 2 to 7. The left edge drops to 2, and the
    // width of 5 rounds up to 6.
    area.setLeft(area.left() & ~1);
    area.setTop(area.top() & ~1);
    area.setWidth((area.width() + 1) & ~1);
    area.setHeight((area.height() + 1) & ~1);
    return area;
}

QImage CaptionOverlay::renderArea(const QRect &area)
{
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QGraphicsRectItem *background = m_editor->canvasItem();
    const QBrush brush = background->brush();
    background->setBrush(Qt::NoBrush);
    QList<QGraphicsItem *> hidden;
    // Only items visible now are hidden, so only those are shown again afterwards.
    for (QGraphicsItem *item : qAsConst(m_hidden))
        if (item->isVisible()) {
            item->hide();
            hidden << item;
        }
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        // The painter's scope closes it before the items come back, so the paint sees them hidden.
        // The scene area maps one to one onto the image.
        m_editor->canvasScene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(area.size())),
                                        QRectF(area), Qt::IgnoreAspectRatio);
    }
    for (QGraphicsItem *item : qAsConst(hidden))
        item->show();
    background->setBrush(brush);
    return image;
}

QImage CaptionOverlay::render(qint64 frame, QPoint *at)
{
    QRectF shown;
    for (const QGraphicsItem *item : play(frame))
        shown |= item->sceneBoundingRect();
    const QRect area = evenArea(shown);
    if (area.isEmpty())
        return QImage();
    *at = area.topLeft();
    return renderArea(area);
}

QVector<VideoExporter::Picture> CaptionOverlay::pictures(qint64 frame)
{
    const QVector<const QGraphicsItem *> items = play(frame);
    // A caption looks the same on every frame of its span, and nothing is edited while an
    // export runs: the same captions give the same pictures as the frame before.
    if (items == m_shown)
        return m_pictures;
    m_shown = items;
    m_pictures.clear();
    QVector<QRect> areas;
    for (const QGraphicsItem *item : items) {
        QRect area = evenArea(item->sceneBoundingRect());
        if (area.isEmpty())
            continue;
        // Overlapping areas become one, so that no pixel is drawn twice.
        for (int i = 0; i < areas.size();) {
            if (areas[i].intersects(area)) {
                area |= areas.takeAt(i);
                // The grown area may now meet an area already passed, so the scan restarts. With A
                // and B apart, a C touching both absorbs A, then B.
                i = 0;
            } else {
                ++i;
            }
        }
        areas.append(area);
    }
    for (const QRect &area : qAsConst(areas))
        m_pictures.append({renderArea(area), area.topLeft()});
    return m_pictures;
}

bool burnCaptions(Editor *editor, VideoExporter::Settings settings,
                  const VideoExporter::ProgressHandler &progress, QString *error,
                  const QList<QGraphicsItem *> &hidden)
{
    if (editor->video().path.isEmpty()) {
        *error = videoroom::tr("the project has no video");
        return false;
    }
    settings.source = editor->video().path;
    settings.frameRate = editor->frameRate();
    CaptionOverlay overlay(editor, hidden);
    // The overlay restores the editor's time and selection when it goes out of scope after this
    // call returns.
    return VideoExporter::runOnWorker(
        settings, [&](qint64 frame) { return overlay.pictures(frame); }, progress, error);
}
