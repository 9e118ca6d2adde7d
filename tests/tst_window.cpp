// The editor window used as a person uses it: mouse, keys, menus and dialogs, offscreen.
#include "host/edit/editor.h"
#include "host/project/moduleloader.h"
#include "host/window/mainwindow.h"
#include "host/window/panelhost.h"
#include "host/window/projectsession.h"
#include "host/window/recentprojects.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "tests/isolatedhome.h"

#include <QAbstractButton>
#include <QAction>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QScreen>
#include <QUndoStack>
#include <QtTest>
#include <functional>

namespace {

const IsolatedHome home;

QByteArray sample()
{
    QFile f(QStringLiteral(":/sample/sample.textitem"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

struct Window
{
    explicit Window(const ModuleLoader &module) : editor(module), window(&editor) {}
    Editor editor;
    MainWindow window;
};

std::unique_ptr<Window> makeWindow(const ModuleLoader &module)
{
    auto w = std::make_unique<Window>(module);
    QString error;
    if (!w->editor.openBytes(sample(), &error))
        qFatal("%s", qPrintable(error));
    w->window.resize(1500, 950);
    w->window.show();
    if (!QTest::qWaitForWindowActive(&w->window))
        qFatal("the window does not come up");
    return w;
}

QGraphicsView *canvasView(Window &w)
{
    return w.window.findChild<QGraphicsView *>(QStringLiteral("canvasView"));
}

QPoint onCanvas(Window &w, const QPointF &canvasPos)
{
    return canvasView(w)->mapFromScene(w.editor.canvasItem()->mapToScene(canvasPos));
}

void click(Window &w, const QPointF &canvasPos)
{
    QTest::mouseClick(canvasView(w)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      onCanvas(w, canvasPos));
}

// Selects the caption by a click on it, as a person would.
void select(Window &w, int caption)
{
    w.editor.canvasScene()->clearSelection();
    click(w, w.editor.caption(caption)->dataObject()->position);
    QVERIFY(w.editor.caption(caption)->isSelected());
}

template <class T> T *panelChild(Window &w, const char *name)
{
    return w.window.findChild<T *>(QLatin1String(name));
}

QAction *action(Window &w, const char *name)
{
    return w.window.findChild<QAction *>(QLatin1String(name));
}

QString undoText(Window &w)
{
    return action(w, "undoAction")->text().remove(QLatin1Char('&'));
}

QString content(const kxa::KXObjectItem *caption)
{
    return QString::fromUtf8(
        caption->dataObject()->get_data(kxa::Key::Content, kxa::Value(), false).get());
}

// Answers the next modal dialog as soon as it is up.
void answerDialog(std::function<void(QWidget *)> answer)
{
    auto *poll = new QTimer;
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog && elapsed->elapsed() < 10000)
            return;
        poll->stop();
        poll->deleteLater();
        delete elapsed;
        if (dialog)
            answer(dialog);
    });
    poll->start(10);
}

void pressButton(QWidget *dialog, QMessageBox::StandardButton which, QString *text = nullptr)
{
    auto *box = qobject_cast<QMessageBox *>(dialog);
    QVERIFY(box);
    if (text)
        *text = box->text();
    box->button(which)->click();
}

} // namespace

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
    void deselectedCaptionsLoseTheirHighlight();
    void shortcuts_data();
    void shortcuts();
    void panelSitsAtItsNaturalHeight();
    void saveAsFailureKeepsTheName();
    void openRecent();
    void oneProjectOneEditor();
    void newProjectKeepsTheLibrary();

private:
    ModuleLoader m_module;
};

void TestWindow::initTestCase()
{
    QString error;
    QVERIFY2(m_module.load(QStringLiteral(TEXTITEM_MODULE_PATH), &error), qPrintable(error));
}

void TestWindow::init()
{
    RecentProjects::clear();
}

