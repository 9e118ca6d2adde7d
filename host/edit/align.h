#pragma once

#include <QList>
#include <QRectF>
#include <QString>

namespace kxa {
class ObjectItem;
class SceneModel;
} // namespace kxa

// Lining captions up by the boxes they cover on the canvas (rotated ones by their bounding
// box). Each call is one undo step named after it; nothing that stays in place makes a step.
namespace align {

enum class Edge { Left, HCenter, Right, Top, VCenter, Bottom };
enum class Axis { Horizontal, Vertical };

QString stepName(Edge edge);
QString stepName(Axis axis);

// Several captions line up with the outermost of them (the centre of all of them); a single
// caption lines up with the canvas.
void alignItems(kxa::SceneModel *model, const QList<kxa::ObjectItem *> &items, Edge edge,
                const QRectF &canvas);
// The outermost two of three or more captions stay; the others move so that the gaps between
// neighbours are equal, or, where the captions are too wide for gaps, so that their centres are
// equally far apart. None that moves is moved off the canvas.
void distribute(kxa::SceneModel *model, const QList<kxa::ObjectItem *> &items, Axis axis,
                const QRectF &canvas);

} // namespace align
