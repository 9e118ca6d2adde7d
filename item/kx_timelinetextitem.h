#pragma once

#include "demo/timeline_item.h"

namespace kx {

// A caption's clip on the timeline: green bar and frame, the T icon and the caption's name.
class KX_TimeLineTextItem : public timeline::KXTimeLineItem
{
public:
    KX_TimeLineTextItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent);
    ~KX_TimeLineTextItem() override;

    kxa::ObjectItem *clone() override;
    void setSceneModel(kxa::SceneModel *model, kxa::DObject *object) override;
};

} // namespace kx
