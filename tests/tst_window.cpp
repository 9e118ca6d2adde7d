// The editor window used as a person uses it: mouse, keys, menus and dialogs, offscreen.
#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/edit/objectnames.h"
#include "host/edit/templatelibrary.h"
#include "host/project/moduleloader.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/window/captionlist.h"
#include "host/window/checksdock.h"
#include "host/window/mainwindow.h"
#include "host/window/objectnames.h"
#include "host/window/panelhost.h"
#include "host/window/projectsession.h"
#include "host/window/recentprojects.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "kxalib/span.h"
#include "menu/panelnames.h"
#include "tests/hostwindow.h"
#include "tests/isolatedhome.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QStatusBar>
#include <QScreen>
#include <QUndoStack>
#include <QtTest>
#include <functional>

namespace {

// Namespace-scope object, so it is constructed before the main() that QTEST_MAIN provides makes
// the application, and it lives until every test has run. All tests below share this one instance.
const IsolatedHome home;

// The sample project in the window, at a size that shows the whole panel.
std::unique_ptr<HostWindow> makeWindow()
{
    // Every test builds its own window through this helper. The only state that carries from one
    // test to the next is what is kept outside the window, such as settings and the recent list.
    auto w = showHost(sampleFile(), QSize(1500, 950));
    // qFatal is used because QVERIFY expands to a plain return, which cannot compile in a function
    // that returns a value. Without a window no test can go on, so the whole run stops.
    if (!w)
        qFatal("the window does not come up with the sample");
    return w;
}

// The view is looked up by object name on each call. Every caller dereferences the result
// directly.
QGraphicsView *canvasView(HostWindow &w)
{
    return w.window.findChild<QGraphicsView *>(QLatin1String(ObjectName::CanvasView));
}

// Two mappings: from the canvas item's own coordinates to scene coordinates, then from the scene
// to the view's viewport. Test data such as caption positions is in item coordinates, so clicks
// land on the same spot at any zoom or scroll.
QPoint onCanvas(HostWindow &w, const QPointF &canvasPos)
{
    return canvasView(w)->mapFromScene(w.editor.canvasItem()->mapToScene(canvasPos));
}

void click(HostWindow &w, const QPointF &canvasPos)
{
    // The events go to the viewport, not the view, because QGraphicsView takes mouse input through
    // its viewport widget.
    QTest::mouseClick(canvasView(w)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      onCanvas(w, canvasPos));
}

// Selects the caption by a click on it, as a person would.
void select(HostWindow &w, int caption)
{
    // The selection is cleared first so the check below proves this click made it, not a selection
    // left from before.
    w.editor.canvasScene()->clearSelection();
    // A caption's stored position is taken as a point inside it. With no modifier held, the click
    // replaces any selection.
    click(w, w.editor.caption(caption)->dataObject()->position);
    // QVERIFY in a void helper returns only from the helper: the failure is recorded, but the
    // calling test keeps running.
    QVERIFY(w.editor.caption(caption)->isSelected());
}

template <class T> T *panelChild(HostWindow &w, const char *name)
{
    // findChild searches recursively, so the widget may sit anywhere below the main window, docks
    // included.
    return w.window.findChild<T *>(QLatin1String(name));
}

QAction *action(HostWindow &w, const char *name)
{
    return w.window.findChild<QAction *>(QLatin1String(name));
}

QString undoText(HostWindow &w)
{
    // Action texts carry '&' mnemonic markers. Removing them lets checks compare against plain
    // strings such as "Undo Text".
    return action(w, ObjectName::UndoAction)->text().remove(QLatin1Char('&'));
}

QString content(const kxa::KXObjectItem *caption)
{
    // The content is read from the caption's data object, not from a widget, so checks see what
    // the project holds. The bytes are decoded as UTF-8.
    return QString::fromUtf8(
        caption->dataObject()->get_data(kxa::Key::Content, kxa::Value(), false).get());
}

// Answers the next modal dialog as soon as it is up.
void answerDialog(std::function<void(QWidget *)> answer)
{
    // Both timers live on the heap and are captured by pointer because they must outlive this
    // call. The caller arms the answer, then starts the call that shows the modal dialog; that
    // dialog's nested event loop is what lets the 10 ms poll fire.
    auto *poll = new QTimer;
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget *dialog = QApplication::activeModalWidget();
        // Polling goes on while no modal widget is up, for at most 10000 ms. After that the poll
        // ends without calling the answer, so a dialog that never shows does not leave the timer
        // running.
        if (!dialog && elapsed->elapsed() < 10000)
            return;
        // The timer is stopped before the answer runs, so the answer is given once even though the
        // dialog stays active until the answer closes it.
        poll->stop();
        // deleteLater is used because this lambda runs from the timer's own timeout signal. The
        // deletion happens once control is back in the event loop.
        poll->deleteLater();
        delete elapsed;
        if (dialog)
            answer(dialog);
    });
    poll->start(10);
}

void pressButton(QWidget *dialog, QMessageBox::StandardButton which, QString *text = nullptr)
{
    // qobject_cast gives nullptr when the active modal widget is not a message box, such as an
    // input dialog. QVERIFY then records a failure and leaves this helper without pressing
    // anything.
    auto *box = qobject_cast<QMessageBox *>(dialog);
    QVERIFY(box);
    // The text is copied before the click because the click closes the box.
    if (text)
        *text = box->text();
    box->button(which)->click();
}

} // namespace

// QtTest runs each private slot as a test, in declaration order. initTestCase runs once before all
// tests and init runs before each. A slot named X_data supplies rows for X, which then runs once
// per row.
class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void clickWithoutMovementChangesNothing();
    void canvasSettlesAtAnySize();
    void typingIsOneNamedStep();
    void undoKeysActOnTheProject_data();
    void undoKeysActOnTheProject();
    void tabbingThroughGeometryBoxesAddsNoStep();
    void stepsHaveReadableNames();
    void deletingSeveralIsOneStep();
    void selectAllThenNudge();
    void selectionIsWhatTheUserSees_data();
    void selectionIsWhatTheUserSees();
    void deselectedCaptionsLoseTheirHighlight();
    void shortcuts_data();
    void shortcuts();
    void panelSitsAtItsNaturalHeight();
    void saveAsFailureKeepsTheName();
    void openRecent();
    void oneProjectOneEditor();
    void newProjectKeepsTheLibrary();
    void saveAsTemplateAsksForANameAndKeepsTheBox();
    void lastTemplateIsRemembered();
    void captionListShowsEveryCaption();
    void layoutIsRemembered();
    void severalCaptionsEditedAtOnce();
    void differingFieldsShowBlank_data();
    void differingFieldsShowBlank();
    void contextMenuActsOnTheClickedClip();
    void captionListEditsAreUndoSteps_data();
    void captionListEditsAreUndoSteps();
};

void TestWindow::initTestCase()
{
    // Runs once, before any test builds a window.
    loadedModule();
}

void TestWindow::init()
{
    // Saves add to the recent list. openRecent compares the whole list and
    // saveAsFailureKeepsTheName checks that a path is absent, so entries left by earlier tests
    // would disturb them.
    RecentProjects::clear();
}

