#pragma once

#include "kxalib/value.h"

#include <iterator>
#include <map>
#include <memory>

namespace kxa {

// The module carries insert_data() and the destructor: they are in data/valuestore.cpp.
// String-keyed store of values. Keys are 8-bit strings ordered byte by byte, so "Font" and
// "font" are different keys and a prefix sorts first.
//
// A film's captions are made from one template and differ from it in a few keys. A map can hand
// its entries over to be shared (share()): copies made from it then hold the shared entries once
// and only the keys they set themselves, and a key of their own hides the shared one. No edit
// ever reaches the shared entries, so one copy's change is never another's.
class KXA_EXPORT ValueMap : public Value
{
public:
    using Entries = std::map<QByteArray, Value>;

    // The entries in key order, shared and own together.
    class KXA_EXPORT const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entries::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type *;
        using reference = const value_type &;

        const_iterator() = default;
        const_iterator(Entries::const_iterator own, Entries::const_iterator ownEnd,
                       Entries::const_iterator shared, Entries::const_iterator sharedEnd)
            : m_own(own), m_ownEnd(ownEnd), m_shared(shared), m_sharedEnd(sharedEnd)
        {
        }
        reference operator*() const { return ownFirst() ? *m_own : *m_shared; }
        pointer operator->() const { return &**this; }
        const_iterator &operator++()
        {
            if (ownFirst()) {
                if (m_shared != m_sharedEnd && m_shared->first == m_own->first)
                    ++m_shared;
                ++m_own;
            } else {
                ++m_shared;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator &o) const
        {
            return m_own == o.m_own && m_shared == o.m_shared;
        }
        bool operator!=(const const_iterator &o) const { return !(*this == o); }

    private:
        bool ownFirst() const
        {
            return m_own != m_ownEnd &&
                   (m_shared == m_sharedEnd || !(m_shared->first < m_own->first));
        }
        Entries::const_iterator m_own, m_ownEnd, m_shared, m_sharedEnd;
    };

    class KXA_EXPORT Range
    {
    public:
        explicit Range(const ValueMap &map) : m_map(map) {}
        const_iterator begin() const { return m_map.begin(); }
        const_iterator end() const { return m_map.end(); }

    private:
        const ValueMap &m_map;
    };

    ValueMap() : Value(Map) {}
    ValueMap(const ValueMap &) = default;
    ValueMap &operator=(const ValueMap &) = default;
    ~ValueMap() override;

    // Stores a copy of value under key; false when the key exists and overwrite is false.
    bool insert_data(const char *key, const Value &value, bool overwrite);

    Range entries() const { return Range(*this); }
    const_iterator begin() const;
    const_iterator end() const;
    const Value *find(const char *key) const;
    bool contains(const char *key) const { return find(key) != nullptr; }
    bool remove(const char *key);
    void clear();
    int size() const;

    // Hands the entries over to be shared by the copies made from now on; the map itself reads
    // and writes as before.
    void share();
    // Whether two maps hold their shared entries in common.
    bool sharesWith(const ValueMap &o) const { return m_shared && m_shared == o.m_shared; }
    // How many entries are the map's own (not shared).
    int ownSize() const { return int(m_entries.size()); }

    bool operator==(const ValueMap &o) const;
    bool operator!=(const ValueMap &o) const { return !(*this == o); }

private:
    // Makes every entry the map's own again.
    void unshare();

    Entries m_entries;
    Value m_further;
    std::shared_ptr<const Entries> m_shared;
};

} // namespace kxa
