#pragma once

#include <QLibrary>
#include <QString>

namespace kxa {
class KXObjectItem;
}

// The caption module, loaded by path, and its entry points.
class ModuleLoader final
{
public:
    using Factory = void *(*)();
    using ResourceCall = int (*)();

    // Loads the library and resolves every entry point; on failure says what is missing.
    bool load(const QString &path, QString *error);

    kxa::KXObjectItem *newCanvasPrototype() const;
    kxa::KXObjectItem *newTimelinePrototype() const;
    kxa::KXObjectItem *newLibraryPrototype() const;

    static QString defaultPath();

private:
    QLibrary m_library;
    Factory m_object = nullptr;
    Factory m_timeline = nullptr;
    Factory m_resource = nullptr;
    ResourceCall m_initResources = nullptr;
    ResourceCall m_cleanupResources = nullptr;
};
