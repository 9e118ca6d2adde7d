/*
 * Qt Test cases for the desktop copy of a caption: FloatTextWidget::generateImage rendering and
 * scaling, the bounded GlyphCache, and how a KX_TextItem creates, reuses, hides and deletes its
 * floating window as frames play, switches flip, modal dialogs open and panel edits are undone and
 * redone. Helpers in the anonymous namespace build a bound caption, recompute what the window
 * should hold from the canvas item, and measure how far two renders differ. The configuration
 * object is shared by every test, so init clears its values and calls fixture::publishCanvas again
 * before each one.
 */
#include "floattext/appconfig.h"
#include "floattext/floattextwidget.h"
#include "floattext/glyphcache.h"
#include "item/fl_textitem.h"
#include "item/kx_textitem.h"
#include "kxalib/configlistener.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "menu/kxtextmenu.h"
#include "menu/panelnames.h"
#include "plugin/prototype.h"
#include "tests/captionfixture.h"

#include <QComboBox>
#include <QDialog>
#include <QGraphicsRectItem>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QScopeGuard>
#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>

// Lets kxa::Value be a QTest data column, as missingCanvas_data needs.
Q_DECLARE_METATYPE(kxa::Value)

namespace {

// The static_cast gives tests direct access to the `values` map of the object returned by
// kx::appConfig.
share::AppConfig *config()
{
    return static_cast<share::AppConfig *>(kx::appConfig());
}

// A bound caption at (100, 50) spanning [100, 150), with the floating switch stored as given.
fixture::Caption makeCaption(bool desktop = true)
{
    auto object = fixture::captionObject();
    // A start of 100 and a duration of 50 put pts 100 to 149 inside the span and 150 outside,
    // which transitions relies on.
    object->user->startPts = 100;
    object->user->duration = 50;
    object->position = QPointF(300, 200);
    object->properties.insert_data(kxa::Key::Content, kxa::Value::text("Floating 字幕"), true);
    object->properties.insert_data(kxa::Key::DesktopText, kxa::Value::boolean(desktop), true);
    return fixture::bindCaption(std::move(object));
}

// Empty when the floating copy shows and places exactly what the canvas shows of the caption.
QString differenceFromCanvas(kx::KX_TextItem *item, QGraphicsItem *canvas)
{
    // Checks run in the order text, font, box, image, placement, and only the first mismatch is
    // reported.
    const kx::FloatTextWidget *w = item->floatingWindow();
    if (!w)
        return QStringLiteral("no floating window");
    const kx::FL_TextItem *inner = item->innerTextItem();
    // The expected box is the inner item's bounding rect in canvas coordinates, rounded to
    // integers by toRect.
    const QRect box = inner->mapRectToItem(canvas, inner->boundingRect()).toRect();
    const auto rect = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    if (w->text() != inner->toPlainText())
        return QStringLiteral("text \"%1\", canvas \"%2\"").arg(w->text(), inner->toPlainText());
    if (w->textFont() != inner->font())
        return QStringLiteral("font %1, canvas %2")
            .arg(w->textFont().toString(), inner->font().toString());
    if (w->itemRect() != box)
        return QStringLiteral("box %1, canvas %2").arg(rect(w->itemRect()), rect(box));
    // The expected colour is the inner item's default colour with the item's opacity as alpha, the
    // same value opacity() reads back through color().
    QColor color = inner->defaultTextColor();
    color.setAlphaF(item->opacity());
    // Renders again from the window's own canvas and screen rects, so s receives the scale the
    // window should be using.
    double s = 0;
    const QImage image =
        kx::FloatTextWidget::generateImage(inner->toPlainText(), inner->font(), color, QColor(),
                                           box, w->canvasRect(), w->screenRect(), &s);
    // QImage equality compares pixels, so any change in layout, colour or size is caught here.
    if (w->image() != image)
        return QStringLiteral("image %1x%2, canvas needs %3x%4")
            .arg(w->image().width())
            .arg(w->image().height())
            .arg(image.width())
            .arg(image.height());
    // The image goes at the box's top-left scaled by s and rounded, e.g. a box at (100, 50) with s
    // = 1.5 lands at (150, 75).
    const QPoint place(qRound(box.left() * s), qRound(box.top() * s));
    if (w->imagePos() != place)
        return QStringLiteral("placed at %1,%2, canvas at %3,%4")
            .arg(w->imagePos().x())
            .arg(w->imagePos().y())
            .arg(place.x())
            .arg(place.y());
    return QString();
}

// Only pts is set on the context; tests treat the result as true inside the caption's span and
// false outside it.
bool play(kx::KX_TextItem *item, int pts)
{
    kxa::PlayCtx ctx;
    ctx.pts = pts;
    return item->playFrame(ctx);
}

// The caption as a plain QPainter draws it, magnified by s.
QImage painted(const QString &text, const QFont &font, const QColor &color, const QSize &box,
               double s)
{
    // The size truncates box times s, as generateImage is expected to, e.g. 399 x 1.5 = 598.5
    // gives 598.
    QImage image(int(box.width() * s), int(box.height() * s), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(color);
    // Text is laid out in unscaled box coordinates and only magnified, so line breaks match those
    // at the box size.
    painter.scale(s, s);
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(box)), text, QTextOption());
    return image;
}

