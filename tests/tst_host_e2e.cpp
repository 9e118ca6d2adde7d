// The host application end to end in a real X server: it opens the sample project, plays into
// the floating caption's span and saves what a person would see.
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

int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return colours.size();
}
} // namespace

class TestHostE2e : public QObject
{
    Q_OBJECT
private slots:
    void screenshotsShowTheFloatingCaption();
    void extremeSpansFinish_data();
    void extremeSpansFinish();
};

void TestHostE2e::screenshotsShowTheFloatingCaption()
{
    QTemporaryDir dir;
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(RUN_XVFB),
               {QStringLiteral(HOST_PATH), QStringLiteral("--screenshot"), dir.path()});
    QVERIFY(host.waitForFinished(180000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("editor.png")) &&
                 out.contains(QStringLiteral("desktop.png")),
             qPrintable(out));

    const QImage editor(dir.filePath(QStringLiteral("editor.png")));
    const QImage desktop(dir.filePath(QStringLiteral("desktop.png")));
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

    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(RUN_XVFB), {QStringLiteral(HOST_PATH), QStringLiteral("--screenshot"),
                                          dir.path(), file.fileName()});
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
