#pragma once

#include "kxalib/valuemap.h"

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
    kxa::ValueMap values;
};

} // namespace share
