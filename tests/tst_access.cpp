// The editor for a screen reader and the keyboard alone: every control named, the canvas, the
// timeline and the library listing their captions, clips and templates, and key sequences from
// a fresh start reaching the control a person wants.
#include "host/edit/canvasview.h"
#include "host/edit/objectnames.h"
#include "host/timeline/objectnames.h"
#include "host/project/timecode.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/transport/transport.h"
#include "host/window/objectnames.h"
#include "host/window/playbackcues.h"
#include "hostwindow.h"
#include "kxalib/constants.h"
#include "menu/panelnames.h"
#include "tests/isolatedhome.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// A single namespace-level instance, built before QTEST_MAIN starts the tests and alive until they
// end.
const IsolatedHome home;

// a [100, 150) and b [300, 400) on the first track, c [160, 220) on the second.
const QVector<kxa::Span> Captions{{100, 50, 0}, {300, 100, 0}, {160, 60, 1}};
// Texts[i] is caption i's text; the expected names in the tests depend on this pairing.
const QStringList Texts{QStringLiteral("alpha"), QStringLiteral("bravo"),
                        QStringLiteral("charlie")};

std::unique_ptr<HostWindow> openCaptions()
{
    // Returns null when the host cannot open; each test checks for that with QVERIFY before using
    // it.
    auto host = openHost(Captions);
    if (!host)
        return nullptr;
    // Pairs each caption index with its text, so caption 1 (b) gets bravo.
    QList<QPair<int, QString>> texts;
    for (int i = 0; i < Texts.size(); ++i)
        texts.append({i, Texts[i]});
    host->editor.setTexts(texts, QStringLiteral("texts"));
    return host;
}

QString describe(QAccessibleInterface *iface)
{
    // Falls back to the class name when there is no object name, so a failure list still says what
    // kind of control was left unnamed.
    QString what = iface->object() ? iface->object()->objectName() : QString();
    if (what.isEmpty() && iface->object())
        what = QString::fromLatin1(iface->object()->metaObject()->className());
    return what + QStringLiteral(" (role %1)").arg(int(iface->role()));
}

// Every interface under iface that a person can reach: shown and not off screen.
void walk(QAccessibleInterface *iface, QList<QAccessibleInterface *> *out)
{
    // Invisible or hidden subtrees are cut off entirely, so a visible child under a hidden parent
    // is never reached.
    if (!iface || !iface->isValid() || iface->state().invisible)
        return;
    if (auto *w = qobject_cast<QWidget *>(iface->object()); w && !w->isVisible())
        return;
    // An interface already listed is not added again, so the repeated walks over the window, one
    // per raised dock, yield no duplicates.
    if (!out->contains(iface))
        out->append(iface);
    const int n = iface->childCount();
    for (int i = 0; i < n; ++i)
        walk(iface->child(i), out);
}

// The items a view lists for assistive technology.
QList<QAccessibleInterface *> childrenOf(QWidget *view)
{
    QList<QAccessibleInterface *> children;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    // Only direct children; a widget without an accessible interface gives an empty list.
    for (int i = 0; iface && i < iface->childCount(); ++i)
        children << iface->child(i);
    return children;
}

QString captionName(const Editor &editor, int i)
{
    const kxa::Span span = editor.span(i);
    // The name the views give an item: its text, then the timecodes of its start and end at the
    // editor's frame rate.
    return QStringLiteral("%1, %2 to %3")
        .arg(Texts[i], timecode::format(span.start, editor.frameRate()),
             timecode::format(span.end(), editor.frameRate()));
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

// The control that has the focus: a spin box or a list that lets its own text field hold it
// is named for that control.
QString focusedName()
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        return QString();
    // When focus sits in an unnamed inner widget that its parent uses as a focus proxy, the
    // parent's name is returned, so tests can compare against control names.
    if (w->objectName().isEmpty() && w->parentWidget() && w->parentWidget()->focusProxy() == w)
        return w->parentWidget()->objectName();
    return w->objectName();
}

} // namespace

class TestAccess : public QObject
{
    Q_OBJECT
private slots:
    void everyControlHasAName();
    void viewsListTheirItems();
    void itemActions();
    void tabLeavesTheCaptionText();
    void keySequences_data();
    void keySequences();
    void focusIsVisible();
    void cuesWhilePlaying();
};

