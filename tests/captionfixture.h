#pragma once

// A bound caption on a published configuration: where tests, benchmarks and fuzz targets start.
#include "data/dtextuser.h"
#include "item/kx_textitem.h"
#include "kxalib/configlistener.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "plugin/prototype.h"

#include <QGraphicsRectItem>
#include <memory>

namespace fixture {

// The host's 1280 x 720 canvas item, in no scene.
inline QGraphicsRectItem *canvas()
{
    static QGraphicsRectItem item(0, 0, 1280, 720);
    return &item;
}

// Publishes the canvas in the application's configuration, as the host does before any caption
// floats. Needs the application object.
inline share::AppConfig *publishCanvas()
{
    share::AppConfig *config = share::AppConfig::published();
    config->setCanvas(canvas(), canvas()->rect());
    return config;
}

// Text as the store holds it; an absent key reads as empty.
inline QString storedText(const kxa::DObject &object, const char *key)
{
    return QString::fromUtf8(object.get_data(key, kxa::Value(), false).get());
}

// A caption's data object as the canvas factory makes it, with its user data and a 400 x 100 box.
inline std::unique_ptr<kxa::DObject> captionObject()
{
    std::unique_ptr<kxa::DObject> object(kx::newPrototypeObject(kxa::CanvasKind));
    object->user = new kx::DText_User;
    object->rect = QRectF(0, 0, 400, 100);
    return object;
}

struct Caption
{
    std::unique_ptr<kxa::SceneModel> ownModel; // when the caller gave none
    std::unique_ptr<kxa::DObject> object;
    std::unique_ptr<kx::KX_TextItem> item;
};

// A caption bound to object as the host binds a clone: setSceneModel, then applyValues and
// update unless only binding is asked for. Its edits are recorded in model, or in its own.
inline Caption bindCaption(std::unique_ptr<kxa::DObject> object, kxa::SceneModel *model = nullptr,
                           bool apply = true)
{
    Caption c;
    if (!model) {
        c.ownModel = std::make_unique<kxa::SceneModel>();
        model = c.ownModel.get();
    }
    c.object = std::move(object);
    c.item = std::make_unique<kx::KX_TextItem>(nullptr, nullptr, nullptr);
    c.item->setSceneModel(model, c.object.get());
    if (apply) {
        c.item->applyValues();
        c.item->update();
    }
    return c;
}

} // namespace fixture
