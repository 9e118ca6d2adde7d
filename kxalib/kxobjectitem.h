#pragma once

#include "kxalib/objectitem.h"
#include "kxalib/playctx.h"

namespace share {
class DragData;
}

namespace kxa {

class DObj_User;

// An item that takes part in playback and may be linked with a peer (canvas object and its
// timeline clip point at each other).
class KXA_EXPORT KXObjectItem : public ObjectItem, public IPlayAble
{
public:
    KXObjectItem(SceneModel *model, DObject *object, QGraphicsItem *parent = nullptr);
    ~KXObjectItem() override;

    virtual bool playFrame(PlayCtx &ctx);
    virtual void stopFrame();
    virtual int lastPlayerError() const;
    virtual QString errorMsg(int code) const;
    virtual void clearLastError();
    virtual QString debugMsg() const;
    virtual bool isWorkingPts(int pts, bool exact);
    virtual bool checkMoviePtsUIPts(DObj_User *user);
    // What dragging this item out of the library carries; null for items that are not dragged.
    virtual share::DragData *dragPayload();

    KXObjectItem *peerItem() const { return m_peer; }
    void setPeerItem(KXObjectItem *peer) { m_peer = peer; }

private:
    QPointer<KXObjectItem> m_peer;
};

// The half-open span test [start, start + duration), free of 32-bit overflow.
KXA_EXPORT bool spanContains(const DObj_User *user, int pts);

} // namespace kxa
