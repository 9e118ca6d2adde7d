#include "kxalib/valuemap.h"

namespace kxa {

const Value *ValueMap::find(const char *key) const
{
    if (!key)
        return nullptr;
    // Looked up in place: a film's captions are read key by key, and a copy each time was a
    // good part of exporting them.
    const auto it = m_entries.find(QByteArray::fromRawData(key, int(qstrlen(key))));
    return it == m_entries.end() ? nullptr : &it->second;
}

bool ValueMap::remove(const char *key)
{
    return key && m_entries.erase(QByteArray::fromRawData(key, int(qstrlen(key)))) > 0;
}

bool ValueMap::operator==(const ValueMap &o) const
{
    return Value::operator==(o) && m_entries == o.m_entries && m_further == o.m_further;
}

} // namespace kxa
