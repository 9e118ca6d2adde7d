#pragma once

#include "kxalib/valuemap.h"

class QXmlStreamReader;
class QXmlStreamWriter;

namespace share {
class DragData;
}

namespace kxa {

class DObject;

// The module carries this record's code: it is in data/dobjuser.cpp.
// User data a data object owns and saves with it: the object's time span and room for more.
class KXA_EXPORT DObj_User
{
public:
    DObj_User() = default;
    virtual ~DObj_User();
    virtual DObj_User *clone() const;
    virtual bool initBy(share::DragData *d);
    virtual bool read(DObject *object, QXmlStreamReader *r);
    virtual bool write(DObject *object, QXmlStreamWriter *w);

    // Copies the state (not the kind) of another record; clone() deliberately copies nothing.
    void assignState(const DObj_User &o);

    bool flag = false;
    qint32 startPts = 0;
    qint32 duration = 0;
    qint32 reserved1 = 0;
    qint32 reserved2 = 0;
    ValueMap values;

protected:
    DObj_User(const DObj_User &) = default;
    DObj_User &operator=(const DObj_User &) = default;
};

} // namespace kxa
