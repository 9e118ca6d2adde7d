/*
 * Keeps a map of values whose own entries can sit over a shared entry set that never changes.
 * Lookups try the own entries first and then the shared ones. Iteration merges the two sets in key
 * order, with an own key hiding the shared one. Removing a key that also lives in the shared set
 * first merges everything into the own entries. share() moves the own entries into a new shared
 * set.
 */
#include "kxalib/valuemap.h"

#include <algorithm>

namespace kxa {

namespace {

const ValueMap::Entries &noEntries()
{
    // Stands in for an absent shared set, so that begin() and end() always get iterators into one
    // real container. It is static so those iterators stay valid after the return.
    static const ValueMap::Entries none;
    return none;
}

QByteArray keyText(const char *key)
{
    // fromRawData wraps the key's bytes without copying them. The array is only used within the
    // calling method, while the key still lives.
    return QByteArray::fromRawData(key, int(qstrlen(key)));
}

} // namespace

ValueMap::const_iterator ValueMap::begin() const
{
    // begin() and end() must take the shared iterators from the same container, or comparing them
    // against each other would fail.
    const Entries &shared = m_shared ? *m_shared : noEntries();
    return const_iterator(m_entries.begin(), m_entries.end(), shared.begin(), shared.end());
}

ValueMap::const_iterator ValueMap::end() const
{
    const Entries &shared = m_shared ? *m_shared : noEntries();
    return const_iterator(m_entries.end(), m_entries.end(), shared.end(), shared.end());
}

const Value *ValueMap::find(const char *key) const
{
    if (!key)
        return nullptr;
    // Looked up in place: a film's captions are read key by key, and a copy each time was a
    // good part of exporting them.
    const QByteArray k = keyText(key);
    const auto it = m_entries.find(k);
    if (it != m_entries.end())
        return &it->second;
    if (m_shared) {
        const auto s = m_shared->find(k);
        if (s != m_shared->end())
            return &s->second;
    }
    return nullptr;
}

bool ValueMap::remove(const char *key)
{
    if (!key)
        return false;
    const QByteArray k = keyText(key);
    // Erasing only the own entry would let the shared one show through again. Merging first makes
    // the removal final.
    if (m_shared && m_shared->count(k))
        unshare();
    return m_entries.erase(k) > 0;
}

void ValueMap::clear()
{
    m_entries.clear();
    m_shared.reset();
}

int ValueMap::size() const
{
    if (!m_shared)
        return int(m_entries.size());
    // Counts each key once. Shared {a,b} and own {b,c} give 2 + 1 = 3.
    int count = int(m_shared->size());
    for (const auto &entry : m_entries)
        count += m_shared->count(entry.first) ? 0 : 1;
    return count;
}

void ValueMap::share()
{
    // There is nothing new to hand over, so the existing shared set is kept and not copied.
    if (m_shared && m_entries.empty())
        return;
    // Folds the old shared entries in first, so the new shared set holds every key.
    unshare();
    m_shared = std::make_shared<const Entries>(std::move(m_entries));
    // A moved-from map is valid but unspecified, so it is cleared to leave it truly empty.
    m_entries.clear();
}

void ValueMap::unshare()
{
    if (!m_shared)
        return;
    Entries all = *m_shared;
    for (auto &entry : m_entries)
        all[entry.first] = std::move(entry.second);
    m_entries.swap(all);
    m_shared.reset();
}

bool ValueMap::operator==(const ValueMap &o) const
{
    if (!Value::operator==(o) || !(m_further == o.m_further))
        return false;
    // Compares the merged sequences, so a shared map and an unshared map that hold the same
    // entries are equal.
    return std::equal(begin(), end(), o.begin(), o.end());
}

} // namespace kxa
