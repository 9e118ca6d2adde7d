#pragma once

#include "kxalib/kxa_export.h"

#include <QByteArray>
#include <QRectF>
#include <QRgb>

namespace kxa {

// The framework's variant. The type codes and payload encodings are what projects store,
// so they never change meaning.
class KXA_EXPORT Value
{
public:
    enum Type : qint32 {
        None = 0,
        Map = 1,
        Integer = 2,
        Pointer = 7,
        Text = 8,
        Boolean = 9,
        Rectangle = 11,
        Font = 17,
        Color = 18,
    };

    Value() = default;
    explicit Value(qint32 type) : m_type(type) {}
    Value(const Value &) = default;
    Value &operator=(const Value &) = default;
    virtual ~Value();

    static Value integer(qint64 v);
    static Value boolean(bool v);
    static Value pointer(const void *p);
    static Value rectangle(const QRectF &r);
    static Value color(QRgb rgba);
    static Value text(const QByteArray &utf8, qint32 type = Text);

    // A failed look-up: type None, carrying the message as its text.
    static Value ErrorValue(const char *message);
    // This stand-in keeps no protected values, so the clear form is a plain copy.
    static Value decrypt(const Value &v);

    qint32 type() const { return m_type; }
    void setType(qint32 type) { m_type = type; }

    quint64 word() const { return m_word; }
    void setWord(quint64 w) { m_word = w; }
    qint64 toInt() const { return qint64(m_word); }
    bool toBool() const { return (m_word & 0xff) != 0; }
    void *toPointer() const { return reinterpret_cast<void *>(quintptr(m_word)); }
    QRgb toRgba() const { return QRgb(m_word & 0xffffffffu); }
    // A rectangle's four doubles; an empty rectangle for any other value.
    QRectF toRect() const;
    void setRect(const QRectF &r);

    // Stores text. Only "%s" is accepted: the bytes are data, never a format. At most
    // size - 1 bytes are taken, up to the first NUL.
    bool set(int size, const char *format, const char *text);
    // The text payload, NUL-terminated (empty when there is none). Any format but null or
    // "%s" yields null.
    const char *get(const char *format = nullptr) const;
    const QByteArray &bytes() const { return m_text; }

    bool operator==(const Value &o) const;
    bool operator!=(const Value &o) const { return !(*this == o); }

private:
    // Stores hold a film's captions by the hundred thousand, and only the application's
    // settings hold a rectangle: its four doubles are kept in the text payload's bytes.
    qint32 m_type = None;
    quint64 m_word = 0;
    QByteArray m_text;
};

} // namespace kxa
