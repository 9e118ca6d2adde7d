/*
 * Exercises the undo support shared by a SceneModel and the KXObjectItem bound to it. Each edit
 * records a snapshot of the object before changing it, so the model's undo stack can put the old
 * state back and replay it into the item. Mouse and key events go through a QGraphicsScene to
 * check that a whole drag or a held key becomes one step. A clock set on the model makes the
 * merging of edits close in time deterministic. The checks read the stack's count, undo text,
 * clean state and redo history, and what the item shows.
 */
#include "data/dtextuser.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "kxalib/scenemodel.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Records what the framework saw during applyValues.
class RecordingItem final : public kxa::KXObjectItem
{
public:
    using kxa::KXObjectItem::KXObjectItem;
    // Calls the base first, so what is recorded comes after the framework has applied the object's
    // values; each call appends one flag, so the list's length counts how often values were
    // applied.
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

// The item is given pointers to both model and object, and is declared last so that it is
// destroyed first, while both are still alive.
struct Fixture
{
    kxa::SceneModel model;
    kxa::DObject object;
    std::unique_ptr<RecordingItem> item;
};

// The fixture lives on the heap because the item keeps the addresses of its model and object,
// which must not move. Every field is filled before binding, so the item is bound to a complete
// object at (10, 20), 400 x 100, with content "before".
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

// One edit as the panels and the canvas make it: a snapshot, then the change.
enum class Change { Nothing, Text, TextBack, Move, Resize, Color, Mute, Rotate };

// The snapshot comes before the change so that it captures the state that undo returns to.
void edit(Fixture &f, int action, int code, Change change,
          kxa::SceneModel::Merge merge = kxa::SceneModel::Merge::Allowed)
{
    f.model.snapshot(f.item.get(), kxa::Undo_UpdateAction(action), code, merge);
    kxa::DObject &o = f.object;
    switch (change) {
    case Change::Nothing:
        break;
    // Appends one letter to the current content, so successive text edits always differ: "before"
    // becomes "beforex", then "beforexx".
    case Change::Text:
        o.properties.insert_data(
            kxa::Key::Content,
            kxa::Value::text(o.get_data(kxa::Key::Content, kxa::Value(), false).bytes() + "x"),
            true);
        break;
    case Change::TextBack:
        o.properties.insert_data(kxa::Key::Content, kxa::Value::text("before"), true);
        break;
    case Change::Move:
        o.position += QPointF(1, 0);
        break;
    case Change::Resize:
        o.rect.setWidth(o.rect.width() + 1);
        break;
    case Change::Color:
        o.properties.insert_data(kxa::Key::Color, kxa::Value::color(o.rect.width() > 0 ? 7u : 8u),
                                 true);
        break;
    case Change::Mute:
        o.properties.insert_data(kxa::Key::Silence, kxa::Value::boolean(true), true);
        break;
    case Change::Rotate:
        o.rotation += 1;
        break;
    }
    f.item->update();
}

// One entry of a data-driven sequence: the snapshot's action and code, the change made after it,
// the clock gap before it, and whether the model may merge it into the step before.
struct Edit
{
    int action;
    int code;
    Change change;
    qint64 after; // milliseconds since the edit before
    kxa::SceneModel::Merge merge = kxa::SceneModel::Merge::Allowed;
};

} // namespace

// Registers the vector with the meta-type system so it can be a QTest data column and be fetched
// with QFETCH.
Q_DECLARE_METATYPE(QVector<Edit>)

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
    void clicksChangeNothing_data();
    void clicksChangeNothing();
    void stepsMergeAndAreNamed_data();
    void stepsMergeAndAreNamed();
    void editsThatChangeNothingKeepTheRedoHistory();
    void heldArrowKeyIsOneStep();
};

