/*
 * Default playback for KXObjectItem: a frame counts as played when its pts lies in the data
 * object's user time span, and the error, debug and drag hooks report nothing.
 */
#include "kxalib/kxobjectitem.h"

#include "kxalib/dobject.h"

namespace kxa {

KXObjectItem::KXObjectItem(SceneModel *model, DObject *object, QGraphicsItem *parent)
    : ObjectItem(model, object, parent)
{
}

KXObjectItem::~KXObjectItem() = default;

bool KXObjectItem::playFrame(PlayCtx &ctx)
{
    return isWorkingPts(ctx.pts, true);
}

void KXObjectItem::stopFrame() {}

int KXObjectItem::lastPlayerError() const
{
    return 0;
}

QString KXObjectItem::errorMsg(int code) const
{
    if (code == 0)
        return QStringLiteral("[No error]");
    return QStringLiteral("[unknow error: %1]").arg(code);
}

void KXObjectItem::clearLastError() {}

QString KXObjectItem::debugMsg() const
{
    return QString();
}

// exact is ignored; without a data object or a user record no pts is working.
bool KXObjectItem::isWorkingPts(int pts, bool exact)
{
    Q_UNUSED(exact)
    return spanContains(dataObject() ? dataObject()->user : nullptr, pts);
}

bool KXObjectItem::checkMoviePtsUIPts(DObj_User *user)
{
    Q_UNUSED(user)
    return true;
}

share::DragData *KXObjectItem::dragPayload()
{
    return nullptr;
}

// Example: start 100 and duration 50 hold pts 100 through 149 but not 150; a duration of zero or
// less holds nothing.
bool spanContains(const DObj_User *user, int pts)
{
    if (!user || user->startPts > pts)
        return false;
    // In 32 bits the end of a span near the top of the range would overflow.
    return qint64(user->startPts) + qint64(user->duration) > qint64(pts);
}

} // namespace kxa
