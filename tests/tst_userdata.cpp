/*
 * Tests the XML reading and writing, cloning and initialisation of the caption user data against
 * the base DObj_User, and the copying of DragData. Reading reports skipped elements on standard
 * error. captureStderr redirects that into a temporary file so the exact warning text can be
 * compared. written wraps write's output in a user element so whole documents are compared.
 */
#include "data/dtextuser.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/dragdata.h"

#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtTest>
#include <functional>
#include <unistd.h>

namespace {

// Runs f with the process's standard error sent to a file, and returns what it wrote.
QByteArray captureStderr(const std::function<void()> &f)
{
    // Flushes before redirecting, so earlier buffered output stays out of the file, and again
    // before restoring, so everything f wrote lands in it. The file is rewound because writing
    // left its position at the end.
    QTemporaryFile file;
    if (!file.open())
        return "<no temp file>";
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    f();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}

// No start document is written and auto-formatting is off by default, so the result is the compact
// text the rows expect.
QByteArray written(kxa::DObj_User &user)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("user"));
    user.write(nullptr, &w);
    w.writeEndElement();
    return out;
}

} // namespace

class TestUserData : public QObject
{
    Q_OBJECT
private slots:
    void write_data();
    void write();
    void read_data();
    void read();
    void readLeavesReaderAfterElement();
    void cloneCopiesNothing();
    void initBy();
    void baseDefaults();
    void dragDataCopies();
};

void TestUserData::write_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("new") << 0 << 0
                         << QByteArray("<user><startPts>0</startPts><duration>0</duration></user>");
    QTest::newRow("1500/3000")
        << 1500 << 3000
        << QByteArray("<user><startPts>1500</startPts><duration>3000</duration></user>");
    // The full int range is written as plain decimals, sign included.
    QTest::newRow("extremes") << INT_MIN << INT_MAX
                              << QByteArray("<user><startPts>-2147483648</startPts>"
                                            "<duration>2147483647</duration></user>");
}

void TestUserData::write()
{
    QFETCH(int, start);
    QFETCH(int, duration);
    QFETCH(QByteArray, xml);
    kx::DText_User user;
    user.startPts = start;
    user.duration = duration;
    QCOMPARE(written(user), xml);
}

void TestUserData::read_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QByteArray>("warnings");

    // An unknown element is skipped with all its children and named once in a warning; reading
    // then goes on to the elements after it.
    QTest::newRow("unknown element with children")
        << QByteArray("<user><startPts>250</startPts><extra><a>1</a><b/></extra>"
                      "<duration>100</duration></user>")
        << 250 << 100 << QByteArray("# warning: [Obj User data] skip tag = extra\n");
    QTest::newRow("any order") << QByteArray(
                                      "<user><duration>7</duration><startPts>3</startPts></user>")
                               << 3 << 7 << QByteArray();
    // Text that is not a number reads as 0.
    QTest::newRow("not a number")
        << QByteArray("<user><startPts>12</startPts><duration>abc</duration></user>") << 12 << 0
        << QByteArray();
    QTest::newRow("case matters")
        << QByteArray("<user><StartPts>5</StartPts><duration>9</duration></user>") << -1 << 9
        << QByteArray("# warning: [Obj User data] skip tag = StartPts\n");
    // The last of a repeated element wins, and duration keeps its preset -1.
    QTest::newRow("repeated element overwrites")
        << QByteArray("<user><startPts>1</startPts><startPts>2</startPts></user>") << 2 << -1
        << QByteArray();
    QTest::newRow("missing leaves fields") << QByteArray("<user/>") << -1 << -1 << QByteArray();
    // A value beyond the int range reads as 0.
    QTest::newRow("out of range") << QByteArray("<user><startPts>2147483648</startPts></user>") << 0
                                  << -1 << QByteArray();
    QTest::newRow("chinese tag name") << QByteArray("<user><字幕>x</字幕></user>") << -1 << -1
                                      << QByteArray("# warning: [Obj User data] skip tag = 字幕\n");
}

