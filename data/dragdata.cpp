/*
 * Copying of drag data: the copy constructor, clone and assignment all carry the same four fields,
 * type, file path, duration and properties.
 */
#include "kxalib/dragdata.h"

namespace share {

DragData::DragData(const DragData &o)
    : type(o.type), filePath(o.filePath), duration(o.duration), properties(o.properties)
{
}

DragData::~DragData() = default;

DragData *DragData::clone() const
{
    return new DragData(*this);
}

DragData &DragData::operator=(const DragData &o)
{
    if (this != &o) {
        type = o.type;
        filePath = o.filePath;
        duration = o.duration;
        properties = o.properties;
    }
    return *this;
}

} // namespace share
