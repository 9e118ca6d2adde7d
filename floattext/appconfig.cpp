/*
 * Reads typed entries from the application configuration. appConfig fetches the published
 * configuration and keeps it, and configEntry returns an entry only when its type matches, so a
 * mistyped entry reads as absent.
 */
#include "floattext/appconfig.h"

#include "kxalib/configlistener.h"
#include "kxalib/constants.h"

namespace kx {

namespace {
share::ConfigListener *s_config = nullptr;

const kxa::Value *configEntry(const char *key, qint32 type)
{
    auto *config = static_cast<share::AppConfig *>(appConfig());
    if (!config)
        return nullptr;
    const kxa::Value *v = config->values.find(key);
    return v && v->type() == type ? v : nullptr;
}
} // namespace

share::ConfigListener *appConfig()
{
    // A null result is not kept, so the next call asks again.
    if (!s_config)
        s_config = share::AppConfig::published();
    return s_config;
}

QGraphicsItem *configCanvasItem()
{
    const kxa::Value *v = configEntry(kxa::ConfigKey::CanvasItem, kxa::Value::Pointer);
    return v ? static_cast<QGraphicsItem *>(v->toPointer()) : nullptr;
}

QRectF configCanvasRect()
{
    const kxa::Value *v = configEntry(kxa::ConfigKey::CanvasRect, kxa::Value::Rectangle);
    return v ? v->toRect() : QRectF();
}

} // namespace kx