// Looks at the 3x3 neighbourhood, clipped to the image. It reports an edge if any pixel there is
// partly transparent, or if fully clear and fully opaque pixels meet; a pixel surrounded only by
// alpha 255 gives false.
bool edgeNear(const QImage &image, int x, int y)
{
    bool clear = false;
    bool full = false;
    for (int j = qMax(0, y - 1); j <= qMin(image.height() - 1, y + 1); ++j)
        for (int i = qMax(0, x - 1); i <= qMin(image.width() - 1, x + 1); ++i) {
            const int a = qAlpha(image.pixel(i, j));
            if (a > 0 && a < 255)
                return true;
            clear |= a == 0;
            full |= a == 255;
        }
    return clear && full;
}

// How far two renders of the same caption are apart. A glyph moved by part of a pixel, or drawn
// with other anti-aliasing, differs only where one of the two has an edge; a wrong line break,
// glyph or position also differs away from every edge.
struct Difference
{
    // Pixels whose alpha differs by more than 24 with no edge near them in either image.
    int offEdge = 0;
    // Mean absolute alpha difference over pixels where either image has ink.
    double meanOnInk = 0;
    // Total alpha of the second image divided by that of the first.
    double inkRatio = 0;
};

// Reads b at a's coordinates, so b must be at least a's size; matchesPainter compares the sizes
// first.
Difference difference(const QImage &a, const QImage &b)
{
    Difference d;
    qint64 sum = 0;
    qint64 inkPixels = 0;
    qint64 inkA = 0;
    qint64 inkB = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int pa = qAlpha(a.pixel(x, y));
            const int pb = qAlpha(b.pixel(x, y));
            inkA += pa;
            inkB += pb;
            if (pa || pb) {
                sum += qAbs(pa - pb);
                ++inkPixels;
            }
            if (qAbs(pa - pb) > 24 && !edgeNear(a, x, y) && !edgeNear(b, x, y))
                ++d.offEdge;
        }
    d.meanOnInk = inkPixels ? double(sum) / double(inkPixels) : 0;
    // With no ink in a, the ratio is 1 if b is also empty and 2 otherwise, so an empty render
    // against drawn text fails the 5% check.
    d.inkRatio = inkA ? double(inkB) / double(inkA) : (inkB ? 2 : 1);
    return d;
}

} // namespace

class TestFloating : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void generateImage_data();
    void generateImage();
    void matchesPainter_data();
    void matchesPainter();
    void glyphCacheIsBounded();
    void reshowKeepsImage();
    void placement_data();
    void placement();
    void emptyTextKeepsScale();
    void rePosKeepsScale();
    void windowFlags();
    void transitions();
    void stepsAsideForModalDialogs();
    void moveDoesNotRender();
    void richTextFloatsPlain();
    void opacity();
    void missingCanvas_data();
    void missingCanvas();
    void debugLinesSwitchOff();
    void extremeBox_data();
    void extremeBox();
    void destructorDeletesWindow();
    void followsPanelEditsUndoAndRedo_data();
    void followsPanelEditsUndoAndRedo();

private:
};

void TestFloating::initTestCase()
{
    // The host publishes its configuration object before any caption asks for it.
    QCOMPARE(kx::appConfig(), fixture::publishCanvas());
}

void TestFloating::init()
{
    // Drops entries a test inserted, such as missingCanvas rows, before the canvas is published
    // again.
    config()->values.clear();
    fixture::publishCanvas();
}

void TestFloating::generateImage_data()
{
    QTest::addColumn<QRect>("canvas");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");
    // The expected scale 1.5 is 1920/1280 and 1080/720; a 400 x 100 box then becomes 600 x 150.
    QTest::newRow("1280 x 720 canvas")
        << QRect(0, 0, 1280, 720) << QRect(100, 50, 400, 100) << 1.5 << QSize(600, 150);
    // The expected 1.0 equals the smaller of the ratios 1920/1080 and 1080/1080.
    QTest::newRow("square canvas, nothing centred")
        << QRect(0, 0, 1080, 1080) << QRect(100, 50, 400, 100) << 1.0 << QSize(400, 100);
    QTest::newRow("width truncates")
        << QRect(0, 0, 1280, 720) << QRect(0, 0, 399, 100) << 1.5 << QSize(598, 150);
    // A caption in a font of thousands of points is not rendered into gigabytes.
    QTest::newRow("too wide") << QRect(0, 0, 1280, 720) << QRect(0, 0, 11000, 100) << 1.5
                              << QSize(0, 0);
    // 6000 x 6000 at 1.5 would be 9000 x 9000 pixels; like the too-wide row, the scale is still
    // reported but the image is null.
    QTest::newRow("too many pixels")
        << QRect(0, 0, 1280, 720) << QRect(0, 0, 6000, 6000) << 1.5 << QSize(0, 0);
}

