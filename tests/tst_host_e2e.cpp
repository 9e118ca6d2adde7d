// The host application end to end in a real X server: it opens the sample project, plays into
// the floating caption's span and saves what a person would see.
#include <QImage>
#include <QProcess>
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

QTEST_GUILESS_MAIN(TestHostE2e)
#include "tst_host_e2e.moc"
