#include "kxalib/valuemap.h"

namespace kxa {

const Value *ValueMap::find(const char *key) const
{
    if (!key)
        return nullptr;
    const auto it = m_entries.find(QByteArray(key));
    return it == m_entries.end() ? nullptr : &it->second;
}

bool ValueMap::remove(const char *key)
{
    return key && m_entries.erase(QByteArray(key)) > 0;
}

bool ValueMap::operator==(const ValueMap &o) const
{
    return Value::operator==(o) && m_entries == o.m_entries && m_further == o.m_further;
}

} // namespace kxa