void TestWindow::clickWithoutMovementChangesNothing()
{
    auto w = makeWindow();
    kxa::KXObjectItem *caption = w->editor.caption(0);
    // A step undone first: a click must not cut off the redo history.
    caption->snapshot(kxa::Undo_Property, 104);
    caption->dataObject()->name = QStringLiteral("renamed");
    // Undoing the rename leaves one step that can be redone. Pushing any new step would discard
    // it, which is what the last two checks detect.
    w->editor.model()->undo();
    // A full copy of the data object, compared field by field with sameState after the clicks.
    const kxa::DObject before = *caption->dataObject();

    // Empty canvas first, so that the click on the caption selects it and brings its panel.
    click(*w, QPointF(640, 600));
    // Press and release fall on one point, so this click selects the caption without dragging it.
    click(*w, caption->dataObject()->position);
    QVERIFY(caption->isSelected());
    // The panel may appear only after the selection settles, so QTRY_VERIFY polls for it, up to
    // QtTest's default timeout.
    QWidget *panel = w->window.findChild<PanelHost *>()->panel();
    QTRY_VERIFY(panel && panel->isVisible());
    // A short wait lets any deferred handlers from the click run before the state is compared.
    QTest::qWait(50);
    QVERIFY(kxa::sameState(*caption->dataObject(), before));
    // Count 1 together with canRedo shows that no step was pushed: a push would drop the undone
    // rename and leave nothing to redo.
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QVERIFY(w->editor.undoStack()->canRedo());
}

// A fit that shows or hides a scroll bar changes the view's size, which fits again: at some
// sizes that never ended, and the editor stopped answering.
void TestWindow::canvasSettlesAtAnySize()
{
    auto w = makeWindow();
    QGraphicsView *view = canvasView(*w);
    // Counts range changes on either scroll bar; each one comes from the view refitting after a
    // size change.
    int fits = 0;
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::rangeChanged, [&] { ++fits; });
    QObject::connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, [&] { ++fits; });
    // This gives 55 widths from 1100 to 1694 in steps of 11. The height depends on width % 7 and
    // ranges from 896 to 950. For example, width 1100 gives 1100 % 7 = 1, so the height is 950 - 9
    // = 941.
    for (int width = 1100; width < 1700; width += 11) {
        w->window.resize(width, 950 - (width % 7) * 9);
        // The first wait handles the resize and the refit it causes. The count is reset only after
        // that, so only fits that keep coming afterwards are counted.
        QTest::qWait(0);
        fits = 0;
        // Any range change in the next 20 ms means the view is still refitting while the test has
        // set no new size.
        QTest::qWait(20);
        QVERIFY2(
            fits == 0,
            qPrintable(
                QStringLiteral("%1 x %2 keeps refitting").arg(view->width()).arg(view->height())));
    }
}

void TestWindow::typingIsOneNamedStep()
{
    auto w = makeWindow();
    select(*w, 0);
    auto *text = panelChild<QPlainTextEdit>(*w, PanelName::PlainTextEdit);
    // Selecting all lets the typing replace the old text, so the content must equal the typed
    // string exactly.
    text->selectAll();
    // keyClicks sends one key event per character, 20 in all. The checks require them to end up as
    // a single undo step named Text.
    QTest::keyClicks(text, QStringLiteral("Hello subtitle world"));
    // Lets queued updates from the text box reach the caption before its content is read.
    QTest::qWait(0);
    QCOMPARE(content(w->editor.caption(0)), QStringLiteral("Hello subtitle world"));
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QCOMPARE(undoText(*w), QStringLiteral("Undo Text"));
    // The modified flag must follow the undo stack as it leaves its clean state.
    QVERIFY(w->window.isWindowModified());
}

void TestWindow::undoKeysActOnTheProject_data()
{
    // "focus" is the object name of the widget holding focus when undo and redo are pressed;
    // "redoKey" is one of the two redo shortcuts. Text widgets have their own undo, so each row
    // checks that the key reaches the project's stack instead.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("redoKey");
    QTest::newRow("text box, Ctrl+Shift+Z")
        << PanelName::PlainTextEdit << QKeySequence("Ctrl+Shift+Z");
    QTest::newRow("text box, Ctrl+Y") << PanelName::PlainTextEdit << QKeySequence("Ctrl+Y");
    QTest::newRow("name box") << PanelName::LineEditName << QKeySequence("Ctrl+Shift+Z");
    QTest::newRow("geometry box") << PanelName::SpinBoxX << QKeySequence("Ctrl+Y");
    QTest::newRow("canvas") << ObjectName::CanvasView << QKeySequence("Ctrl+Shift+Z");
}

void TestWindow::undoKeysActOnTheProject()
{
    QFETCH(QString, focus);
    QFETCH(QKeySequence, redoKey);
    auto w = makeWindow();
    select(*w, 0);
    kxa::KXObjectItem *caption = w->editor.caption(0);
    const QString original = content(caption);
    auto *text = panelChild<QPlainTextEdit>(*w, PanelName::PlainTextEdit);
    text->setFocus();
    // The typing always goes into the text box, whatever the row; focus moves only afterwards.
    QTest::keyClicks(text, QStringLiteral("abc"));
    QTest::qWait(0);
    const QString typed = content(caption);
    QVERIFY(typed != original);

    // The row's name is matched anywhere below the main window, so panel widgets and the canvas
    // view are found alike.
    auto *target = w->window.findChild<QWidget *>(focus);
    target->setFocus();
    // Focus may take effect only once events are processed, so the check polls.
    QTRY_VERIFY(target->hasFocus());
    // The key is sent to whichever widget really has focus, so shortcut handling takes the same
    // path as a person's key press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(content(caption), original);
    QCOMPARE(text->toPlainText(), original);
    // The three keystrokes made one step, and the undo left it redoable rather than dropping it.
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QVERIFY(w->editor.undoStack()->canRedo());

    // After the row's redo key, the count is still 1 and nothing is left to redo.
    QTest::keySequence(QApplication::focusWidget(), redoKey);
    QCOMPARE(content(caption), typed);
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QVERIFY(!w->editor.undoStack()->canRedo());
}

void TestWindow::tabbingThroughGeometryBoxesAddsNoStep()
{
    auto w = makeWindow();
    select(*w, 0);
    auto *name = panelChild<QLineEdit>(*w, PanelName::LineEditName);
    // Renaming through the panel pushes a step. Undoing it and marking the stack clean gives a
    // start with one redoable step at a clean index.
    name->setText(QStringLiteral("renamed"));
    w->editor.model()->undo();
    w->editor.undoStack()->setClean();
    QVERIFY(!w->window.isWindowModified());

    auto *x = panelChild<QSpinBox>(*w, PanelName::SpinBoxX);
    x->setFocus();
    QTRY_VERIFY(x->hasFocus());
    // Six Tab presses move focus off the X box and on across the following boxes. The zero wait
    // after each press lets any commit on focus loss run.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::qWait(0);
    }
    QVERIFY(!x->hasFocus());
    // A step pushed by leaving an unchanged box would still give a count of 1, but with nothing to
    // redo and an unclean stack. That is why all three checks are needed.
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QVERIFY(w->editor.undoStack()->canRedo());
    QVERIFY(w->editor.undoStack()->isClean());
    QVERIFY(!w->window.isWindowModified());
}

