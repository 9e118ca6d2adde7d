#pragma once

#include "kxalib/constants.h"

namespace kxa {
class DObject;
}

namespace kx {

// A blank caption's data object of the given kind (kxa::ObjectKind), with a new identifier and no
// user data.
kxa::DObject *newPrototypeObject(quint32 kind);

} // namespace kx