void TestAccess::everyControlHasAName()
{
    auto host = openCaptions();
    QVERIFY(host);
    host->window.goToCaption(0);
    // Polls until the caption text editor exists, because going to a caption need not create it at
    // once.
    QTRY_VERIFY(host->window.findChild<QPlainTextEdit *>(QLatin1String(PanelName::PlainTextEdit)));

    // Each tab of the right-hand docks in turn, the Properties last.
    QList<QAccessibleInterface *> all;
    for (const char *dock :
         {ObjectName::ChecksDock, ObjectName::CaptionListDock, ObjectName::PropertiesDock}) {
        // Raising a dock brings its tab to the front, and processEvents lets that take effect, so
        // the walk reaches controls that a tab behind it would hide.
        host->window.findChild<QDockWidget *>(QLatin1String(dock))->raise();
        QApplication::processEvents();
        walk(QAccessible::queryAccessibleInterface(&host->window), &all);
    }
    QStringList unnamed;
    QHash<QString, QString> panelNames; // name -> control, among the Properties dock's
    QStringList repeated;
    auto *properties =
        host->window.findChild<QDockWidget *>(QLatin1String(ObjectName::PropertiesDock));
    for (QAccessibleInterface *iface : qAsConst(all)) {
        // Only focusable interfaces are checked, since those are the ones keyboard users land on.
        if (!iface->state().focusable)
            continue;
        const QString name = iface->text(QAccessible::Name).trimmed();
        // A bare ellipsis counts as unnamed, like an empty name.
        if (name.isEmpty() || name == QLatin1String("..."))
            unnamed << describe(iface);
        auto *w = qobject_cast<QWidget *>(iface->object());
        // Duplicate names are checked only among named controls inside the Properties dock.
        if (!w || !properties->isAncestorOf(w) || name.isEmpty())
            continue;
        if (panelNames.contains(name))
            repeated << name + QLatin1String(": ") + panelNames[name] + QLatin1String(", ") +
                            describe(iface);
        panelNames.insert(name, describe(iface));
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
    QVERIFY2(repeated.isEmpty(), qPrintable(repeated.join(QLatin1Char('\n'))));
    // Named by what they set, not by what they show.
    QVERIFY(panelNames.contains(QStringLiteral("字号")));
    QVERIFY(panelNames.contains(QStringLiteral("粗体")));
}

void TestAccess::viewsListTheirItems()
{
    auto host = openCaptions();
    QVERIFY(host);
    Editor &editor = host->editor;
    auto *canvas = host->window.findChild<CanvasView *>(QLatin1String(ObjectName::CanvasView));
    auto *timeline = host->window.timeline();
    auto *library = host->window.findChild<QWidget *>(QLatin1String(ObjectName::LibraryView));

    // The timeline lists every caption in the order they play: a, c, b.
    const QList<QAccessibleInterface *> clips = childrenOf(timeline);
    QCOMPARE(clips.size(), 3);
    // Play order follows start times: a at 100, c at 160, b at 300, so list positions map to
    // caption indices 0, 2, 1.
    const int order[] = {0, 2, 1};
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(clips[k]->role(), QAccessible::ListItem);
        QCOMPARE(clips[k]->text(QAccessible::Name), captionName(editor, order[k]));
        QVERIFY(!clips[k]->state().selected);
        QCOMPARE(clips[k]->parent(), QAccessible::queryAccessibleInterface(timeline));
        // Each item's screen rectangle must overlap the timeline's rectangle in global
        // coordinates.
        QVERIFY(
            clips[k]->rect().intersects(QRect(timeline->mapToGlobal(QPoint()), timeline->size())));
    }

    // The canvas lists what plays now; selected and focused follow the selection and focus.
    editor.playhead()->seek(170);
    editor.playFrame();
    QList<QAccessibleInterface *> shown = childrenOf(canvas);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->text(QAccessible::Name), captionName(editor, 2));
    host->window.goToCaption(2);
    canvas->setFocus();
    shown = childrenOf(canvas);
    QVERIFY(shown[0]->state().selected);
    QVERIFY(shown[0]->state().focused);
    QCOMPARE(QAccessible::queryAccessibleInterface(canvas)->focusChild(), shown[0]);
    // Selection is shared with the timeline, where c is the second item, but the focus stays on
    // the canvas.
    QVERIFY(childrenOf(timeline)[1]->state().selected);
    QVERIFY(!childrenOf(timeline)[1]->state().focused);

    // An edited text renames the item.
    editor.setTexts({{2, QStringLiteral("changed")}}, QStringLiteral("text"));
    QVERIFY(
        childrenOf(timeline)[1]->text(QAccessible::Name).startsWith(QLatin1String("changed, ")));

    // The library lists its templates by name.
    const QList<QAccessibleInterface *> tiles = childrenOf(library);
    QCOMPARE(tiles.size(), editor.templateCount());
    for (int i = 0; i < tiles.size(); ++i) {
        QCOMPARE(tiles[i]->text(QAccessible::Name), editor.templateTile(i)->dataObject()->name);
        QCOMPARE(tiles[i]->state().selected, editor.templateTile(i)->isSelected());
    }
}

