/*
 * Checks that a timeline caption clip and the framework's base object item agree on when a DObject
 * is active. Each test builds a DObject, may attach a DText_User with a start and a duration, and
 * wraps the object in either kind of item through makeItem. It then asks isWorkingPts, with both
 * flag values, and playFrame about one pts. The rows expect a half-open span from start to start
 * plus duration, which is empty when the duration is zero or negative. The rows also cover the int
 * limits, including cases where that sum overflows.
 */
#include "data/dtextuser.h"
#include "item/kx_timelinetextitem.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QtTest>
#include <climits>

namespace {

// The framework's span test answers for every item; a timeline clip must answer the same.
enum class Kind { Framework, Clip };

// Returns either kind through the base-class pointer, so each test makes the same calls on both.
// The clip is created unbound and gets the object only through setSceneModel.
std::unique_ptr<kxa::KXObjectItem> makeItem(Kind kind, kxa::DObject *object)
{
    if (kind == Kind::Framework)
        return std::make_unique<kxa::KXObjectItem>(nullptr, object);
    auto clip = std::make_unique<kx::KX_TimeLineTextItem>(nullptr, nullptr, nullptr);
    clip->setSceneModel(nullptr, object);
    return clip;
}

void addKinds()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("framework item") << Kind::Framework;
    QTest::newRow("caption clip") << Kind::Clip;
}

} // namespace

// Registering Kind lets it be a QTest column read back with QFETCH.
Q_DECLARE_METATYPE(Kind)

class TestSpan : public QObject
{
    Q_OBJECT
private slots:
    void isWorkingPts_data();
    void isWorkingPts();
    void withoutUserData_data() { addKinds(); }
    void withoutUserData();
};

void TestSpan::isWorkingPts_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("pts");
    QTest::addColumn<bool>("working");

    // Start 100 with duration 50 covers pts 100 to 149, and 150 is the end, so it lies outside.
    // With start INT_MAX - 10 and duration 100 the end passes INT_MAX, yet INT_MAX still counts as
    // inside.
    const struct
    {
        const char *name;
        int start;
        int duration;
        int pts;
        bool working;
    } rows[] = {
        {"before start", 100, 50, 99, false},
        {"at start", 100, 50, 100, true},
        {"last inside", 100, 50, 149, true},
        {"end is outside", 100, 50, 150, false},
        {"duration 0", 100, 0, 100, false},
        {"negative duration", 100, -5, 100, false},
        {"end past INT_MAX, inside", INT_MAX - 10, 100, INT_MAX, true},
        {"end past INT_MAX, before", INT_MAX - 10, 100, INT_MAX - 11, false},
        {"start INT_MAX", INT_MAX, INT_MAX, INT_MAX, true},
        {"start INT_MIN, inside", INT_MIN, 1, INT_MIN, true},
        {"start INT_MIN, end", INT_MIN, 1, INT_MIN + 1, false},
        {"start INT_MIN, most negative duration", INT_MIN, INT_MIN, INT_MIN, false},
    };
    // Every row is added once per kind, with the kind prefixed to its name, so both items face the
    // same table.
    for (Kind kind : {Kind::Framework, Kind::Clip})
        for (const auto &row : rows)
            QTest::addRow("%s: %s", kind == Kind::Framework ? "framework item" : "caption clip",
                          row.name)
                << kind << row.start << row.duration << row.pts << row.working;
}

void TestSpan::isWorkingPts()
{
    QFETCH(Kind, kind);
    QFETCH(int, start);
    QFETCH(int, duration);
    QFETCH(int, pts);
    QFETCH(bool, working);

    kxa::DObject object;
    object.user = new kx::DText_User;
    object.user->startPts = start;
    object.user->duration = duration;
    const auto item = makeItem(kind, &object);
    // Both values of the second argument must give the same answer, and playFrame must report the
    // same at that pts.
    QCOMPARE(item->isWorkingPts(pts, true), working);
    QCOMPARE(item->isWorkingPts(pts, false), working);
    kxa::PlayCtx ctx;
    ctx.pts = pts;
    QCOMPARE(item->playFrame(ctx), working);
}

void TestSpan::withoutUserData()
{
    QFETCH(Kind, kind);
    kxa::DObject object;
    // An object without user data, and no object at all, both leave the item inactive even at pts
    // 0.
    QVERIFY(!makeItem(kind, &object)->isWorkingPts(0, true));
    QVERIFY(!makeItem(kind, nullptr)->isWorkingPts(0, true));
}

QTEST_MAIN(TestSpan)
#include "tst_span.moc"