void TestFloating::generateImage()
{
    QFETCH(QRect, canvas);
    QFETCH(QRect, box);
    QFETCH(double, scale);
    QFETCH(QSize, size);
    // Seeded with -1 so the comparison proves generateImage writes the scale even when it returns
    // a null image.
    double s = -1;
    const QImage image =
        kx::FloatTextWidget::generateImage(QStringLiteral("Two\nlines"), QFont(), Qt::red, QColor(),
                                           box, canvas, QRect(0, 0, 1920, 1080), &s);
    QCOMPARE(s, scale);
    QCOMPARE(image.size(), size);
    if (size.isEmpty()) {
        QVERIFY(image.isNull());
        return;
    }
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    // An invalid background colour leaves the image transparent where no glyph lies, such as the
    // bottom-right corner.
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixel(x, y) == qRgba(255, 0, 0, 255);
    QVERIFY(red);

    // A valid background fills the image, checked at the top-right corner, which a single "x" does
    // not reach.
    const QImage filled = kx::FloatTextWidget::generateImage(
        QStringLiteral("x"), QFont(), QColor(), Qt::blue, box, canvas, QRect(0, 0, 1920, 1080), &s);
    QCOMPARE(filled.pixel(filled.width() - 1, 0), qRgb(0, 0, 255));
}

void TestFloating::matchesPainter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<double>("scale");
    const QString latin = QStringLiteral("The quick brown fox jumps over the lazy dog");
    const QString cjk = QStringLiteral("字幕测试，中文字幕显示在桌面上");
    const QString mixed = QStringLiteral("Floating 字幕\nsecond line");
    const QFont sans(QStringLiteral("DejaVu Sans"), 22);
    QFont bold(QStringLiteral("DejaVu Serif"), 36);
    bold.setBold(true);
    QFont italic(QStringLiteral("DejaVu Sans"), 28);
    italic.setItalic(true);
    const QFont hei(QStringLiteral("WenQuanYi Micro Hei"), 30);
    // Sizes below and above what Qt keeps in its own glyph cache, at the host's 1.5 and others.
    for (double s : {1.0, 1.5, 2.0}) {
        for (int points : {12, 22, 48, 100}) {
            QFont f = sans;
            f.setPointSize(points);
            QTest::addRow("latin %dpt x%.1f", points, s) << latin << f << QSize(900, 400) << s;
        }
        QTest::addRow("cjk 22pt x%.1f", s) << cjk << sans << QSize(400, 200) << s;
        QTest::addRow("cjk hei x%.1f", s) << cjk << hei << QSize(500, 300) << s;
    }
    QTest::newRow("mixed, two lines") << mixed << sans << QSize(400, 100) << 1.5;
    QTest::newRow("bold serif, wrapped") << latin << bold << QSize(300, 400) << 1.5;
    QTest::newRow("italic, clipped below") << latin << italic << QSize(400, 50) << 1.5;
    QTest::newRow("tabs and returns")
        << QStringLiteral("a\tb\r\nc") << sans << QSize(300, 100) << 1.5;
    QTest::newRow("box narrower than a word") << latin << sans << QSize(30, 300) << 1.5;
    QFont underlined = sans;
    underlined.setUnderline(true);
    underlined.setStrikeOut(true);
    QTest::newRow("underlined and struck out") << mixed << underlined << QSize(400, 100) << 1.5;
    QFont huge = sans;
    huge.setPointSize(200);
    // Glyphs larger than the font engine renders as bitmaps.
    QTest::newRow("200pt x2.0") << QStringLiteral("Wg字") << huge << QSize(900, 400) << 2.0;
}

void TestFloating::matchesPainter()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(QSize, box);
    QFETCH(double, scale);
    // The canvas is the screen divided by the scale, e.g. 1920/1.5 = 1280 and 1080/1.5 = 720, so
    // generateImage should pick exactly that scale.
    const QRect canvas(0, 0, qRound(1920 / scale), qRound(1080 / scale));
    double s = 0;
    const QImage image = kx::FloatTextWidget::generateImage(text, font, Qt::yellow, QColor(),
                                                            QRect(QPoint(10, 10), box), canvas,
                                                            QRect(0, 0, 1920, 1080), &s);
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    const QImage reference = painted(text, font, Qt::yellow, box, s);
    QCOMPARE(image.size(), reference.size());
    const Difference d = difference(reference, image);
    const QByteArray report = QByteArray("off edge ") + QByteArray::number(d.offEdge) +
                              ", mean on ink " + QByteArray::number(d.meanOnInk, 'f', 1) +
                              ", ink ratio " + QByteArray::number(d.inkRatio, 'f', 3);
    // No difference away from edges, a mean below 32 alpha levels on ink, and total ink within 5%
    // of the QPainter render.
    QVERIFY2(d.offEdge == 0, report);
    QVERIFY2(d.meanOnInk < 32, report);
    QVERIFY2(qAbs(d.inkRatio - 1) < 0.05, report);
    // The glyphs carry the pen's colour.
    bool yellow = false;
    for (int y = 0; y < image.height() && !yellow; ++y)
        for (int x = 0; x < image.width() && !yellow; ++x)
            yellow = image.pixel(x, y) == qRgba(255, 255, 0, 255);
    QVERIFY(yellow);
}

