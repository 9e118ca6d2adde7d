#pragma once

#include "kxalib/kxobjectitem.h"

#include <QImage>
#include <memory>

namespace timeline {

// A clip on the timeline: tests its span and forwards stacking requests to its canvas peer.
class TimeLineItem : public kxa::KXObjectItem
{
public:
    TimeLineItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent);
    ~TimeLineItem() override;

    kxa::ObjectItem *clone() override;
    void applyValues() override;
    QWidget *menuForEdit() override;
    QWidget *menuForContent() override;
    void up_level() override;
    void down_level() override;
    bool isWorkingPts(int pts, bool exact) override;
    virtual bool needTimelineCursorFocus();
};

// Where a clip's decorations go, in device pixels horizontally and item units vertically.
struct ClipLayout
{
    QRectF content; // the box inside the margins
    QRectF icon;    // empty when no icon is drawn
    QRectF label;   // empty width when no room is left
};

// A clip's look: a bar (darker when selected, optionally highlighted) or a tiled texture, an
// icon and a label that keep their pixel size at any horizontal zoom, and an optional frame.
class KXTimeLineItem : public TimeLineItem
{
public:
    KXTimeLineItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent);
    ~KXTimeLineItem() override;

    void applyValues() override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setBackColor(const QColor &c);
    void setForeColor(const QColor &c);
    void setHighlight(bool on, const QColor &c);
    void setImageLabel(const QImage &image);
    void setBackImageLabel(const QImage &image);
    void setTextLabel(const QString &text);

    QColor backColor() const { return m_backColor; }
    QColor foreColor() const { return m_foreColor; }
    QColor darkColor() const { return m_darkColor; }
    QColor highlightColor() const { return m_highlightColor; }
    bool isHighlighted() const { return m_highlight; }
    const QImage *imageLabel() const { return m_imageLabel.get(); }
    const QImage *backImageLabel() const { return m_backImageLabel.get(); }
    QString textLabel() const { return m_textLabel; }

    // Lays out a clip whose box is box (already in device pixels horizontally).
    static ClipLayout layout(const QRectF &box, const QSize &iconSize);

private:
    QColor m_backColor;
    QColor m_foreColor;
    QColor m_darkColor;
    QColor m_highlightColor;
    bool m_highlight = false;
    std::unique_ptr<QImage> m_imageLabel;
    std::unique_ptr<QImage> m_backImageLabel;
    QString m_textLabel;
};

} // namespace timeline
