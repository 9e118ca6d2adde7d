#pragma once

#include <QRectF>

class QGraphicsItem;

namespace share {
class ConfigListener;
}

namespace kx {

// The application's configuration object behind the application property "Config"; made and
// published when the host has none.
share::ConfigListener *appConfig();

// The canvas reference item and rectangle the host publishes there. An entry of another type
// reads as absent.
QGraphicsItem *configCanvasItem();
QRectF configCanvasRect();

} // namespace kx
