// The editor from the keyboard: transport keys, quick entry of captions and selection that
// follows time, through the main window's shortcuts.
#include "host/edit/canvasview.h"
#include "host/edit/objectnames.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/transport/transport.h"
#include "host/window/objectnames.h"
#include "host/window/panelhost.h"
#include "hostwindow.h"
#include "kxalib/constants.h"
#include "menu/panelnames.h"
#include "tests/isolatedhome.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtTest>

// Registering kxa::Span with the meta-type system lets a data table carry spans in a column and
// QFETCH read them back, as insertStopsAtTheVideosEnd_data does.
Q_DECLARE_METATYPE(kxa::Span)

namespace {

// A namespace-scope object is built before the test's main runs and destroyed after it returns, so
// whatever it sets up holds for every test slot in this file.
const IsolatedHome home;

// a [100, 150) and b [300, 400) on the first track, c [160, 220) on the second. The project
// ends at 400 (after at least ten seconds, 250 frames).
const QVector<kxa::Span> Captions{{100, 50, 0}, {300, 100, 0}, {160, 60, 1}};

// Keys go where a person's would: to the focused canvas of the active window.
void press(HostWindow &host, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The canvas is looked up by object name and given the focus on each call, so the key reaches
    // the main window's shortcuts from the widget a person would be typing into.
    QWidget *canvas = host.window.findChild<QWidget *>(QLatin1String(ObjectName::CanvasView));
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key(key), modifiers);
}

// Gives the caption's Content value as raw bytes, so tests can compare it with QByteArray
// literals.
QByteArray content(const kxa::KXObjectItem *caption)
{
    return caption->dataObject()->get_data(kxa::Key::Content, kxa::Value(), false).bytes();
}

// A caption counts as selected when its timeline clip is, whether or not it shows on the canvas.
// The list follows caption index order, which the list comparisons in the tests rely on.
QList<kxa::KXObjectItem *> selectedCaptions(HostWindow &host)
{
    QList<kxa::KXObjectItem *> selected;
    for (int i = 0; i < host.editor.captionCount(); ++i)
        if (TimelineScene::of(&host.editor)->clip(i)->isSelected())
            selected.append(host.editor.caption(i));
    return selected;
}

// Clearing the timeline scene first makes the given indexes replace the selection rather than add
// to it. Only clips are selected here; the tests then check that the editor carries this over to
// the captions.
void select(HostWindow &host, const QList<int> &indexes)
{
    TimelineScene::of(&host.editor)->scene()->clearSelection();
    for (int i : indexes)
        TimelineScene::of(&host.editor)->clip(i)->setSelected(true);
}

} // namespace

// Every test slot opens its own host, with the three captions or none, so no state passes from one
// test to the next.
class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void spaceTogglesEveryTime();
    void transportKeys_data();
    void transportKeys();
    void timelineFollowsPlayhead();
    void ctrlWheelMovesZoomSlider();
    void insertAtPlayhead_data();
    void insertAtPlayhead();
    void insertStopsAtTheVideosEnd_data();
    void insertStopsAtTheVideosEnd();
    void duplicate();
    void copyAndPaste();
    void cutAndPaste();
    void split();
    void selectionFollowsTime();
    void clipsSelectedOffTheCanvasEditedTogether();
};