// One snapshot, then changes to content, colour, position, size, rotation, transparency, name and
// user start: one undo must bring back every one of them, and redo every edited value, in the
// object and in the item.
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
    // Undo must restore a caption user of the derived type, not just some DObj_User.
    QVERIFY(dynamic_cast<kx::DText_User *>(f->object.user));
    QCOMPARE(f->item->textSeen, QStringLiteral("before"));
    QCOMPARE(f->item->QGraphicsItem::pos(), QPointF(10, 20));
    QCOMPARE(f->item->opacity(), 1.0);

    f->model.undoStack()->redo();
    QVERIFY(kxa::sameState(f->object, edited));
    QCOMPARE(f->item->textSeen, QStringLiteral("after"));
    QCOMPARE(f->item->QGraphicsItem::pos(), QPointF(-3, 7));
    QCOMPARE(f->item->rotation(), 12.5);
    // A 10 x 20 size is expected to be drawn centred on the item's origin, with half the width and
    // half the height to either side.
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
    // Neither the snapshot nor the position change applies values. Undo and redo apply them once
    // each with the flag set, giving false, true, true.
    QCOMPARE(f->item->replayFlags, (QList<bool>{false, true, true}));
    QVERIFY(!f->model.isUndoRedoRunning());
    QVERIFY(!f->item->isUndoRedoRunning());
}

void TestUndo::unboundItemTakesNoSnapshot()
{
    // An item never given a scene model: snapshot must do nothing and leave the replay flag clear.
    kxa::KXObjectItem item(nullptr, nullptr);
    item.snapshot(kxa::Undo_Geometry, kxa::Undo_NoCode);
    QVERIFY(!item.isUndoRedoRunning());
}

void TestUndo::deletedItemIsSkipped()
{
    auto f = makeFixture();
    f->item->snapshot(kxa::Undo_Property, kxa::Undo_Name);
    f->object.name = QStringLiteral("gone");
    // The item is destroyed before undo, so the step must not be replayed and the object keeps its
    // edited name.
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
    // The action and code that the gesture's single snapshot is expected to carry.
    QTest::addColumn<QPair<int, int>>("snapshot");
    // The item sits at (10, 20), 400 x 100.
    QTest::newRow("move") << int(Qt::NoModifier) << QPointF(10, 20) << QPointF(60, -10)
                          << QPointF(60, -10) << QSizeF(400, 100) << 0.0
                          << qMakePair(int(kxa::Undo_Geometry), int(kxa::Undo_NoCode));
    // The rect is centred on (10, 20), so (210, 70) is its bottom-right corner. Dragging it by
    // (-50, -25) with Shift shrinks each side by twice that, 400 to 300 and 100 to 50, and the
    // centre stays put.
    QTest::newRow("resize") << int(Qt::ShiftModifier) << QPointF(210, 70) << QPointF(160, 45)
                            << QPointF(10, 20) << QSizeF(300, 50) << 0.0
                            << qMakePair(int(kxa::Undo_Geometry), int(kxa::Undo_NoCode));
    // With Control, a press 100 units right of the centre, dragged to 100 units below it, turns
    // the item 90 degrees, since scene y grows downwards.
    QTest::newRow("rotate clockwise")
        << int(Qt::ControlModifier) << QPointF(110, 20) << QPointF(10, 120) << QPointF(10, 20)
        << QSizeF(400, 100) << 90.0 << qMakePair(int(kxa::Undo_Property), int(kxa::Undo_Rotation));
}

