#pragma once

#include "plugin/textitem_export.h"

// The module's entry points. Each factory returns a new kxa::KXObjectItem* bound to a new data
// object; the caller owns both.
extern "C" {
TEXTITEM_EXPORT void *get_kx_mvedit_object_item();
TEXTITEM_EXPORT void *get_kx_mvedit_timeline_item();
TEXTITEM_EXPORT void *get_kx_mvedit_resource_item();

// Register and unregister the image bundle on demand; the module also does both on load and
// unload. Exported under the plain names a host looks for.
TEXTITEM_EXPORT int textItemInitResources() __asm__("qInitResources_images");
TEXTITEM_EXPORT int textItemCleanupResources() __asm__("qCleanupResources_images");
}
