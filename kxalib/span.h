#pragma once

#include "kxalib/kxa_export.h"

#include <QtGlobal>

namespace kxa {

class DObject;

// Where an object sits on the timeline: its user data's start and duration, and its track,
// which this framework keeps in the data object's leading word.
struct Span
{
    qint32 start = 0;
    qint32 duration = 0;
    quint32 track = 0;

    qint64 end() const { return qint64(start) + duration; }
    bool operator==(const Span &o) const
    {
        return start == o.start && duration == o.duration && track == o.track;
    }
    bool operator!=(const Span &o) const { return !(*this == o); }
};

// The object's span; start and duration are 0 for an object without user data.
KXA_EXPORT Span spanOf(const DObject &object);
// Writes the span into the object; without user data only the track is kept.
KXA_EXPORT void setSpanOf(DObject &object, const Span &span);

} // namespace kxa
