#pragma once

#include "host/video/videoexporter.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QVector>

class Editor;
class QGraphicsItem;

// The captions of one frame as the module paints them, for burning into the video: the canvas
// scene rendered without selection, background or video, at the canvas's own resolution.
// While it lives it owns the play position; on destruction the editor gets its time and its
// selection back.
class CaptionOverlay final
{
public:
    // Items of the canvas scene that are no caption (the video picture) stay out of the image.
    explicit CaptionOverlay(Editor *editor, QList<QGraphicsItem *> hidden = {});
    ~CaptionOverlay();
    CaptionOverlay(const CaptionOverlay &) = delete;
    CaptionOverlay &operator=(const CaptionOverlay &) = delete;

    // The captions shown at frame, cut to the canvas and to even bounds, and where the image's
    // top left corner lies; a null image when no caption shows.
    QImage render(qint64 frame, QPoint *at);
    // The same as one picture for each group of overlapping captions, so that captions far
    // apart do not make one large picture of mostly nothing.
    QVector<VideoExporter::Picture> pictures(qint64 frame);

private:
    QVector<const QGraphicsItem *> play(qint64 frame);
    QRect evenArea(const QRectF &rect) const;
    QImage renderArea(const QRect &area);

    Editor *m_editor;
    QList<QGraphicsItem *> m_hidden;
    QList<QGraphicsItem *> m_selected;
    int m_time = 0;
    // The last picture, and the captions it shows.
    QVector<const QGraphicsItem *> m_shown;
    QVector<VideoExporter::Picture> m_pictures;
};

// Exports the editor's video with its captions burned in, counting frames at the project's
// frame rate. The settings' source and frame rate are the editor's.
bool burnCaptions(Editor *editor, VideoExporter::Settings settings,
                  const VideoExporter::ProgressHandler &progress, QString *error,
                  const QList<QGraphicsItem *> &hidden = {});