void TestFloating::glyphCacheIsBounded()
{
    kx::GlyphCache &cache = kx::GlyphCache::instance();
    // The cache is a process-wide instance, so its budget is saved and restored, and it is cleared
    // at both ends.
    const int before = cache.maxBytes();
    cache.clear();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    const QRawFont raw = QRawFont::fromFont(font);
    const QVector<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("ABCDEFGHIJKLMNOP"));
    // The last two arguments are phases; passing 1 for the first moves the ink a quarter pixel
    // right, as checked below.
    const kx::GlyphCache::Mask *a = cache.mask(raw, 1.5, glyphs[0], 0, 0);
    QVERIFY(!a->image.isNull());
    QCOMPARE(a->image.format(), QImage::Format_Alpha8);
    // Room for about four masks of this size.
    cache.setMaxBytes(int(a->image.sizeInBytes() + 64) * 4 + 32);
    // Each round adds a new glyph and touches glyph 0 again, and the byte total must stay within
    // the budget after every insertion.
    for (int i = 1; i < glyphs.size(); ++i) {
        cache.mask(raw, 1.5, glyphs[i], 0, 0);
        cache.mask(raw, 1.5, glyphs[0], 0, 0); // drawn all the time, so never the oldest
        QVERIFY(cache.bytes() <= cache.maxBytes());
    }
    // Glyph 0, used every round, and the newest glyph survive; glyph 1, the least recently used,
    // has been evicted.
    QVERIFY(cache.contains(raw, 1.5, glyphs[0], 0, 0));
    QVERIFY(cache.contains(raw, 1.5, glyphs.last(), 0, 0));
    QVERIFY(!cache.contains(raw, 1.5, glyphs[1], 0, 0));
    QVERIFY(cache.count() < glyphs.size());

    // A phase is its own mask: the same ink, a quarter of a pixel further right.
    auto ink = [](const kx::GlyphCache::Mask &m, double *centre) {
        double sum = 0;
        double moment = 0;
        for (int y = 0; y < m.image.height(); ++y)
            for (int x = 0; x < m.image.width(); ++x) {
                // Alpha8 stores one byte per pixel, so x indexes the scanline directly.
                const int v = m.image.constScanLine(y)[x];
                sum += v;
                // Weights each pixel centre, x + 0.5 shifted by the mask offset, so the result is
                // the ink's horizontal centroid in device pixels.
                moment += v * (m.offset.x() + x + 0.5);
            }
        *centre = moment / sum;
        return sum;
    };
    for (qreal scale : {1.0, 1.5, 3.0}) {
        const kx::GlyphCache::Mask whole = *cache.mask(raw, scale, glyphs[0], 0, 0);
        const kx::GlyphCache::Mask quarter = *cache.mask(raw, scale, glyphs[0], 1, 0);
        QCOMPARE(whole.image.format(), QImage::Format_Alpha8);
        QCOMPARE(quarter.image.format(), QImage::Format_Alpha8);
        double at = 0;
        double movedTo = 0;
        const double sum = ink(whole, &at);
        // The phased mask must hold the same ink within 1% and have its centroid 0.25 +/- 0.05
        // pixels further right.
        QVERIFY(qAbs(ink(quarter, &movedTo) / sum - 1) < 0.01);
        QVERIFY2(qAbs(movedTo - at - 0.25) < 0.05, qPrintable(QString::number(movedTo - at)));
    }

    cache.setMaxBytes(before);
    cache.clear();
    QCOMPARE(cache.count(), 0);
}

void TestFloating::reshowKeepsImage()
{
    auto c = makeCaption();
    kx::KX_TextItem *item = c.item.get();
    QVERIFY(play(item, 120));
    // cacheKey identifies the image's data, so an equal key later means the image was reused
    // rather than rendered again.
    const qint64 key = item->floatingWindow()->image().cacheKey();
    // pts 10 lies before the span, so the frame is not drawn and the window is deleted.
    QVERIFY(!play(item, 10));
    QVERIFY(!item->floatingWindow());
    // Back in the span: a new window, the image of the last one.
    QVERIFY(play(item, 130));
    QCOMPARE(item->floatingWindow()->image().cacheKey(), key);
    // A text change must render a new image in the current window.
    item->setPlainText(QStringLiteral("Other"));
    QVERIFY(item->floatingWindow()->image().cacheKey() != key);
}

void TestFloating::placement_data()
{
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QPoint>("pos");
    // The canvas is twice the screen, so s = 0.5.
    QTest::newRow("(100, 50)") << QRect(100, 50, 400, 100) << QPoint(50, 25);
    // -3 x 0.5 = -1.5 rounds up to -1 and 5 x 0.5 = 2.5 to 3, matching qRound in
    // differenceFromCanvas.
    QTest::newRow("-3 rounds half up") << QRect(-3, 5, 40, 10) << QPoint(-1, 3);
    // -2.5 rounds to -2 and -3.5 to -3.
    QTest::newRow("-5") << QRect(-5, -7, 40, 10) << QPoint(-2, -3);
}

