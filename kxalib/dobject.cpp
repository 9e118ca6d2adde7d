/*
 * Deep copy and state comparison for DObject. Assignment copies every field and gives the copy its
 * own user record, and sameState compares the same fields, comparing user records by their state.
 */
#include "kxalib/dobject.h"

namespace kxa {

// The user pointer starts null from its member initializer, so the assignment clones o's record
// instead of reusing one.
DObject::DObject(const DObject &o)
{
    *this = o;
}

DObject &DObject::operator=(const DObject &o)
{
    if (this == &o)
        return *this;
    leading = o.leading;
    kind = o.kind;
    type = o.type;
    rect = o.rect;
    position = o.position;
    rotation = o.rotation;
    further = o.further;
    transparency = o.transparency;
    id = o.id;
    filePath = o.filePath;
    name = o.name;
    debug = o.debug;
    properties = o.properties;
    // Copying an object without user data drops this one's record. Otherwise an existing record is
    // kept and only its state is overwritten, so clone() runs only when there is none.
    if (!o.user) {
        delete user;
        user = nullptr;
    } else {
        if (!user)
            user = o.user->clone();
        user->assignState(*o.user);
    }
    return *this;
}

DObject::~DObject()
{
    delete user;
}

static bool sameUser(const DObj_User *a, const DObj_User *b)
{
    // Two null records match; one null and one not never do.
    if (!a || !b)
        return a == b;
    return a->flag == b->flag && a->startPts == b->startPts && a->duration == b->duration &&
           a->reserved1 == b->reserved1 && a->reserved2 == b->reserved2 && a->values == b->values;
}

bool sameState(const DObject &a, const DObject &b)
{
    return a.leading == b.leading && a.kind == b.kind && a.type == b.type && a.rect == b.rect &&
           a.position == b.position && a.rotation == b.rotation && a.further == b.further &&
           a.transparency == b.transparency && a.id == b.id && a.filePath == b.filePath &&
           a.name == b.name && a.debug == b.debug && a.properties == b.properties &&
           sameUser(a.user, b.user);
}

} // namespace kxa
