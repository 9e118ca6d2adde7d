/*
 * Base user data of an object: clone gives a new default instance rather than a copy, and initBy
 * keeps only the drag's duration.
 */
#include "kxalib/dobjuser.h"

#include "kxalib/dragdata.h"

#include <QXmlStreamReader>

namespace kxa {

DObj_User::~DObj_User() = default;

DObj_User *DObj_User::clone() const
{
    return new DObj_User;
}

bool DObj_User::initBy(share::DragData *d)
{
    if (!d)
        return false;
    duration = d->duration;
    return true;
}

bool DObj_User::read(DObject *object, QXmlStreamReader *r)
{
    // The element is skipped so the reader stands past it, yet false reports that nothing was
    // taken.
    Q_UNUSED(object)
    if (r)
        r->skipCurrentElement();
    return false;
}

bool DObj_User::write(DObject *object, QXmlStreamWriter *w)
{
    Q_UNUSED(object)
    Q_UNUSED(w)
    return false;
}

void DObj_User::assignState(const DObj_User &o)
{
    if (this != &o)
        *this = o;
}

} // namespace kxa
