#include "kxalib/value.h"

#include <cstring>

namespace kxa {

Value::~Value() = default;

Value Value::integer(qint64 v)
{
    Value r(Integer);
    r.m_word = quint64(v);
    return r;
}

Value Value::boolean(bool v)
{
    Value r(Boolean);
    r.m_word = v ? 1 : 0;
    return r;
}

Value Value::pointer(const void *p)
{
    Value r(Pointer);
    r.m_word = quint64(quintptr(p));
    return r;
}

Value Value::rectangle(const QRectF &rect)
{
    Value r(Rectangle);
    r.setRect(rect);
    return r;
}

Value Value::color(QRgb rgba)
{
    Value r(Color);
    r.m_word = rgba;
    return r;
}

Value Value::text(const QByteArray &utf8, qint32 type)
{
    Value r(type);
    // Shared rather than copied where the copy would be the same bytes: captions by the
    // thousand carry the same font. Text with room to spare is copied to its size, and bytes
    // owned elsewhere (QByteArray::fromRawData, no capacity) are copied too.
    if (utf8.capacity() > 0 && utf8.capacity() <= utf8.size() + 16 && !utf8.contains('\0'))
        r.m_text = utf8;
    else
        r.set(utf8.size() + 1, "%s", utf8.constData());
    return r;
}

Value Value::ErrorValue(const char *message)
{
    Value r;
    if (message)
        r.m_text = QByteArray(message);
    return r;
}

Value Value::decrypt(const Value &v)
{
    return v;
}

void Value::setRect(const QRectF &r)
{
    const double numbers[4] = {r.x(), r.y(), r.width(), r.height()};
    m_text = QByteArray(reinterpret_cast<const char *>(numbers), int(sizeof numbers));
}

QRectF Value::toRect() const
{
    double numbers[4] = {0, 0, 0, 0};
    if (m_type == Rectangle && m_text.size() == int(sizeof numbers))
        std::memcpy(numbers, m_text.constData(), sizeof numbers);
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool Value::set(int size, const char *format, const char *text)
{
    if (!format || std::strcmp(format, "%s") != 0 || size <= 0) {
        m_text.clear();
        return false;
    }
    m_text = text ? QByteArray(text, int(qstrnlen(text, uint(size - 1)))) : QByteArray();
    return true;
}

const char *Value::get(const char *format) const
{
    if (format && std::strcmp(format, "%s") != 0)
        return nullptr;
    return m_text.constData();
}

bool Value::operator==(const Value &o) const
{
    return m_type == o.m_type && m_word == o.m_word && m_text == o.m_text;
}

} // namespace kxa
