/*
 * A preview canvas item that relies on the base item alone: it makes no clone, has no menus, and
 * its frame calls and applyValues do nothing.
 */
#include "demo/preview_item.h"

namespace preview {

PreviewItem::PreviewItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent)
    : kxa::KXObjectItem(model, object, parent)
{
}

PreviewItem::~PreviewItem() = default;

kxa::ObjectItem *PreviewItem::clone()
{
    return nullptr;
}

void PreviewItem::applyValues() {}

QWidget *PreviewItem::menuForEdit()
{
    return nullptr;
}

QWidget *PreviewItem::menuForContent()
{
    return nullptr;
}

void PreviewItem::playFrame(int pts)
{
    Q_UNUSED(pts)
}

void PreviewItem::seekFrame(int pts)
{
    Q_UNUSED(pts)
}

} // namespace preview