// Sends a press, two moves (halfway, then to the end) and a release straight to the item. It
// expects one snapshot for the whole gesture and one undo that restores the object.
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
    // A QGraphicsScene deletes its items when destroyed, and this item is owned by the fixture, so
    // it is taken out of the scene first.
    const auto detach = qScopeGuard([&] { scene.removeItem(f->item.get()); });
    f->item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    QSignalSpy spy(&f->model, &kxa::SceneModel::snapshotTaken);
    const kxa::DObject before = f->object;

    auto send = [&](QEvent::Type type, const QPointF &at) {
        QGraphicsSceneMouseEvent e(type);
        e.setScenePos(at);
        e.setPos(f->item->mapFromScene(at));
        // A move names no triggering button but still reports the left one held; a release names
        // the left button and reports none held.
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

void TestUndo::clicksChangeNothing_data()
{
    QTest::addColumn<bool>("fromView");
    QTest::addColumn<QPointF>("sceneMove");
    // A view that refits its scene while the button is down sends a move whose scene position
    // is elsewhere although the pointer stayed put on screen.
    QTest::newRow("view refitted under a still pointer") << true << QPointF(60, 40);
    QTest::newRow("jitter without a view") << false << QPointF(1, 1);
}

// A press, move and release that keep the pointer at one screen position must take no snapshot,
// change nothing and keep the redo step of an undone text edit.
void TestUndo::clicksChangeNothing()
{
    QFETCH(bool, fromView);
    QFETCH(QPointF, sceneMove);
    auto f = makeFixture();
    QGraphicsScene scene;
    scene.addItem(f->item.get());
    const auto detach = qScopeGuard([&] { scene.removeItem(f->item.get()); });
    f->item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    // A step undone before the click: the click must not cut it off.
    edit(*f, kxa::Undo_Property, kxa::Undo_Text, Change::Text);
    f->model.undoStack()->undo();
    const kxa::DObject before = f->object;
    QSignalSpy spy(&f->model, &kxa::SceneModel::snapshotTaken);
    QWidget view;

    const QPointF press(10, 20);
    for (QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseMove,
                              QEvent::GraphicsSceneMouseRelease}) {
        QGraphicsSceneMouseEvent e(type);
        const QPointF at = type == QEvent::GraphicsSceneMousePress ? press : press + sceneMove;
        e.setScenePos(at);
        e.setPos(f->item->mapFromScene(at));
        // Screen position and button-down screen position are the same for every event, so on
        // screen the pointer never moves, whatever the scene positions say.
        e.setScreenPos(QPoint(500, 400));
        e.setButtonDownScreenPos(Qt::LeftButton, QPoint(500, 400));
        e.setButtonDownScenePos(Qt::LeftButton, press);
        e.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        e.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        if (fromView)
            e.setWidget(&view);
        scene.sendEvent(f->item.get(), &e);
    }
    QCOMPARE(spy.count(), 0);
    QVERIFY(kxa::sameState(f->object, before));
    QCOMPARE(f->item->QGraphicsItem::pos(), QPointF(10, 20));
    QVERIFY(f->model.undoStack()->canRedo());
}