void TestWindow::stepsHaveReadableNames()
{
    auto w = makeWindow();
    select(*w, 0);
    canvasView(*w)->setFocus();
    // Shift+Right on the viewport nudges the selected caption. The expected point is caption 0's
    // position in the sample moved by one Shift step.
    QTest::keyClick(canvasView(*w)->viewport(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::qWait(0);
    QCOMPARE(w->editor.caption(0)->dataObject()->position, QPointF(650, 130));
    QCOMPARE(undoText(*w), QStringLiteral("Undo Move"));

    auto *rotation = panelChild<QSpinBox>(*w, PanelName::SpinBoxRotate);
    // setValue emits valueChanged, which must become a step carrying the name Rotation.
    rotation->setValue(15);
    QTest::qWait(0);
    QCOMPARE(undoText(*w), QStringLiteral("Undo Rotation"));
    // After the undo, Undo names the earlier Move and Redo names the undone Rotation, so each step
    // keeps its own name.
    w->editor.model()->undo();
    QCOMPARE(undoText(*w), QStringLiteral("Undo Move"));
    QCOMPARE(action(*w, ObjectName::RedoAction)->text().remove(QLatin1Char('&')),
             QStringLiteral("Redo Rotation"));
}

void TestWindow::deletingSeveralIsOneStep()
{
    auto w = makeWindow();
    // Two captions that play at the same time.
    w->editor.playhead()->seek(100);
    // After the seek, playFrame puts the captions playing at frame 100 on the canvas. setSelected
    // then selects their canvas items directly.
    w->editor.playFrame();
    w->editor.caption(0)->setSelected(true);
    w->editor.caption(1)->setSelected(true);
    // A copy of caption 0's data, compared after undo to show the deletion was restored in full.
    const kxa::DObject first = *w->editor.caption(0)->dataObject();
    canvasView(*w)->setFocus();
    // The sample holds three captions. Deleting the two selected leaves 1, and undo brings back 3.
    QTest::keyClick(canvasView(*w)->viewport(), Qt::Key_Delete);
    QCOMPARE(w->editor.captionCount(), 1);
    QCOMPARE(w->editor.undoStack()->count(), 1);
    // The step's name carries the count, and the stack count of 1 shows both deletions form a
    // single step.
    QCOMPARE(undoText(*w), QStringLiteral("Undo Delete 2 Captions"));
    action(*w, ObjectName::UndoAction)->trigger();
    QCOMPARE(w->editor.captionCount(), 3);
    // Caption 0 is looked up by index after the undo, so this also checks that the restored
    // caption is back at index 0.
    QVERIFY(kxa::sameState(*w->editor.caption(0)->dataObject(), first));
}

void TestWindow::selectionIsWhatTheUserSees_data()
{
    // "gesture" names the action taken after the playhead moves. "selectedAfter" lists the clips
    // that must then be selected in the timeline, and "deleted" the captions that Delete on the
    // canvas must then remove.
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QList<int>>("selectedAfter");
    QTest::addColumn<QList<int>>("deleted");
    // Captions 0 and 1 are selected at frame 100; at frame 220 caption 0 is no longer shown,
    // 1 and 2 are.
    QTest::newRow("click on a caption") << "click 2" << QList<int>{2} << QList<int>{2};
    QTest::newRow("click on empty canvas") << "click empty" << QList<int>{} << QList<int>{};
    QTest::newRow("Select None") << "select none" << QList<int>{} << QList<int>{};
    // "nothing" takes no action. The timeline keeps 0 and 1 selected, yet Delete removes only 1,
    // because caption 0 is not on the canvas at frame 220.
    QTest::newRow("Delete on the canvas at once") << "nothing" << QList<int>{0, 1} << QList<int>{1};
}

void TestWindow::selectionIsWhatTheUserSees()
{
    QFETCH(QString, gesture);
    QFETCH(QList<int>, selectedAfter);
    QFETCH(QList<int>, deleted);
    auto w = makeWindow();
    // Item pointers are taken up front so that, after Delete, each can be looked up with indexOf,
    // which is negative once the caption is gone.
    QVector<kxa::KXObjectItem *> captions;
    for (int i = 0; i < w->editor.captionCount(); ++i)
        captions << w->editor.caption(i);
    w->editor.playhead()->seek(100);
    w->editor.playFrame();
    // A plain click selects caption 0, then a Ctrl-click adds caption 1; the timeline clips must
    // mirror both.
    click(*w, captions[0]->dataObject()->position);
    QTest::mouseClick(canvasView(*w)->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      onCanvas(*w, captions[1]->dataObject()->position));
    QVERIFY(TimelineScene::of(&w->editor)->clip(0)->isSelected() &&
            TimelineScene::of(&w->editor)->clip(1)->isSelected());
    // Frame 220 takes caption 0 off the canvas, while its clip stays selected in the timeline.
    w->editor.playhead()->seek(220);
    w->editor.playFrame();
    QVERIFY(!w->editor.shownCaption(0));
    QVERIFY(TimelineScene::of(&w->editor)->clip(0)->isSelected());

    // Three gestures act here; "nothing" falls through and leaves the selection as it is.
    if (gesture == QLatin1String("click 2"))
        click(*w, captions[2]->dataObject()->position);
    else if (gesture == QLatin1String("click empty"))
        click(*w, QPointF(200, 680));
    else if (gesture == QLatin1String("select none"))
        action(*w, ObjectName::DeselectAction)->trigger();
    QList<int> selected;
    // Collects each selected clip. Any caption shown on the canvas must have the same selection
    // state as its clip, so the two views never disagree.
    for (int i = 0; i < captions.size(); ++i) {
        if (TimelineScene::of(&w->editor)->clip(i)->isSelected())
            selected << i;
        if (kxa::KXObjectItem *shown = w->editor.shownCaption(i))
            QCOMPARE(shown->isSelected(), TimelineScene::of(&w->editor)->clip(i)->isSelected());
    }
    QCOMPARE(selected, selectedAfter);

    canvasView(*w)->setFocus();
    QTest::keyClick(canvasView(*w)->viewport(), Qt::Key_Delete);
    // Counts follow from the row. With three captions, "nothing" leaves 3 - 1 = 2, and the rows
    // with an empty selection leave all 3.
    QCOMPARE(w->editor.captionCount(), captions.size() - deleted.size());
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(w->editor.indexOf(captions[i]) < 0, deleted.contains(i));
    // The expected text is translated with %n set to the number deleted, so it matches the
    // window's plural form.
    if (!deleted.isEmpty())
        QCOMPARE(w->window.statusBar()->currentMessage(),
                 QApplication::translate("MainWindow", "Deleted %n caption(s).", nullptr,
                                         deleted.size()));
}

void TestWindow::selectAllThenNudge()
{
    auto w = makeWindow();
    // Two captions on the canvas at once, neither on the desktop (a floating caption's window
    // would take the keyboard in this test's window system).
    w->editor.playhead()->seek(10);
    // Added while the playhead is at frame 10. After playFrame, both it and caption 0 are on the
    // canvas.
    kxa::KXObjectItem *added = w->editor.addFromTemplate(0, QPointF(640, 500));
    w->editor.playFrame();
    // The stack is cleared so the add does not count; exactly one step, the move, is expected
    // later.
    w->editor.undoStack()->clear();
    // Ctrl+A where the focus happens to be: the library.
    auto *library = w->window.findChild<QWidget *>(QLatin1String(ObjectName::LibraryView));
    library->setFocus();
    QTRY_VERIFY(library->hasFocus());
    // Select All must reach the canvas even though the library has focus.
    QTest::keyClick(library, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(w->editor.caption(0)->isSelected());
    QVERIFY(added->isSelected());
    QVERIFY(!w->editor.caption(1)->isSelected()); // not playing now, so not on the canvas
    const QPointF first = w->editor.caption(0)->dataObject()->position;
    const QPointF second = added->dataObject()->position;
    // Each Shift+Down moves the selected captions 10 units, 30 after three presses, yet all three
    // presses form one Move step.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::qWait(0);
    QCOMPARE(w->editor.caption(0)->dataObject()->position, first + QPointF(0, 30));
    QCOMPARE(added->dataObject()->position, second + QPointF(0, 30));
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QCOMPARE(undoText(*w), QStringLiteral("Undo Move"));
    // Ctrl+Z sent to the focused widget returns both captions to their starting points in one
    // step.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->editor.caption(0)->dataObject()->position, first);
    QCOMPARE(added->dataObject()->position, second);

    // Ctrl+Shift+A is Select None, which leaves the canvas scene with nothing selected.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w->editor.canvasScene()->selectedItems().isEmpty());
}

// What the window shows, as the screen has it (a widget's grab would paint it afresh).
QImage onScreen(QWidget *window)
{
    // The grab covers the whole native window, so pixel lookups on the result take main window
    // coordinates.
    return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
}

void TestWindow::deselectedCaptionsLoseTheirHighlight()
{
    auto w = makeWindow();
    // Waits for the first paint, so the reference pixel is read from the plain canvas.
    QTest::qWait(50);
    // Inside the caption's box, beside its text: only the highlight paints there.
    const QPoint at = canvasView(*w)->mapTo(&w->window, onCanvas(*w, QPointF(260, 90)));
    const QRgb plain = onScreen(&w->window).pixel(at);
    // After Select All the pixel must differ. After Select None it must equal the first reading
    // exactly, so a highlight left painted on a deselected caption fails.
    action(*w, ObjectName::SelectAllAction)->trigger();
    // The 50 ms wait lets the repaint reach the screen before it is read.
    QTest::qWait(50);
    QVERIFY(onScreen(&w->window).pixel(at) != plain);
    action(*w, ObjectName::DeselectAction)->trigger();
    QTest::qWait(50);
    QCOMPARE(onScreen(&w->window).pixel(at), plain);
}

void TestWindow::shortcuts_data()
{
    // Each row pairs an action's object name with a key it must answer to. Standard keys such as
    // QKeySequence::Save follow the platform; the others are fixed strings.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("new") << ObjectName::NewAction << QKeySequence(QKeySequence::New);
    QTest::newRow("open") << ObjectName::OpenAction << QKeySequence(QKeySequence::Open);
    QTest::newRow("save") << ObjectName::SaveAction << QKeySequence(QKeySequence::Save);
    QTest::newRow("save as") << ObjectName::SaveAsAction << QKeySequence("Ctrl+Shift+S");
    QTest::newRow("quit") << ObjectName::QuitAction << QKeySequence("Ctrl+Q");
    QTest::newRow("undo") << ObjectName::UndoAction << QKeySequence(QKeySequence::Undo);
    QTest::newRow("redo") << ObjectName::RedoAction << QKeySequence("Ctrl+Shift+Z");
    QTest::newRow("redo, Ctrl+Y") << ObjectName::RedoAction << QKeySequence("Ctrl+Y");
    QTest::newRow("delete") << ObjectName::DeleteAction << QKeySequence(QKeySequence::Delete);
    QTest::newRow("select all") << ObjectName::SelectAllAction
                                << QKeySequence(QKeySequence::SelectAll);
    QTest::newRow("select none") << ObjectName::DeselectAction << QKeySequence("Ctrl+Shift+A");
}

void TestWindow::shortcuts()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, key);
    auto w = makeWindow();
    QAction *a = w->window.findChild<QAction *>(action);
    QVERIFY(a);
    // shortcuts() lists every key of the action, so one action can hold several. Redo is checked
    // for both Ctrl+Shift+Z and Ctrl+Y. The key's text names the failing row.
    QVERIFY2(a->shortcuts().contains(key), qPrintable(key.toString()));
}

void TestWindow::panelSitsAtItsNaturalHeight()
{
    auto w = makeWindow();
    // Tall enough for the whole panel with room to spare, as on a desktop.
    w->window.resize(1500, 1400);
    // Selecting a caption is what makes the panel appear.
    select(*w, 0);
    QWidget *panel = w->window.findChild<PanelHost *>()->panel();
    QVERIFY(panel && panel->isVisible());
    // The height settles only after layout, so it is polled. naturalSize is the host's measure of
    // what the panel needs.
    QTRY_COMPARE(panel->height(), PanelHost::naturalSize(panel).height());
    // A y of 0 puts the panel at the top of its host.
    QCOMPARE(panel->y(), 0);
    // All of its rows show without scrolling, with the dock's space below them.
    auto *own = panel->findChild<QScrollArea *>(QLatin1String(PanelName::ScrollArea));
    // A maximum of 0 means the panel's own scroll area has nothing to scroll, so every row fits.
    QCOMPARE(own->verticalScrollBar()->maximum(), 0);
    auto *dock = w->window.findChild<QWidget *>(QLatin1String(ObjectName::PropertiesDock));
    // At least 100 pixels of the dock must remain under the panel, showing the panel did not
    // stretch to fill it.
    QVERIFY2(panel->height() < dock->height() - 100,
             qPrintable(QStringLiteral("%1 of %2").arg(panel->height()).arg(dock->height())));
}

void TestWindow::saveAsFailureKeepsTheName()
{
    auto w = makeWindow();
    // QTemporaryDir removes itself and its files when the test ends.
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.textitem"));
    ProjectSession *session = w->window.session();
    // The first successful save names the project, and the title then shows that name.
    QVERIFY(session->saveTo(good));
    const QString title = w->window.windowTitle();
    QVERIFY(title.contains(QStringLiteral("good.textitem")));

    kxa::KXObjectItem *caption = w->editor.caption(0);
    // A snapshot followed by a rename makes the stack unclean, so the failed save can be checked
    // for keeping the modified state.
    caption->snapshot(kxa::Undo_Property, 104);
    caption->dataObject()->name = QStringLiteral("changed");
    QVERIFY(!w->editor.undoStack()->isClean());
    // Where nothing can be written, whoever runs the test: below a file.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // The file is created empty and closed; only its existence matters.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.filePath(QStringLiteral("file/bad.textitem"));
    QString message;
    // Armed before saveTo because the failure shows a modal message box, and saveTo returns only
    // once that box is answered.
    answerDialog([&](QWidget *d) { pressButton(d, QMessageBox::Ok, &message); });
    QVERIFY(!session->saveTo(bad));
    // The message must name the file that could not be written.
    QVERIFY2(message.contains(QStringLiteral("bad.textitem")), qPrintable(message));
    // A failed Save As leaves everything as it was: the path, the title, the modified flag, and a
    // recent list without the bad path.
    QCOMPARE(session->filePath(), good);
    QCOMPARE(w->window.windowTitle(), title);
    QVERIFY(w->window.isWindowModified());
    QVERIFY(!RecentProjects::paths().contains(bad));

    // Save goes where the project was.
    action(*w, ObjectName::SaveAction)->trigger();
    // Clean after Save shows the stack was marked saved. The file's contents then confirm it went
    // to the first path.
    QVERIFY(w->editor.undoStack()->isClean());
    QFile saved(good);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The rename appears as an XML name element in the saved file.
    QVERIFY(saved.readAll().contains("<name>changed</name>"));
}

void TestWindow::openRecent()
{
    auto w = makeWindow();
    QTemporaryDir dir;
    ProjectSession *session = w->window.session();
    QStringList saved;
    // Each of the twelve saves is prepended, so saved[0] is the newest. Each saveTo also adds its
    // path to the recent list.
    for (int i = 0; i < 12; ++i) {
        saved.prepend(dir.filePath(QStringLiteral("p%1.textitem").arg(i)));
        QVERIFY(session->saveTo(saved.first()));
    }
    // The list keeps the newest first and at most MaxCount entries, so it must equal the first
    // MaxCount items of saved.
    QCOMPARE(RecentProjects::paths(), saved.mid(0, RecentProjects::MaxCount));

    auto *menu = w->window.findChild<QMenu *>(QLatin1String(ObjectName::RecentMenu));
    // The menu is filled on demand. Entries are picked by a tooltip ending in ".textitem", which
    // skips separators and any other items.
    session->fillRecentMenu(menu);
    QList<QAction *> entries;
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->toolTip().endsWith(QStringLiteral(".textitem")))
            entries << a;
    QCOMPARE(entries.size(), RecentProjects::MaxCount);
    // Tooltips show paths with native separators, so the expected path is converted the same way.
    QCOMPARE(entries.at(3)->toolTip(), QDir::toNativeSeparators(saved.at(3)));
    // Triggering an entry opens that project and moves it to the front of the list.
    entries.at(3)->trigger();
    QCOMPARE(session->filePath(), saved.at(3));
    QCOMPARE(RecentProjects::paths().first(), saved.at(3));

    // A project that is gone says so and leaves the list.
    QVERIFY(QFile::remove(saved.at(5)));
    QString message;
    // Opening a missing file shows a message box. The answer captures its text, which must say the
    // file was not found.
    answerDialog([&](QWidget *d) { pressButton(d, QMessageBox::Ok, &message); });
    QVERIFY(!session->open(saved.at(5)));
    QVERIFY2(message.contains(QStringLiteral("file not found")), qPrintable(message));
    // A failed open keeps the current project and drops the missing path from the list. The last
    // project is still the one opened before.
    QVERIFY(!RecentProjects::paths().contains(saved.at(5)));
    QCOMPARE(session->filePath(), saved.at(3));
    QCOMPARE(RecentProjects::last(), saved.at(3));
}

