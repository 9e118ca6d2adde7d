#include "data/dtextuser.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "kxalib/scenemodel.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Records what the framework saw during applyValues.
class RecordingItem final : public kxa::KXObjectItem
{
public:
    using kxa::KXObjectItem::KXObjectItem;
    void applyValues() override
    {
        kxa::KXObjectItem::applyValues();
        replayFlags << isUndoRedoRunning();
        textSeen =
            QString::fromUtf8(dataObject()->get_data(kxa::Key::Content, kxa::Value(), false).get());
    }
    QList<bool> replayFlags;
    QString textSeen;
};

struct Fixture
{
    kxa::SceneModel model;
    kxa::DObject object;
    std::unique_ptr<RecordingItem> item;
};

std::unique_ptr<Fixture> makeFixture()
{
    auto f = std::make_unique<Fixture>();
    f->object.type = kxa::CaptionType;
    f->object.rect = QRectF(0, 0, 400, 100);
    f->object.position = QPointF(10, 20);
    f->object.name = QStringLiteral("甲");
    f->object.user = new kx::DText_User;
    f->object.user->startPts = 100;
    f->object.user->duration = 50;
    f->object.properties.insert_data(kxa::Key::Content, kxa::Value::text("before"), true);
    f->item = std::make_unique<RecordingItem>(nullptr, nullptr);
    f->item->setSceneModel(&f->model, &f->object);
    return f;
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT
private slots:
    void undoRestoresEverything();
    void replayFlagOnlyDuringReplay();
    void unboundItemTakesNoSnapshot();
    void deletedItemIsSkipped();
    void mouseDrags_data();
    void mouseDrags();
};

void TestUndo::undoRestoresEverything()
{
    auto f = makeFixture();
    QSignalSpy spy(&f->model, &kxa::SceneModel::snapshotTaken);
    const kxa::DObject initial = f->object;

    f->item->snapshot(kxa::Undo_Property, kxa::Undo_Text);
    f->object.properties.insert_data(kxa::Key::Content, kxa::Value::text("after"), true);
    f->object.properties.insert_data(kxa::Key::Color, kxa::Value::color(0xff00ff00u), true);
    f->object.position = QPointF(-3, 7);
    f->object.rect.setSize(QSizeF(10, 20));
    f->object.rotation = 12.5;
    f->object.transparency = 128;
    f->object.name = QStringLiteral("乙");
    f->object.user->startPts = 999;
    const kxa::DObject edited = f->object;

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QList<QVariant>{2, 11}));
    QVERIFY(f->model.undoStack()->canUndo());

    f->model.undoStack()->undo();
    QVERIFY(kxa::sameState(f->object, initial));
    QVERIFY(dynamic_cast<kx::DText_User *>(f->object.user));
    QCOMPARE(f->item->textSeen, QStringLiteral("before"));
    QCOMPARE(f->item->QGraphicsItem::pos(), QPointF(10, 20));
    QCOMPARE(f->item->opacity(), 1.0);

    f->model.undoStack()->redo();
    QVERIFY(kxa::sameState(f->object, edited));
    QCOMPARE(f->item->textSeen, QStringLiteral("after"));
    QCOMPARE(f->item->QGraphicsItem::pos(), QPointF(-3, 7));
    QCOMPARE(f->item->rotation(), 12.5);
    QCOMPARE(f->item->boundingRect(), QRectF(-5, -10, 10, 20));
}

void TestUndo::replayFlagOnlyDuringReplay()
{
    auto f = makeFixture();
    f->item->replayFlags.clear();
    f->item->applyValues();
    QCOMPARE(f->item->replayFlags, QList<bool>{false});

    f->item->snapshot(kxa::Undo_Geometry, kxa::Undo_NoCode);
    f->object.position = QPointF(1, 1);
    QVERIFY(!f->model.isUndoRedoRunning());
    f->model.undoStack()->undo();
    f->model.undoStack()->redo();
    QCOMPARE(f->item->replayFlags, (QList<bool>{false, true, true}));
    QVERIFY(!f->model.isUndoRedoRunning());
    QVERIFY(!f->item->isUndoRedoRunning());
}

void TestUndo::unboundItemTakesNoSnapshot()
{
    kxa::KXObjectItem item(nullptr, nullptr);
    item.snapshot(kxa::Undo_Geometry, kxa::Undo_NoCode);
    QVERIFY(!item.isUndoRedoRunning());
}

void TestUndo::deletedItemIsSkipped()
{
    auto f = makeFixture();
    f->item->snapshot(kxa::Undo_Property, kxa::Undo_Name);
    f->object.name = QStringLiteral("gone");
    f->item.reset();
    f->model.undoStack()->undo();
    QCOMPARE(f->object.name, QStringLiteral("gone"));
}

void TestUndo::mouseDrags_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPair<int, int>>("snapshot");
    // The item sits at (10, 20), 400 x 100.
    QTest::newRow("move") << int(Qt::NoModifier) << QPointF(10, 20) << QPointF(60, -10)
                          << QPointF(60, -10) << QSizeF(400, 100) << 0.0
                          << qMakePair(int(kxa::Undo_Geometry), int(kxa::Undo_NoCode));
    QTest::newRow("resize") << int(Qt::ShiftModifier) << QPointF(210, 70) << QPointF(160, 45)
                            << QPointF(10, 20) << QSizeF(300, 50) << 0.0
                            << qMakePair(int(kxa::Undo_Geometry), int(kxa::Undo_NoCode));
    QTest::newRow("rotate clockwise")
        << int(Qt::ControlModifier) << QPointF(110, 20) << QPointF(10, 120) << QPointF(10, 20)
        << QSizeF(400, 100) << 90.0 << qMakePair(int(kxa::Undo_Property), int(kxa::Undo_Rotation));
}

void TestUndo::mouseDrags()
{
    QFETCH(int, modifiers);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QPointF, position);
    QFETCH(QSizeF, size);
    QFETCH(double, rotation);
    using Pair = QPair<int, int>;
    QFETCH(Pair, snapshot);

    auto f = makeFixture();
    QGraphicsScene scene;
    scene.addItem(f->item.get());
    const auto detach = qScopeGuard([&] { scene.removeItem(f->item.get()); });
    f->item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    QSignalSpy spy(&f->model, &kxa::SceneModel::snapshotTaken);
    const kxa::DObject before = f->object;

    auto send = [&](QEvent::Type type, const QPointF &at) {
        QGraphicsSceneMouseEvent e(type);
        e.setScenePos(at);
        e.setPos(f->item->mapFromScene(at));
        e.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        e.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        e.setModifiers(Qt::KeyboardModifiers(modifiers));
        scene.sendEvent(f->item.get(), &e);
    };
    send(QEvent::GraphicsSceneMousePress, from);
    send(QEvent::GraphicsSceneMouseMove, (from + to) / 2);
    send(QEvent::GraphicsSceneMouseMove, to);
    send(QEvent::GraphicsSceneMouseRelease, to);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QList<QVariant>{snapshot.first, snapshot.second}));
    QCOMPARE(f->object.position, position);
    QCOMPARE(f->object.rect.size(), size);
    QVERIFY(qAbs(f->object.rotation - rotation) < 1e-9);
    QCOMPARE(f->item->QGraphicsItem::pos(), position);
    QVERIFY(qAbs(f->item->rotation() - rotation) < 1e-9);

    f->model.undoStack()->undo();
    QVERIFY(kxa::sameState(f->object, before));
    QCOMPARE(f->item->QGraphicsItem::pos(), QPointF(10, 20));
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
