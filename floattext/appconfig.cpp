#include "floattext/appconfig.h"

#include "kxalib/configlistener.h"

#include <QCoreApplication>
#include <QVariant>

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
    if (s_config)
        return s_config;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    const QVariant property = app->property("Config");
    if (property.canConvert(QMetaType::VoidStar)) {
        s_config = static_cast<share::ConfigListener *>(property.value<void *>());
    } else {
        s_config = new share::AppConfig;
        app->setProperty("Config", QVariant::fromValue<void *>(s_config));
    }
    return s_config;
}

QGraphicsItem *configCanvasItem()
{
    const kxa::Value *v = configEntry("CanvasItem", kxa::Value::Pointer);
    return v ? static_cast<QGraphicsItem *>(v->toPointer()) : nullptr;
}

QRectF configCanvasRect()
{
    const kxa::Value *v = configEntry("CanvasRect", kxa::Value::Rectangle);
    return v ? v->toRect() : QRectF();
}

} // namespace kx