void TestFloating::placement()
{
    QFETCH(QRect, box);
    QFETCH(QPoint, pos);
    kx::FloatTextWidget w;
    const QRect screen = w.screenRect();
    QCOMPARE(screen, QGuiApplication::primaryScreen()->geometry());
    w.setText(QStringLiteral("x"), false);
    w.setRect(box, QRect(0, 0, screen.width() * 2, screen.height() * 2), true);
    QVERIFY(w.isVisible());
    QCOMPARE(w.scale(), 0.5);
    QCOMPARE(w.imagePos(), pos);
    // The image size truncates box times 0.5, e.g. 400 x 100 gives 200 x 50.
    QCOMPARE(w.image().size(), QSize(int(box.width() * 0.5), int(box.height() * 0.5)));
}

void TestFloating::emptyTextKeepsScale()
{
    kx::FloatTextWidget w;
    const QRect screen = w.screenRect();
    // A canvas twice the screen gives scale 0.5.
    w.setRect(QRect(10, 10, 100, 40), QRect(0, 0, screen.width() * 2, screen.height() * 2), false);
    w.updateImage();
    QCOMPARE(w.scale(), 0.5);
    // Seeded with 7 to show that empty text yields a null image without writing the scale.
    double s = 7;
    QVERIFY(kx::FloatTextWidget::generateImage(QString(), QFont(), Qt::red, QColor(),
                                               QRect(0, 0, 5, 5), QRect(0, 0, 10, 10), screen, &s)
                .isNull());
    QCOMPARE(s, 7.0);
    // A screen-sized canvas would give 1.0, but with empty text the window keeps 0.5, drops its
    // image and stays visible.
    w.setRect(QRect(10, 10, 100, 40), QRect(0, 0, screen.width(), screen.height()), false);
    w.setText(QString(), true);
    QVERIFY(w.image().isNull());
    QCOMPARE(w.scale(), 0.5);
    QVERIFY(w.isVisible());
}

void TestFloating::rePosKeepsScale()
{
    kx::FloatTextWidget w;
    const QRect screen = w.screenRect();
    w.setText(QStringLiteral("x"), false);
    w.setRect(QRect(100, 50, 40, 10), QRect(0, 0, screen.width() * 2, screen.height() * 2), true);
    const qint64 key = w.image().cacheKey();
    // rePos keeps the old scale 0.5 although the canvas now matches the screen: (200, 60) x 0.5 =
    // (100, 30), with no new render.
    w.rePos(QRect(200, 60, 40, 10), QRect(0, 0, screen.width(), screen.height()));
    QCOMPARE(w.scale(), 0.5);
    QCOMPARE(w.imagePos(), QPoint(100, 30));
    QCOMPARE(w.image().cacheKey(), key);
}

void TestFloating::windowFlags()
{
    kx::FloatTextWidget w;
    const Qt::WindowFlags flags = w.windowFlags();
    // A frameless tool window that stays on top, bypasses the window manager and ignores input.
    for (Qt::WindowType f : {Qt::Tool, Qt::BypassWindowManagerHint, Qt::FramelessWindowHint,
                             Qt::WindowStaysOnTopHint, Qt::WindowTransparentForInput})
        QVERIFY(flags.testFlag(f));
    QVERIFY(w.testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    // The window covers the whole screen at a fixed size; captions are placed inside it by
    // imagePos.
    QCOMPARE(w.size(), w.screenRect().size());
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.pos(), w.screenRect().topLeft());
    QVERIFY(!w.isVisible());
    QVERIFY(w.image().isNull());
    // Before any setText the window holds the text "Hello", is hidden and has no image.
    QCOMPARE(w.text(), QStringLiteral("Hello"));
}

void TestFloating::transitions()
{
    auto c = makeCaption(false);
    kx::KX_TextItem *item = c.item.get();
    // Off: playing inside the span shows nothing.
    QVERIFY(play(item, 120));
    QVERIFY(!item->floatingWindow());

    // Switched on outside the span: shown at once, removed by the next frame.
    QVERIFY(!play(item, 10));
    // Switching on outside the span shows a window at once.
    item->enableFloattext(true);
    QPointer<kx::FloatTextWidget> first = item->floatingWindow();
    QVERIFY(first && first->isVisible());
    // 99 is just before the start of 100, so the frame deletes the window; the QPointer going null
    // proves deletion, not hiding.
    QVERIFY(!play(item, 99));
    QVERIFY(!item->floatingWindow());
    QVERIFY(!first);

    // Armed -> shown inside the span; frames inside keep the same window.
    QVERIFY(play(item, 100));
    QPointer<kx::FloatTextWidget> second = item->floatingWindow();
    QVERIFY(second && second->isVisible());
    // A window hidden by other means is shown again by the next frame inside the span, and the
    // object stays the same.
    second->hide();
    QVERIFY(play(item, 149));
    QCOMPARE(item->floatingWindow(), second.data());
    QVERIFY(second->isVisible());
    // 150 is start plus duration, the first pts outside the half-open span.
    QVERIFY(!play(item, 150));
    QVERIFY(!second);

    // Shown -> off deletes; on again builds a new one.
    QVERIFY(play(item, 120));
    QPointer<kx::FloatTextWidget> third = item->floatingWindow();
    item->enableFloattext(false);
    QVERIFY(!third);
    QVERIFY(!item->floatingWindow());
    item->enableFloattext(true);
    QVERIFY(item->floatingWindow());

    // applyValues only moves the switch.
    c.object->properties.insert_data(kxa::Key::DesktopText, kxa::Value::boolean(false), true);
    item->applyValues();
    QVERIFY(!item->isFloattextEnabled());
    QVERIFY(item->floatingWindow());
    QVERIFY(play(item, 120));
    QVERIFY(!item->floatingWindow());
}