void TestAccess::itemActions()
{
    auto host = openCaptions();
    QVERIFY(host);
    Editor &editor = host->editor;
    auto *timeline = host->window.timeline();
    // Position 2 in play order is b, caption 1.
    QAccessibleInterface *clip = childrenOf(timeline)[2]; // b
    QAccessibleActionInterface *actions = clip->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), (QStringList{QStringLiteral("select"), QStringLiteral("edit"),
                                                  QStringLiteral("play from here")}));

    actions->doAction(QStringLiteral("select"));
    // Selecting through accessibility also moves the playhead into b's span [300, 400).
    QVERIFY(TimelineScene::of(&editor)->clip(1)->isSelected());
    QVERIFY(editor.currentTime() >= 300 && editor.currentTime() < 400);

    // Item 0 is a; its edit action must select it and move the focus into the caption text.
    childrenOf(timeline)[0]->actionInterface()->doAction(QStringLiteral("edit"));
    QVERIFY(TimelineScene::of(&editor)->clip(0)->isSelected());
    QCOMPARE(focusedName(), QLatin1String(PanelName::PlainTextEdit));

    // Item 1 is c, which starts at 160, so playback must begin at or after that frame.
    childrenOf(timeline)[1]->actionInterface()->doAction(QStringLiteral("play from here"));
    QVERIFY(host->window.transport()->isPlaying());
    QVERIFY(editor.currentTime() >= 160);
    // Paused so the transport is left stopped.
    host->window.transport()->pause();

    auto *library = host->window.findChild<QWidget *>(QLatin1String(ObjectName::LibraryView));
    // Library item 1 is the second template; selecting it must also deselect the first.
    childrenOf(library)[1]->actionInterface()->doAction(QStringLiteral("select"));
    QVERIFY(editor.templateTile(1)->isSelected());
    QVERIFY(!editor.templateTile(0)->isSelected());
}

void TestAccess::tabLeavesTheCaptionText()
{
    auto host = openCaptions();
    QVERIFY(host);
    host->window.goToCaption(0);
    auto *text = host->window.findChild<QPlainTextEdit *>(QLatin1String(PanelName::PlainTextEdit));
    QVERIFY(text);
    text->setFocus();
    // Ctrl+End puts the cursor at the end of alpha, where a typed tab would land.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    // A plain Tab must move the focus on, not type a tab into the text.
    QTest::keyClick(text, Qt::Key_Tab);
    QVERIFY(!text->hasFocus());
    QVERIFY(!text->toPlainText().contains(QLatin1Char('\t')));
    QCOMPARE(focusedName(), QLatin1String(PanelName::FontComboBox));
    // Shift+Tab from the font box must return to the caption text.
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(text->hasFocus());
    // Ctrl+Tab types a tab and keeps the focus, so alpha becomes alpha followed by a tab.
    QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(text->hasFocus());
    QCOMPARE(text->toPlainText(), QStringLiteral("alpha\t"));
}

