#pragma once

#include "kxalib/dobjuser.h"

namespace kx {

// A caption's user data: its time span, saved as "startPts" and "duration".
class DText_User final : public kxa::DObj_User
{
public:
    DText_User();
    ~DText_User() override;
    kxa::DObj_User *clone() const override;
    bool read(kxa::DObject *object, QXmlStreamReader *r) override;
    bool write(kxa::DObject *object, QXmlStreamWriter *w) override;
};

} // namespace kx