// A modal dialog is never covered by the desktop copy: the copy hides while one is open, also
// through frames played meanwhile, and shows again when it closes. Other windows leave it be.
void TestFloating::stepsAsideForModalDialogs()
{
    auto c = makeCaption();
    kx::KX_TextItem *item = c.item.get();
    QVERIFY(play(item, 120));
    QPointer<kx::FloatTextWidget> w = item->floatingWindow();
    QVERIFY(w && w->isVisible());

    // A modeless dialog leaves the copy shown.
    QDialog modeless;
    modeless.show();
    QCoreApplication::processEvents();
    QVERIFY(w->isVisible());
    modeless.hide();

    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    // Hiding happens through the event loop, so the check retries until it holds; isWanted stays
    // true while the copy is stepped aside.
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(w->isWanted());
    // A frame played while the modal dialog is open keeps the same window and does not show it.
    QVERIFY(play(item, 121));
    QCoreApplication::processEvents();
    QCOMPARE(item->floatingWindow(), w.data());
    QVERIFY(!w->isVisible());
    dialog.accept();
    QTRY_VERIFY(w->isVisible());

    // The same for a dialog run in its own event loop.
    bool hiddenMeanwhile = false;
    QDialog running;
    // The zero-delay timer fires inside exec's nested event loop, so the check runs while the
    // dialog is modal.
    QTimer::singleShot(0, &running, [&] {
        QTRY_VERIFY(!w->isVisible());
        hiddenMeanwhile = true;
        running.reject();
    });
    running.exec();
    QVERIFY(hiddenMeanwhile);
    QTRY_VERIFY(w->isVisible());

    // Leaving the span while hidden leaves nothing to come back.
    dialog.show();
    QTRY_VERIFY(!w->isVisible());
    // Leaving the span deletes the hidden window, so closing the dialog brings nothing back.
    QVERIFY(!play(item, 10));
    QVERIFY(!w);
    dialog.accept();
}

void TestFloating::moveDoesNotRender()
{
    auto c = makeCaption();
    kx::KX_TextItem *item = c.item.get();
    QVERIFY(play(item, 120));
    kx::FloatTextWidget *w = item->floatingWindow();
    QVERIFY(w && !w->image().isNull());
    const qint64 key = w->image().cacheKey();
    const QPoint before = w->imagePos();
    const double s = w->scale();

    // Moves the caption by (40, 10) on the canvas; the window only shifts by the rounded scaled
    // offsets and keeps its image.
    item->setPosAndRect(QPointF(340, 210), item->rect(), QPointF(), QPointF(), 0, 1);
    QCOMPARE(w->image().cacheKey(), key);
    QCOMPARE(w->imagePos(), QPoint(before.x() + qRound(40 * s), before.y() + qRound(10 * s)));

    item->alignItemPositionToRaster(100, 100);
    QCOMPARE(w->image().cacheKey(), key);
    QCOMPARE(c.object->position, QPointF(300, 200));

    // A text change renders anew in the same window and passes the new text on.
    item->setPlainText(QStringLiteral("changed"));
    QVERIFY(w->image().cacheKey() != key);
    QCOMPARE(w->text(), QStringLiteral("changed"));
    QCOMPARE(item->floatingWindow(), w);
}

void TestFloating::richTextFloatsPlain()
{
    auto c = makeCaption();
    kx::KX_TextItem *item = c.item.get();
    item->enableFloattext(true);
    // Markup is dropped: the window receives the plain text, the inner item's font and its colour.
    item->setHtml(QStringLiteral("<b>bold</b> and <i>italic</i>"));
    kx::FloatTextWidget *w = item->floatingWindow();
    QCOMPARE(w->text(), QStringLiteral("bold and italic"));
    QCOMPARE(w->textFont(), item->innerTextItem()->font());
    QCOMPARE(w->color().rgb(), item->innerTextItem()->defaultTextColor().rgb());
    // The box is the text's extent on the canvas.
    const QRectF box = item->innerTextItem()->mapRectToItem(fixture::canvas(),
                                                            item->innerTextItem()->boundingRect());
    QCOMPARE(w->itemRect(), box.toRect());
    QCOMPARE(w->canvasRect(), QRect(0, 0, 1280, 720));
}

