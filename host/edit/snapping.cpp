/*
 * Collects snap lines on each axis and finds the smallest move that puts one of a dragged item's
 * coordinates onto one of them. Lines are gathered with addX, addY or addRect after clear. snapX
 * and snapY both search through the shared static snap.
 */
#include "host/edit/snapping.h"

#include <QtMath>

void Snapper::clear()
{
    m_xs.clear();
    m_ys.clear();
}

void Snapper::addRect(const QRectF &rect)
{
    m_xs << rect.left() << rect.center().x() << rect.right();
    m_ys << rect.top() << rect.center().y() << rect.bottom();
}

std::optional<Snapper::Hit> Snapper::snapX(const QList<qreal> &values, qreal tolerance) const
{
    return snap(m_xs, values, tolerance);
}

std::optional<Snapper::Hit> Snapper::snapY(const QList<qreal> &values, qreal tolerance) const
{
    return snap(m_ys, values, tolerance);
}

std::optional<Snapper::Hit> Snapper::snap(const QList<qreal> &lines, const QList<qreal> &values,
                                          qreal tolerance)
{
    std::optional<Hit> best;
    for (qreal line : lines)
        for (qreal value : values) {
            const qreal offset = line - value;
            // The strict less-than keeps the first pair found when two are equally close. For
            // example, values 9 and 11 against a line at 10 give offsets 1 and -1, and the value
            // listed first wins.
            if (qAbs(offset) <= tolerance && (!best || qAbs(offset) < qAbs(best->offset)))
                best = Hit{offset, line};
        }
    return best;
}
