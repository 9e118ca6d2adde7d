// The floating caption in a real X server (Xvfb, 1920 x 1080), with a compositing manager and
// without one: what a person sees on the desktop, and that clicks go through it.
#include "floattext/floattextwidget.h"
#include "item/kx_textitem.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "tests/captionfixture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QX11Info>
#include <QtTest>

namespace {

const QColor Beneath(0, 0, 255);
const QColor CaptionColour(0, 255, 0);

// A window under the caption that paints itself blue and counts the clicks it gets.
class Desktop final : public QWidget
{
public:
    Desktop() : QWidget(nullptr, Qt::FramelessWindowHint) {}
    QList<QPoint> clicks;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Beneath); }
    void mousePressEvent(QMouseEvent *e) override { clicks << e->globalPos(); }
};

QImage grabRoot(const QString &dir)
{
    const QString png = dir + QStringLiteral("/root.png");
    QProcess shell;
    shell.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("xwd -root -silent | convert xwd:- png:") + png});
    if (!shell.waitForFinished(20000) || shell.exitCode() != 0)
        qWarning("xwd/convert: %s", shell.readAllStandardError().constData());
    return QImage(png);
}

bool near(QRgb a, const QColor &b)
{
    return qAbs(qRed(a) - b.red()) <= 8 && qAbs(qGreen(a) - b.green()) <= 8 &&
           qAbs(qBlue(a) - b.blue()) <= 8;
}

} // namespace

class TestFloatingXvfb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void showsOnTheDesktopAndLetsClicksThrough();

private:
    QTemporaryDir m_dir;
};

void TestFloatingXvfb::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs a real X server: run through tests/run_xvfb.sh");
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
    fixture::publishCanvas();
}

void TestFloatingXvfb::showsOnTheDesktopAndLetsClicksThrough()
{
    Desktop desktop;
    desktop.setGeometry(0, 0, 1920, 1080);
    desktop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desktop));

    auto object = fixture::captionObject();
    object->user->startPts = 1000;
    object->user->duration = 500;
    object->rect = QRectF(0, 0, 600, 200);
    object->position = QPointF(640, 360);
    object->properties.insert_data(kxa::Key::Content, kxa::Value::text("■■■"), true);
    object->properties.insert_data(kxa::Key::Color, kxa::Value::color(CaptionColour.rgba()), true);
    object->properties.insert_data(
        kxa::Key::Font, kxa::Value::text("DejaVu Sans,60,-1,5,75,0,0,0,0,0", kxa::Value::Font),
        true);
    object->properties.insert_data(kxa::Key::DesktopText, kxa::Value::boolean(true), true);
    const fixture::Caption bound = fixture::bindCaption(std::move(object));
    kx::KX_TextItem &caption = *bound.item;

    kxa::PlayCtx ctx;
    ctx.pts = 1200;
    QVERIFY(caption.playFrame(ctx));
    kx::FloatTextWidget *floating = caption.floatingWindow();
    QVERIFY(floating);
    QVERIFY(QTest::qWaitForWindowExposed(floating));
    QCOMPARE(floating->scale(), 1.5);
    QTest::qWait(800); // let the compositing manager catch up

    const QImage screen = grabRoot(m_dir.path());
    QCOMPARE(screen.size(), QSize(1920, 1080));
    const QImage &image = floating->image();
    const QRect onScreen(floating->imagePos(), image.size());
    QVERIFY(QRect(0, 0, 1920, 1080).contains(onScreen));

    // Away from the caption: the window beneath, also inside the transparent image corners.
    QVERIFY(near(screen.pixel(10, 10), Beneath));
    QVERIFY(near(screen.pixel(1900, 1060), Beneath));
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    QVERIFY(near(screen.pixel(onScreen.bottomRight()), Beneath));
    // Without a compositing manager that takes a window cut to the caption; with one the window
    // stays whole.
    QCOMPARE(floating->mask().isEmpty(), QX11Info::isCompositingManagerRunning());

    // On the caption: its colour, where the image is opaque.
    QPoint hit(-1, -1);
    int matching = 0, opaque = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++opaque;
                if (near(screen.pixel(onScreen.topLeft() + QPoint(x, y)), CaptionColour)) {
                    ++matching;
                    hit = onScreen.topLeft() + QPoint(x, y);
                }
            }
    QVERIFY(opaque > 100);
    QVERIFY2(matching > opaque * 9 / 10,
             qPrintable(QStringLiteral("%1 of %2").arg(matching).arg(opaque)));

    // A click on a caption pixel reaches the window beneath.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(hit.x()), QString::number(hit.y()),
                   QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY(xdotool.waitForFinished(10000));
    QCOMPARE(xdotool.exitCode(), 0);
    QTRY_COMPARE(desktop.clicks.size(), 1);
    QCOMPARE(desktop.clicks.first(), hit);
}

QTEST_MAIN(TestFloatingXvfb)
#include "tst_floating_xvfb.moc"