void TestFloating::opacity()
{
    auto c = makeCaption();
    kx::KX_TextItem *item = c.item.get();
    item->enableFloattext(true);
    kx::FloatTextWidget *w = item->floatingWindow();
    const qint64 key = w->image().cacheKey();
    // Opacity 0.5 becomes alpha 0.5 in the colour and forces a new render, whose most opaque pixel
    // is 0.5 x 255 = 127.5, so 127 or 128.
    item->setOpacity(0.5);
    QVERIFY(qAbs(w->color().alphaF() - 0.5) < 1e-3);
    QVERIFY(w->image().cacheKey() != key);
    int alpha = 0;
    for (int y = 0; y < w->image().height(); ++y)
        for (int x = 0; x < w->image().width(); ++x)
            alpha = qMax(alpha, qAlpha(w->image().pixel(x, y)));
    QVERIFY2(qAbs(alpha - 128) <= 1, qPrintable(QString::number(alpha)));
}

void TestFloating::missingCanvas_data()
{
    const kxa::Value canvasItem = kxa::Value::pointer(fixture::canvas());
    const kxa::Value canvasRect = kxa::Value::rectangle(QRectF(0, 0, 1280, 720));
    QTest::addColumn<kxa::Value>("item");
    QTest::addColumn<kxa::Value>("rect");
    QTest::addColumn<QByteArray>("message");
    // Each row gives the debug message expected when the caption is shown with that configuration.
    QTest::newRow("no canvas item") << kxa::Value() << canvasRect << QByteArray("No canvas");
    QTest::newRow("no canvas rect") << canvasItem << kxa::Value() << QByteArray("No canvas rect");
    QTest::newRow("zero height") << canvasItem << kxa::Value::rectangle(QRectF(0, 0, 1280, 0))
                                 << QByteArray("No canvas rect");
    // Entries of the wrong type read as absent.
    QTest::newRow("wrong types") << kxa::Value::integer(12345) << kxa::Value::text("0,0,1280,720")
                                 << QByteArray("No canvas");
}

void TestFloating::missingCanvas()
{
    QFETCH(kxa::Value, item);
    QFETCH(kxa::Value, rect);
    QFETCH(QByteArray, message);
    config()->values.clear();
    // A None value means the key is left out rather than inserted empty.
    if (item.type() != kxa::Value::None)
        config()->values.insert_data(kxa::ConfigKey::CanvasItem, item, true);
    if (rect.type() != kxa::Value::None)
        config()->values.insert_data(kxa::ConfigKey::CanvasRect, rect, true);
    // The accessors return the canvas pointer only for a Pointer value and the rect only for a
    // Rectangle value; a zero-height rectangle is still returned, yet the row expects "No canvas
    // rect".
    QCOMPARE(kx::configCanvasItem(), item.type() == kxa::Value::Pointer
                                         ? static_cast<QGraphicsItem *>(fixture::canvas())
                                         : nullptr);
    QCOMPARE(kx::configCanvasRect(),
             rect.type() == kxa::Value::Rectangle ? rect.toRect() : QRectF());

    auto c = makeCaption();
    // Both debug messages must be emitted, a screen line and the row's message, or QTest reports
    // the expectation as unmet.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^FloatTextWidget screen")));
    QTest::ignoreMessage(QtDebugMsg, message.constData());
    c.item->enableFloattext(true);
    kx::FloatTextWidget *w = c.item->floatingWindow();
    // Without a usable canvas the window is still created and visible but holds no image.
    QVERIFY(w && w->isVisible());
    QVERIFY(w->image().isNull());
    // Moving afterwards runs the move path with the canvas still absent.
    c.item->setPosAndRect(QPointF(1, 1), c.item->rect(), QPointF(), QPointF(), 0, 1);
}

void TestFloating::debugLinesSwitchOff()
{
    // Static because a message handler must be a captureless function, so the lambda cannot
    // capture a local.
    static int lines = 0;
    lines = 0;
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &) {
            if (qstrcmp(context.category, "textitem.floattext") == 0)
                ++lines;
        });
    // Restores the filter rules and the previous handler when the scope ends, including an early
    // return from a failed QCOMPARE.
    const auto restore = qScopeGuard([previous] {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
    });
    // With the configuration empty there is no canvas, so enabling emits exactly two lines in the
    // category.
    config()->values.clear();
    auto c = makeCaption();
    c.item->enableFloattext(true); // "FloatTextWidget screen", then "No canvas"
    QCOMPARE(lines, 2);

    // Turning off the category's debug level stops both lines, so the count stays at 2 after
    // another enable.
    QLoggingCategory::setFilterRules(QStringLiteral("textitem.floattext.debug=false"));
    c.item->enableFloattext(false);
    c.item->enableFloattext(true);
    QVERIFY(c.item->floatingWindow());
    QCOMPARE(lines, 2);
}