void TestAccess::keySequences_data()
{
    QTest::addColumn<QList<int>>("keys"); // each a key with its modifiers
    QTest::addColumn<QString>("tabTo");   // then Tab until the focus is there
    QTest::addColumn<QString>("widget");  // where the focus ends, if it stays in the window
    QTest::addColumn<int>("selected");    // the caption selected then, -1 for none
    // Modifiers are ORed into the key value, so Qt::Key_F6 | Qt::SHIFT means Shift+F6;
    // keySequences splits them apart again.
    const int F6 = Qt::Key_F6;
    // Every row starts with the canvas focused. selected is a caption index, so after two Right
    // presses it is 2 (c), the second caption in play order.
    QTest::newRow("select a caption")
        << QList<int>{F6, Qt::Key_Right} << QString() << ObjectName::TimelineView << 0;
    QTest::newRow("next caption") << QList<int>{F6, Qt::Key_Right, Qt::Key_Right} << QString()
                                  << ObjectName::TimelineView << 2;
    QTest::newRow("on the canvas") << QList<int>{F6, Qt::Key_Right, Qt::Key_F6 | Qt::SHIFT,
                                                 Qt::Key_F6 | Qt::SHIFT, Qt::Key_Right | Qt::CTRL}
                                   << QString() << ObjectName::CanvasView << 0;
    QTest::newRow("edit its text") << QList<int>{F6, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return}
                                   << QString() << PanelName::PlainTextEdit << 2;
    QTest::newRow("change its size")
        << QList<int>{F6, Qt::Key_Right, Qt::Key_Return} << PanelName::ComboBoxFontSize
        << PanelName::ComboBoxFontSize << 0;
    QTest::newRow("set its timing") << QList<int>{F6, Qt::Key_Right, Qt::Key_Return}
                                    << ObjectName::StartEdit << ObjectName::StartEdit << 0;
    QTest::newRow("play") << QList<int>{F6, Qt::Key_Right} << ObjectName::PlayButton
                          << ObjectName::PlayButton << 0;
    QTest::newRow("frame rate") << QList<int>{F6} << ObjectName::FrameRateBox
                                << ObjectName::FrameRateBox << -1;
    // Shift+F6 moves between panes the other way; the Left presses and the final Right must leave
    // template 1 chosen, which keySequences checks.
    QTest::newRow("choose a template")
        << QList<int>{Qt::Key_F6 | Qt::SHIFT, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left,
                      Qt::Key_Left,           Qt::Key_Left, Qt::Key_Left, Qt::Key_Right}
        << QString() << ObjectName::LibraryView << -1;
    // The File menu by its letters; the dialog that opens is closed below.
    QTest::newRow("export") << QList<int>{Qt::Key_F | Qt::ALT, Qt::Key_E} << QString() << QString()
                            << -1;
}

void TestAccess::keySequences()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, tabTo);
    QFETCH(QString, widget);
    QFETCH(int, selected);
    auto host = openCaptions();
    QVERIFY(host);
    Editor &editor = host->editor;
    // Every row assumes the canvas holds the focus at the start.
    QCOMPARE(focusedName(), QLatin1String(ObjectName::CanvasView));
    QString dialogTitle;
    QTimer closer;
    // Every 50 ms, a modal dialog that a key press opened is recorded by title and rejected, so
    // the key loop can carry on and the title can be checked afterwards.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogTitle = dialog->windowTitle();
            dialog->reject();
        }
    });
    closer.start(50);
    for (int key : keys) {
        // An open menu takes the keys.
        QWidget *to =
            QApplication::activePopupWidget() ? QApplication::activePopupWidget() : focused();
        // Splits the combined value back into key and modifiers: Qt::Key_F6 | Qt::SHIFT gives
        // Key_F6 with ShiftModifier.
        QTest::keyClick(to, Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    }
    closer.stop();
    // Only the export row may open a dialog, and it must open one.
    QCOMPARE(dialogTitle.isEmpty(), QTest::currentDataTag() != QLatin1String("export"));
    if (!dialogTitle.isEmpty())
        QCOMPARE(dialogTitle, QStringLiteral("Export Subtitles"));
    if (!tabTo.isEmpty()) {
        QSet<QWidget *> seen;
        // Tabs forward until the named control has focus. Meeting any widget a second time means a
        // full cycle passed without reaching it, and the row fails.
        while (focusedName() != tabTo) {
            QWidget *at = focused();
            QVERIFY2(at->isVisible(), qPrintable(at->objectName()));
            QVERIFY2(!seen.contains(at),
                     qPrintable(tabTo + QLatin1String(" is not in the Tab order")));
            seen.insert(at);
            QTest::keyClick(at, Qt::Key_Tab);
        }
    }
    if (!widget.isEmpty())
        QCOMPARE(focusedName(), widget);
    // Keeps the highest-numbered selected caption, or -1 when none is selected.
    int selectedNow = -1;
    for (int i = 0; i < editor.captionCount(); ++i)
        if (TimelineScene::of(&editor)->clip(i)->isSelected())
            selectedNow = i;
    QCOMPARE(selectedNow, selected);

    // And the key there does what it says.
    if (widget == QLatin1String(ObjectName::PlayButton)) {
        // Space on the play button must start playback.
        QTest::keyClick(focused(), Qt::Key_Space);
        QVERIFY(host->window.transport()->isPlaying());
        host->window.transport()->pause();
    } else if (widget == QLatin1String(ObjectName::LibraryView)) {
        QVERIFY(editor.templateTile(1)->isSelected());
        const int before = editor.captionCount();
        // Insert in the library must add one caption from the selected template, so the new
        // caption's colour must equal template 1's.
        QTest::keyClick(focused(), Qt::Key_Insert);
        QCOMPARE(editor.captionCount(), before + 1);
        const auto color = [](const kxa::DObject &o) {
            return o.get_data(kxa::Key::Color, kxa::Value(), false).toRgba();
        };
        QCOMPARE(color(*editor.captionObject(before)), color(*editor.captionFromTemplate(1)));
    }
}

