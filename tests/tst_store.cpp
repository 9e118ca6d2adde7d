/*
 * Exercises the DObject property store: kxa::Value, a typed byte value, and ValueMap, a key-sorted
 * map of them that DObject holds as properties. The tests cover how get_data falls back to a
 * default and when insert_data overwrites. They also check that keys compare byte by byte, that
 * each value type reads back as stored, and that text setting copies its argument verbatim and
 * refuses a %n format. Finally, they check that copies of a shared map behave as separate maps.
 * Lookups and inserts are reached both through DObject and directly on a ValueMap.
 */
#include "kxalib/constants.h"
#include "kxalib/dobject.h"

#include <QFont>
#include <QColor>
#include <QtTest>

using kxa::DObject;
using kxa::Value;
using kxa::ValueMap;

// Registering Value lets it be a QTest data column fetched with QFETCH.
Q_DECLARE_METATYPE(kxa::Value)

class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void lookupDefaults_data();
    void lookupDefaults();
    void insertOverwrite();
    void keysAreBytewise();
    void roundTrip_data();
    void roundTrip();
    void textIsNeverAFormat();
    void sharedEntries_data();
    void sharedEntries();
};

using Entries = QList<QPair<QByteArray, int>>;
// Entries lists key and integer pairs in map order, so a whole expected map can be one row's data.
Q_DECLARE_METATYPE(Entries)

void TestStore::lookupDefaults_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("decrypt");
    QTest::addColumn<Value>("def");
    QTest::addColumn<Value>("expected");

    // Without decrypt, a missing key with an untyped Value() default yields the error value. With
    // decrypt, the same case yields the empty default itself. A typed default comes back as given,
    // and a stored value wins over either default.
    const Value typed = Value::text("fallback", Value::Font);
    const Value storedValue = Value::integer(42);
    const Value error = Value::ErrorValue("'font' not exist ...");
    QTest::newRow("absent, untyped default") << false << false << Value() << error;
    QTest::newRow("absent, typed default") << false << false << typed << typed;
    QTest::newRow("present, typed default") << true << false << typed << storedValue;
    QTest::newRow("present, untyped default") << true << false << Value() << storedValue;
    QTest::newRow("decrypt, absent, typed default") << false << true << typed << typed;
    QTest::newRow("decrypt, absent, untyped default") << false << true << Value() << Value();
    QTest::newRow("decrypt, present") << true << true << typed << storedValue;
}

void TestStore::lookupDefaults()
{
    QFETCH(bool, stored);
    QFETCH(bool, decrypt);
    QFETCH(Value, def);
    QFETCH(Value, expected);

    DObject object;
    if (stored)
        object.properties.insert_data(kxa::Key::Font, Value::integer(42), true);
    // Looking up a missing key must not add an entry, so the size is taken before the lookup and
    // compared after it.
    const int before = object.properties.size();
    const Value got = object.get_data(kxa::Key::Font, def, decrypt);
    // Type and bytes are checked as well as operator==, so a mismatch in either part is reported
    // on its own.
    QCOMPARE(got.type(), expected.type());
    QCOMPARE(got.bytes(), expected.bytes());
    QVERIFY(got == expected);
    QCOMPARE(object.properties.size(), before);
}

void TestStore::insertOverwrite()
{
    ValueMap map;
    const Value a = Value::integer(1);
    const Value b = Value::integer(2);
    // insert_data returns true when it stores. A new key with overwrite false succeeds, and the
    // same key again fails and keeps 1. Overwrite true then replaces it with 2, and the map still
    // holds one entry.
    QVERIFY(map.insert_data(kxa::Key::Font, a, false));
    QVERIFY(!map.insert_data(kxa::Key::Font, b, false));
    QCOMPARE(map.find(kxa::Key::Font)->toInt(), 1);
    QVERIFY(map.insert_data(kxa::Key::Font, b, true));
    QCOMPARE(map.find(kxa::Key::Font)->toInt(), 2);
    QCOMPARE(map.size(), 1);
    // The map itself reports the Map value type.
    QCOMPARE(map.type(), int(Value::Map));
}

