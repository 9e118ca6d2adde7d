/*
 * Caches the display scale from the application's Dpi property, or 1.0 when that cannot be read.
 */
#include "demo/dpiscale.h"

#include "kxalib/constants.h"

#include <QCoreApplication>
#include <QVariant>

namespace {
float s_dpiScale = 0.0f;
}

float dpiScale()
{
    // A kept value under 0.1 is read afresh.
    if (s_dpiScale >= 0.1f)
        return s_dpiScale;
    bool ok = false;
    const QCoreApplication *app = QCoreApplication::instance();
    s_dpiScale = app ? app->property(kxa::AppProperty::Dpi).toFloat(&ok) : 0.0f;
    if (ok)
        return s_dpiScale;
    s_dpiScale = 1.0f;
    return 1.0f;
}
