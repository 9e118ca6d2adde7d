#pragma once

#include "kxalib/valuemap.h"

#include <QString>

namespace share {

// The module carries this record's code: it is in data/dragdata.cpp.
// What a drag out of the resource library carries.
class KXA_EXPORT DragData
{
public:
    DragData() = default;
    DragData(const DragData &o);
    virtual ~DragData();
    virtual DragData *clone() const;
    virtual DragData &operator=(const DragData &o);

    qint32 type = 0;
    QString filePath;
    qint32 duration = 0;
    kxa::ValueMap properties;
};

} // namespace share