void TestStore::keysAreBytewise()
{
    ValueMap map;
    // The expected order below shows kxa::Key::Font is stored as "font". Keys match
    // case-sensitively, so "Font" is a separate entry and "FONT" finds nothing.
    map.insert_data(kxa::Key::Font, Value::integer(1), true);
    map.insert_data("Font", Value::integer(2), true);
    map.insert_data("fontx", Value::integer(3), true);
    QCOMPARE(map.size(), 3);
    QCOMPARE(map.find(kxa::Key::Font)->toInt(), 1);
    QCOMPARE(map.find("Font")->toInt(), 2);
    QVERIFY(!map.find("FONT"));

    QList<QByteArray> order;
    // Entries iterate in byte order: 'F' (0x46) precedes 'f' (0x66), and "font" precedes "fontx"
    // because it is its prefix.
    for (const auto &entry : map.entries())
        order << entry.first;
    QCOMPARE(order, (QList<QByteArray>{"Font", "font", "fontx"}));
}

void TestStore::roundTrip_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("expected");

    // Mixed CJK and accented text checks that multi-byte UTF-8 survives unchanged.
    const QString chinese = QStringLiteral("DAze-字幕 ünïcode");
    QTest::newRow("text utf-8") << Value::text(chinese.toUtf8()) << int(Value::Text)
                                << QVariant(chinese);
    QFont font(QStringLiteral("DejaVu Sans"), 36);
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    // A font is stored as the UTF-8 of QFont::toString under the Font type, and roundTrip parses
    // it back with QFont::fromString.
    QTest::newRow("font") << Value::text(font.toString().toUtf8(), Value::Font) << int(Value::Font)
                          << QVariant(font);
    // 0x80FF0000 is read as ARGB: alpha 0x80 is 128 and red is 0xFF, matching QColor(255, 0, 0,
    // 128).
    QTest::newRow("colour with alpha")
        << Value::color(0x80FF0000u) << int(Value::Color) << QVariant(QColor(255, 0, 0, 128));
    QTest::newRow("boolean true") << Value::boolean(true) << int(Value::Boolean) << QVariant(true);
    QTest::newRow("boolean false")
        << Value::boolean(false) << int(Value::Boolean) << QVariant(false);
    QTest::newRow("integer") << Value::integer(-128) << int(Value::Integer)
                             << QVariant(qlonglong(-128));
    QTest::newRow("rectangle") << Value::rectangle(QRectF(1.5, -2, 1280, 720))
                               << int(Value::Rectangle) << QVariant(QRectF(1.5, -2, 1280, 720));
}

void TestStore::roundTrip()
{
    QFETCH(Value, value);
    QFETCH(int, type);
    QFETCH(QVariant, expected);

    DObject object;
    // Each value goes in under one key and comes back through DObject::get_data, with an untyped
    // default and no decrypt.
    object.properties.insert_data("key", value, true);
    const Value got = object.get_data("key", Value(), false);
    QCOMPARE(got.type(), type);
    // Each type is read with its own accessor and compared with the row's QVariant.
    switch (type) {
    case Value::Text:
        QCOMPARE(QString::fromUtf8(got.get()), expected.toString());
        break;
    case Value::Font: {
        QFont font;
        QVERIFY(font.fromString(QString::fromUtf8(got.get())));
        QCOMPARE(font, expected.value<QFont>());
        break;
    }
    case Value::Color: {
        const QColor c = QColor::fromRgba(got.toRgba());
        QCOMPARE(c, expected.value<QColor>());
        QCOMPARE(c.alpha(), 128);
        break;
    }
    case Value::Boolean:
        QCOMPARE(got.toBool(), expected.toBool());
        break;
    case Value::Integer:
        QCOMPARE(got.toInt(), expected.toLongLong());
        break;
    case Value::Rectangle:
        QCOMPARE(got.toRect(), expected.toRectF());
        break;
    }
}

void TestStore::textIsNeverAFormat()
{
    Value v(Value::Text);
    const QByteArray hostile = "%s%n%x";
    // The size counts the terminator: hostile is 6 bytes, so 7 holds it whole. Its % sequences are
    // only the argument of "%s" and come back as plain bytes.
    QVERIFY(v.set(hostile.size() + 1, "%s", hostile.constData()));
    QCOMPARE(QByteArray(v.get()), hostile);
    // set refuses a "%n" format, and get with a "%d" format returns nothing.
    QVERIFY(!v.set(4, "%n", "abc"));
    QVERIFY(!v.get("%d"));
    // The size bounds what is read.
    QVERIFY(v.set(3, "%s", "abcdef"));
    // Size 3 leaves room for two characters plus the terminator, so "abcdef" is cut to "ab".
    QCOMPARE(QByteArray(v.get()), QByteArray("ab"));
}

