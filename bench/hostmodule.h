#pragma once

// The caption module loaded as the host loads it (TEXTITEM_MODULE_PATH), once a program; a load
// that fails says why on standard error and leaves the loader empty.
#include "host/project/moduleloader.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>

namespace bench {

inline ModuleLoader &hostModule()
{
    static ModuleLoader loader;
    static const bool loaded = [] {
        QString error;
        const bool ok = loader.load(QStringLiteral(TEXTITEM_MODULE_PATH), &error);
        if (!ok)
            std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                         qPrintable(error));
        return ok;
    }();
    Q_UNUSED(loaded)
    return loader;
}

} // namespace bench
