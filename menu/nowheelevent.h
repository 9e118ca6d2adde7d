#pragma once

#include <QObject>

namespace kx {

// Keeps the mouse wheel from changing a value: the watched widget ignores the wheel, so it goes
// on to the parent and the panel's scroll area scrolls instead.
class NoWheelEvent final : public QObject
{
public:
    static NoWheelEvent *instance();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NoWheelEvent() = default;
};

} // namespace kx
