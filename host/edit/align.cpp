/*
 * Aligns and distributes the selected caption items, each action as one undoable step. alignItems
 * and distribute compute one offset per item from the items' boxes in parent coordinates, and
 * moveBy records the geometry, applies the offsets and settles the model. Alignment is against the
 * canvas for a single item and against the union of all boxes for several. Distribution needs at
 * least three items and leaves the two outermost ones in place; stepName supplies the undo step
 * names.
 */
#include "host/edit/align.h"

#include "host/edit/translate.h"
#include "kxalib/objectitem.h"
#include "kxalib/scenemodel.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

namespace align {

namespace {

using editroom::tr;

QRectF boxOf(const kxa::ObjectItem *item)
{
    // The item's rectangle mapped into its parent, so its position is part of the box used for
    // every comparison.
    return item->mapRectToParent(item->rect());
}

// Moves each item by its offset as one step.
void moveBy(kxa::SceneModel *model, const QList<kxa::ObjectItem *> &items,
            const std::vector<QPointF> &offsets, const QString &name)
{
    // Taken before any item moves, so the step holds the old geometry; offsets must match items
    // index for index.
    model->snapshot(items, kxa::Undo_Geometry, kxa::Undo_NoCode, kxa::SceneModel::Merge::Never,
                    name);
    for (int i = 0; i < items.size(); ++i) {
        kxa::ObjectItem *item = items[i];
        const QPointF offset = offsets[size_t(i)];
        // An unmoved item is still part of the snapshot but is not touched.
        if (offset.isNull())
            continue;
        item->setPosAndRect(item->pos() + offset, item->rect(), item->pos(), offset, item->rot(),
                            1.0);
        item->update();
    }
    model->settle();
}

} // namespace

QString stepName(Edge edge)
{
    switch (edge) {
    case Edge::Left:
        return tr("Align Left");
    case Edge::HCenter:
        return tr("Align Center");
    case Edge::Right:
        return tr("Align Right");
    case Edge::Top:
        return tr("Align Top");
    case Edge::VCenter:
        return tr("Align Middle");
    case Edge::Bottom:
        return tr("Align Bottom");
    }
    // Reached only by a value outside the listed edges.
    return QString();
}

QString stepName(Axis axis)
{
    return axis == Axis::Horizontal ? tr("Distribute Horizontally") : tr("Distribute Vertically");
}

void alignItems(kxa::SceneModel *model, const QList<kxa::ObjectItem *> &items, Edge edge,
                const QRectF &canvas)
{
    if (items.isEmpty())
        return;
    QRectF target = canvas;
    // Several items align to their joint box: boxes at left 10 and 40 with Edge::Left get offsets
    // 0 and -30.
    if (items.size() > 1) {
        target = QRectF();
        for (const kxa::ObjectItem *item : items)
            target |= boxOf(item);
    }
    std::vector<QPointF> offsets;
    for (const kxa::ObjectItem *item : items) {
        const QRectF box = boxOf(item);
        QPointF offset;
        switch (edge) {
        case Edge::Left:
            offset.setX(target.left() - box.left());
            break;
        case Edge::HCenter:
            offset.setX(target.center().x() - box.center().x());
            break;
        case Edge::Right:
            offset.setX(target.right() - box.right());
            break;
        case Edge::Top:
            offset.setY(target.top() - box.top());
            break;
        case Edge::VCenter:
            offset.setY(target.center().y() - box.center().y());
            break;
        case Edge::Bottom:
            offset.setY(target.bottom() - box.bottom());
            break;
        }
        offsets.push_back(offset);
    }
    moveBy(model, items, offsets, stepName(edge));
}

void distribute(kxa::SceneModel *model, const QList<kxa::ObjectItem *> &items, Axis axis,
                const QRectF &canvas)
{
    // With two items or fewer, nothing lies between the outermost pair, so there is nothing to
    // move.
    if (items.size() < 3)
        return;
    const bool horizontal = axis == Axis::Horizontal;
    auto low = [horizontal](const QRectF &r) { return horizontal ? r.left() : r.top(); };
    auto length = [horizontal](const QRectF &r) { return horizontal ? r.width() : r.height(); };
    auto centre = [&](const QRectF &r) { return low(r) + length(r) / 2; };

    std::vector<int> order(size_t(items.size()));
    for (int i = 0; i < items.size(); ++i)
        order[size_t(i)] = i;
    // Stable, so items with equal centres keep their selection order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return centre(boxOf(items[a])) < centre(boxOf(items[b]));
    });
    const QRectF first = boxOf(items[order.front()]);
    const QRectF last = boxOf(items[order.back()]);
    qreal occupied = 0;
    for (const kxa::ObjectItem *item : items)
        occupied += length(boxOf(item));
    const int n = items.size();
    // Spare length shared between neighbours: three boxes 10 wide at lefts 0, 15 and 50 span 60,
    // occupy 30 and get a gap of 15, which puts the middle one at 25.
    const qreal gap = (low(last) + length(last) - low(first) - occupied) / (n - 1);
    // Overlapping captions have no gaps to share out: a negative one would walk them backwards,
    // past the first and off the canvas.
    const bool byCentre = gap < 0;
    // Used only for overlaps: centres at 5 and 45 with three items give a pitch of 20, which puts
    // the middle centre at 25.
    const qreal pitch = (centre(last) - centre(first)) / (n - 1);

    std::vector<QPointF> offsets(static_cast<size_t>(n));
    qreal at = low(first);
    for (int k = 0; k < n; ++k) {
        const int i = order[size_t(k)];
        const QRectF box = boxOf(items[i]);
        qreal to = byCentre ? centre(first) + k * pitch - length(box) / 2 : at;
        // Advances in sorted order, so each box starts one gap after the end of the one before it.
        at += length(box) + gap;
        const qreal start = low(canvas), room = length(canvas) - length(box);
        // Clamped into the canvas only when the box fits; a box larger than the canvas keeps its
        // computed place.
        if (room >= 0)
            to = qBound(start, to, start + room);
        const qreal move = to - low(box);
        offsets[size_t(i)] = horizontal ? QPointF(move, 0) : QPointF(0, move);
    }
    // The outermost stay exactly where they are.
    offsets[size_t(order.front())] = QPointF();
    offsets[size_t(order.back())] = QPointF();
    moveBy(model, items, offsets, stepName(axis));
}

} // namespace align
