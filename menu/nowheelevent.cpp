/*
 * Hands out one shared filter object that swallows wheel events on each widget it watches and
 * passes all other events on.
 */
#include "menu/nowheelevent.h"

#include <QEvent>

namespace kx {

NoWheelEvent *NoWheelEvent::instance()
{
    static NoWheelEvent *filter = new NoWheelEvent;
    return filter;
}

bool NoWheelEvent::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kx
