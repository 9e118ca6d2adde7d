// The host application end to end in a real X server, driven with xdotool: it opens the sample
// project, plays into the floating caption's span and saves what a person would see; it lays
// out the property panel; it brings back unsaved work after being killed.
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool yellow(QRgb c)
{
    return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) < 60;
}

bool white(QRgb c)
{
    return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255;
}

int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

QString run(const QString &program, const QStringList &arguments, int timeout = 20000)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(timeout)) {
        p.kill();
        p.waitForFinished();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// The first visible window whose title matches, once it is there.
QString waitForWindow(const QString &title)
{
    return xdotool({"search", "--sync", "--onlyvisible", "--name", title}).section('\n', 0, 0);
}

void keys(const QString &window, const QStringList &sequence)
{
    xdotool({"windowfocus", "--sync", window});
    for (const QString &key : sequence) {
        xdotool({"key", "--clearmodifiers", key});
        QTest::qWait(150);
    }
}

QImage screen()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screen.png"));
    run(QStringLiteral("import"), {"-window", "root", file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

QStringList positions(const QByteArray &project)
{
    QStringList found;
    auto it = QRegularExpression(QStringLiteral("<position [^>]*>"))
                  .globalMatch(QString::fromUtf8(project));
    while (it.hasNext())
        found << it.next().captured();
    return found;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A person's own folders, fresh for each test.
struct Home
{
    QTemporaryDir dir;
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
        return env;
    }
    QStringList recoveryCopies() const
    {
        QStringList copies;
        QDirIterator it(dir.filePath(QStringLiteral("data")), {QStringLiteral("*.textitem")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            copies << it.next();
        return copies;
    }
};

} // namespace

class TestHostE2e : public QObject
{
    Q_OBJECT
private slots:
    void screenshotsShowTheFloatingCaption();
    void unsavedWorkSurvivesAKill();
    void extremeSpansFinish_data();
    void extremeSpansFinish();
};

void TestHostE2e::screenshotsShowTheFloatingCaption()
{
    Home home;
    QProcess host;
    host.setProcessEnvironment(home.environment());
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(HOST_PATH), {QStringLiteral("--screenshot"), home.dir.path()});
    QVERIFY(host.waitForFinished(180000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("editor.png")) &&
                 out.contains(QStringLiteral("desktop.png")),
             qPrintable(out));

    const QImage editor(home.dir.filePath(QStringLiteral("editor.png")));
    const QImage desktop(home.dir.filePath(QStringLiteral("desktop.png")));
    QCOMPARE(desktop.size(), QSize(1920, 1080));
    QCOMPARE(editor.size(), QSize(1600, 1000));
    QVERIFY(distinctColours(editor) > 20);
    QVERIFY(distinctColours(desktop) > 20);

    // The sample's floating caption sits at (640, 560) on the 1280 x 720 canvas: on a 1920 x 1080
    // screen that is around (960, 840). There the desktop shows yellow text the editor window
    // beneath (at the screen's top-left) does not have.
    int floating = 0;
    for (int y = 700; y < 980; ++y)
        for (int x = 300; x < 1620; ++x) {
            const QRgb onScreen = desktop.pixel(x, y);
            const bool inEditor = x < editor.width() && y < editor.height();
            if (yellow(onScreen) && !(inEditor && yellow(editor.pixel(x, y))))
                ++floating;
        }
    QVERIFY2(floating > 2000, qPrintable(QString::number(floating)));
    // Far from it, the desktop shows the editor as it is.
    QCOMPARE(desktop.pixel(200, 300), editor.pixel(200, 300));

    // The selected caption's panel and its timing sit at the top of the Properties dock at the
    // right: their text boxes are white, and below the last row the dock is empty down to the
    // timeline.
    int lowestWhite = 0;
    for (int y = 60; y < 760; ++y)
        for (int x = editor.width() - 400; x < editor.width() - 30; ++x)
            if (white(editor.pixel(x, y)))
                lowestWhite = y;
    QVERIFY2(lowestWhite > 100 && lowestWhite < 680, qPrintable(QString::number(lowestWhite)));
    // (The timeline's time ruler takes 20 pixels of the docks' height.)
    const QRgb dock = editor.pixel(editor.width() - 200, 730);
    for (int y = lowestWhite + 60; y < 740; ++y)
        for (int x = editor.width() - 400; x < editor.width() - 30; ++x)
            QVERIFY2(editor.pixel(x, y) == dock, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

void TestHostE2e::unsavedWorkSurvivesAKill()
{
    Home home;
    const QString project = home.dir.filePath(QStringLiteral("p.textitem"));
    QVERIFY(QFile::copy(QStringLiteral(SAMPLE_PATH), project));
    QFile::setPermissions(project, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray original = readAll(project);
    const QStringList args = {QStringLiteral("--autosave"), QStringLiteral("1")};

    // An edit, and a kill once the recovery copy holds it.
    QProcess first;
    first.setProcessEnvironment(home.environment());
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(HOST_PATH), args + QStringList{project});
    QVERIFY(first.waitForStarted());
    const QString window = waitForWindow(QStringLiteral("p\\.textitem"));
    QVERIFY(!window.isEmpty());
    QTest::qWait(500);
    // The one caption playing at the start moves 30 pixels right, and nothing stays selected.
    keys(window, {"ctrl+a", "shift+Right", "shift+Right", "shift+Right", "ctrl+shift+a"});
    QTRY_VERIFY_WITH_TIMEOUT(home.recoveryCopies().size() == 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        readAll(home.recoveryCopies().first()).contains("<position x=\"670\" y=\"130\"/>"), 10000);
    QTest::qWait(300);
    const QImage before = screen();
    first.kill();
    QTRY_VERIFY(first.state() == QProcess::NotRunning);
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);

    // Started again without a project: the last one opens, and the unsaved work is offered.
    QProcess second;
    second.setProcessEnvironment(home.environment());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(HOST_PATH), args);
    QVERIFY(second.waitForStarted());
    const QString offer = waitForWindow(QStringLiteral("Recover Unsaved Changes"));
    QVERIFY(!offer.isEmpty());
    keys(offer, {"Return"});
    const QString restored = waitForWindow(QStringLiteral("p\\.textitem"));
    QTest::qWait(1000);
    const QImage after = screen();
    // The canvas shows what it showed when the editor was killed.
    const QRect canvas(200, 100, 700, 600);
    int differing = 0;
    for (int y = canvas.top(); y <= canvas.bottom(); ++y)
        for (int x = canvas.left(); x <= canvas.right(); ++x)
            differing += before.pixel(x, y) != after.pixel(x, y);
    if (differing) {
        before.save(QDir::temp().filePath(QStringLiteral("textitem-before-kill.png")));
        after.save(QDir::temp().filePath(QStringLiteral("textitem-after-restore.png")));
    }
    QCOMPARE(differing, 0);

    // Saved, it is the edit and nothing else; quitting after a save leaves no copy behind.
    keys(restored, {"ctrl+s"});
    QTRY_VERIFY_WITH_TIMEOUT(readAll(project) != original, 10000);
    QStringList expected = positions(original);
    expected[0] = QStringLiteral("<position x=\"670\" y=\"130\"/>");
    QCOMPARE(positions(readAll(project)), expected);
    keys(restored, {"ctrl+q"});
    // (waitForFinished() says false for a process that has already ended.)
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(home.recoveryCopies(), QStringList());

    // Once more without a project: the last one opens, with nothing to recover.
    QProcess third;
    third.setProcessEnvironment(home.environment());
    third.setProcessChannelMode(QProcess::ForwardedChannels);
    third.start(QStringLiteral(HOST_PATH), QStringList());
    QVERIFY(third.waitForStarted());
    const QString reopened = waitForWindow(QStringLiteral("p\\.textitem"));
    QVERIFY(!reopened.isEmpty());
    QTest::qWait(500);
    QCOMPARE(xdotool({"search", "--onlyvisible", "--name", "Recover Unsaved Changes"}), QString());
    keys(reopened, {"ctrl+q"});
    QTRY_VERIFY_WITH_TIMEOUT(third.state() == QProcess::NotRunning, 20000);
    QCOMPARE(third.exitCode(), 0);
}

void TestHostE2e::extremeSpansFinish_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("duration");
    QTest::newRow("starts at INT_MAX") << INT_MAX << 100;
    QTest::newRow("lasts INT_MAX") << 0 << INT_MAX;
    QTest::newRow("starts at INT_MIN, lasts INT_MAX") << INT_MIN << INT_MAX;
}

// Headless use plays into a caption's span; a span anywhere on the timeline, however long,
// takes no longer than any other.
void TestHostE2e::extremeSpansFinish()
{
    QFETCH(int, start);
    QFETCH(int, duration);
    QFile sample(QStringLiteral(SAMPLE_PATH));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QString project = QString::fromUtf8(sample.readAll());
    project.replace(QRegularExpression(QStringLiteral("<startPts>-?\\d+</startPts>")),
                    QStringLiteral("<startPts>%1</startPts>").arg(start));
    project.replace(QRegularExpression(QStringLiteral("<duration>-?\\d+</duration>")),
                    QStringLiteral("<duration>%1</duration>").arg(duration));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("spans.textitem")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(project.toUtf8());
    file.close();

    Home home;
    QProcess host;
    host.setProcessEnvironment(home.environment());
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(HOST_PATH),
               {QStringLiteral("--screenshot"), dir.path(), file.fileName()});
    // Only a hang fails this wait.
    const bool finished = host.waitForFinished(180000);
    if (!finished)
        host.kill();
    QVERIFY(finished);
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    QVERIFY(!QImage(dir.filePath(QStringLiteral("desktop.png"))).isNull());
}

QTEST_GUILESS_MAIN(TestHostE2e)
#include "tst_host_e2e.moc"