void TestWindow::clickWithoutMovementChangesNothing()
{
    auto w = makeWindow(m_module);
    kxa::KXObjectItem *caption = w->editor.caption(0);
    // A step undone first: a click must not cut off the redo history.
    caption->snapshot(kxa::Undo_Property, 104);
    caption->dataObject()->name = QStringLiteral("renamed");
    w->editor.model()->undo();
    const kxa::DObject before = *caption->dataObject();

    // Empty canvas first, so that the click on the caption selects it and brings its panel.
    click(*w, QPointF(640, 600));
    click(*w, caption->dataObject()->position);
    QVERIFY(caption->isSelected());
    QWidget *panel = w->window.findChild<PanelHost *>()->panel();
    QTRY_VERIFY(panel && panel->isVisible());
    QTest::qWait(50);
    QVERIFY(kxa::sameState(*caption->dataObject(), before));
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QVERIFY(w->editor.undoStack()->canRedo());
}

// A fit that shows or hides a scroll bar changes the view's size, which fits again: at some
// sizes that never ended, and the editor stopped answering.
void TestWindow::canvasSettlesAtAnySize()
{
    auto w = makeWindow(m_module);
    QGraphicsView *view = canvasView(*w);
    int fits = 0;
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::rangeChanged, [&] { ++fits; });
    QObject::connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, [&] { ++fits; });
    for (int width = 1100; width < 1700; width += 11) {
        w->window.resize(width, 950 - (width % 7) * 9);
        QTest::qWait(0);
        fits = 0;
        QTest::qWait(20);
        QVERIFY2(
            fits == 0,
            qPrintable(
                QStringLiteral("%1 x %2 keeps refitting").arg(view->width()).arg(view->height())));
    }
}

void TestWindow::typingIsOneNamedStep()
{
    auto w = makeWindow(m_module);
    select(*w, 0);
    auto *text = panelChild<QPlainTextEdit>(*w, "plainTextEdit");
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("Hello subtitle world"));
    QTest::qWait(0);
    QCOMPARE(content(w->editor.caption(0)), QStringLiteral("Hello subtitle world"));
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QCOMPARE(undoText(*w), QStringLiteral("Undo Text"));
    QVERIFY(w->window.isWindowModified());
}

void TestWindow::undoKeysActOnTheProject_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("redoKey");
    QTest::newRow("text box, Ctrl+Shift+Z") << "plainTextEdit" << QKeySequence("Ctrl+Shift+Z");
    QTest::newRow("text box, Ctrl+Y") << "plainTextEdit" << QKeySequence("Ctrl+Y");
    QTest::newRow("name box") << "lineEdit_name" << QKeySequence("Ctrl+Shift+Z");
    QTest::newRow("geometry box") << "spinBox_x" << QKeySequence("Ctrl+Y");
    QTest::newRow("canvas") << "canvasView" << QKeySequence("Ctrl+Shift+Z");
}

void TestWindow::undoKeysActOnTheProject()
{
    QFETCH(QString, focus);
    QFETCH(QKeySequence, redoKey);
    auto w = makeWindow(m_module);
    select(*w, 0);
    kxa::KXObjectItem *caption = w->editor.caption(0);
    const QString original = content(caption);
    auto *text = panelChild<QPlainTextEdit>(*w, "plainTextEdit");
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("abc"));
    QTest::qWait(0);
    const QString typed = content(caption);
    QVERIFY(typed != original);

    auto *target = w->window.findChild<QWidget *>(focus);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(content(caption), original);
    QCOMPARE(text->toPlainText(), original);
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QVERIFY(w->editor.undoStack()->canRedo());

    QTest::keySequence(QApplication::focusWidget(), redoKey);
    QCOMPARE(content(caption), typed);
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QVERIFY(!w->editor.undoStack()->canRedo());
}

void TestWindow::tabbingThroughGeometryBoxesAddsNoStep()
{
    auto w = makeWindow(m_module);
    select(*w, 0);
    auto *name = panelChild<QLineEdit>(*w, "lineEdit_name");
    name->setText(QStringLiteral("renamed"));
    w->editor.model()->undo();
    w->editor.undoStack()->setClean();
    QVERIFY(!w->window.isWindowModified());

    auto *x = panelChild<QSpinBox>(*w, "spinBox_x");
    x->setFocus();
    QTRY_VERIFY(x->hasFocus());
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::qWait(0);
    }
    QVERIFY(!x->hasFocus());
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QVERIFY(w->editor.undoStack()->canRedo());
    QVERIFY(w->editor.undoStack()->isClean());
    QVERIFY(!w->window.isWindowModified());
}

