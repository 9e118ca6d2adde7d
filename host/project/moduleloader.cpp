/*
 * Loads the caption module as a shared library and keeps its resolved entry points in members; the
 * three new...Prototype calls invoke the stored factories and cast what they return. load must
 * have succeeded before any of them is called, since they call the pointers as they are.
 */
#include "host/project/moduleloader.h"

#include "host/project/installpaths.h"

#include "host/project/translate.h"
#include "kxalib/kxobjectitem.h"

#include <QCoreApplication>
#include <QFileInfo>

bool ModuleLoader::load(const QString &path, QString *error)
{
    if (!QFileInfo::exists(path)) {
        *error = projectroom::tr("caption module not found: %1").arg(path);
        return false;
    }
    m_library.setFileName(path);
    if (!m_library.load()) {
        *error = projectroom::tr("cannot load the caption module %1: %2")
                     .arg(path, m_library.errorString());
        return false;
    }
    // Each symbol name sits beside the member it fills, so one loop resolves them all; resolve
    // returns a QFunctionPointer, hence the casts of the member addresses.
    const struct
    {
        const char *name;
        QFunctionPointer *slot;
    } entries[] = {
        {"get_kx_mvedit_object_item", reinterpret_cast<QFunctionPointer *>(&m_object)},
        {"get_kx_mvedit_timeline_item", reinterpret_cast<QFunctionPointer *>(&m_timeline)},
        {"get_kx_mvedit_resource_item", reinterpret_cast<QFunctionPointer *>(&m_resource)},
        {"qInitResources_images", reinterpret_cast<QFunctionPointer *>(&m_initResources)},
        {"qCleanupResources_images", reinterpret_cast<QFunctionPointer *>(&m_cleanupResources)},
    };
    for (const auto &entry : entries) {
        *entry.slot = m_library.resolve(entry.name);
        if (!*entry.slot) {
            *error = projectroom::tr("the caption module %1 has no entry point %2")
                         .arg(path, QLatin1String(entry.name));
            // Any missing entry point unloads the library and fails the load.
            m_library.unload();
            return false;
        }
    }
    return true;
}

kxa::KXObjectItem *ModuleLoader::newCanvasPrototype() const
{
    // The factory returns an untyped pointer, taken here to be a KXObjectItem.
    return static_cast<kxa::KXObjectItem *>(m_object());
}

kxa::KXObjectItem *ModuleLoader::newTimelinePrototype() const
{
    return static_cast<kxa::KXObjectItem *>(m_timeline());
}

kxa::KXObjectItem *ModuleLoader::newLibraryPrototype() const
{
    return static_cast<kxa::KXObjectItem *>(m_resource());
}

QString ModuleLoader::defaultPath()
{
    return installpaths::moduleFile();
}