// Odd presses play and even presses pause, so after the tenth press the transport is paused again;
// e.g. i = 3 expects playing, a checked button and the text "Pause".
void TestKeyboard::spaceTogglesEveryTime()
{
    auto host = openHost(Captions);
    QVERIFY(host);
    auto *button = host->window.findChild<QToolButton *>(QLatin1String(ObjectName::PlayButton));
    QVERIFY(button);
    for (int i = 1; i <= 10; ++i) {
        press(*host, Qt::Key_Space);
        const bool playing = i % 2 == 1;
        QCOMPARE(host->window.transport()->isPlaying(), playing);
        QCOMPARE(button->isChecked(), playing);
        QCOMPARE(button->text(), playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    }
    // The button and the key are one switch.
    button->click();
    // The loop ended paused, so one click of the button must start playback, and the next Space
    // must stop it and uncheck the same button.
    QVERIFY(host->window.transport()->isPlaying());
    press(*host, Qt::Key_Space);
    QVERIFY(!host->window.transport()->isPlaying());
    QVERIFY(!button->isChecked());
}

void TestKeyboard::transportKeys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("milliseconds"); // of playback after the keys
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("playing");
    // Period and comma step one frame and stop at 0 and at the project's end of 400; page keys
    // jump among the clip starts 100, 160 and 300.
    QTest::newRow("period") << 120 << QList<int>{Qt::Key_Period} << 0 << 121 << false;
    QTest::newRow("comma") << 120 << QList<int>{Qt::Key_Comma} << 0 << 119 << false;
    QTest::newRow("comma at the start") << 0 << QList<int>{Qt::Key_Comma} << 0 << 0 << false;
    QTest::newRow("period at the end") << 400 << QList<int>{Qt::Key_Period} << 0 << 400 << false;
    QTest::newRow("three periods")
        << 120 << QList<int>{Qt::Key_Period, Qt::Key_Period, Qt::Key_Period} << 0 << 123 << false;
    QTest::newRow("home") << 120 << QList<int>{Qt::Key_Home} << 0 << 0 << false;
    QTest::newRow("end") << 120 << QList<int>{Qt::Key_End} << 0 << 400 << false;
    // Page down goes to the next start strictly after the playhead: from 120 to 160, from 160 to
    // 300, and from 350, with no later start, it stays put.
    QTest::newRow("page down") << 120 << QList<int>{Qt::Key_PageDown} << 0 << 160 << false;
    QTest::newRow("page down twice")
        << 120 << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << 0 << 300 << false;
    QTest::newRow("page down from a start")
        << 160 << QList<int>{Qt::Key_PageDown} << 0 << 300 << false;
    QTest::newRow("page down after the last")
        << 350 << QList<int>{Qt::Key_PageDown} << 0 << 350 << false;
    // Page up goes to the previous start strictly before the playhead: from 250 to 160, from 160
    // to 100, and from 50, with none earlier, it stays.
    QTest::newRow("page up") << 250 << QList<int>{Qt::Key_PageUp} << 0 << 160 << false;
    QTest::newRow("page up from a start") << 160 << QList<int>{Qt::Key_PageUp} << 0 << 100 << false;
    QTest::newRow("page up before the first")
        << 50 << QList<int>{Qt::Key_PageUp} << 0 << 50 << false;
    // One second is 25 frames.
    QTest::newRow("L") << 100 << QList<int>{Qt::Key_L} << 1000 << 125 << true;
    // Each further L doubles the speed, so one second of playback covers 50 frames: 100 + 50 =
    // 150.
    QTest::newRow("L L: double speed")
        << 100 << QList<int>{Qt::Key_L, Qt::Key_L} << 1000 << 150 << true;
    // Speeds run 1, 2, 4, 8 and a fifth L stays at 8, so one second from 0 reaches 8 × 25 = 200.
    QTest::newRow("L L L L L: at most eight")
        << 0 << (QList<int>{Qt::Key_L, Qt::Key_L, Qt::Key_L, Qt::Key_L, Qt::Key_L}) << 1000 << 200
        << true;
    // J plays backward, one second taking 25 frames off: 100 − 25 = 75; a second J doubles that to
    // 50 frames.
    QTest::newRow("J") << 100 << QList<int>{Qt::Key_J} << 1000 << 75 << true;
    QTest::newRow("J J") << 100 << QList<int>{Qt::Key_J, Qt::Key_J} << 1000 << 50 << true;
    // Two Ls set forward double speed, but J turns back at normal speed rather than slowing the
    // forward play, giving 100 − 25 = 75.
    QTest::newRow("L then J: backward at normal speed")
        << 100 << QList<int>{Qt::Key_L, Qt::Key_L, Qt::Key_J} << 1000 << 75 << true;
    QTest::newRow("K") << 100 << QList<int>{Qt::Key_L, Qt::Key_K} << 1000 << 100 << false;
    // Backward play from 10 would pass frame 0 within the second, so it stops there and the
    // transport is no longer playing; L from 390 does the same at 400.
    QTest::newRow("J stops at the start") << 10 << QList<int>{Qt::Key_J} << 1000 << 0 << false;
    QTest::newRow("L stops at the end") << 390 << QList<int>{Qt::Key_L} << 1000 << 400 << false;
    // Space plays at normal speed: two seconds carry 100 forward by 50 to 150.
    QTest::newRow("space") << 100 << QList<int>{Qt::Key_Space} << 2000 << 150 << true;
    // Starting at the end plays from 0 again, so one second later the playhead is at 25, not 425.
    QTest::newRow("space at the end starts over")
        << 400 << QList<int>{Qt::Key_Space} << 1000 << 25 << true;
    // Period pauses playback and steps one frame, so the second of clock time that follows moves
    // nothing: 100 + 1 = 101.
    QTest::newRow("period pauses")
        << 100 << QList<int>{Qt::Key_L, Qt::Key_Period} << 1000 << 101 << false;
}