void TestWindow::oneProjectOneEditor()
{
    // Two windows in one process act as two editors on one file; both sessions see the same lock
    // file.
    auto a = makeWindow();
    auto b = makeWindow();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.textitem"));
    // lockPath gives the lock file's path for a project path, and the first save creates that
    // file.
    const QString lock = ProjectSession::lockPath(path);
    ProjectSession *first = a->window.session();
    ProjectSession *second = b->window.session();
    QVERIFY(first->saveTo(path));
    QVERIFY(QFile::exists(lock));

    // The second editor is told who holds it and may only read it.
    QString told;
    // The answer checks by object name that this is the lock box, keeps its text, and chooses
    // read-only.
    answerDialog([&](QWidget *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        QVERIFY(box);
        QCOMPARE(box->objectName(), QLatin1String(ObjectName::ProjectLockedBox));
        told = box->text();
        box->findChild<QPushButton *>(QLatin1String(ObjectName::OpenReadOnlyButton))->click();
    });
    QVERIFY(second->open(path));
    // Both windows share this process, so the holder named in the message is the test's own
    // process id.
    QVERIFY2(told.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(told));
    QVERIFY(second->isReadOnly());
    QString message;
    answerDialog([&](QWidget *d) { pressButton(d, QMessageBox::Ok, &message); });
    // A read-only session refuses to save over its path and says so in a message.
    QVERIFY(!second->saveTo(path));
    QVERIFY2(message.contains(QStringLiteral("read-only")), qPrintable(message));
    // Saved under another name, it is the second editor's own.
    QVERIFY(second->saveTo(dir.filePath(QStringLiteral("copy.textitem"))));
    QVERIFY(!second->isReadOnly());

    // A change made elsewhere is never overwritten without asking.
    QFile file(path);
    // The file is rewritten behind the first session's back, and the session must notice when it
    // saves.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<!-- saved by someone else -->");
    file.close();
    answerDialog([&](QWidget *d) {
        QCOMPARE(d->objectName(), QLatin1String(ObjectName::ChangedOnDiskBox));
        // With Cancel, the save fails and the other writer's bytes stay, as checked byte for byte
        // below.
        pressButton(d, QMessageBox::Cancel);
    });
    QVERIFY(!first->saveTo(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<!-- saved by someone else -->"));
    file.close();
    // With Save, the first session writes anyway, and the file holds its captions again.
    answerDialog([&](QWidget *d) { pressButton(d, QMessageBox::Save); });
    QVERIFY(first->saveTo(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("<captions"));
    file.close();
    // Unchanged on disk: saved without a question.
    QVERIFY(first->saveTo(path));

    // The lock goes with the editor; one left by an editor that died is taken over.
    a.reset();
    QVERIFY(!QFile::exists(lock));
    // The `true` program runs only to yield a process id that has surely exited by the time the
    // lock is written.
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    QVERIFY(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    QVERIFY(gone.waitForFinished());
    QFile stale(lock);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // The stale lock is written by hand as three newline-ended lines: the exited process's id, the
    // application name and the host name.
    stale.write(QByteArray::number(deadPid) + '\n' + QCoreApplication::applicationName().toUtf8() +
                '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    stale.close();
    // No answer is armed here, so the open must succeed without any dialog. The lock it leaves
    // then names this process.
    QVERIFY(second->open(path));
    QVERIFY(!second->isReadOnly());
    QFile taken(lock);
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QVERIFY(taken.readAll().startsWith(QByteArray::number(QCoreApplication::applicationPid())));
}

void TestWindow::saveAsTemplateAsksForANameAndKeepsTheBox()
{
    QTemporaryDir dir;
    auto w = makeWindow();
    QString error;
    // User templates are loaded from a path inside the temporary directory. The count is read only
    // after that load succeeds.
    QVERIFY(
        w->editor.library()->loadUserTemplates(dir.filePath(QStringLiteral("t.textitem")), &error));
    const int before = w->editor.templateCount();
    w->editor.playhead()->seek(100);
    w->editor.playFrame();
    select(*w, 1);
    // The caption's box size, which the new template must keep.
    const QSizeF box = w->editor.caption(1)->dataObject()->rect.size();
    // The input dialog gets a name and is accepted.
    answerDialog([](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        QVERIFY(input);
        input->setTextValue(QStringLiteral("Lower third"));
        input->accept();
    });
    action(*w, ObjectName::SaveAsTemplateAction)->trigger();
    QCOMPARE(w->editor.templateCount(), before + 1);
    // The new template is appended, so its index is the old count.
    const int made = before;
    QCOMPARE(w->editor.templateTile(made)->dataObject()->name, QStringLiteral("Lower third"));
    QCOMPARE(w->editor.library()->box(made), box);

    // A caption from it gets the box.
    kxa::KXObjectItem *caption = w->editor.addFromTemplate(made, QPointF(300, 300));
    QVERIFY(caption);
    QCOMPARE(caption->dataObject()->rect.size(), box);

    // Cancelled: no template.
    select(*w, 1);
    // A rejected dialog adds nothing, so the count stays one above the start.
    answerDialog([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
    action(*w, ObjectName::SaveAsTemplateAction)->trigger();
    QCOMPARE(w->editor.templateCount(), before + 1);
}

// After a restart Insert uses the template used last, and the library shows it selected.
void TestWindow::lastTemplateIsRemembered()
{
    // Declared outside the block so the second window can use it.
    int chosen = -1;
    {
        // This window lives only inside the block. Its destruction ends the session whose choice
        // the next window must recall.
        auto w = makeWindow();
        // The last template is chosen, which differs from the first whenever the library holds
        // more than one.
        chosen = w->editor.templateCount() - 1;
        w->editor.libraryScene()->clearSelection();
        w->editor.templateTile(chosen)->setSelected(true);
    }
    auto w = makeWindow();
    QTRY_VERIFY(w->editor.templateTile(chosen)->isSelected());
    // Exactly one tile is selected, so the restored choice replaced any other selection.
    QCOMPARE(w->editor.libraryScene()->selectedItems().size(), 1);
    w->editor.playhead()->seek(400);
    // Insert at frame 400 adds a caption, which is read as the last one in the editor.
    action(*w, ObjectName::InsertCaptionAction)->trigger();
    const kxa::DObject *made = w->editor.captionObject(w->editor.captionCount() - 1);
    // The caption was made from the remembered template, so it carries that template's name.
    QCOMPARE(made->name, w->editor.templateTile(chosen)->dataObject()->name);
}

// A right click on a clip that is not selected selects it (and only it) and offers what Edit
// does with it.
void TestWindow::contextMenuActsOnTheClickedClip()
{
    auto w = makeWindow();
    auto *timeline = w->window.timeline();
    // Clip 0 is selected first, so the right click must replace the selection rather than add to
    // it.
    TimelineScene::of(&w->editor)->clip(0)->setSelected(true);
    // The centre of clip 2's scene box, in viewport coordinates.
    const QPoint at = timeline->mapFromScene(
        TimelineScene::of(&w->editor)->clip(2)->sceneBoundingRect().center());
    QStringList offered;
    // Parented to the window so it is deleted with it. It watches for the popup, because the menu
    // runs its own event loop and blocks the sendEvent below until it closes.
    auto *poll = new QTimer(&w->window);
    QObject::connect(poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->stop();
        // Records the object name of every entry that is not a separator, then triggers Delete and
        // closes the menu so the blocking call returns.
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                offered << a->objectName();
        QAction *remove = action(*w, ObjectName::DeleteAction);
        menu->setActiveAction(remove);
        remove->trigger();
        menu->close();
    });
    poll->start(10);
    // The press alone must select clip 2 and clear clip 0.
    QTest::mousePress(timeline->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QVERIFY(TimelineScene::of(&w->editor)->clip(2)->isSelected());
    QVERIFY(!TimelineScene::of(&w->editor)->clip(0)->isSelected());
    QTest::mouseRelease(timeline->viewport(), Qt::RightButton, Qt::NoModifier, at);
    // Kept so that, after the menu's Delete, the removed caption can be looked up and must be
    // gone.
    kxa::KXObjectItem *removed = w->editor.caption(2);
    // The menu is opened by a context-menu event sent straight to the viewport, at the same point,
    // with its global position.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at,
                                timeline->viewport()->mapToGlobal(at));
    QApplication::sendEvent(timeline->viewport(), &menuEvent);
    QVERIFY(offered.contains(QLatin1String(ObjectName::DuplicateAction)));
    QVERIFY(offered.contains(QLatin1String(ObjectName::DeleteAction)));
    // The count drops from three to two. QTRY allows the deletion to land after the menu closes.
    QTRY_COMPARE(w->editor.captionCount(), 2);
    QCOMPARE(w->editor.indexOf(removed), -1);
}

// The panel shows the first of several selected captions; a change of look made there reaches
// all of them as one undo step, and each keeps its own text.
void TestWindow::severalCaptionsEditedAtOnce()
{
    auto w = makeWindow();
    w->editor.playhead()->seek(100);
    w->editor.playFrame();
    // A click and a Ctrl-click select captions 0 and 1, both shown at frame 100.
    click(*w, w->editor.caption(0)->dataObject()->position);
    QTest::mouseClick(canvasView(*w)->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      onCanvas(*w, w->editor.caption(1)->dataObject()->position));
    QVERIFY(w->editor.caption(0)->isSelected() && w->editor.caption(1)->isSelected());
    const kxa::DObject before0 = *w->editor.caption(0)->dataObject();
    const kxa::DObject before1 = *w->editor.caption(1)->dataObject();
    // Makes the window active, so the focus requests below take effect on the offscreen platform.
    QApplication::setActiveWindow(&w->window);
    auto *outline = panelChild<QSpinBox>(*w, PanelName::SpinBoxOutlineWidth);
    QVERIFY(outline && outline->isVisible());
    outline->setFocus();
    QTRY_VERIFY(outline->hasFocus());
    // The outline is set once in the panel, and the checks expect it to reach both captions as a
    // single step.
    outline->setValue(5);
    // Reads a caption's outline width from its data object.
    auto width = [&](int i) {
        return w->editor.caption(i)
            ->dataObject()
            ->get_data(kxa::Key::OutlineWidth, kxa::Value(), false)
            .toInt();
    };
    QTRY_VERIFY(width(0) == 5 && width(1) == 5);
    QCOMPARE(w->editor.undoStack()->count(), 1);
    // Caption 1 keeps its own text; the change of look did not copy caption 0's content.
    QCOMPARE(content(w->editor.caption(1)),
             QString::fromUtf8(before1.get_data(kxa::Key::Content, kxa::Value(), false).bytes()));

    // A single undo returns both captions to their full earlier state.
    action(*w, ObjectName::UndoAction)->trigger();
    QVERIFY(kxa::sameState(*w->editor.caption(0)->dataObject(), before0));
    QVERIFY(kxa::sameState(*w->editor.caption(1)->dataObject(), before1));
}

void TestWindow::differingFieldsShowBlank_data()
{
    // "takenFrom" is the caption whose current outline width and font size are typed into the
    // blank fields.
    QTest::addColumn<int>("takenFrom");
    // Either caption may be the one the panel holds; entering the first's own value records
    // nothing in the panel, and must still reach the other.
    QTest::newRow("first caption's value") << 0;
    QTest::newRow("second caption's value") << 1;
}

void TestWindow::differingFieldsShowBlank()
{
    QFETCH(int, takenFrom);
    auto w = makeWindow();
    w->editor.playhead()->seek(100);
    w->editor.playFrame();
    // The width defaults to 0 when a caption has none. fontOf decodes the stored font string with
    // QFont::fromString.
    auto width = [&](int i) {
        return w->editor.caption(i)
            ->dataObject()
            ->get_data(kxa::Key::OutlineWidth, kxa::Value::integer(0), false)
            .toInt();
    };
    auto fontOf = [&](int i) {
        QFont font;
        font.fromString(QString::fromUtf8(w->editor.caption(i)
                                              ->dataObject()
                                              ->get_data(kxa::Key::Font, kxa::Value(), false)
                                              .bytes()));
        return font;
    };
    // The second caption differs in outline and in font size, and has a font family of its own.
    kxa::DObject *second = w->editor.caption(1)->dataObject();
    // Written straight into the data object, so no undo step is made. For example, with caption 0
    // at outline 2, caption 1 gets 5.
    second->properties.insert_data(kxa::Key::OutlineWidth, kxa::Value::integer(width(0) + 3), true);
    QFont font = fontOf(1);
    // Caption 1's size is set 6 points above caption 0's: with caption 0 at 20 pt, caption 1 gets
    // 26 pt.
    font.setPointSize(fontOf(0).pointSize() + 6);
    font.setFamily(QStringLiteral("Second Family"));
    second->properties.insert_data(
        kxa::Key::Font, kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
    // applyValues brings the item in line with the data just written.
    w->editor.caption(1)->applyValues();
    // The values are read after the change, so the row for caption 1 takes its new ones.
    const int wanted = width(takenFrom);
    const int wantedSize = fontOf(takenFrom).pointSize();

    click(*w, w->editor.caption(0)->dataObject()->position);
    QTest::mouseClick(canvasView(*w)->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      onCanvas(*w, w->editor.caption(1)->dataObject()->position));
    QVERIFY(w->editor.caption(0)->isSelected() && w->editor.caption(1)->isSelected());
    auto *outline = panelChild<QSpinBox>(*w, PanelName::SpinBoxOutlineWidth);
    auto *size = panelChild<QComboBox>(*w, PanelName::ComboBoxFontSize);
    QVERIFY(outline && outline->isVisible() && size);
    // With both captions selected and their values differing, each field shows blank rather than
    // either caption's value.
    QCOMPARE(outline->text().trimmed(), QString());
    QCOMPARE(size->currentText(), QString());
    const kxa::DObject before0 = *w->editor.caption(0)->dataObject();
    const kxa::DObject before1 = *w->editor.caption(1)->dataObject();
    // The undo index before the edits, so every step made below can be undone back to it.
    const int steps = w->editor.undoStack()->index();

    QApplication::setActiveWindow(&w->window);
    outline->setFocus();
    QTRY_VERIFY(outline->hasFocus());
    // The value may already be the one held by the caption it came from. The width must still
    // reach both captions.
    outline->setValue(wanted);
    QTRY_VERIFY(width(0) == wanted && width(1) == wanted);
    QCOMPARE(outline->value(), wanted);
    // Once set, the field shows the value instead of a blank.
    QVERIFY(!outline->text().trimmed().isEmpty());
    // Exactly one step for the outline change.
    QCOMPARE(w->editor.undoStack()->index(), steps + 1);

    // A size for both; each keeps its family.
    size->setFocus();
    QTRY_VERIFY(size->hasFocus());
    // The size is entered as text in the combo box. Each caption's font takes the new point size
    // but keeps its own family.
    size->setEditText(QString::number(wantedSize));
    QTRY_VERIFY(fontOf(0).pointSize() == wantedSize && fontOf(1).pointSize() == wantedSize);
    QCOMPARE(fontOf(1).family(), QStringLiteral("Second Family"));
    QVERIFY(fontOf(0).family() != QStringLiteral("Second Family"));

    // Undoes every step made since "steps" was read; both captions must then match their copies.
    while (w->editor.undoStack()->index() > steps)
        w->editor.undoStack()->undo();
    QVERIFY(kxa::sameState(*w->editor.caption(0)->dataObject(), before0));
    QVERIFY(kxa::sameState(*w->editor.caption(1)->dataObject(), before1));
}

void TestWindow::layoutIsRemembered()
{
    {
        auto w = makeWindow();
        // A first window finds no stored layout.
        QVERIFY(!w->window.restoreLayout());
        // Zoom level, canvas zoom, a hidden dock and a raised caption list are set here; closing
        // the window stores them.
        w->window.timeline()->setZoomLevel(7);
        w->window.findChild<CanvasView *>()->setZoom(1.5);
        w->window.findChild<QDockWidget *>(QLatin1String(ObjectName::LibraryDock))->hide();
        w->window.captionList()->raise();
        // close() returns true when the window accepts the close.
        QVERIFY(w->window.close());
    }
    auto w = makeWindow();
    QVERIFY(w->window.restoreLayout());
    QCOMPARE(w->window.timeline()->zoomLevel(), 7);
    auto *canvas = w->window.findChild<CanvasView *>();
    // An explicit zoom of 1.5 must come back as that zoom, not as fit-to-view.
    QVERIFY(!canvas->fitsView());
    QCOMPARE(canvas->zoom(), 1.5);
    QVERIFY(
        !w->window.findChild<QDockWidget *>(QLatin1String(ObjectName::LibraryDock))->isVisible());
    QVERIFY(w->window.captionList()->isVisible());

    // A fitted canvas comes back fitted, not frozen at the old window's fitting factor.
    canvas->fitToView();
    // The fitted window is closed and destroyed before a third is built, so the third reads the
    // fitted state.
    QVERIFY(w->window.close());
    w.reset();
    w = makeWindow();
    QVERIFY(w->window.restoreLayout());
    QVERIFY(w->window.findChild<CanvasView *>()->fitsView());
    // The stored layout is removed so later tests start without one.
    QSettings().remove(QStringLiteral("window"));
}

void TestWindow::captionListShowsEveryCaption()
{
    auto w = makeWindow();
    auto *list = w->window.findChild<QTableView *>(QLatin1String(ObjectName::CaptionList));
    QVERIFY(list);
    w->window.captionList()->show();
    w->window.captionList()->raise();
    QAbstractItemModel *model = list->model();
    // The list has one row per caption.
    QCOMPARE(model->rowCount(), w->editor.captionCount());
    auto cell = [&](int row, int column) { return model->index(row, column).data().toString(); };
    // Row 1 is the second caption, numbered from 1. Times show as four two-digit fields:
    // 00:00:10:00 minus 00:00:02:00 gives 00:00:08:00. The rate of 23 / 8 = 2.875 characters per
    // second shows as 2.9.
    QCOMPARE(cell(1, CaptionListModel::Number), QStringLiteral("2"));
    QCOMPARE(cell(1, CaptionListModel::Start), QStringLiteral("00:00:02:00"));
    QCOMPARE(cell(1, CaptionListModel::End), QStringLiteral("00:00:10:00"));
    QCOMPARE(cell(1, CaptionListModel::Duration), QStringLiteral("00:00:08:00"));
    // "Floating on the desktop": 23 characters in 8 seconds.
    QCOMPARE(cell(1, CaptionListModel::Cps), QStringLiteral("2.9"));
    // The Text column shows the caption's content.
    QCOMPARE(cell(1, CaptionListModel::Text), content(w->editor.caption(1)));

    // A row selected in the list selects its caption and brings the playhead into it.
    list->setFocus();
    // Selecting a row selects the matching clip and seeks the playhead into that caption's span.
    list->selectRow(2);
    QVERIFY(TimelineScene::of(&w->editor)->clip(2)->isSelected());
    QVERIFY(!TimelineScene::of(&w->editor)->clip(0)->isSelected());
    QVERIFY(w->editor.span(2).start <= w->editor.currentTime() &&
            w->editor.currentTime() < w->editor.span(2).end());
    // The canvas selection follows once the caption is shown at the new time, so it is polled.
    QTRY_VERIFY(w->editor.caption(2)->isSelected());
    // Up moves to the row before.
    QTest::keyClick(list, Qt::Key_Up);
    QVERIFY(TimelineScene::of(&w->editor)->clip(1)->isSelected());
    QVERIFY(!TimelineScene::of(&w->editor)->clip(2)->isSelected());

    // A click on the canvas selects the row.
    click(*w, QPointF(200, 690));
    // A click on empty canvas clears the list's selection. After moving to frame 10, a click on
    // caption 0 selects row 0 alone.
    QVERIFY(list->selectionModel()->selectedRows().isEmpty());
    w->editor.playhead()->seek(10);
    w->editor.playFrame();
    click(*w, w->editor.caption(0)->dataObject()->position);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(list->selectionModel()->selectedRows().first().row(), 0);

    // Sorted by characters per second, the fastest first.
    list->sortByColumn(CaptionListModel::Cps, Qt::DescendingOrder);
    // Starts above any real rate, so the first row passes; after that, each row's rate must not
    // exceed the one before.
    double last = 1e9;
    for (int row = 0; row < model->rowCount(); ++row) {
        const double cps = cell(row, CaptionListModel::Cps).toDouble();
        QVERIFY(cps <= last);
        last = cps;
    }
    // Sorting back by number restores row order, so row 2 below is caption 2 again.
    list->sortByColumn(CaptionListModel::Number, Qt::AscendingOrder);

    // Warnings of the checks are marked on their rows.
    w->editor.caption(2)->dataObject()->properties.insert_data(
        kxa::Key::Content, kxa::Value::text(QByteArray(200, 'x')), true);
    // A 200-character text is set directly on caption 2. recheck runs the checks again, so the
    // list can mark that row with a tooltip and an icon.
    w->window.checksDock()->recheck();
    QVERIFY(!model->index(2, CaptionListModel::Text).data(Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(!model->index(2, CaptionListModel::Text).data(Qt::DecorationRole).isNull());

    // Delete in the list removes the rows selected there, and says so. (The offscreen platform
    // activates the desktop copy's window when it shows.)
    list->selectRow(2);
    QApplication::setActiveWindow(&w->window);
    list->setFocus();
    // Delete in the list removes one caption, leaving two. The model's row count is polled, and
    // the status text uses the singular form.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(w->editor.captionCount(), 2);
    QTRY_COMPARE(model->rowCount(), 2);
    QCOMPARE(w->window.statusBar()->currentMessage(),
             QApplication::translate("MainWindow", "Deleted %n caption(s).", nullptr, 1));
}

void TestWindow::captionListEditsAreUndoSteps_data()
{
    // The columns are: the cell edited, the text typed, the name the undo step must carry, and
    // what the cell must show afterwards.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("shown");
    // The cell shows a newline as a return arrow between spaces.
    QTest::newRow("text") << int(CaptionListModel::Text) << "Two\nlines"
                          << "Text" << QStringLiteral("Two \u21b5 lines");
    QTest::newRow("start") << int(CaptionListModel::Start) << "00:00:20:00"
                           << "Start Time"
                           << "00:00:20:00";
    // A bare number typed in the end cell shows as a timecode: 300 becomes 00:00:12:00, which is
    // 25 frames per second.
    QTest::newRow("end") << int(CaptionListModel::End) << "300"
                         << "End Time"
                         << "00:00:12:00";
    QTest::newRow("duration") << int(CaptionListModel::Duration) << "00:00:01:05"
                              << "Duration"
                              << "00:00:01:05";
}

void TestWindow::captionListEditsAreUndoSteps()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, step);
    QFETCH(QString, shown);
    auto w = makeWindow();
    auto *list = w->window.findChild<QTableView *>(QLatin1String(ObjectName::CaptionList));
    w->window.captionList()->show();
    w->window.captionList()->raise();
    QAbstractItemModel *model = list->model();
    // Copies of caption 1's data and of the cell's old text, both compared after the undo.
    const kxa::DObject before = *w->editor.captionObject(1);
    const QString was = model->index(1, column).data().toString();

    // Enter edits; Enter again takes the edit.
    list->setFocus();
    list->setCurrentIndex(model->index(1, column));
    // Return on the current cell opens its editor, which takes focus inside the list.
    QTest::keyClick(list, Qt::Key_Return);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && list->isAncestorOf(editor));
    // In a plain text editor, plain Return would commit the edit, so lines are joined with
    // Shift+Return. Any other editor must be a QLineEdit.
    if (auto *text = qobject_cast<QPlainTextEdit *>(editor)) {
        text->selectAll();
        const QStringList lines = typed.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(text, lines[i]);
        }
    } else {
        auto *line = qobject_cast<QLineEdit *>(editor);
        QVERIFY(line);
        line->selectAll();
        QTest::keyClicks(line, typed);
    }
    // Return commits the edit as one undo step named after the column.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(model->index(1, column).data().toString(), shown);
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QCOMPARE(undoText(*w), QStringLiteral("Undo ") + step);
    // For the text column, the stored content holds a real newline while the cell shows the arrow.
    if (column == CaptionListModel::Text)
        QCOMPARE(content(w->editor.caption(1)), typed);

    // Undo puts back both the cell and the whole data object.
    action(*w, ObjectName::UndoAction)->trigger();
    QTRY_COMPARE(model->index(1, column).data().toString(), was);
    QVERIFY(kxa::sameState(*w->editor.captionObject(1), before));
}

void TestWindow::newProjectKeepsTheLibrary()
{
    auto w = makeWindow();
    const int templates = w->editor.templateCount();
    QVERIFY(templates > 0);
    // New removes every caption but keeps the template library, so a caption can still be added
    // from template 0.
    action(*w, ObjectName::NewAction)->trigger();
    QCOMPARE(w->editor.captionCount(), 0);
    QVERIFY(w->editor.templateCount() > 0);
    QVERIFY(w->editor.addFromTemplate(0, QPointF(640, 360)));
    QCOMPARE(w->editor.captionCount(), 1);
}

// QTEST_MAIN provides main(), which creates the application and runs the test slots. The moc
// include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
