#pragma once

#include "kxalib/value.h"

#include <map>

namespace kxa {

// The module carries insert_data() and the destructor: they are in data/valuestore.cpp.
// String-keyed store of values. Keys are 8-bit strings ordered byte by byte, so "Font" and
// "font" are different keys and a prefix sorts first.
class KXA_EXPORT ValueMap : public Value
{
public:
    using Entries = std::map<QByteArray, Value>;

    ValueMap() : Value(Map) {}
    ValueMap(const ValueMap &) = default;
    ValueMap &operator=(const ValueMap &) = default;
    ~ValueMap() override;

    // Stores a copy of value under key; false when the key exists and overwrite is false.
    bool insert_data(const char *key, const Value &value, bool overwrite);

    const Entries &entries() const { return m_entries; }
    const Value *find(const char *key) const;
    bool contains(const char *key) const { return find(key) != nullptr; }
    bool remove(const char *key);
    void clear() { m_entries.clear(); }
    int size() const { return int(m_entries.size()); }

    bool operator==(const ValueMap &o) const;
    bool operator!=(const ValueMap &o) const { return !(*this == o); }

private:
    Entries m_entries;
    Value m_further;
};

} // namespace kxa
