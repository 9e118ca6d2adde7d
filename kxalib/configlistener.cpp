/*
 * Deletes the listener's entries and publishes the application's configuration object through a
 * dynamic property of the application object, creating one when the property holds none; setCanvas
 * stores the canvas item and rectangle in its value map.
 */
#include "kxalib/configlistener.h"

#include "kxalib/constants.h"

#include <QCoreApplication>
#include <QVariant>

namespace share {

ConfigListener::~ConfigListener()
{
    qDeleteAll(entries);
    entries.clear();
    table.clear();
}

AppConfig::~AppConfig() = default;

AppConfig *AppConfig::published()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    const QVariant property = app->property(kxa::AppProperty::Config);
    // A value convertible to a pointer is taken as an AppConfig, reached through its
    // ConfigListener base just as it is stored below.
    if (property.canConvert(QMetaType::VoidStar))
        return static_cast<AppConfig *>(static_cast<ConfigListener *>(property.value<void *>()));
    // Held here as well, so the object stays reachable (and not a leak) for the process's life.
    static AppConfig *created = nullptr;
    created = new AppConfig;
    app->setProperty(kxa::AppProperty::Config,
                     QVariant::fromValue<void *>(static_cast<ConfigListener *>(created)));
    return created;
}

void AppConfig::setCanvas(const QGraphicsItem *item, const QRectF &rect)
{
    values.insert_data(kxa::ConfigKey::CanvasItem, kxa::Value::pointer(item), true);
    values.insert_data(kxa::ConfigKey::CanvasRect, kxa::Value::rectangle(rect), true);
}

} // namespace share
