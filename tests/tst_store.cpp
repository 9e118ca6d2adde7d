#include "kxalib/constants.h"
#include "kxalib/dobject.h"

#include <QFont>
#include <QColor>
#include <QtTest>

using kxa::DObject;
using kxa::Value;
using kxa::ValueMap;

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
};

void TestStore::lookupDefaults_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("decrypt");
    QTest::addColumn<Value>("def");
    QTest::addColumn<Value>("expected");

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
    const int before = object.properties.size();
    const Value got = object.get_data(kxa::Key::Font, def, decrypt);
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
    QVERIFY(map.insert_data(kxa::Key::Font, a, false));
    QVERIFY(!map.insert_data(kxa::Key::Font, b, false));
    QCOMPARE(map.find(kxa::Key::Font)->toInt(), 1);
    QVERIFY(map.insert_data(kxa::Key::Font, b, true));
    QCOMPARE(map.find(kxa::Key::Font)->toInt(), 2);
    QCOMPARE(map.size(), 1);
    QCOMPARE(map.type(), int(Value::Map));
}

void TestStore::keysAreBytewise()
{
    ValueMap map;
    map.insert_data(kxa::Key::Font, Value::integer(1), true);
    map.insert_data("Font", Value::integer(2), true);
    map.insert_data("fontx", Value::integer(3), true);
    QCOMPARE(map.size(), 3);
    QCOMPARE(map.find(kxa::Key::Font)->toInt(), 1);
    QCOMPARE(map.find("Font")->toInt(), 2);
    QVERIFY(!map.find("FONT"));

    QList<QByteArray> order;
    for (const auto &entry : map.entries())
        order << entry.first;
    QCOMPARE(order, (QList<QByteArray>{"Font", "font", "fontx"}));
}

void TestStore::roundTrip_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("expected");

    const QString chinese = QStringLiteral("DAze-字幕 ünïcode");
    QTest::newRow("text utf-8") << Value::text(chinese.toUtf8()) << int(Value::Text)
                                << QVariant(chinese);
    QFont font(QStringLiteral("DejaVu Sans"), 36);
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    QTest::newRow("font") << Value::text(font.toString().toUtf8(), Value::Font) << int(Value::Font)
                          << QVariant(font);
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
    object.properties.insert_data("key", value, true);
    const Value got = object.get_data("key", Value(), false);
    QCOMPARE(got.type(), type);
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
    QVERIFY(v.set(hostile.size() + 1, "%s", hostile.constData()));
    QCOMPARE(QByteArray(v.get()), hostile);
    QVERIFY(!v.set(4, "%n", "abc"));
    QVERIFY(!v.get("%d"));
    // The size bounds what is read.
    QVERIFY(v.set(3, "%s", "abcdef"));
    QCOMPARE(QByteArray(v.get()), QByteArray("ab"));
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
