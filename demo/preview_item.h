/*
 * Declares the preview item; the using declaration keeps the base class's playFrame overloads
 * callable beside the int one declared here.
 */
#pragma once

#include "kxalib/kxobjectitem.h"

namespace preview {

class PreviewItem : public kxa::KXObjectItem
{
public:
    PreviewItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent);
    ~PreviewItem() override;

    kxa::ObjectItem *clone() override;
    void applyValues() override;
    QWidget *menuForEdit() override;
    QWidget *menuForContent() override;
    virtual void playFrame(int pts);
    virtual void seekFrame(int pts);
    using kxa::KXObjectItem::playFrame;
};

} // namespace preview
