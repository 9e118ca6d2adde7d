#pragma once

#include "kxalib/valuemap.h"

class QGraphicsItem;

#include <QList>
#include <map>

namespace share {

struct ValChangedCtx
{
    void *receiver = nullptr;
    quint64 cookie = 0;
};

class KXA_EXPORT ConfigListener
{
public:
    ConfigListener() = default;
    virtual ~ConfigListener();

    std::map<QByteArray, ValChangedCtx> table;
    QList<ValChangedCtx *> entries;

private:
    Q_DISABLE_COPY(ConfigListener)
};

// The application's configuration object: the listener followed, in the same allocation,
// by the settings themselves. The application property "Config" points at one of these.
class KXA_EXPORT AppConfig final : public ConfigListener
{
public:
    AppConfig() = default;
    ~AppConfig() override;

    // The object the application property "Config" holds. When it holds none, a new one is
    // published there and, like a host's, never deleted. Null without an application object
    // or when the property holds a null address.
    static AppConfig *published();
    // Publishes the canvas that floating captions are placed on: its reference item and the
    // canvas rectangle in that item's coordinates.
    void setCanvas(const QGraphicsItem *item, const QRectF &rect);

    kxa::ValueMap values;
};

} // namespace share