void TestKeyboard::transportKeys()
{
    QFETCH(int, from);
    QFETCH(QList<int>, keys);
    QFETCH(int, milliseconds);
    QFETCH(int, to);
    QFETCH(bool, playing);
    auto host = openHost(Captions);
    QVERIFY(host);
    // The data table's end values of 400 assume this project length.
    QCOMPARE(host->editor.endTime(), 400);
    Transport *transport = host->window.transport();
    qint64 now = 0;
    // With this clock, time passes only when the test changes now, and tick() is called once, so
    // each row's result does not depend on how fast the machine runs.
    transport->setClock([&now] { return now; });
    host->editor.playhead()->seek(from);
    for (int key : keys)
        press(*host, key);
    // The keys are all pressed at clock time 0; one jump by the row's milliseconds and one tick
    // then decide the position.
    now += milliseconds;
    transport->tick();
    QCOMPARE(host->editor.currentTime(), to);
    QCOMPARE(transport->isPlaying(), playing);
    transport->pause();
}

void TestKeyboard::timelineFollowsPlayhead()
{
    auto host = openHost(Captions);
    QVERIFY(host);
    TimelineView *view = host->window.timeline();
    view->setZoomLevel(30); // 16 pixels a frame: 400 frames are far wider than the view
    Transport *transport = host->window.transport();
    qint64 now = 0;
    transport->setClock([&now] { return now; });
    // A frame's scene x is its time times PixelsPerFrame; mapped into the view, it must fall
    // inside the viewport's width to count as visible.
    auto playheadInView = [&] {
        const int x =
            view->mapFromScene(
                    QPointF(host->editor.currentTime() * TimelineScene::PixelsPerFrame, 0))
                .x();
        return x >= 0 && x < view->viewport()->width();
    };
    // L plays at 25 frames a second; each loop step advances the clock one second and ticks, and
    // the view must have scrolled to keep the playhead visible after each.
    press(*host, Qt::Key_L);
    for (int second = 1; second <= 15; ++second) {
        now = second * 1000;
        transport->tick();
        QVERIFY2(playheadInView(), qPrintable(QString::number(host->editor.currentTime())));
    }
    // Fifteen seconds at 25 frames a second: 15 × 25 = 375, still short of the end at 400.
    QCOMPARE(host->editor.currentTime(), 375);
    // Paused, the view stays where the person puts it.
    press(*host, Qt::Key_K);
    press(*host, Qt::Key_Home);
    QVERIFY(!playheadInView());
}

