#pragma once

// The text panel the module shows for the caption being edited, and its fields by name.
#include "item/kx_textitem.h"
#include "menu/kxtextmenu.h"
#include "menu/panelnames.h"

#include <QLatin1String>
#include <QtGlobal>

namespace fixture {

inline kx::KXTextMenu *panel()
{
    return kx::KX_TextItem::s_menu;
}

// The field named name on the panel; null, with a warning, when there is none.
template <class T> T *child(const char *name)
{
    T *w = panel() ? panel()->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

} // namespace fixture