// A map whose entries are shared reads and writes as a map of its own: what one copy changes
// reaches neither the map it was copied from nor the other copies, in any key order.
void TestStore::sharedEntries_data()
{
    QTest::addColumn<QByteArray>("op"); // insert, keep (no overwrite), remove, clear
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("result");
    QTest::addColumn<Entries>("expected");

    using E = Entries;
    // Each row applies one operation to edited, which starts as b=1, d=2, f=3. The expected
    // entries are what edited must hold afterwards, in key order.
    QTest::newRow("shared key overwritten") << QByteArray("insert") << QByteArray("d") << 20 << true
                                            << E{{"b", 1}, {"d", 20}, {"f", 3}};
    QTest::newRow("shared key, same value")
        << QByteArray("insert") << QByteArray("d") << 2 << true << E{{"b", 1}, {"d", 2}, {"f", 3}};
    // keep inserts without overwrite. On the existing key d it returns false and leaves 2, while
    // on the new key g it inserts and returns true.
    QTest::newRow("shared key kept")
        << QByteArray("keep") << QByteArray("d") << 9 << false << E{{"b", 1}, {"d", 2}, {"f", 3}};
    QTest::newRow("new key first") << QByteArray("insert") << QByteArray("a") << 7 << true
                                   << E{{"a", 7}, {"b", 1}, {"d", 2}, {"f", 3}};
    QTest::newRow("new key between") << QByteArray("insert") << QByteArray("c") << 7 << true
                                     << E{{"b", 1}, {"c", 7}, {"d", 2}, {"f", 3}};
    QTest::newRow("new key last") << QByteArray("keep") << QByteArray("g") << 7 << true
                                  << E{{"b", 1}, {"d", 2}, {"f", 3}, {"g", 7}};
    QTest::newRow("shared key removed")
        << QByteArray("remove") << QByteArray("d") << 0 << true << E{{"b", 1}, {"f", 3}};
    // Removing a key that is not present returns false and changes nothing.
    QTest::newRow("absent key removed")
        << QByteArray("remove") << QByteArray("e") << 0 << false << E{{"b", 1}, {"d", 2}, {"f", 3}};
    QTest::newRow("cleared") << QByteArray("clear") << QByteArray() << 0 << true << E{};
}

void TestStore::sharedEntries()
{
    QFETCH(QByteArray, op);
    QFETCH(QByteArray, key);
    QFETCH(int, value);
    QFETCH(bool, result);
    QFETCH(Entries, expected);

    // Flattens a map into key and integer pairs in iteration order, so whole maps compare with one
    // QCOMPARE.
    auto entriesOf = [](const ValueMap &map) {
        Entries out;
        for (const auto &entry : map.entries())
            out.append({entry.first, int(entry.second.toInt())});
        return out;
    };
    const Entries original{{"b", 1}, {"d", 2}, {"f", 3}};
    ValueMap shared;
    for (const auto &e : original)
        shared.insert_data(e.first.constData(), Value::integer(e.second), true);
    // After share(), the two copies made from this map report sharing their entries with each
    // other.
    shared.share();
    ValueMap edited = shared, other = shared;
    QVERIFY(edited.sharesWith(other));
    // Each copy has a change of its own first; edited's is set back to what is shared.
    edited.insert_data("f", Value::integer(99), true);
    edited.insert_data("f", Value::integer(3), true);
    other.insert_data("b", Value::integer(10), true);

    // clear gives no result, so done stays true for the cleared row.
    bool done = true;
    if (op == "insert")
        done = edited.insert_data(key.constData(), Value::integer(value), true);
    else if (op == "keep")
        done = edited.insert_data(key.constData(), Value::integer(value), false);
    else if (op == "remove")
        done = edited.remove(key.constData());
    else
        edited.clear();
    QCOMPARE(done, result);

    QCOMPARE(entriesOf(edited), expected);
    QCOMPARE(edited.size(), expected.size());
    // Each expected key is also looked up directly, not only seen while iterating.
    for (const auto &e : expected)
        QCOMPARE(edited.find(e.first.constData())->toInt(), qint64(e.second));
    // Equal to a map that holds the same entries of its own, and to a copy of itself.
    ValueMap plain;
    for (const auto &e : expected)
        plain.insert_data(e.first.constData(), Value::integer(e.second), true);
    // Equality is checked in both directions against an unshared map built from the expected
    // entries.
    QVERIFY(edited == plain);
    QVERIFY(plain == edited);
    QVERIFY(ValueMap(edited) == edited);
    // The source map must be untouched by edited's operation. other keeps its own change to b,
    // which makes it differ from edited in every row.
    QCOMPARE(entriesOf(shared), original);
    QCOMPARE(entriesOf(other), (Entries{{"b", 10}, {"d", 2}, {"f", 3}}));
    QVERIFY(!(other == edited));
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