void TestKeyboard::ctrlWheelMovesZoomSlider()
{
    auto host = openHost(Captions);
    QVERIFY(host);
    TimelineView *view = host->window.timeline();
    auto *slider = host->window.findChild<QSlider *>(QLatin1String(ObjectName::ZoomSlider));
    QVERIFY(slider);
    auto wheel = [&](int delta) {
        const QPoint at(200, 20);
        // Only an angle delta is given, with no pixel delta, and Control held; the event goes
        // straight to the viewport, which is where a scroll area receives wheel events.
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    // One notch of 120 moves the level by 3, from 0 to 3; two notches down then give −3.
    wheel(120);
    QCOMPARE(slider->value(), 3);
    QCOMPARE(view->zoomLevel(), 3);
    wheel(-120);
    wheel(-120);
    QCOMPARE(slider->value(), -3);
    // The checks at −3 and at 20 fit a zoom of 2 raised to level/10: 2^−0.3 and 2^2 = 4.0.
    QCOMPARE(view->zoom(), std::pow(2.0, -0.3));
    slider->setValue(20);
    QCOMPARE(view->zoom(), 4.0);
    // Thirty notches up, 90 levels from 20, must stop at the slider's top rather than go past it.
    for (int i = 0; i < 30; ++i)
        wheel(120);
    QCOMPARE(slider->value(), TimelineView::MaxZoomLevel);
}

// A new caption is 50 frames long. At 230 the span [230, 280) is free on the first track, between
// a's end at 150 and b's start at 300.
void TestKeyboard::insertAtPlayhead_data()
{
    QTest::addColumn<int>("tile"); // selected in the library, -1: none
    QTest::addColumn<int>("playhead");
    QTest::addColumn<int>("track");
    // Nothing used before: the first template that fits its captions to the canvas.
    QTest::newRow("fitting template") << -1 << 230 << 0;
    QTest::newRow("selected template") << 2 << 230 << 0;
    // At 120 the span [120, 170) meets a on the first track and c [160, 220) on the second, so it
    // lands on the third.
    QTest::newRow("onto a free track") << 1 << 120 << 2;
}

// Under a video of 500 frames a caption made at the playhead never passes the video's end.
void TestKeyboard::insertStopsAtTheVideosEnd_data()
{
    // At 480 a 50-frame caption would end at 530, so it is cut to 20 frames ending at 500; at 500
    // it cannot start there, so it keeps its 50 frames and moves back to start at 450.
    QTest::addColumn<int>("playhead");
    QTest::addColumn<kxa::Span>("made");
    QTest::newRow("well before") << 100 << kxa::Span{100, 50, 0};
    QTest::newRow("near the end: cut short") << 480 << kxa::Span{480, 20, 0};
    QTest::newRow("at the end: ends there") << 500 << kxa::Span{450, 50, 0};
}

void TestKeyboard::insertStopsAtTheVideosEnd()
{
    QFETCH(int, playhead);
    QFETCH(kxa::Span, made);
    auto host = openHost({});
    QVERIFY(host);
    Editor &editor = host->editor;
    // A video of 500 frames sets the limit; the empty project has no captions to set one.
    editor.setVideoFormat(QSize(1280, 720), 500);
    editor.playhead()->seek(playhead);
    press(*host, Qt::Key_Insert);
    QCOMPARE(editor.captionCount(), 1);
    QCOMPARE(kxa::spanOf(*editor.captionObject(0)), made);
    // Inserting must leave the project's end at the video's 500 frames.
    QCOMPARE(editor.endTime(), 500);
}

void TestKeyboard::insertAtPlayhead()
{
    QFETCH(int, tile);
    QFETCH(int, playhead);
    QFETCH(int, track);
    auto host = openHost(Captions);
    QVERIFY(host);
    Editor &editor = host->editor;
    editor.playhead()->seek(playhead);
    if (tile >= 0)
        editor.templateTile(tile)->setSelected(true);
    // The new caption is appended, so it takes index count.
    const int count = editor.captionCount();

    press(*host, Qt::Key_Insert);
    QCOMPARE(editor.captionCount(), count + 1);
    kxa::KXObjectItem *caption = editor.caption(count);
    const kxa::DObject *o = caption->dataObject();
    QCOMPARE(kxa::spanOf(*o), (kxa::Span{playhead, 50, quint32(track)}));
    // Mirrors the rule in the data table: the selected tile, or else the first template that fits
    // the canvas.
    int used = tile;
    for (int i = 0; used < 0 && i < editor.templateCount(); ++i)
        if (editor.fitsCanvas(i))
            used = i;
    QVERIFY(used >= 0);
    // For a fitting template the caption is centred at x = 640, and its bottom, the centre y plus
    // half the height, lies on the title-safe bottom edge: 360 + 720 × TitleSafe / 2 = 720 × (1 +
    // TitleSafe) / 2.
    if (editor.fitsCanvas(used)) {
        // Title-safe wide, its bottom on the title-safe area's bottom edge.
        QCOMPARE(o->rect.width(), 1280 * CanvasView::TitleSafe);
        QCOMPARE(o->position.x(), 640.0);
        QCOMPARE(o->position.y() + o->rect.height() / 2, 720 * (1 + CanvasView::TitleSafe) / 2);
    } else {
        QCOMPARE(o->position, QPointF(640, 600));
    }
    const kxa::DObject *model = editor.templateTile(used)->dataObject();
    QCOMPARE(o->name, model->name);
    // Fonts are stored as strings, so both are parsed back into QFont and compared as fonts.
    QFont font, modelFont;
    font.fromString(QString::fromUtf8(o->get_data(kxa::Key::Font, kxa::Value(), false).bytes()));
    modelFont.fromString(
        QString::fromUtf8(model->get_data(kxa::Key::Font, kxa::Value(), false).bytes()));
    QCOMPARE(font, modelFont);
    QVERIFY(caption->isVisible() && caption->isSelected());
    QVERIFY(TimelineScene::of(&editor)->clip(count)->isSelected());
    // After the insert the keyboard focus must be in the panel's plain text box, ready for typing.
    auto *text = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
    QVERIFY(text);
    QCOMPARE(text->objectName(), QLatin1String(PanelName::PlainTextEdit));
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Insert Caption"));

    editor.undoStack()->undo();
    QCOMPARE(editor.captionCount(), count);
    editor.undoStack()->redo();
    // Redo brings back the very same item at the same index, not a new one.
    QCOMPARE(editor.caption(count), caption);
    // Back selected, with its panel.
    QTRY_VERIFY(caption->isSelected());
    QVERIFY(host->window.findChild<PanelHost *>()->panel());

    // Space types while the text box has the focus; Escape hands the keys back to the timeline.
    // (The offscreen platform activates the desktop copy's window when it shows; an X server
    // does not.)
    QApplication::setActiveWindow(&host->window);
    select(*host, {count});
    text->setFocus();
    text->selectAll();
    // The typed text contains a space, which must go into the caption and must not toggle
    // playback, as the next check shows.
    QTest::keyClicks(text, QStringLiteral("Hi there"));
    QCOMPARE(content(caption), QByteArray("Hi there"));
    QVERIFY(!host->window.transport()->isPlaying());
    // Escape moves the focus to the timeline, where Space reaches the transport again and starts
    // playback.
    QTest::keyClick(text, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), host->window.timeline());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(host->window.transport()->isPlaying());
}

