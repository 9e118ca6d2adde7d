#pragma once

#include "kxalib/kxobjectitem.h"

#include <QImage>
#include <memory>

namespace share {
class DragData;
}

namespace resource {

// The font of a tile's label strip.
QFont labelFont();

// The text shortened in the middle so that it fits width pixels on one line.
QString elidedText(const QString &text, const QFont &font, int width);

// Largest thumbnail source a library tile decodes; a file that declares more is treated as
// unreadable rather than allocated.
constexpr qint64 MaxThumbnailSourcePixels = 64LL * 1000 * 1000;

// An entry of the resource library: a thumbnail with a one-line label, which the user drags
// out to create an object.
class ResourceItem : public kxa::KXObjectItem
{
public:
    ResourceItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent);
    ~ResourceItem() override;

    kxa::ObjectItem *clone() override;
    void setSceneModel(kxa::SceneModel *model, kxa::DObject *object) override;
    void applyValues() override;
    QSizeF minimumSize() const override;
    QWidget *menuForEdit() override;
    QWidget *menuForContent() override;
    share::DragData *dragPayload() override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    virtual share::DragData *dragData();
    virtual QPixmap pixmap(const QSize &size) const;

    void setImageLabel(const QImage &image);
    void setTextLabel(const QString &text);
    const QImage &imageLabel() const { return m_imageLabel; }
    const QString &textLabel() const { return m_textLabel; }

protected:
    // The tile is a picture above a strip of 20 units (times the display scale) for the label.
    QRectF pictureArea() const;
    // The text label in the label font, on one line in the strip; shortened in the middle to
    // the tile's width when elide is set.
    void drawTextLabel(QPainter *painter, bool elide) const;
    // The orange frame a selected tile shows around its picture.
    void drawSelectionFrame(QPainter *painter) const;

private:
    std::unique_ptr<share::DragData> m_dragData;
    QImage m_imageLabel;
    QString m_textLabel;
};

} // namespace resource