void TestWindow::stepsHaveReadableNames()
{
    auto w = makeWindow(m_module);
    select(*w, 0);
    canvasView(*w)->setFocus();
    QTest::keyClick(canvasView(*w)->viewport(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::qWait(0);
    QCOMPARE(w->editor.caption(0)->dataObject()->position, QPointF(650, 130));
    QCOMPARE(undoText(*w), QStringLiteral("Undo Move"));

    auto *rotation = panelChild<QSpinBox>(*w, "spinBox_rotate");
    rotation->setValue(15);
    QTest::qWait(0);
    QCOMPARE(undoText(*w), QStringLiteral("Undo Rotation"));
    w->editor.model()->undo();
    QCOMPARE(undoText(*w), QStringLiteral("Undo Move"));
    QCOMPARE(action(*w, "redoAction")->text().remove(QLatin1Char('&')),
             QStringLiteral("Redo Rotation"));
}

void TestWindow::deletingSeveralIsOneStep()
{
    auto w = makeWindow(m_module);
    // Two captions that play at the same time.
    w->editor.seek(100);
    w->editor.playFrame();
    w->editor.caption(0)->setSelected(true);
    w->editor.caption(1)->setSelected(true);
    const kxa::DObject first = *w->editor.caption(0)->dataObject();
    canvasView(*w)->setFocus();
    QTest::keyClick(canvasView(*w)->viewport(), Qt::Key_Delete);
    QCOMPARE(w->editor.captionCount(), 1);
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QCOMPARE(undoText(*w), QStringLiteral("Undo Delete 2 Captions"));
    action(*w, "undoAction")->trigger();
    QCOMPARE(w->editor.captionCount(), 3);
    QVERIFY(kxa::sameState(*w->editor.caption(0)->dataObject(), first));
}

void TestWindow::selectAllThenNudge()
{
    auto w = makeWindow(m_module);
    // Two captions on the canvas at once, neither on the desktop (a floating caption's window
    // would take the keyboard in this test's window system).
    w->editor.seek(10);
    kxa::KXObjectItem *added = w->editor.addFromTemplate(0, QPointF(640, 500));
    w->editor.playFrame();
    w->editor.undoStack()->clear();
    // Ctrl+A where the focus happens to be: the library.
    auto *library = w->window.findChild<QWidget *>(QStringLiteral("libraryView"));
    library->setFocus();
    QTRY_VERIFY(library->hasFocus());
    QTest::keyClick(library, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(w->editor.caption(0)->isSelected());
    QVERIFY(added->isSelected());
    QVERIFY(!w->editor.caption(1)->isSelected()); // not playing now, so not on the canvas
    const QPointF first = w->editor.caption(0)->dataObject()->position;
    const QPointF second = added->dataObject()->position;
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::qWait(0);
    QCOMPARE(w->editor.caption(0)->dataObject()->position, first + QPointF(0, 30));
    QCOMPARE(added->dataObject()->position, second + QPointF(0, 30));
    QCOMPARE(w->editor.undoStack()->count(), 1);
    QCOMPARE(undoText(*w), QStringLiteral("Undo Move"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->editor.caption(0)->dataObject()->position, first);
    QCOMPARE(added->dataObject()->position, second);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w->editor.canvasScene()->selectedItems().isEmpty());
}

// What the window shows, as the screen has it (a widget's grab would paint it afresh).
QImage onScreen(QWidget *window)
{
    return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
}

void TestWindow::deselectedCaptionsLoseTheirHighlight()
{
    auto w = makeWindow(m_module);
    QTest::qWait(50);
    // Inside the caption's box, beside its text: only the highlight paints there.
    const QPoint at = canvasView(*w)->mapTo(&w->window, onCanvas(*w, QPointF(260, 90)));
    const QRgb plain = onScreen(&w->window).pixel(at);
    action(*w, "selectAllAction")->trigger();
    QTest::qWait(50);
    QVERIFY(onScreen(&w->window).pixel(at) != plain);
    action(*w, "deselectAction")->trigger();
    QTest::qWait(50);
    QCOMPARE(onScreen(&w->window).pixel(at), plain);
}

void TestWindow::shortcuts_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("new") << "newAction" << QKeySequence(QKeySequence::New);
    QTest::newRow("open") << "openAction" << QKeySequence(QKeySequence::Open);
    QTest::newRow("save") << "saveAction" << QKeySequence(QKeySequence::Save);
    QTest::newRow("save as") << "saveAsAction" << QKeySequence("Ctrl+Shift+S");
    QTest::newRow("quit") << "quitAction" << QKeySequence("Ctrl+Q");
    QTest::newRow("undo") << "undoAction" << QKeySequence(QKeySequence::Undo);
    QTest::newRow("redo") << "redoAction" << QKeySequence("Ctrl+Shift+Z");
    QTest::newRow("redo, Ctrl+Y") << "redoAction" << QKeySequence("Ctrl+Y");
    QTest::newRow("delete") << "deleteAction" << QKeySequence(QKeySequence::Delete);
    QTest::newRow("select all") << "selectAllAction" << QKeySequence(QKeySequence::SelectAll);
    QTest::newRow("select none") << "deselectAction" << QKeySequence("Ctrl+Shift+A");
}

void TestWindow::shortcuts()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, key);
    auto w = makeWindow(m_module);
    QAction *a = w->window.findChild<QAction *>(action);
    QVERIFY(a);
    QVERIFY2(a->shortcuts().contains(key), qPrintable(key.toString()));
}

