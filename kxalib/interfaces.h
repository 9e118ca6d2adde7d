#pragma once

#include "kxalib/kxa_export.h"

namespace kxa {

// Capability tags of the framework's items; the operations themselves live on ObjectItem.
class KXA_EXPORT IResizable
{
public:
    virtual ~IResizable();
};
class KXA_EXPORT ISelectable
{
public:
    virtual ~ISelectable();
};
class KXA_EXPORT IMoveable
{
public:
    virtual ~IMoveable();
};
class KXA_EXPORT IMenuable
{
public:
    virtual ~IMenuable();
};
class KXA_EXPORT IPlayAble
{
public:
    virtual ~IPlayAble();
};

} // namespace kxa
