/*
 * Clamps each seek between zero and the owner's end, reading a negative end as zero.
 */
#include "host/transport/playhead.h"

#include <utility>

Playhead::Playhead(std::function<int()> end, QObject *parent)
    : QObject(parent), m_end(std::move(end))
{
}

void Playhead::seek(int time)
{
    m_time = qBound(0, time, qMax(0, m_end()));
    emit timeChanged(m_time);
}