void TestWindow::panelSitsAtItsNaturalHeight()
{
    auto w = makeWindow(m_module);
    // Tall enough for the whole panel with room to spare, as on a desktop.
    w->window.resize(1500, 1400);
    select(*w, 0);
    QWidget *panel = w->window.findChild<PanelHost *>()->panel();
    QVERIFY(panel && panel->isVisible());
    QTRY_COMPARE(panel->height(), PanelHost::naturalSize(panel).height());
    QCOMPARE(panel->y(), 0);
    // All of its rows show without scrolling, with the dock's space below them.
    auto *own = panel->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
    QCOMPARE(own->verticalScrollBar()->maximum(), 0);
    auto *dock = w->window.findChild<QWidget *>(QStringLiteral("propertiesDock"));
    QVERIFY2(panel->height() < dock->height() - 100,
             qPrintable(QStringLiteral("%1 of %2").arg(panel->height()).arg(dock->height())));
}

void TestWindow::saveAsFailureKeepsTheName()
{
    auto w = makeWindow(m_module);
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.textitem"));
    ProjectSession *session = w->window.session();
    QVERIFY(session->saveTo(good));
    const QString title = w->window.windowTitle();
    QVERIFY(title.contains(QStringLiteral("good.textitem")));

    kxa::KXObjectItem *caption = w->editor.caption(0);
    caption->snapshot(kxa::Undo_Property, 104);
    caption->dataObject()->name = QStringLiteral("changed");
    QVERIFY(!w->editor.undoStack()->isClean());
    // Where nothing can be written, whoever runs the test: below a file.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.filePath(QStringLiteral("file/bad.textitem"));
    QString message;
    answerDialog([&](QWidget *d) { pressButton(d, QMessageBox::Ok, &message); });
    QVERIFY(!session->saveTo(bad));
    QVERIFY2(message.contains(QStringLiteral("bad.textitem")), qPrintable(message));
    QCOMPARE(session->filePath(), good);
    QCOMPARE(w->window.windowTitle(), title);
    QVERIFY(w->window.isWindowModified());
    QVERIFY(!RecentProjects::paths().contains(bad));

    // Save goes where the project was.
    action(*w, "saveAction")->trigger();
    QVERIFY(w->editor.undoStack()->isClean());
    QFile saved(good);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("<name>changed</name>"));
}

