/*
 * Declares ObjectItem, the graphics item each edited object is drawn with: it ties a
 * QGraphicsObject to a SceneModel and a DObject and implements the resize, selection, move and
 * menu interfaces it derives from. The model's undo steps reach an item through applyValues and
 * update, which are called after its record has been written back. The private fields hold the
 * state of one mouse drag, including the items it carries, along with the selection flags and the
 * base colour the item reports.
 */
#pragma once

#include "kxalib/interfaces.h"
#include "kxalib/scenemodel.h"

#include <QGraphicsObject>
#include <QPointer>
#include <QUuid>
#include <vector>

class QGraphicsView;

namespace kxa {

class DObject;

// Base of every editor item. Geometry convention: pos() is the data object's position and
// rect() its size centred on the origin; update() brings the item in line with its data object.
class KXA_EXPORT ObjectItem : public QGraphicsObject,
                              public IResizable,
                              public ISelectable,
                              public IMoveable,
                              public IMenuable
{
public:
    ObjectItem(SceneModel *model, DObject *object, QGraphicsItem *parent = nullptr);
    ~ObjectItem() override;

    virtual ObjectItem *clone();
    virtual void setSceneModel(SceneModel *model, DObject *object);
    // SnapshotCommand::replay calls this, before update, after the item's record has been
    // overwritten with an undone or redone state. SceneModel ignores any snapshots taken while it
    // runs.
    virtual void applyValues();
    virtual QGraphicsView *view() const;
    int type() const override;
    virtual QUuid uuid() const;
    // This is not an override: QGraphicsItem::pos() is not virtual, so code holding a
    // QGraphicsItem pointer reads the item's own position in its parent, not this one.
    virtual QPointF pos() const;
    virtual QRectF rect() const;
    virtual double rot() const;
    virtual QSizeF minimumSize() const;
    virtual QSizeF maximumSize() const;
    virtual void setPosAndRect(const QPointF &pos, const QRectF &rect, const QPointF &anchor,
                               const QPointF &delta, double rotation, double scale);
    virtual void alignItemSizeToRaster(double w, double h);
    virtual int resizeState() const;
    virtual QPointF moveDelta() const;
    virtual QRectF positionBounding() const;
    virtual void alignItemPositionToRaster(double x, double y);
    virtual bool isSecondarySelected() const;
    virtual void setSecondarySelected(bool on);
    virtual bool isFocusSelected() const;
    virtual void setFocusSelected(bool on);
    virtual QWidget *menuForEdit();
    virtual QWidget *menuForContent();
    virtual QWidget *menuForFloating();
    virtual void dragDelta(const QPointF &delta);
    virtual void dragDone();
    virtual void restoreSnapshot();
    virtual void update();
    virtual void up_level();
    virtual void down_level();

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // SceneModel takes no snapshot and sets no span for an item whose data object is null.
    DObject *dataObject() const { return m_object; }
    SceneModel *sceneModel() const { return m_model; }
    void snapshot(Undo_UpdateAction action, int code);
    bool isUndoRedoRunning() const;
    void setAttributes(quint64 attributes) { m_attributes = attributes; }
    quint64 attributes() const { return m_attributes; }
    QColor baseColor() const { return m_color; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

    // Position, size, rotation and opacity from the data object.
    void applyGeometry();

private:
    QList<ObjectItem *> movingSelection();
    QList<ObjectItem *> carriedItems() const;

    SceneModel *m_model = nullptr;
    DObject *m_object = nullptr;
    enum class Drag { None, Move, Resize, Rotate };

    QRectF m_bounds;
    Drag m_drag = Drag::None;
    bool m_dragStarted = false;
    QPointF m_pressScenePos;
    QPointF m_pressPos;
    double m_pressRotation = 0;
    QPointF m_moveDelta;
    // What a move drag carries along: the selected items and where each was at the press.
    struct Carried
    {
        // A QPointer, so a carried item deleted during the drag reads as null instead of dangling.
        QPointer<ObjectItem> item;
        QPointF pressPos;
    };
    std::vector<Carried> m_carried;
    quint64 m_attributes = 0;
    QColor m_color{0x5b, 0x7c, 0xa8};
    bool m_secondarySelected = false;
    bool m_focusSelected = false;
};

} // namespace kxa