void TestFloating::extremeBox_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("scaled");
    QTest::addColumn<bool>("shown");
    // Non-finite positions yield no image; the scaled column drives setScaleAble and shown says
    // whether an image is expected.
    QTest::newRow("NaN position") << QPointF(nan, 200) << QSizeF(400, 100) << false << false;
    QTest::newRow("infinite position") << QPointF(300, -inf) << QSizeF(400, 100) << false << false;
    QTest::newRow("NaN size, scaled") << QPointF(300, 200) << QSizeF(nan, 100) << true << false;
    QTest::newRow("infinite size, scaled")
        << QPointF(300, 200) << QSizeF(inf, inf) << true << false;
    // Finite: placed far off the screen, or too large to render, but never undefined.
    QTest::newRow("1e10 position") << QPointF(1e10, -1e10) << QSizeF(400, 100) << false << true;
    QTest::newRow("1e300 size, scaled")
        << QPointF(300, 200) << QSizeF(1e300, 1e300) << true << false;
}

void TestFloating::extremeBox()
{
    QFETCH(QPointF, position);
    QFETCH(QSizeF, size);
    QFETCH(bool, scaled);
    QFETCH(bool, shown);
    auto c = makeCaption();
    // The new position and size are written to the stored object and taken up by update before the
    // copy is switched on.
    c.object->position = position;
    c.object->rect.setSize(size);
    c.item->setScaleAble(scaled);
    c.item->update();
    c.item->enableFloattext(true);
    QVERIFY(c.item->floatingWindow());
    QCOMPARE(!c.item->floatingWindow()->image().isNull(), shown);

    // Moved there from a sane place: the image that was shown goes.
    auto sane = makeCaption();
    sane.item->enableFloattext(true);
    QVERIFY(!sane.item->floatingWindow()->image().isNull());
    sane.item->setScaleAble(scaled);
    // The rect is centred on the item's origin with the given size.
    sane.item->setPosAndRect(position, QRectF(QPointF(-size.width() / 2, -size.height() / 2), size),
                             QPointF(), QPointF(), 0, 1);
    sane.item->update();
    // Only non-finite positions are required to clear the image the sane caption had shown.
    if (!std::isfinite(position.x()) || !std::isfinite(position.y()))
        QVERIFY(sane.item->floatingWindow()->image().isNull());
}

void TestFloating::destructorDeletesWindow()
{
    auto c = makeCaption();
    c.item->enableFloattext(true);
    QPointer<kx::FloatTextWidget> w = c.item->floatingWindow();
    QVERIFY(w);
    // Destroying the item must delete its floating window too, which the QPointer observes.
    c.item.reset();
    QVERIFY(!w);
}

void TestFloating::followsPanelEditsUndoAndRedo_data()
{
    QTest::addColumn<bool>("scaled");
    QTest::newRow("natural size") << false;
    QTest::newRow("scaled to the box") << true;
}

void TestFloating::followsPanelEditsUndoAndRedo()
{
    QFETCH(bool, scaled);
    auto c = makeCaption();
    kx::KX_TextItem *item = c.item.get();
    item->setScaleAble(scaled);
    item->update();
    // Builds the shared edit panel; its text field and font-size box are found by object name.
    item->menuForEdit();
    auto *edit = kx::KX_TextItem::s_menu->findChild<QPlainTextEdit *>(
        QLatin1String(PanelName::PlainTextEdit));
    auto *sizes =
        kx::KX_TextItem::s_menu->findChild<QComboBox *>(QLatin1String(PanelName::ComboBoxFontSize));
    QVERIFY(edit && sizes);
    const QString before = edit->toPlainText();
    // Panel edits go onto the model's undo stack, so undo and redo replay them through the item.
    QUndoStack *undo = c.ownModel->undoStack();

    // Each step acts in turn and the window must then match the canvas exactly; the step name
    // labels a failure.
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"showing", [&] { QVERIFY(play(item, 120)); }},
        {"appending", [&] { edit->setPlainText(before + QStringLiteral(" WWWWWWWW")); }},
        {"undo", [&] { undo->undo(); }},
        {"redo", [&] { undo->redo(); }},
        {"undo again", [&] { undo->undo(); }},
        {"a larger font", [&] { sizes->setEditText(QStringLiteral("40")); }},
        {"undoing the font", [&] { undo->undo(); }},
        {"redoing the font", [&] { undo->redo(); }},
        // The host loads other stored values into the caption.
        {"loading",
         [&] {
             c.object->properties.insert_data(kxa::Key::Content, kxa::Value::text("W"), true);
             item->applyValues();
             item->update();
         }},
    };
    for (const auto &[step, act] : steps) {
        act();
        const QString difference = differenceFromCanvas(item, fixture::canvas());
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("after %1: %2").arg(QLatin1String(step), difference)));
    }
}

// QTEST_MAIN creates the application the widgets need; the moc include is required because the
// class is declared in this .cpp file.
QTEST_MAIN(TestFloating)
#include "tst_floating.moc"