void TestAccess::focusIsVisible()
{
    auto host = openCaptions();
    QVERIFY(host);
    for (const char *name :
         {ObjectName::CanvasView, ObjectName::TimelineView, ObjectName::LibraryView}) {
        auto *view = host->window.findChild<QWidget *>(QLatin1String(name));
        QVERIFY(view);
        // Each view is grabbed with the focus and again after the focus moves to the time edit.
        view->setFocus();
        QApplication::processEvents();
        const QImage with = host->window.grab().toImage();
        host->window.findChild<QWidget *>(QLatin1String(ObjectName::TimeEdit))->setFocus();
        QApplication::processEvents();
        const QImage without = host->window.grab().toImage();
        // The view's edge changes colour with the focus.
        const QPoint edge = view->mapTo(&host->window, QPoint(1, view->height() / 2)) *
                            host->window.devicePixelRatioF();
        QVERIFY2(with.pixel(edge) != without.pixel(edge), name);
    }
}

void TestAccess::cuesWhilePlaying()
{
    auto host = openCaptions();
    QVERIFY(host);
    auto *cues = host->window.findChild<PlaybackCues *>(QLatin1String(ObjectName::PlaybackCues));
    QVERIFY(cues);
    // Both kinds of cue start off.
    QVERIFY(!cues->sounds());
    QVERIFY(!cues->speech());
    QSignalSpy started(cues, &PlaybackCues::captionStarted);
    QSignalSpy ended(cues, &PlaybackCues::captionEnded);
    Transport *transport = host->window.transport();
    qint64 now = 0;
    // A clock the test advances by hand, so playback moves only when tick runs.
    transport->setClock([&now] { return now; });
    auto playFrom = [&](int frame, int until) {
        host->editor.playhead()->seek(frame);
        transport->setPlaying(true);
        // Ticks until the playhead reaches until; the last step can overshoot it.
        while (host->editor.currentTime() < until) {
            // Three frames in 120 ms is 40 ms per frame.
            now += 120; // three frames
            transport->tick();
        }
        transport->pause();
    };
    auto heard = [](const QSignalSpy &spy) {
        QList<int> captions;
        // Each signal's first argument is the caption index.
        for (const QList<QVariant> &args : spy)
            captions << args.first().toInt();
        return captions;
    };

    // Off until chosen.
    playFrom(90, 330);
    QVERIFY(started.isEmpty());
    QVERIFY(ended.isEmpty());

    host->window.findChild<QAction *>(QLatin1String(ObjectName::SoundCuesAction))->trigger();
    QVERIFY(cues->sounds());
    playFrom(90, 330);
    // From 90 to 330, playback enters a [100, 150), c [160, 220) and b at 300, so a, c and b
    // start, but only a and c end before playback stops.
    QCOMPARE(heard(started), (QList<int>{0, 2, 1}));
    QCOMPARE(heard(ended), (QList<int>{0, 2}));

    // What plays where playback starts is not announced again.
    started.clear();
    ended.clear();
    // Frame 120 is already inside a, so a does not start again but ends at 150. c starts at 160,
    // and the run stops at 200, before c ends.
    playFrom(120, 200);
    QCOMPARE(heard(started), QList<int>{2});
    QCOMPARE(heard(ended), QList<int>{0});
    // Turned off again so sound cues are not left on after the test.
    cues->setSounds(false);
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
