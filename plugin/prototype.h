#pragma once

#include <QtGlobal>

namespace kxa {
class DObject;
}

namespace kx {

enum PrototypeKind : quint32 { TimelineKind = 1, CanvasKind = 2, LibraryKind = 3 };
constexpr quint32 CaptionType = 3;

// A blank caption's data object of the given kind, with a new identifier and no user data.
kxa::DObject *newPrototypeObject(quint32 kind);

} // namespace kx
