// A caption resized by its corner handle with the real pointer in an X server (Xvfb): the drag
// snaps onto the canvas's centre lines with guides shown while the button is down.
// CANVAS_XVFB_KEEP=1 keeps the screenshot.
#include "host/edit/canvasview.h"
#include "host/edit/objectnames.h"
#include "host/window/objectnames.h"
#include "kxalib/dobject.h"
#include "tests/hostwindow.h"
#include "tests/isolatedhome.h"

#include <QAction>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

namespace {

const IsolatedHome home;

bool xdotool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    const bool ok = p.waitForFinished(10000) && p.exitCode() == 0;
    // What the server sent meanwhile is handled before the next step.
    QTest::qWait(40);
    return ok;
}

bool movePointer(const QPoint &to)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
}

bool isGuide(const QColor &c)
{
    return qAbs(c.red() - 255) < 30 && qAbs(c.green() - 60) < 40 && qAbs(c.blue() - 200) < 40;
}

} // namespace

class TestCanvasXvfb : public QObject
{
    Q_OBJECT
private slots:
    void cornerHandleDragSnapsWithGuides();
    void noKeyIsTwoCommands();
};

void TestCanvasXvfb::cornerHandleDragSnapsWithGuides()
{
    QTemporaryDir dir;
    if (!qEnvironmentVariableIsEmpty("CANVAS_XVFB_KEEP")) {
        dir.setAutoRemove(false);
        qInfo("screenshot in %s", qPrintable(dir.path()));
    }
    HostWindow host(loadedModule());
    QString error;
    QVERIFY2(host.editor.openBytes(sampleFile(), &error), qPrintable(error));
    host.window.resize(1400, 900);
    host.window.move(0, 0);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    auto *view = host.window.findChild<CanvasView *>(QLatin1String(ObjectName::CanvasView));
    QVERIFY(view);
    view->setShowTitleSafe(true);
    view->setShowActionSafe(true);
    QTest::qWait(300);

    // The first caption: upright, its bottom right corner short of both centre lines.
    kxa::KXObjectItem *caption = host.editor.caption(0);
    QVERIFY(caption && caption->isVisible());
    caption->setPosAndRect(QPointF(270, 240), QRectF(-450, -110, 900, 220), QPointF(270, 240),
                           QPointF(), 0, 1.0);
    caption->update();
    caption->setSelected(true);
    host.editor.undoStack()->clear();
    QTest::qWait(200);

    const qreal zoom = view->zoom();
    const QPoint corner = view->viewport()->mapToGlobal(
        view->handlePos(caption, handles::Handle::BottomRight).toPoint());
    // 720 -> 640 across, 350 -> 360 down, and two pixels more: close enough to snap.
    const QPoint to = corner + QPoint(qRound(-80 * zoom) + 2, qRound(10 * zoom) + 2);
    QVERIFY(movePointer(corner));
    QCOMPARE(view->viewport()->cursor().shape(), Qt::SizeFDiagCursor);
    QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 6; ++step)
        QVERIFY(movePointer(corner + (to - corner) * step / 6));
    QTest::qWait(300);

    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.save(dir.filePath(QStringLiteral("handles-and-guides.png")));
    QVERIFY(view->guideX() && view->guideY());
    QCOMPARE(*view->guideX(), 640.0);
    QCOMPARE(*view->guideY(), 360.0);
    // The guides and the handles are on the screen.
    const QPoint guideX = view->viewport()->mapToGlobal(view->mapFromScene(QPointF(640, 600)));
    const QPoint guideY = view->viewport()->mapToGlobal(view->mapFromScene(QPointF(1000, 360)));
    auto anyGuideNear = [&](const QPoint &p) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (isGuide(screen.pixelColor(p + QPoint(dx, dy))))
                    return true;
        return false;
    };
    QVERIFY(anyGuideNear(guideX));
    QVERIFY(anyGuideNear(guideY));
    for (auto handle : {handles::Handle::Top, handles::Handle::Rotation}) {
        const QPoint at = view->viewport()->mapToGlobal(view->handlePos(caption, handle).toPoint());
        QCOMPARE(screen.pixelColor(at), QColor(Qt::white));
    }

    QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTest::qWait(200);
    const kxa::DObject *o = caption->dataObject();
    QCOMPARE(o->position.x() + o->rect.width() / 2, 640.0);
    QCOMPARE(o->position.y() + o->rect.height() / 2, 360.0);
    // The opposite corner stayed.
    QCOMPARE(o->position.x() - o->rect.width() / 2, -180.0);
    QCOMPARE(o->position.y() - o->rect.height() / 2, 130.0);
    QVERIFY(!view->guideX() && !view->guideY());
    QCOMPARE(host.editor.undoStack()->count(), 1);
    QCOMPARE(host.editor.undoStack()->undoText(), QStringLiteral("Resize"));
}

// X11's own key bindings are the ones to check: there the standard Delete keys include Ctrl+D,
// which made Ctrl+D ambiguous and so did nothing.
void TestCanvasXvfb::noKeyIsTwoCommands()
{
    HostWindow host(loadedModule());
    QHash<QKeySequence, QStringList> commands;
    for (QAction *action : host.window.findChildren<QAction *>())
        for (const QKeySequence &key : action->shortcuts())
            if (!commands[key].contains(action->objectName()))
                commands[key] << action->objectName();
    QStringList shared;
    for (auto it = commands.cbegin(); it != commands.cend(); ++it)
        if (it.value().size() > 1)
            shared << it.key().toString() + QLatin1String(": ") + it.value().join(QLatin1Char(' '));
    QVERIFY2(shared.isEmpty(), qPrintable(shared.join(QLatin1Char('\n'))));
    QVERIFY(commands.value(QKeySequence(Qt::CTRL | Qt::Key_D)) ==
            QStringList{QLatin1String(ObjectName::DuplicateAction)});
}

QTEST_MAIN(TestCanvasXvfb)
#include "tst_canvas_xvfb.moc"
