#pragma once

// Shared set-up for the benchmarks: an application, the configuration the module reads, and
// bound captions.
#include "data/dtextuser.h"
#include "item/kx_textitem.h"
#include "kxalib/configlistener.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "plugin/prototype.h"

#include <QApplication>
#include <QFont>
#include <QGraphicsRectItem>
#include <memory>

namespace bench {

inline QGraphicsRectItem *canvasItem()
{
    static QGraphicsRectItem canvas(0, 0, 1280, 720);
    return &canvas;
}

inline void publishConfig()
{
    auto *config = new share::AppConfig;
    config->values.insert_data(kxa::ConfigKey::CanvasItem,
                               kxa::Value::pointer(static_cast<QGraphicsItem *>(canvasItem())),
                               true);
    config->values.insert_data(kxa::ConfigKey::CanvasRect,
                               kxa::Value::rectangle(canvasItem()->rect()), true);
    qApp->setProperty(kxa::AppProperty::Config,
                      QVariant::fromValue<void *>(static_cast<share::ConfigListener *>(config)));
}

struct Caption
{
    std::unique_ptr<kxa::DObject> object;
    std::unique_ptr<kx::KX_TextItem> item;
};

inline Caption makeCaption(kxa::SceneModel *model, const QString &text, int start, int duration,
                           bool floating = false)
{
    Caption c;
    c.object.reset(kx::newPrototypeObject(kxa::CanvasKind));
    c.object->user = new kx::DText_User;
    c.object->user->startPts = start;
    c.object->user->duration = duration;
    c.object->rect = QRectF(0, 0, 800, 160);
    c.object->position = QPointF(640, 560);
    c.object->properties.insert_data(kxa::Key::Content, kxa::Value::text(text.toUtf8()), true);
    c.object->properties.insert_data(
        kxa::Key::Font,
        kxa::Value::text(QFont(QStringLiteral("DejaVu Sans"), 48).toString().toUtf8(),
                         kxa::Value::Font),
        true);
    c.object->properties.insert_data(kxa::Key::DesktopText, kxa::Value::boolean(floating), true);
    c.item = std::make_unique<kx::KX_TextItem>(nullptr, nullptr, nullptr);
    c.item->setSceneModel(model, c.object.get());
    c.item->applyValues();
    c.item->update();
    return c;
}

} // namespace bench
