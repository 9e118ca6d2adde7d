/*
 * Property lookup and storage. get_data returns the stored value, else the given default, else an
 * error value naming the key; with decrypt it does the plain lookup and decrypts what it finds.
 * insert_data looks in the map's own entries, then in the shared map, and adds new keys through
 * keyOf.
 */
#include "kxalib/dobject.h"
#include "kxalib/valuemap.h"

#include "kxalib/constants.h"

#include <array>
#include <cstring>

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
    // A None default means none was given, so a missing key gives an error value.
    if (def.type() != Value::None)
        return def;
    return Value::ErrorValue(QByteArray("'" + QByteArray(key) + "' not exist ...").constData());
}

namespace {

// A film holds the same keys a hundred thousand times over: the module's own are spelled once
// and shared by every entry.
QByteArray keyOf(const char *key)
{
    static const std::array<QByteArray, 18> known = {
        QByteArray(Key::Content),       QByteArray(Key::Font),
        QByteArray(Key::Color),         QByteArray(Key::DesktopText),
        QByteArray(Key::Volume),        QByteArray(Key::Silence),
        QByteArray(Key::OutlineWidth),  QByteArray(Key::OutlineColor),
        QByteArray(Key::ShadowOffsetX), QByteArray(Key::ShadowOffsetY),
        QByteArray(Key::ShadowBlur),    QByteArray(Key::ShadowColor),
        QByteArray(Key::BoxColor),      QByteArray(Key::BoxPadding),
        QByteArray(Key::BoxRadius),     QByteArray(Key::TextAlign),
        QByteArray(Key::TextWrap),      QByteArray(Key::TextBottom)};
    for (const QByteArray &k : known)
        if (std::strcmp(k.constData(), key) == 0)
            return k;
    return QByteArray(key);
}

} // namespace

bool ValueMap::insert_data(const char *key, const Value &value, bool overwrite)
{
    // fromRawData wraps the caller's bytes uncopied for the lookups only; a stored key comes from
    // the shared entry or from keyOf.
    const QByteArray k = QByteArray::fromRawData(key, int(qstrlen(key)));
    const auto it = m_entries.find(k);
    if (it != m_entries.end()) {
        if (!overwrite)
            return false;
        it->second = value;
        return true;
    }
    if (m_shared) {
        const auto shared = m_shared->find(k);
        if (shared != m_shared->end()) {
            if (!overwrite)
                return false;
            // What the shared entry already says needs no entry of its own.
            if (!(shared->second == value))
                m_entries.emplace(shared->first, value);
            return true;
        }
    }
    // Known keys share one buffer: a hundred entries under Key::Font hold a single copy of its
    // spelling.
    m_entries.emplace(keyOf(key), value);
    return true;
}

ValueMap::~ValueMap()
{
    m_entries.clear();
    m_shared.reset();
}

} // namespace kxa
