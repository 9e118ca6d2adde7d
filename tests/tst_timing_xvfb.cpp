// Timing a caption with the mouse in a real X server (Xvfb with a compositing manager): a clip
// dragged along the timeline with xdotool, then played, shows its desktop copy at its new time.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One yellow caption that floats on the desktop, from frame 50 for 50 frames at 25 frames a
// second, on the canvas's left (the editor's window is moved to the screen's right half).
const char Project[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<textitem-project version="1">
 <frameRate>25</frameRate>
 <captions>
  <object leading="0" kind="2" type="3" id="{0b0e7f6a-4d3c-4b59-8a36-2f1e5d7c9a01}" transparency="255" debug="0">
   <rect x="0" y="0" width="420" height="110"/>
   <position x="220" y="360"/>
   <rotation>0</rotation>
   <further>0</further>
   <filePath></filePath>
   <name>drag me</name>
   <properties>
    <value type="18" word="4294967040"><key>color</key></value>
    <value type="8"><key>content</key><text>In time</text></value>
    <value type="9" word="1"><key>desktoptext</key></value>
    <value type="17"><key>font</key><text>DejaVu Sans,48,-1,5,75,0,0,0,0,0</text></value>
   </properties>
   <user>
    <startPts>50</startPts>
    <duration>50</duration>
   </user>
  </object>
 </captions>
 <templates/>
</textitem-project>
)";

constexpr int WindowLeft = 900;
constexpr int PixelsPerFrame = 2; // the timeline at its first zoom

bool near(QRgb c, int r, int g, int b, int tolerance = 12)
{
    return qAbs(qRed(c) - r) <= tolerance && qAbs(qGreen(c) - g) <= tolerance &&
           qAbs(qBlue(c) - b) <= tolerance;
}

bool clipGreen(QRgb c)
{
    // The bar, unselected or selected (darker).
    return near(c, 141, 195, 73) || near(c, 94, 130, 48);
}

// The clip's bar on screen: the longest run of its green on any row of the editor's window.
QRect findClip(const QImage &screen)
{
    QRect best;
    for (int y = 0; y < screen.height(); y += 2) {
        int runStart = -1;
        for (int x = WindowLeft; x <= screen.width(); ++x) {
            const bool green = x < screen.width() && clipGreen(screen.pixel(x, y));
            if (green && runStart < 0)
                runStart = x;
            if (!green && runStart >= 0) {
                if (x - runStart > best.width())
                    best = QRect(runStart, y, x - runStart, 1);
                runStart = -1;
            }
        }
    }
    return best;
}

// Yellow text over the desktop, left of the editor's window.
bool desktopCopyShows(const QImage &screen)
{
    int yellow = 0;
    for (int y = 300; y < 800; y += 3)
        for (int x = 40; x < WindowLeft - 20; x += 3) {
            const QRgb c = screen.pixel(x, y);
            if (qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) < 60)
                ++yellow;
        }
    return yellow > 100;
}

// The playhead's red line on the clip's row.
int playheadX(const QImage &screen, int y)
{
    for (int x = WindowLeft; x < screen.width(); ++x)
        if (near(screen.pixel(x, y), 230, 60, 60, 30))
            return x;
    return -1;
}

bool xdotool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

} // namespace

class TestTimingXvfb : public QObject
{
    Q_OBJECT
private slots:
    void draggedClipMovesTheDesktopCopy();
};

void TestTimingXvfb::draggedClipMovesTheDesktopCopy()
{
    QTemporaryDir dir;
    if (!qEnvironmentVariableIsEmpty("TIMING_XVFB_KEEP")) {
        dir.setAutoRemove(false);
        qInfo("screenshots in %s", qPrintable(dir.path()));
    }
    const QString path = dir.filePath(QStringLiteral("drag.textitem"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Project);
    file.close();

    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(QStringLiteral(HOST_PATH), {QStringLiteral("--lang"), QStringLiteral("en"), path});
    QVERIFY(host.waitForStarted());
    const auto stop = qScopeGuard([&host] {
        host.terminate();
        if (!host.waitForFinished(5000))
            host.kill();
    });
    // Without a window manager the window goes where it is told.
    QVERIFY(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                     QStringLiteral("drag.textitem"), QStringLiteral("windowsize"),
                     QStringLiteral("1000"), QStringLiteral("800"), QStringLiteral("windowmove"),
                     QString::number(WindowLeft), QStringLiteral("0")}));
    QTest::qWait(1500);

    QImage screen = grabScreen();
    const QRect before = findClip(screen);
    // 50 frames, less its frame line.
    QVERIFY2(qAbs(before.width() - 50 * PixelsPerFrame) <= 4,
             qPrintable(QString::number(before.width())));
    QVERIFY(!desktopCopyShows(screen));

    // Drag the clip's middle 100 pixels (50 frames) to the right: from [50, 100) to [100, 150).
    const int y = before.y();
    const int x = before.center().x();
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                     QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 10; step <= 100; step += 10) {
        QVERIFY(
            xdotool({QStringLiteral("mousemove"), QString::number(x + step), QString::number(y)}));
        QTest::qWait(30);
    }
    QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTest::qWait(500);
    screen = grabScreen();
    screen.save(dir.filePath(QStringLiteral("dragged.png")));
    const QRect after = findClip(screen);
    QCOMPARE(after.left() - before.left(), 50 * PixelsPerFrame);
    QCOMPARE(after.width(), before.width());
    const int frameZeroX = before.left() - 50 * PixelsPerFrame;

    // Play from the start; sample the screen and note where the playhead is whenever the
    // desktop copy shows.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Home"), QStringLiteral("space")}));
    int firstShown = -1, lastShown = -1, lastHidden = -1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 9000) {
        screen = grabScreen();
        const int at = playheadX(screen, y);
        if (at < 0)
            continue;
        const int frame = (at - frameZeroX) / PixelsPerFrame;
        if (desktopCopyShows(screen)) {
            if (firstShown < 0) {
                firstShown = frame;
                screen.save(dir.filePath(QStringLiteral("playing.png")));
            }
            lastShown = frame;
        } else if (firstShown < 0) {
            lastHidden = frame;
        }
        if (frame > 170)
            break;
        QTest::qWait(15);
    }
    qInfo("desktop copy from frame %d to %d, last seen hidden at %d", firstShown, lastShown,
          lastHidden);
    // Never before its new start (a frame or two of leeway for a sample taken between the two
    // repaints), then shown inside its new span. Before the drag it showed from frame 50; now
    // the playhead passes there with nothing shown.
    QVERIFY(firstShown >= 98 && firstShown < 150);
    QVERIFY(lastShown >= firstShown && lastShown <= 152);
    QVERIFY(lastHidden >= 60);
}

QTEST_MAIN(TestTimingXvfb)
#include "tst_timing_xvfb.moc"
