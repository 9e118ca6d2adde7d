#include "data/dtextuser.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QtTest>
#include <climits>

class TestSpan : public QObject
{
    Q_OBJECT
private slots:
    void isWorkingPts_data();
    void isWorkingPts();
    void withoutUserData();
};

void TestSpan::isWorkingPts_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("pts");
    QTest::addColumn<bool>("working");

    QTest::newRow("before start") << 100 << 50 << 99 << false;
    QTest::newRow("at start") << 100 << 50 << 100 << true;
    QTest::newRow("last inside") << 100 << 50 << 149 << true;
    QTest::newRow("end is outside") << 100 << 50 << 150 << false;
    QTest::newRow("duration 0") << 100 << 0 << 100 << false;
    QTest::newRow("negative duration") << 100 << -5 << 100 << false;
    QTest::newRow("end past INT_MAX, inside") << INT_MAX - 10 << 100 << INT_MAX << true;
    QTest::newRow("end past INT_MAX, before") << INT_MAX - 10 << 100 << INT_MAX - 11 << false;
    QTest::newRow("start INT_MAX") << INT_MAX << INT_MAX << INT_MAX << true;
    QTest::newRow("start INT_MIN, inside") << INT_MIN << 1 << INT_MIN << true;
    QTest::newRow("start INT_MIN, end") << INT_MIN << 1 << INT_MIN + 1 << false;
    QTest::newRow("start INT_MIN, most negative duration")
        << INT_MIN << INT_MIN << INT_MIN << false;
}

void TestSpan::isWorkingPts()
{
    QFETCH(int, start);
    QFETCH(int, duration);
    QFETCH(int, pts);
    QFETCH(bool, working);

    kxa::DObject object;
    object.user = new kx::DText_User;
    object.user->startPts = start;
    object.user->duration = duration;
    kxa::KXObjectItem item(nullptr, &object);
    QCOMPARE(item.isWorkingPts(pts, true), working);
    kxa::PlayCtx ctx;
    ctx.pts = pts;
    QCOMPARE(item.playFrame(ctx), working);
}

void TestSpan::withoutUserData()
{
    kxa::DObject object;
    kxa::KXObjectItem item(nullptr, &object);
    QVERIFY(!item.isWorkingPts(0, true));
    kxa::KXObjectItem unbound(nullptr, nullptr);
    QVERIFY(!unbound.isWorkingPts(0, true));
}

QTEST_GUILESS_MAIN(TestSpan)
#include "tst_span.moc"