// Rows pair a sequence of edits with the number of steps expected on the stack and the text of the
// top one.
void TestUndo::stepsMergeAndAreNamed_data()
{
    QTest::addColumn<QVector<Edit>>("edits");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("undoText");
    // Builds a run of text edits, each one letter long and gap milliseconds after the one before.
    const auto typing = [](int letters, qint64 gap) {
        QVector<Edit> edits;
        for (int i = 0; i < letters; ++i)
            edits << Edit{kxa::Undo_Property, kxa::Undo_Text, Change::Text, gap};
        return edits;
    };
    QTest::newRow("typing a sentence") << typing(20, 150) << 1 << "Text";
    // Three letters, one more after a 1500 ms pause, then two more: the pause splits them into 2
    // steps.
    QTest::newRow("typing with a pause")
        << typing(3, 150) + typing(1, 1500) + typing(2, 150) << 2 << "Text";
    // Gaps of 900 ms still merge into one step; only a longer pause, such as the 1500 ms above,
    // splits.
    QTest::newRow("a slow typist's gaps stay short") << typing(10, 900) << 1 << "Text";
    // Typing a letter and then restoring the content leaves the object as it was, and an empty,
    // clean stack is expected.
    QTest::newRow("typed and taken back")
        << QVector<Edit>{{kxa::Undo_Property, kxa::Undo_Text, Change::Text, 0},
                         {kxa::Undo_Property, kxa::Undo_Text, Change::TextBack, 200}}
        << 0 << "";
    QTest::newRow("nothing changed")
        << QVector<Edit>{{kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Nothing, 0}} << 0 << "";
    // A different code starts a new step, and the stack is named after the newest one.
    QTest::newRow("text then rotation")
        << QVector<Edit>{{kxa::Undo_Property, kxa::Undo_Text, Change::Text, 0},
                         {kxa::Undo_Property, kxa::Undo_Rotation, Change::Rotate, 100}}
        << 2 << "Rotation";
    QTest::newRow("move") << QVector<Edit>{{kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Move, 0}}
                          << 1 << "Move";
    QTest::newRow("resize") << QVector<Edit>{{kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Resize,
                                              0}}
                            << 1 << "Resize";
    // Under the geometry action, the step's name follows what changed, here colour, rather than
    // the code.
    QTest::newRow("colour") << QVector<Edit>{{kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Color,
                                              0}}
                            << 1 << "Colour";
    QTest::newRow("mute") << QVector<Edit>{{kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Mute, 0}}
                          << 1 << "Mute";
    // Same action and code but a different kind of change: 2 steps, named after the last.
    QTest::newRow("move then resize, one code")
        << QVector<Edit>{{kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Move, 0},
                         {kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Resize, 100}}
        << 2 << "Resize";
    QTest::newRow("nudges")
        << QVector<Edit>{{kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Move, 0},
                         {kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Move, 30},
                         {kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Move, 30}}
        << 1 << "Move";
    QTest::newRow("drags stand alone")
        << QVector<Edit>{{kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Move, 0,
                          kxa::SceneModel::Merge::Never},
                         {kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Move, 100,
                          kxa::SceneModel::Merge::Never}}
        << 2 << "Move";
    // Under the property action, the name follows the code whatever changed; both shadow offsets
    // share one name.
    const std::pair<kxa::Undo_Code, const char *> named[] = {
        {kxa::Undo_FontFamily, "Font"},
        {kxa::Undo_FontSize, "Font Size"},
        {kxa::Undo_Bold, "Bold"},
        {kxa::Undo_Italic, "Italic"},
        {kxa::Undo_Underline, "Underline"},
        {kxa::Undo_StrikeOut, "Strikeout"},
        {kxa::Undo_Floating, "Desktop Display"},
        {kxa::Undo_Transparency, "Transparency"},
        {kxa::Undo_Volume, "Volume"},
        {kxa::Undo_Name, "Name"},
        {kxa::Undo_OutlineWidth, "Outline Width"},
        {kxa::Undo_OutlineColor, "Outline Colour"},
        {kxa::Undo_ShadowOffsetX, "Shadow Offset"},
        {kxa::Undo_ShadowOffsetY, "Shadow Offset"},
        {kxa::Undo_ShadowBlur, "Shadow Blur"},
        {kxa::Undo_ShadowColor, "Shadow Colour"},
        {kxa::Undo_BoxColor, "Box Colour"},
        {kxa::Undo_BoxPadding, "Box Padding"},
        {kxa::Undo_BoxRadius, "Box Corners"},
        {kxa::Undo_TextAlign, "Alignment"},
        {kxa::Undo_TextWrap, "Wrapping"},
    };
    for (const auto &[code, name] : named)
        QTest::addRow("code %d", code)
            << QVector<Edit>{{kxa::Undo_Property, code, Change::Move, 0}} << 1 << name;
}

// The model's clock reads the local now, which each edit first advances by its gap, so merging
// depends only on the row's gaps. The stack must be clean exactly when no step was kept. Undoing
// everything must reach the initial state, and redoing everything the final one.
void TestUndo::stepsMergeAndAreNamed()
{
    QFETCH(QVector<Edit>, edits);
    QFETCH(int, steps);
    QFETCH(QString, undoText);
    auto f = makeFixture();
    qint64 now = 0;
    f->model.setClock([&now] { return now; });
    const kxa::DObject initial = f->object;
    for (const Edit &e : edits) {
        now += e.after;
        edit(*f, e.action, e.code, e.change, e.merge);
    }
    const kxa::DObject final = f->object;
    QCOMPARE(f->model.undoStack()->count(), steps);
    QCOMPARE(f->model.undoStack()->undoText(), undoText);
    QCOMPARE(f->model.undoStack()->isClean(), steps == 0);

    while (f->model.undoStack()->canUndo())
        f->model.undoStack()->undo();
    QVERIFY(kxa::sameState(f->object, initial));
    while (f->model.undoStack()->canRedo())
        f->model.undoStack()->redo();
    QVERIFY(kxa::sameState(f->object, final));
}

