/*
 * Timeline clips: TimeLineItem passes raise and lower requests to its peer item, and
 * KXTimeLineItem paints the clip. paint fills the bar first. When an image, texture or label is
 * set and the scene has a view, it cancels that view's horizontal zoom so layout places icon and
 * label in device pixels. Last, it outlines the clip in the fore colour when that is valid.
 */
#include "demo/timeline_item.h"

#include "kxalib/constants.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>

namespace timeline {

TimeLineItem::TimeLineItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent)
    : kxa::KXObjectItem(model, object, parent)
{
    setAttributes(kxa::TimeLineItemAttributes);
}

TimeLineItem::~TimeLineItem() = default;

kxa::ObjectItem *TimeLineItem::clone()
{
    return nullptr;
}

void TimeLineItem::applyValues() {}

QWidget *TimeLineItem::menuForEdit()
{
    return nullptr;
}

QWidget *TimeLineItem::menuForContent()
{
    return nullptr;
}

void TimeLineItem::up_level()
{
    // With no peer the request does nothing.
    if (kxa::KXObjectItem *peer = peerItem())
        peer->up_level();
}

void TimeLineItem::down_level()
{
    if (kxa::KXObjectItem *peer = peerItem())
        peer->down_level();
}

bool TimeLineItem::isWorkingPts(int pts, bool exact)
{
    return kxa::KXObjectItem::isWorkingPts(pts, exact);
}

bool TimeLineItem::needTimelineCursorFocus()
{
    return true;
}

KXTimeLineItem::KXTimeLineItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent)
    : TimeLineItem(model, object, parent)
{
    // The base colour also yields the dark and highlight colours; the invalid fore colour means no
    // frame until one is set.
    setBackColor(QColor(baseColor()));
    m_foreColor = QColor();
}

KXTimeLineItem::~KXTimeLineItem() = default;

void KXTimeLineItem::applyValues() {}

void KXTimeLineItem::setBackColor(const QColor &c)
{
    m_backColor = c;
    // Calling setBackColor again resets any highlight colour given to setHighlight.
    m_darkColor = c.darker(150);
    m_highlightColor = c.lighter(130);
}

void KXTimeLineItem::setForeColor(const QColor &c)
{
    m_foreColor = c;
}

void KXTimeLineItem::setHighlight(bool on, const QColor &c)
{
    m_highlight = on;
    if (c.isValid())
        m_highlightColor = c;
}

void KXTimeLineItem::setImageLabel(const QImage &image)
{
    // A null image is ignored, so these setters can replace an image but never clear it.
    if (!image.isNull())
        m_imageLabel = std::make_unique<QImage>(image);
}

void KXTimeLineItem::setBackImageLabel(const QImage &image)
{
    if (!image.isNull())
        m_backImageLabel = std::make_unique<QImage>(image);
}

void KXTimeLineItem::setTextLabel(const QString &text)
{
    m_textLabel = text;
}

ClipLayout KXTimeLineItem::layout(const QRectF &box, const QSize &iconSize)
{
    ClipLayout l;
    // e.g. a 200 x 24 box gives content 182 x 20, 9 in from the left and 2 from the top.
    l.content = QRectF(box.x() + 9, box.y() + 2, box.width() - 18, box.height() - 4);
    const qreal x0 = l.content.x();
    const qreal w0 = l.content.width();
    const qreal h0 = l.content.height();
    qreal left = x0;
    if (!iconSize.isEmpty()) {
        const qreal iw = iconSize.width();
        const qreal ih = iconSize.height();
        // sw is the icon's width scaled to the content height: a 16 x 16 icon in 20-high content
        // gives 20.
        const qreal sw = iw / ih * h0;
        if (w0 > sw) {
            if (h0 > ih) {
                // A shorter icon keeps its own size, centred: the 16 x 16 icon sits 2 below the
                // content top, and the label starts 25 in, 157 wide.
                l.icon = QRectF(x0, l.content.y() + (h0 - ih) * 0.5, iw, ih);
                left = x0 + iw + 9;
            } else {
                l.icon = QRectF(x0, l.content.y(), sw, h0);
                left = x0 + sw + 9;
            }
        } else if (h0 <= ih && w0 > 0) {
            l.icon = QRectF(x0, l.content.y(), w0, h0);
            left = x0 + w0 + 9;
        }
    }
    // The width is zero or negative when the icon leaves no room, which paint checks before
    // drawing text.
    l.label = QRectF(left, l.content.y(), x0 + w0 - left, h0);
    return l;
}

void KXTimeLineItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                           QWidget *widget)
{
    Q_UNUSED(option)
    Q_UNUSED(widget)
    const QRectF bounds = boundingRect();
    // With a texture the plain fill and highlight are skipped; the texture itself is drawn only
    // when a view is found.
    if (!m_backImageLabel) {
        painter->fillRect(bounds, isSelected() ? m_darkColor : m_backColor);
        if (m_highlight)
            painter->fillRect(bounds, m_highlightColor);
    }

    const bool decorated = m_backImageLabel || m_imageLabel || !m_textLabel.isEmpty();
    QGraphicsView *view = decorated && scene() && !scene()->views().isEmpty()
                              ? scene()->views().constFirst()
                              : nullptr;
    if (view && !qFuzzyIsNull(view->transform().m11())) {
        painter->save();
        const qreal m11 = view->transform().m11();
        // Dividing x by m11 undoes the zoom: at m11 = 4 a clip 50 units wide gets a 200-pixel box,
        // in which icon and label keep their pixel size.
        painter->setTransform(QTransform(painter->transform()).scale(1.0 / m11, 1.0), false);
        // Only the horizontal zoom is undone; the vertical stays the painter's, so a view that
        // also scales vertically does not scale the box twice.
        const QRectF r = rect();
        const QRectF mapped = view->transform().mapRect(r);
        const QRectF box(mapped.x(), r.y(), mapped.width(), r.height());
        const ClipLayout l = layout(box, m_imageLabel ? m_imageLabel->size() : QSize());

        if (m_backImageLabel)
            painter->fillRect(box, QBrush(*m_backImageLabel));
        if (m_imageLabel && !l.icon.isEmpty())
            painter->drawImage(l.icon, *m_imageLabel,
                               QRectF(0, 0, m_imageLabel->width(), m_imageLabel->height()));
        if (!m_textLabel.isEmpty() && l.label.width() > 0) {
            painter->setPen(Qt::white);
            painter->drawText(l.label, Qt::AlignLeft | Qt::AlignVCenter, m_textLabel);
        }
        painter->restore();
    }

    if (m_foreColor.isValid()) {
        painter->setPen(m_foreColor);
        painter->setBrush(Qt::NoBrush);
        painter->drawRects(&bounds, 1);
    }
}

} // namespace timeline
