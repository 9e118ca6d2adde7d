#pragma once

#include <QtGlobal>

namespace kxa {

// The playback clock handed to items; the current presentation time is the second field.
struct PlayCtx
{
    qint32 frame = 0;
    qint32 pts = 0;
    qint64 reserved = 0;
};

} // namespace kxa