void TestWindow::openRecent()
{
    auto w = makeWindow(m_module);
    QTemporaryDir dir;
    ProjectSession *session = w->window.session();
    QStringList saved;
    for (int i = 0; i < 12; ++i) {
        saved.prepend(dir.filePath(QStringLiteral("p%1.textitem").arg(i)));
        QVERIFY(session->saveTo(saved.first()));
    }
    QCOMPARE(RecentProjects::paths(), saved.mid(0, RecentProjects::MaxCount));

    auto *menu = w->window.findChild<QMenu *>(QStringLiteral("recentMenu"));
    session->fillRecentMenu(menu);
    QList<QAction *> entries;
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->toolTip().endsWith(QStringLiteral(".textitem")))
            entries << a;
    QCOMPARE(entries.size(), RecentProjects::MaxCount);
    QCOMPARE(entries.at(3)->toolTip(), QDir::toNativeSeparators(saved.at(3)));
    entries.at(3)->trigger();
    QCOMPARE(session->filePath(), saved.at(3));
    QCOMPARE(RecentProjects::paths().first(), saved.at(3));

    // A project that is gone says so and leaves the list.
    QVERIFY(QFile::remove(saved.at(5)));
    QString message;
    answerDialog([&](QWidget *d) { pressButton(d, QMessageBox::Ok, &message); });
    QVERIFY(!session->open(saved.at(5)));
    QVERIFY2(message.contains(QStringLiteral("file not found")), qPrintable(message));
    QVERIFY(!RecentProjects::paths().contains(saved.at(5)));
    QCOMPARE(session->filePath(), saved.at(3));
    QCOMPARE(RecentProjects::last(), saved.at(3));
}

void TestWindow::oneProjectOneEditor()
{
    auto a = makeWindow(m_module);
    auto b = makeWindow(m_module);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.textitem"));
    const QString lock = ProjectSession::lockPath(path);
    ProjectSession *first = a->window.session();
    ProjectSession *second = b->window.session();
    QVERIFY(first->saveTo(path));
    QVERIFY(QFile::exists(lock));

    // The second editor is told who holds it and may only read it.
    QString told;
    answerDialog([&](QWidget *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("projectLockedBox"));
        told = box->text();
        box->findChild<QPushButton *>(QStringLiteral("openReadOnlyButton"))->click();
    });
    QVERIFY(second->open(path));
    QVERIFY2(told.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(told));
    QVERIFY(second->isReadOnly());
    QString message;
    answerDialog([&](QWidget *d) { pressButton(d, QMessageBox::Ok, &message); });
    QVERIFY(!second->saveTo(path));
    QVERIFY2(message.contains(QStringLiteral("read-only")), qPrintable(message));
    // Saved under another name, it is the second editor's own.
    QVERIFY(second->saveTo(dir.filePath(QStringLiteral("copy.textitem"))));
    QVERIFY(!second->isReadOnly());

    // A change made elsewhere is never overwritten without asking.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<!-- saved by someone else -->");
    file.close();
    answerDialog([&](QWidget *d) {
        QCOMPARE(d->objectName(), QStringLiteral("changedOnDiskBox"));
        pressButton(d, QMessageBox::Cancel);
    });
    QVERIFY(!first->saveTo(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<!-- saved by someone else -->"));
    file.close();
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
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    QVERIFY(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    QVERIFY(gone.waitForFinished());
    QFile stale(lock);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(deadPid) + '\n' + QCoreApplication::applicationName().toUtf8() +
                '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    stale.close();
    QVERIFY(second->open(path));
    QVERIFY(!second->isReadOnly());
    QFile taken(lock);
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QVERIFY(taken.readAll().startsWith(QByteArray::number(QCoreApplication::applicationPid())));
}

void TestWindow::newProjectKeepsTheLibrary()
{
    auto w = makeWindow(m_module);
    const int templates = w->editor.templateCount();
    QVERIFY(templates > 0);
    action(*w, "newAction")->trigger();
    QCOMPARE(w->editor.captionCount(), 0);
    QVERIFY(w->editor.templateCount() > 0);
    QVERIFY(w->editor.addFromTemplate(0, QPointF(640, 360)));
    QCOMPARE(w->editor.captionCount(), 1);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