// Fields start at -1 so a row can tell an untouched field from one read as 0. The reader is moved
// onto the user element first, and read must succeed on every row.
void TestUserData::read()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, start);
    QFETCH(int, duration);
    QFETCH(QByteArray, warnings);

    kx::DText_User user;
    user.startPts = -1;
    user.duration = -1;
    QXmlStreamReader r(xml);
    QVERIFY(r.readNextStartElement());
    bool ok = false;
    const QByteArray err = captureStderr([&] { ok = user.read(nullptr, &r); });
    QVERIFY(ok);
    QCOMPARE(user.startPts, start);
    QCOMPARE(user.duration, duration);
    QCOMPARE(err, warnings);
}

// After read, the reader rests on the user element's end, so the next start element found is its
// sibling.
void TestUserData::readLeavesReaderAfterElement()
{
    kx::DText_User user;
    QXmlStreamReader r(QByteArray("<p><user><startPts>4</startPts></user><next/></p>"));
    QVERIFY(r.readNextStartElement());
    QVERIFY(r.readNextStartElement());
    QVERIFY(user.read(nullptr, &r));
    QVERIFY(r.isEndElement());
    QCOMPARE(r.name(), QLatin1String("user"));
    QVERIFY(r.readNextStartElement());
    QCOMPARE(r.name(), QLatin1String("next"));
}

// clone yields a DText_User with both fields 0 and flag set; none of the values are copied.
void TestUserData::cloneCopiesNothing()
{
    kx::DText_User user;
    user.startPts = 250;
    user.duration = 100;
    std::unique_ptr<kxa::DObj_User> copy(user.clone());
    QVERIFY(dynamic_cast<kx::DText_User *>(copy.get()));
    QCOMPARE(copy->startPts, 0);
    QCOMPARE(copy->duration, 0);
    QVERIFY(copy->flag);
}

// Null drag data returns false and changes nothing; real drag data sets only the duration.
void TestUserData::initBy()
{
    kx::DText_User user;
    user.startPts = 40;
    user.duration = 7;
    QVERIFY(!user.initBy(nullptr));
    QCOMPARE(user.duration, 7);

    share::DragData drag;
    drag.duration = 500;
    QVERIFY(user.initBy(&drag));
    QCOMPARE(user.duration, 500);
    QCOMPARE(user.startPts, 40);
}

void TestUserData::baseDefaults()
{
    kx::DText_User caption;
    QVERIFY(caption.flag);
    // The qualified call runs the base clone directly, bypassing the override.
    std::unique_ptr<kxa::DObj_User> base(caption.kxa::DObj_User::clone());
    QVERIFY(!dynamic_cast<kx::DText_User *>(base.get()));
    QVERIFY(!base->flag);
    QCOMPARE(written(*base), QByteArray("<user/>"));

    QXmlStreamReader r(QByteArray("<p><user><startPts>4</startPts></user><next/></p>"));
    r.readNextStartElement();
    r.readNextStartElement();
    // The base read returns false and sets nothing. It still consumes the user element, since the
    // next start element found is next.
    QVERIFY(!base->read(nullptr, &r));
    QCOMPARE(base->startPts, 0);
    QVERIFY(r.readNextStartElement());
    QCOMPARE(r.name(), QLatin1String("next"));
}

void TestUserData::dragDataCopies()
{
    share::DragData drag;
    drag.type = kxa::CaptionType;
    drag.filePath = QStringLiteral("/media/字幕.png");
    drag.duration = 500;
    drag.properties.insert_data(kxa::Key::Font, kxa::Value::text("x", kxa::Value::Font), true);

    std::unique_ptr<share::DragData> copy(drag.clone());
    QCOMPARE(copy->type, 3);
    QCOMPARE(copy->filePath, drag.filePath);
    QCOMPARE(copy->duration, 500);
    QVERIFY(copy->properties == drag.properties);

    share::DragData assigned;
    assigned = drag;
    QVERIFY(assigned.properties == drag.properties);
    QCOMPARE(assigned.filePath, drag.filePath);
    // Self-assignment through a const reference must keep the values.
    const share::DragData &same = assigned;
    assigned = same;
    QCOMPARE(assigned.duration, 500);
}

QTEST_GUILESS_MAIN(TestUserData)
#include "tst_userdata.moc"
