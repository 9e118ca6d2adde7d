#include "kxalib/dobject.h"
#include "kxalib/valuemap.h"

namespace kxa {

Value DObject::get_data(const char *key, const Value &def, bool decrypt) const
{
    if (decrypt) {
        const Value found = get_data(key, Value(), false);
        if (found.type() == Value::None)
            return def;
        return Value::decrypt(found);
    }
    Q_ASSERT(key);
    if (const Value *v = properties.find(key))
        return *v;
    if (def.type() != Value::None)
        return def;
    return Value::ErrorValue(QByteArray("'" + QByteArray(key) + "' not exist ...").constData());
}

bool ValueMap::insert_data(const char *key, const Value &value, bool overwrite)
{
    const QByteArray k(key);
    const auto it = m_entries.find(k);
    if (it == m_entries.end()) {
        m_entries.emplace(k, value);
        return true;
    }
    if (!overwrite)
        return false;
    it->second = value;
    return true;
}

ValueMap::~ValueMap()
{
    m_entries.clear();
}

} // namespace kxa