void TestKeyboard::duplicate()
{
    auto host = openHost(Captions);
    QVERIFY(host);
    Editor &editor = host->editor;
    // a [100, 150) on the first track and c [160, 220) on the second are duplicated together.
    select(*host, {0, 2});
    const int steps = editor.undoStack()->count();
    press(*host, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(editor.captionCount(), 5);
    // Both copies are made in a single undo step.
    QCOMPARE(editor.undoStack()->count(), steps + 1);
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Duplicate"));
    // Right after themselves, each on its own track where that is free.
    QCOMPARE(kxa::spanOf(*editor.caption(3)->dataObject()), (kxa::Span{150, 50, 0}));
    QCOMPARE(kxa::spanOf(*editor.caption(4)->dataObject()), (kxa::Span{220, 60, 1}));
    for (int i : {3, 4}) {
        QCOMPARE(content(editor.caption(i)), content(editor.caption(0)));
        // Copies carry the same content but receive new identifiers.
        QVERIFY(editor.caption(i)->dataObject()->id != editor.caption(0)->dataObject()->id);
    }
    QCOMPARE(selectedCaptions(*host),
             (QList<kxa::KXObjectItem *>{editor.caption(3), editor.caption(4)}));
    // The selection moves to the copies, and the playhead to the earliest copy's start at 150.
    QCOMPARE(editor.currentTime(), 150);

    editor.undoStack()->undo();
    QCOMPARE(editor.captionCount(), 3);
    // Nothing selected, nothing duplicated.
    TimelineScene::of(&editor)->scene()->clearSelection();
    press(*host, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(editor.captionCount(), 3);
}

void TestKeyboard::copyAndPaste()
{
    auto host = openHost(Captions);
    QVERIFY(host);
    Editor &editor = host->editor;
    // a is given its own colour, text and position, so the paste can be checked for carrying them
    // over.
    kxa::DObject *a = editor.caption(0)->dataObject();
    a->properties.insert_data(kxa::Key::Color, kxa::Value::color(0xFF00FF00u), true);
    a->properties.insert_data(kxa::Key::Content, kxa::Value::text("copied text"), true);
    a->position = QPointF(200, 100);
    select(*host, {0, 2});
    press(*host, Qt::Key_C, Qt::ControlModifier);
    // The plain-text form holds each selected caption's content, one per line, in caption order:
    // a's text, then c's.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("copied text\n") + QString::fromUtf8(content(editor.caption(2))));
    QCOMPARE(editor.captionCount(), 3);

    editor.playhead()->seek(250);
    press(*host, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor.captionCount(), 5);
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Paste"));
    const kxa::DObject *pasted = editor.caption(3)->dataObject();
    // The earliest at the playhead, the other as far after it as before, on their tracks.
    QCOMPARE(kxa::spanOf(*pasted), (kxa::Span{250, 50, 0}));
    QCOMPARE(kxa::spanOf(*editor.caption(4)->dataObject()), (kxa::Span{310, 60, 1}));
    QCOMPARE(pasted->position, QPointF(200, 100));
    QCOMPARE(pasted->get_data(kxa::Key::Color, kxa::Value(), false).word(), quint64(0xFF00FF00u));
    QCOMPARE(content(editor.caption(3)), QByteArray("copied text"));
    QVERIFY(pasted->id != a->id);
    QCOMPARE(selectedCaptions(*host),
             (QList<kxa::KXObjectItem *>{editor.caption(3), editor.caption(4)}));

    // Twice: new identifiers again.
    press(*host, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor.captionCount(), 7);
    QVERIFY(editor.caption(5)->dataObject()->id != pasted->id);
    // Each paste is one undo step, so two undos return to the three original captions.
    editor.undoStack()->undo();
    editor.undoStack()->undo();
    QCOMPARE(editor.captionCount(), 3);

    // Foreign clipboard contents paste nothing.
    QApplication::clipboard()->setText(QStringLiteral("<textitem-project version=\"1\"/>"));
    press(*host, Qt::Key_V, Qt::ControlModifier);
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-textitem-captions"), "not a project");
    // QClipboard takes ownership of the QMimeData, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
    press(*host, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor.captionCount(), 3);
}

void TestKeyboard::cutAndPaste()
{
    auto host = openHost(Captions);
    QVERIFY(host);
    Editor &editor = host->editor;
    // b is copied by value before the cut, so its state can be compared after undo.
    const kxa::DObject b = *editor.caption(1)->dataObject();
    select(*host, {1});
    press(*host, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(editor.captionCount(), 2);
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Cut"));
    editor.undoStack()->undo();
    QCOMPARE(editor.captionCount(), 3);
    // Undo must restore b exactly as it was; redo then cuts it again for the paste below.
    QVERIFY(kxa::sameState(*editor.caption(1)->dataObject(), b));
    editor.undoStack()->redo();

    editor.playhead()->seek(20);
    press(*host, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor.captionCount(), 3);
    const kxa::DObject *pasted = editor.caption(2)->dataObject();
    // a is in the way on the first track.
    QCOMPARE(kxa::spanOf(*pasted), (kxa::Span{20, 100, 1}));
    // The pasted caption keeps b's name and properties but is appended at index 2.
    QCOMPARE(pasted->name, b.name);
    QVERIFY(pasted->properties == b.properties);
}

void TestKeyboard::split()
{
    auto host = openHost(Captions);
    QVERIFY(host);
    Editor &editor = host->editor;
    editor.caption(1)->dataObject()->properties.insert_data(
        kxa::Key::Content, kxa::Value::text("one two three four five six seven eight nine ten"),
        true);
    // applyValues is called after the content is set so the item reflects the new text before the
    // split.
    editor.caption(1)->applyValues();
    const kxa::DObject before = *editor.caption(1)->dataObject();
    editor.playhead()->seek(330);
    // Before the split, playFrame follows the seek so the shown captions match frame 330.
    editor.playFrame();
    select(*host, {1});
    QVERIFY(editor.caption(1)->isSelected());
    press(*host, Qt::Key_S);
    QCOMPARE(editor.captionCount(), 4);
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Split"));
    // b [300, 400) split at 330 gives [300, 330) and [330, 400), both on the first track.
    QCOMPARE(kxa::spanOf(*editor.caption(1)->dataObject()), (kxa::Span{300, 30, 0}));
    QCOMPARE(kxa::spanOf(*editor.caption(2)->dataObject()), (kxa::Span{330, 70, 0}));
    // 30 % of the span: the text divides at the word nearest to 30 % of it.
    QCOMPARE(content(editor.caption(1)), QByteArray("one two three"));
    QCOMPARE(content(editor.caption(2)), QByteArray("four five six seven eight nine ten"));
    QCOMPARE(editor.trackOf(2), 0);
    QCOMPARE(selectedCaptions(*host), QList<kxa::KXObjectItem *>{editor.caption(2)});
    QVERIFY(editor.caption(2)->isVisible());
    // At 330 the first part has ended, as spans exclude their end, so only the second part shows;
    // it also takes the selection.
    QVERIFY(!editor.caption(1)->isVisible());

    editor.undoStack()->undo();
    QCOMPARE(editor.captionCount(), 3);
    QVERIFY(kxa::sameState(*editor.caption(1)->dataObject(), before));
    editor.undoStack()->redo();
    QCOMPARE(editor.captionCount(), 4);
    QCOMPARE(kxa::spanOf(*editor.caption(1)->dataObject()), (kxa::Span{300, 30, 0}));
    QCOMPARE(content(editor.caption(1)), QByteArray("one two three"));

    // At a caption's first frame there is nothing to split off.
    editor.undoStack()->undo();
    editor.playhead()->seek(300);
    select(*host, {1});
    const int steps = editor.undoStack()->count();
    press(*host, Qt::Key_S);
    QCOMPARE(editor.captionCount(), 3);
    QCOMPARE(editor.undoStack()->count(), steps);
}

void TestKeyboard::selectionFollowsTime()
{
    auto host = openHost(Captions);
    QVERIFY(host);
    Editor &editor = host->editor;
    TimelineView *view = host->window.timeline();
    // At 250 a [100, 150) lies behind the playhead and is hidden.
    editor.playhead()->seek(250);
    editor.playFrame();
    QVERIFY(!editor.caption(0)->isVisible());

    // A clip clicked outside the playhead: the playhead goes to its start, and the caption
    // shows, selected, in the panel.
    const QPoint a =
        view->mapFromScene(TimelineScene::of(&editor)->clip(0)->sceneBoundingRect().center());
    // A press and release at the same point is a click on a's clip.
    dragOnView(view, a, a);
    // The click outside a's span brings the playhead to a's start, 100, where a shows and is
    // selected, with its edit panel visible.
    QCOMPARE(editor.currentTime(), 100);
    QVERIFY(editor.caption(0)->isVisible());
    QVERIFY(editor.caption(0)->isSelected());
    QWidget *panel = editor.caption(0)->menuForEdit();
    QVERIFY(panel->isVisible());

    // Inside its span the playhead stays.
    editor.playhead()->seek(330);
    editor.playFrame();
    const QPoint b =
        view->mapFromScene(TimelineScene::of(&editor)->clip(1)->sceneBoundingRect().center());
    dragOnView(view, b, b);
    // 330 lies inside b [300, 400), so the click leaves the playhead where it is and moves the
    // selection from a to b.
    QCOMPARE(editor.currentTime(), 330);
    QCOMPARE(selectedCaptions(*host), QList<kxa::KXObjectItem *>{editor.caption(1)});
    QVERIFY(editor.caption(1)->isSelected());
    QVERIFY(!editor.caption(0)->isSelected());

    // A caption selected on the canvas selects its clip.
    editor.canvasScene()->clearSelection();
    QVERIFY(!TimelineScene::of(&editor)->clip(1)->isSelected());
    editor.caption(1)->setSelected(true);
    QVERIFY(TimelineScene::of(&editor)->clip(1)->isSelected());

    // Played past, the caption hides; its clip keeps the selection and the caption takes it
    // again when the playhead comes back.
    editor.playhead()->seek(450);
    editor.playFrame();
    QVERIFY(TimelineScene::of(&editor)->clip(1)->isSelected());
    editor.playhead()->seek(350);
    editor.playFrame();
    QVERIFY(editor.caption(1)->isSelected());
}

// Captions selected by their clips while the playhead is outside them all: the panel shows one,
// and a change of look made there reaches every one of them as one undo step.
void TestKeyboard::clipsSelectedOffTheCanvasEditedTogether()
{
    auto host = openHost(Captions);
    QVERIFY(host);
    Editor &editor = host->editor;
    // At 20 no caption shows, so the selection below exists only on the timeline.
    editor.playhead()->seek(20);
    editor.playFrame();
    select(*host, {0, 1, 2});
    auto *panels = host->window.findChild<PanelHost *>();
    QVERIFY(panels && panels->panel());
    auto *outline =
        panels->panel()->findChild<QSpinBox *>(QLatin1String(PanelName::SpinBoxOutlineWidth));
    QVERIFY(outline);
    // Reads a caption's outline width, falling back to 0 when the caption has none.
    auto width = [&](int i) {
        return editor.captionObject(i)
            ->get_data(kxa::Key::OutlineWidth, kxa::Value::integer(0), false)
            .toInt();
    };
    const int before = width(0);
    QCOMPARE(width(1), before);
    QCOMPARE(width(2), before);
    // The undo stack's index is noted so the change below can be shown to add exactly one step.
    const int steps = editor.undoStack()->index();

    outline->setFocus();
    // Polled, since focus may only arrive once the event loop has run.
    QTRY_VERIFY(outline->hasFocus());
    outline->setValue(before + 4);
    // Setting the value once must reach all three captions.
    QTRY_VERIFY(width(0) == before + 4 && width(1) == before + 4 && width(2) == before + 4);
    QCOMPARE(editor.undoStack()->index(), steps + 1);
    // Still off the canvas: the selection is what it was.
    for (int i = 0; i < editor.captionCount(); ++i) {
        QVERIFY(TimelineScene::of(&editor)->clip(i)->isSelected());
        QVERIFY(!editor.shownCaption(i));
    }

    // One undo restores all three widths, confirming the edit was a single step.
    editor.undoStack()->undo();
    QCOMPARE(width(0), before);
    QCOMPARE(width(1), before);
    QCOMPARE(width(2), before);
}

// QTEST_MAIN creates a full QApplication, which these widget tests need.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
