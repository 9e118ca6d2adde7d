/*
 * Builds the timeline clip for a caption object. clone makes an item with no model or object, and
 * setSceneModel attaches one, then sets the label from the object's name, the colours and the
 * shared icon before repainting.
 */
#include "item/kx_timelinetextitem.h"

#include "kxalib/dobject.h"

namespace kx {

namespace {
// Decoded once and shared by every clip: a film's timeline holds thousands.
const QImage &clipIcon()
{
    static const QImage icon(QStringLiteral(":/modules/textItem/images/text_icon.png"));
    return icon;
}
} // namespace

KX_TimeLineTextItem::KX_TimeLineTextItem(kxa::SceneModel *model, kxa::DObject *object,
                                         QGraphicsItem *parent)
    : timeline::KXTimeLineItem(model, object, parent)
{
}

KX_TimeLineTextItem::~KX_TimeLineTextItem() = default;

kxa::ObjectItem *KX_TimeLineTextItem::clone()
{
    return new KX_TimeLineTextItem(nullptr, nullptr, nullptr);
}

void KX_TimeLineTextItem::setSceneModel(kxa::SceneModel *model, kxa::DObject *object)
{
    kxa::ObjectItem::setSceneModel(model, object);
    // A null object leaves the label empty instead of reading a name.
    setTextLabel(object ? object->name : QString());
    setForeColor(QColor(QLatin1String("#81B440")));
    setBackColor(QColor(141, 195, 73, 255));
    setImageLabel(clipIcon());
    QGraphicsItem::update();
}

} // namespace kx
