#include "dobject.h"
#include "dtextuser.h"
#include "kxobjectitem.h"
#include "scenemodel.h"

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
        textSeen = QString::fromUtf8(dataObject()->get_data("content", kxa::Value(), false).get());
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
    f->object.type = 3;
    f->object.rect = QRectF(0, 0, 400, 100);
    f->object.position = QPointF(10, 20);
    f->object.name = QStringLiteral("甲");
    f->object.user = new kx::DText_User;
    f->object.user->startPts = 100;
    f->object.user->duration = 50;
    f->object.properties.insert_data("content", kxa::Value::text("before"), true);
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
};

void TestUndo::undoRestoresEverything()
{
    auto f = makeFixture();
    QSignalSpy spy(&f->model, &kxa::SceneModel::snapshotTaken);
    const kxa::DObject initial = f->object;

    f->item->snapshot(kxa::Undo_Property, 11);
    f->object.properties.insert_data("content", kxa::Value::text("after"), true);
    f->object.properties.insert_data("color", kxa::Value::color(0xff00ff00u), true);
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

    f->item->snapshot(kxa::Undo_Geometry, 0);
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
    item.snapshot(kxa::Undo_Geometry, 0);
    QVERIFY(!item.isUndoRedoRunning());
}

void TestUndo::deletedItemIsSkipped()
{
    auto f = makeFixture();
    f->item->snapshot(kxa::Undo_Property, 104);
    f->object.name = QStringLiteral("gone");
    f->item.reset();
    f->model.undoStack()->undo();
    QCOMPARE(f->object.name, QStringLiteral("gone"));
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
