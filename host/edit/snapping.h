#pragma once

#include <QList>
#include <QRectF>
#include <optional>

// Lines that dragged captions snap to, in canvas coordinates: vertical ones at x, horizontal
// ones at y.
class Snapper final
{
public:
    struct Hit
    {
        qreal offset = 0; // what to add to the value that snaps
        qreal line = 0;   // the line it snaps to
    };

    void clear();
    void addX(qreal x) { m_xs.append(x); }
    void addY(qreal y) { m_ys.append(y); }
    // A rectangle's left, centre and right, top, middle and bottom.
    void addRect(const QRectF &rect);

    // The smallest move, not beyond tolerance, that puts one of values onto a line.
    std::optional<Hit> snapX(const QList<qreal> &values, qreal tolerance) const;
    std::optional<Hit> snapY(const QList<qreal> &values, qreal tolerance) const;

private:
    static std::optional<Hit> snap(const QList<qreal> &lines, const QList<qreal> &values,
                                   qreal tolerance);

    QList<qreal> m_xs;
    QList<qreal> m_ys;
};
