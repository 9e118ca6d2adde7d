/*
 * Turns pointer drags on a selected caption's handles into new geometry. unitOf gives each resize
 * handle its direction as -1, 0 or 1 on each axis, and isCorner, isResize and both resize
 * functions work everything out from that one table. resized turns a point in the caption's frame
 * at the press into a wanted width and height and passes them to resizedTo. resizedTo clamps them,
 * applies the aspect rule and moves the centre so that the opposite edge holds still. rotated
 * stands apart: it adds the pointer's turn about the centre to the start rotation and wraps the
 * result into (-180, 180].
 */
#include "host/edit/handles.h"

#include <QLineF>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace handles {

namespace {

// fmod keeps the sign of angle, so one correction is enough. For example, 190 becomes -170 and
// -180 becomes 180, which keeps every result in (-180, 180].
double normalized(double angle)
{
    angle = std::fmod(angle, 360.0);
    if (angle > 180.0)
        angle -= 360.0;
    else if (angle <= -180.0)
        angle += 360.0;
    return angle;
}

} // namespace

QPointF unitOf(Handle handle)
{
    switch (handle) {
    case Handle::TopLeft:
        return {-1, -1};
    case Handle::Top:
        return {0, -1};
    case Handle::TopRight:
        return {1, -1};
    case Handle::Right:
        return {1, 0};
    case Handle::BottomRight:
        return {1, 1};
    case Handle::Bottom:
        return {0, 1};
    case Handle::BottomLeft:
        return {-1, 1};
    case Handle::Left:
        return {-1, 0};
    case Handle::None:
    case Handle::Rotation:
        break;
    }
    // None and Rotation give a null point. isResize reads that as no resize handle, and resizedTo
    // then keeps both axes at their start size.
    return {};
}

bool isCorner(Handle handle)
{
    const QPointF u = unitOf(handle);
    return u.x() != 0 && u.y() != 0;
}

bool isResize(Handle handle)
{
    return !unitOf(handle).isNull();
}

Geometry resized(const Geometry &start, Handle handle, const QPointF &local, bool keepAspect,
                 const QSizeF &minimum)
{
    // local is measured from the centre, so the pointer's distance along u plus the half size
    // gives the whole size. For a Right handle on a caption 100 wide, local.x 70 gives 70 + 50 =
    // 120.
    const QPointF u = unitOf(handle);
    // Measured from the side or corner that stays.
    const double width = u.x() * local.x() + start.size.width() / 2;
    const double height = u.y() * local.y() + start.size.height() / 2;
    return resizedTo(start, handle, width, height, keepAspect, minimum);
}

Geometry resizedTo(const Geometry &start, Handle handle, double width, double height,
                   bool keepAspect, const QSizeF &minimum)
{
    const QPointF u = unitOf(handle);
    const double w0 = start.size.width();
    const double h0 = start.size.height();
    // A caption already smaller than its minimum is not blown up by the first move of a
    // handle: from there it grows with the pointer.
    const double minW = std::min(minimum.width(), w0);
    const double minH = std::min(minimum.height(), h0);
    double w = u.x() != 0 ? width : w0;
    double h = u.y() != 0 ? height : h0;
    // One scale is used for both axes: the largest of the two axes' ratios and the two minimum
    // ratios. For example, start 100x50 asked for 120x55 with minimum 20x20 gives k = max(1.2,
    // 1.1, 0.2, 0.4) = 1.2, so 120x60. The w0 and h0 checks keep the division away from zero.
    if (keepAspect && isCorner(handle) && w0 > 0 && h0 > 0) {
        const double k = std::max({w / w0, h / h0, minW / w0, minH / h0});
        w = w0 * k;
        h = h0 * k;
    } else {
        w = std::max(w, minW);
        h = std::max(h, minH);
    }
    // The centre moves by half the growth towards the dragged side, in the caption's frame.
    const QPointF shift(u.x() * (w - w0) / 2, u.y() * (h - h0) / 2);
    Geometry g = start;
    g.size = QSizeF(w, h);
    // The shift is worked out in the caption's unrotated frame. Rotating it by the start rotation
    // moves the centre along the caption's own axes on the canvas.
    g.pos = start.pos + QTransform().rotate(start.rotation).map(shift);
    return g;
}

double rotated(double startRotation, const QPointF &centre, const QPointF &pressed,
               const QPointF &now, bool inSteps)
{
    const QLineF from(centre, pressed);
    const QLineF to(centre, now);
    // angleTo gives the angle from the current line back to the pressed one in [0, 360).
    // normalized brings the sum back into (-180, 180].
    double angle = normalized(startRotation + to.angleTo(from));
    if (inSteps)
        angle = normalized(std::round(angle / RotationStep) * RotationStep);
    return angle;
}

} // namespace handles
