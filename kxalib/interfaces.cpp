/*
 * Out-of-line destructors give each capability tag's vtable a home in this library.
 */
#include "kxalib/interfaces.h"

namespace kxa {

IResizable::~IResizable() = default;
ISelectable::~ISelectable() = default;
IMoveable::~IMoveable() = default;
IMenuable::~IMenuable() = default;
IPlayAble::~IPlayAble() = default;

} // namespace kxa