// Snapshots that change nothing must not discard the redo history or disturb the clean state,
// while a real change must.
void TestUndo::editsThatChangeNothingKeepTheRedoHistory()
{
    auto f = makeFixture();
    edit(*f, kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Move);
    f->model.undoStack()->setClean();
    edit(*f, kxa::Undo_Property, kxa::Undo_Text, Change::Text);
    f->model.undoStack()->undo();
    QUndoStack *stack = f->model.undoStack();
    QVERIFY(stack->isClean());
    QSignalSpy cleanChanges(stack, &QUndoStack::cleanChanged);

    // Tabbing through the geometry boxes: each records a snapshot and writes the same value.
    for (int i = 0; i < 4; ++i)
        edit(*f, kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Nothing);
    // Lets queued events run, so anything the model settles from the event loop has happened
    // before the counts are read.
    QTest::qWait(0);
    // Two commands remain, the move and the undone text edit; the four empty snapshots left none
    // behind.
    QCOMPARE(f->model.undoStack()->count(), 2);
    QVERIFY(stack->canRedo());
    QVERIFY(stack->isClean());
    QCOMPARE(cleanChanges.count(), 0);

    // A step is settled by the event loop too, not only by asking for the stack.
    edit(*f, kxa::Undo_Geometry, kxa::Undo_NoCode, Change::Move);
    // Waits for the event loop to drop the redo step; the count stays 2, the first move and the
    // new one.
    QTRY_VERIFY(!stack->canRedo());
    QCOMPARE(stack->count(), 2);
    QCOMPARE(stack->undoText(), QStringLiteral("Move"));
}

// A held key, a first press then repeats after 500 ms and 33 ms apart, must form a single undo
// step.
void TestUndo::heldArrowKeyIsOneStep()
{
    auto f = makeFixture();
    QGraphicsScene scene;
    scene.addItem(f->item.get());
    const auto detach = qScopeGuard([&] { scene.removeItem(f->item.get()); });
    f->item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsFocusable);
    // Focus lets the scene deliver the key events to the item, which is why the item is also made
    // focusable.
    scene.setFocusItem(f->item.get());
    qint64 now = 0;
    f->model.setClock([&now] { return now; });
    auto press = [&](int key, Qt::KeyboardModifiers modifiers, bool repeat) {
        QKeyEvent e(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(&scene, &e);
    };
    // Held: the first press, then the keyboard's repeats.
    press(Qt::Key_Right, Qt::NoModifier, false);
    now += 500;
    // Thirty presses in all, one unit each, move x from 10 to 40.
    for (int i = 0; i < 29; ++i, now += 33)
        press(Qt::Key_Right, Qt::NoModifier, true);
    QCOMPARE(f->object.position, QPointF(40, 20));
    QCOMPARE(f->model.undoStack()->count(), 1);

    now += 2000;
    // Shift moves ten units, so up then left takes (40, 20) to (30, 10). The two Shift presses are
    // expected to form a single second step.
    press(Qt::Key_Up, Qt::ShiftModifier, false);
    press(Qt::Key_Left, Qt::ShiftModifier, true);
    QCOMPARE(f->object.position, QPointF(30, 10));
    QCOMPARE(f->item->QGraphicsItem::pos(), QPointF(30, 10));
    QCOMPARE(f->model.undoStack()->count(), 2);
    f->model.undoStack()->undo();
    QCOMPARE(f->object.position, QPointF(40, 20));
    f->model.undoStack()->undo();
    QCOMPARE(f->object.position, QPointF(10, 20));
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
