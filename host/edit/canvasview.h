#pragma once

#include "host/edit/handles.h"
#include "host/edit/snapping.h"

#include <QGraphicsView>
#include <QPointer>
#include <optional>

class Editor;
namespace kxa {
class KXObjectItem;
class ObjectItem;
} // namespace kxa

// The drag format of a library template: the template's index as decimal text.
extern const char *const TemplateMimeType;

// The canvas: shows the canvas at the video's size, fitted into the view until it is zoomed, and
// takes template drops. Selected captions show handles that resize and rotate them; moves and
// resizes snap to the canvas, the safe frames and other captions. It refits only while no mouse
// button is down, so the scene never slides under a press. Keys go to the selection even when it
// was made without a click (Select All, a rubber band).
class CanvasView final : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr qreal MinZoom = 0.05;
    static constexpr qreal MaxZoom = 8.0;
    // Screen pixels within which a dragged edge or centre snaps to a line.
    static constexpr qreal SnapDistance = 6;
    // The safe frames' share of the canvas, after broadcast practice.
    static constexpr qreal ActionSafe = 0.93;
    static constexpr qreal TitleSafe = 0.90;

    explicit CanvasView(Editor *editor, QWidget *parent = nullptr);
    ~CanvasView() override;

    // Canvas pixels per screen pixel; 1 shows the canvas at 100 %.
    qreal zoom() const;
    bool fitsView() const { return m_fit; }
    // Zooms to factor keeping the canvas point under the viewport position at (in the view's
    // centre when at is null) where it is.
    void setZoom(qreal factor, std::optional<QPoint> at = std::nullopt);
    void zoomIn();
    void zoomOut();
    void fitToView();
    void showActualSize();

    bool showsActionSafe() const { return m_actionSafe; }
    bool showsTitleSafe() const { return m_titleSafe; }
    void setShowActionSafe(bool on);
    void setShowTitleSafe(bool on);

    // The captions selected on the canvas, in the order the scene lists them.
    QList<kxa::KXObjectItem *> selectedCaptions() const;
    // What the handles of the selected captions are at a viewport position.
    handles::Handle handleAt(const QPoint &pos, kxa::ObjectItem **item = nullptr) const;
    // The centre of a caption's handle in viewport coordinates.
    QPointF handlePos(const kxa::ObjectItem *item, handles::Handle handle) const;
    // The snap guides shown now, in canvas coordinates: vertical lines at x, horizontal at y.
    std::optional<qreal> guideX() const { return m_guideX; }
    std::optional<qreal> guideY() const { return m_guideY; }

signals:
    void zoomChanged(qreal factor);
    // A left button press on the canvas, before it selects anything.
    void pressed(Qt::KeyboardModifiers modifiers);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    struct HandleDrag
    {
        QPointer<kxa::ObjectItem> item;
        handles::Handle handle = handles::Handle::None;
        handles::Geometry start;
        QPoint pressView;
        QPointF pressScene;
        bool started = false;
    };

    void fit();
    // The scene rect: the canvas at its size with room to pan around it.
    void followCanvasSize();
    void applyZoom(qreal factor, const QPoint &at);
    void dragHandle(const QPoint &at, Qt::KeyboardModifiers modifiers);
    void showCursor(const QPoint &at);
    QRectF canvasRect() const;
    QRectF safeRect(qreal share) const;
    // Canvas lines to snap to, leaving out the captions being dragged.
    void collectSnapLines(const QList<kxa::ObjectItem *> &dragged);
    QPointF snapMove(const QList<kxa::ObjectItem *> &items, const QPointF &offset,
                     Qt::KeyboardModifiers modifiers);
    void setGuides(std::optional<qreal> x, std::optional<qreal> y);
    void readSettings();

    Editor *m_editor;
    bool m_buttonDown = false;
    bool m_fitPending = false;
    bool m_fit = true;
    bool m_actionSafe = false;
    bool m_titleSafe = false;
    HandleDrag m_handleDrag;
    bool m_panning = false;
    QPoint m_panLast;
    Snapper m_snapper;
    // A move drag's bounding box at its press; set when the drag first asks to snap.
    std::optional<QRectF> m_moveStart;
    std::optional<qreal> m_guideX;
    std::optional<qreal> m_guideY;
};
