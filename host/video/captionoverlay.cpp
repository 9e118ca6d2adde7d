#include "host/video/captionoverlay.h"

#include "host/edit/editor.h"
#include "kxalib/kxobjectitem.h"

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QPainter>
#include <climits>

CaptionOverlay::CaptionOverlay(Editor *editor, QList<QGraphicsItem *> hidden)
    : m_editor(editor), m_hidden(std::move(hidden)), m_time(editor->currentTime())
{
    m_selected = m_editor->canvasScene()->selectedItems();
    m_editor->canvasScene()->clearSelection();
}

CaptionOverlay::~CaptionOverlay()
{
    m_editor->seek(m_time);
    m_editor->playFrame();
    for (QGraphicsItem *item : qAsConst(m_selected))
        if (item->scene() == m_editor->canvasScene())
            item->setSelected(true);
}

QImage CaptionOverlay::render(qint64 frame, QPoint *at)
{
    m_editor->seek(int(qBound<qint64>(0, frame, INT_MAX)));
    m_editor->playFrame();
    QRectF shown;
    QVector<const QGraphicsItem *> items;
    for (int i = 0; i < m_editor->captionCount(); ++i)
        if (kxa::KXObjectItem *item = m_editor->shownCaption(i)) {
            shown |= item->sceneBoundingRect();
            items.append(item);
        }
    // A caption looks the same on every frame of its span, and nothing is edited while an
    // export runs: the same captions give the same picture as the frame before.
    if (items == m_shown) {
        *at = m_at;
        return m_image;
    }
    m_shown = items;
    m_image = QImage();
    const QRect canvas(QPoint(0, 0), m_editor->canvasSize());
    QRect area = shown.toAlignedRect().intersected(canvas);
    if (area.isEmpty())
        return QImage();
    // 4:2:0 pictures share colour between pixel pairs in both directions.
    area.setLeft(area.left() & ~1);
    area.setTop(area.top() & ~1);
    area.setWidth((area.width() + 1) & ~1);
    area.setHeight((area.height() + 1) & ~1);

    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QGraphicsRectItem *background = m_editor->canvasItem();
    const QBrush brush = background->brush();
    background->setBrush(Qt::NoBrush);
    QList<QGraphicsItem *> hidden;
    for (QGraphicsItem *item : qAsConst(m_hidden))
        if (item->isVisible()) {
            item->hide();
            hidden << item;
        }
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        m_editor->canvasScene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(area.size())),
                                        QRectF(area), Qt::IgnoreAspectRatio);
    }
    for (QGraphicsItem *item : qAsConst(hidden))
        item->show();
    background->setBrush(brush);
    *at = m_at = area.topLeft();
    m_image = image;
    return image;
}

bool burnCaptions(Editor *editor, VideoExporter::Settings settings,
                  const VideoExporter::ProgressHandler &progress, QString *error,
                  const QList<QGraphicsItem *> &hidden)
{
    if (editor->video().path.isEmpty()) {
        *error = QCoreApplication::translate("CaptionOverlay", "the project has no video");
        return false;
    }
    settings.source = editor->video().path;
    settings.frameRate = editor->frameRate();
    CaptionOverlay overlay(editor, hidden);
    return VideoExporter::run(
        settings, [&](qint64 frame, QPoint *at) { return overlay.render(frame, at); }, progress,
        error);
}
