#pragma once

#include "host/timeline/clipgesture.h"
#include "kxalib/kxobjectitem.h"

#include <QGraphicsView>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class Editor;
class TimelineScene;

// The timeline: zooms horizontally only (Ctrl + wheel); a click on empty space seeks. Dragging
// a clip moves its caption in time and onto another track, dragging either end trims it; both
// snap to the playhead and to other clips' ends unless Shift is held.
class TimelineView final : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr int MinZoomLevel = -40;
    static constexpr int MaxZoomLevel = 60;
    // How near, in pixels on screen, an edge must come to a time to snap to it.
    static constexpr int SnapDistance = 8;
    // How wide, in pixels on screen, the grips at a clip's ends are.
    static constexpr int EdgeGrip = 6;
    // Where on a clip, in pixels on screen from its ends, the caption's text is written: after
    // the module's icon, over the name the module writes there.
    static constexpr int LabelStart = 34;
    static constexpr int LabelEnd = 9;

    // The rectangle, in viewport pixels, that holds a clip's text.
    QRect labelRect(const QGraphicsItem *clip) const;

    explicit TimelineView(Editor *editor, QWidget *parent = nullptr);

    // Zoom levels count tenths of a doubling: level 10 shows twice as many pixels per frame.
    int zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(int level);
    qreal zoom() const { return transform().m11(); }
    // Scrolls a page when time has left the view, so a playing playhead stays in sight.
    void followTime(int time);
    // What a clip's tooltip says: its start, end and length in the editor's timecode, then the
    // readability warnings it is marked with.
    QString clipToolTip(int caption) const;
    // Puts a clip being dragged back where it was.
    void cancelDrag() { endDrag(false); }
    // More times for dragged edges to snap to (frames), asked for at each press.
    void setSnapTimes(std::function<std::vector<qint64>()> source)
    {
        m_snapTimes = std::move(source);
    }

signals:
    void zoomLevelChanged(int level);
    // A clip was clicked without being dragged.
    void clipClicked(int caption);

protected:
    bool viewportEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Drag
    {
        // The pressed clip, which stays made while pressed; the caption needs no canvas item.
        QPointer<kxa::KXObjectItem> clip;
        ClipGesture gesture;
        QPoint pressPos;
        QPointF pressScenePos;
        bool started = false;
        kxa::Span span;
    };

    int captionAt(const QPoint &pos) const;
    ClipGesture::Kind gripAt(int caption, const QPoint &pos) const;
    void dragTo(const QPoint &pos, Qt::KeyboardModifiers modifiers);
    void endDrag(bool commit);
    void drawLabels(QPainter *painter, const QRectF &exposed);
    void reportWindow();

    Editor *m_editor;
    TimelineScene *m_timeline;
    int m_zoomLevel = 0;
    std::optional<Drag> m_drag;
    std::optional<qint64> m_snapLine;
    std::function<std::vector<qint64>()> m_snapTimes;
};
