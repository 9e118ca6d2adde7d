#pragma once

#include <QPointF>
#include <QSizeF>

// The handles a selected caption shows on the canvas, and what dragging each does to the
// caption's geometry. Geometry follows the framework: a position at the centre, a size centred
// on it and a rotation about it.
namespace handles {

enum class Handle {
    None,
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left,
    Rotation,
};

// On screen, whatever the zoom.
constexpr qreal HandleSize = 8;
// The least distance between neighbouring handles' centres: a caption smaller than that on
// screen shows its handles around it, apart, rather than piled up on it.
constexpr qreal HandleSpacing = HandleSize + 4;
constexpr qreal RotationDistance = 26;
constexpr qreal RotationRadius = 5;
// A held Shift turns the rotation in steps of this many degrees.
constexpr double RotationStep = 15;

struct Geometry
{
    QPointF pos;
    QSizeF size;
    double rotation = 0;
};

// Where a resize handle sits on the caption: -1, 0 or 1 of the half size on each axis.
QPointF unitOf(Handle handle);
bool isCorner(Handle handle);
bool isResize(Handle handle);

// The geometry after dragging a resize handle to local, a point in the caption's frame as it
// was at the press: the opposite side or corner stays where it was; the size never falls
// below minimum (or below the start size where that is smaller) and never turns over.
// keepAspect keeps a corner drag's proportions.
Geometry resized(const Geometry &start, Handle handle, const QPointF &local, bool keepAspect,
                 const QSizeF &minimum);
// The same for a drag that asks for a width and height; a handle changes only its own axes, and
// a corner that keeps proportions takes the larger of the two scales.
Geometry resizedTo(const Geometry &start, Handle handle, double width, double height,
                   bool keepAspect, const QSizeF &minimum);

// The rotation after turning the pointer about centre from pressed to now, in (-180, 180];
// inSteps rounds it to RotationStep.
double rotated(double startRotation, const QPointF &centre, const QPointF &pressed,
               const QPointF &now, bool inSteps);

} // namespace handles
