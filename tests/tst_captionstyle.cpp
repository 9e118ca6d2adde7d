// Captions with a style: what the canvas and the desktop copy draw, the Style group of the text
// panel, and the built-in templates that carry a style. Captions without one must not change.
#include "floattext/floattextwidget.h"
#include "host/project/projectfile.h"
#include "item/captionrenderer.h"
#include "item/captionstyle.h"
#include "item/fl_textitem.h"
#include "item/glyphpieces.h"
#include "item/shadowmask.h"
#include "kxalib/stylekeys.h"
#include "menu/kxtextmenu.h"
#include "menu/panelnames.h"
#include "tests/panelfixture.h"
#include "tests/captionfixture.h"
#include "tests/tablerows.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QSpinBox>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtMath>
#include <QtTest>
#include <algorithm>

using Keys = QVector<QPair<QByteArray, kxa::Value>>;
using Snapshot = QPair<int, int>;
using Snapshots = QList<Snapshot>;
// Registering Keys and Snapshots as meta-types lets QTest::addColumn and QFETCH carry them as data
// columns; without it the _data slots would not compile.
Q_DECLARE_METATYPE(Keys)
Q_DECLARE_METATYPE(Snapshots)

namespace {

namespace Key = kxa::Key;

// Short wrappers keep the long key lists in the data rows readable; each just forwards to the
// kxa::Value factory.
kxa::Value integer(qint64 v)
{
    return kxa::Value::integer(v);
}

kxa::Value color(QRgb rgba)
{
    return kxa::Value::color(rgba);
}

// Opaque colours in 0xAARRGGBB form; the top byte is alpha, so each of these is fully opaque.
const QRgb Red = 0xFFFF0000u, Blue = 0xFF0000FFu, Green = 0xFF00FF00u;

// A bound caption with the snapshots its own scene model records.
struct Caption : fixture::Caption
{
    // Every (action, code) pair the caption's own model reports through snapshotTaken, in the
    // order reported; tests clear it after setup and compare it with the list they expect.
    Snapshots snapshots;

    // The inner text item that draws the caption; most pixel checks paint it on its own, in its
    // own coordinates.
    kx::FL_TextItem *text() const { return item->innerTextItem(); }
    QUndoStack *undo() const { return ownModel->undoStack(); }
};

// Builds a caption lasting 100 at (400, 300) with the given box, DejaVu Sans at pointSize and red
// text. The extra keys are inserted after these defaults, so a row that passes Content or Color
// replaces the default one, which plainCaptionUnchanged and the panel rows rely on.
std::unique_ptr<kxa::DObject> captionObject(const QString &text, const Keys &keys,
                                            const QSizeF &box, int pointSize = 40)
{
    std::unique_ptr<kxa::DObject> o = fixture::captionObject();
    o->user->duration = 100;
    o->rect.setSize(box);
    o->position = QPointF(400, 300);
    o->properties.insert_data(Key::Content, kxa::Value::text(text.toUtf8()), true);
    o->properties.insert_data(
        Key::Font,
        kxa::Value::text(QFont(QStringLiteral("DejaVu Sans"), pointSize).toString().toUtf8(),
                         kxa::Value::Font),
        true);
    o->properties.insert_data(Key::Color, color(Red), true);
    for (const auto &k : keys)
        o->properties.insert_data(k.first.constData(), k.second, true);
    return o;
}

// Binds the object to a model and item, then records the model's snapshots on the caption. The
// lambda captures the heap address of the Caption, which stays the same when the unique_ptr is
// returned or moved.
std::unique_ptr<Caption> bind(std::unique_ptr<kxa::DObject> object)
{
    auto c = std::make_unique<Caption>();
    // Assigning into the base part keeps the derived snapshots member that bindCaption knows
    // nothing about.
    static_cast<fixture::Caption &>(*c) = fixture::bindCaption(std::move(object));
    Caption *raw = c.get();
    QObject::connect(c->ownModel.get(), &kxa::SceneModel::snapshotTaken,
                     [raw](int action, int code) { raw->snapshots << Snapshot(action, code); });
    return c;
}

// Defaults used by most tests: a 600 by 200 box at 40 points.
std::unique_ptr<Caption> makeCaption(const QString &text, const Keys &keys = {},
                                     const QSizeF &box = QSizeF(600, 200), int pointSize = 40)
{
    return bind(captionObject(text, keys, box, pointSize));
}

// An item painted alone; area is in the item's coordinates and has whole-pixel corners.
QImage paintArea(QGraphicsItem *item, const QRect &area)
{
    // The item's point area.topLeft() lands on pixel (0, 0): with area starting at (-324, -124)
    // the item point (-324, -124) is drawn at the image's corner. The exposed rect is the whole
    // bounding rect, so the paint never clips to a partial exposure.
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    QStyleOptionGraphicsItem option;
    option.exposedRect = item->boundingRect();
    item->paint(&painter, &option, nullptr);
    return image;
}

// Smallest whole-pixel rect holding r, grown by margin on every side. For r at (-300.4, -60.2)
// sized 600.8 by 120.4, toAlignedRect gives (-301, -61) sized 602 by 122, and a margin of 24 makes
// (-325, -85) sized 650 by 170.
QRect around(const QRectF &r, int margin = 24)
{
    return r.toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

// Union of every pixel whose alpha reaches minAlpha; a null rect means nothing at all was drawn,
// which several tests check against.
QRect inkRect(const QImage &image, int minAlpha = 1)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= minAlpha)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// Rows of ink separated by empty rows: one band per line of text.
QVector<QRect> lineBands(const QImage &image)
{
    QVector<QRect> bands;
    QRect band;
    for (int y = 0; y < image.height(); ++y) {
        QRect row;
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                row |= QRect(x, y, 1, 1);
        if (!row.isNull()) {
            band |= row;
        } else if (!band.isNull()) {
            bands << band;
            band = QRect();
        }
    }
    // Ink that reaches the image's last row leaves a band still open after the loop; it is kept
    // here.
    if (!band.isNull())
        bands << band;
    return bands;
}

// For each pixel the distance to the nearest pixel of at least minAlpha, up to limit.
QVector<qreal> distanceToInk(const QImage &image, int limit, int minAlpha)
{
    const int w = image.width(), h = image.height();
    QVector<qreal> d(w * h, limit + 1.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (qAlpha(image.pixel(x, y)) < minAlpha)
                continue;
            for (int dy = -limit; dy <= limit; ++dy)
                for (int dx = -limit; dx <= limit; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (px < 0 || py < 0 || px >= w || py >= h)
                        continue;
                    qreal &slot = d[py * w + px];
                    slot = qMin(slot, qSqrt(qreal(dx * dx + dy * dy)));
                }
        }
    return d;
}

// True only when all four channels, alpha included, lie within tolerance of want.
bool near(QRgb pixel, QRgb want, int tolerance = 40)
{
    return qAbs(qRed(pixel) - qRed(want)) <= tolerance &&
           qAbs(qGreen(pixel) - qGreen(want)) <= tolerance &&
           qAbs(qBlue(pixel) - qBlue(want)) <= tolerance &&
           qAbs(qAlpha(pixel) - qAlpha(want)) <= tolerance;
}

// Relative luminance of an opaque colour, as the contrast ratio of WCAG defines it.
qreal luminance(QRgb c)
{
    const auto channel = [](int v) {
        const qreal s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : qPow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// Takes a copy because nth_element reorders it. An empty list gives 0; with an even count the
// upper middle value is returned: {1, 5, 3, 9} gives 5, the element at index 2 once ordered.
qreal median(QVector<qreal> v)
{
    if (v.isEmpty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

using fixture::child;
using fixture::panel;

// Answers the colour dialog the panel is about to open.
void answerColourDialog(const QColor &chosen)
{
    // A zero timer queued before the click that opens the dialog: the click blocks in the dialog's
    // modal loop, which then runs this timer. When no colour dialog is the active modal widget at
    // that moment, the timer does nothing.
    QTimer::singleShot(0, [chosen] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->setCurrentColor(chosen);
        dialog->accept();
    });
}

// How panelWiring drives a row's control: a spin box value, a plain click, or a click whose colour
// dialog is answered.
enum Fire { SetValue, Click, ColourDialog };

// A control of the Style group: fired on a caption that already stores given, it takes one
// snapshot (or none) and stores key with type and value.
struct PanelRow
{
    // Row name as shown by QtTest.
    const char *name;
    // Keys stored on the caption before the control is fired.
    Keys given;
    // Object name of the control, looked up through fixture::child.
    const char *widget;
    Fire fire;
    // The spin box value for SetValue or the QColor for ColourDialog; unused by Click.
    QVariant input;
    const char *key;
    qint32 type; // Value::None: nothing stored
    // Expected stored value: the integer, the boolean as 0 or 1, or the colour's rgba.
    qint64 stored;
    // Expected snapshots; an empty list means the store must stay as it was and the row stops
    // after the type check.
    Snapshots snapshots;
};

} // namespace

// Lets a whole PanelRow travel as one column and come back through QFETCH.
Q_DECLARE_METATYPE(PanelRow)

class TestCaptionStyle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    // Every _data slot fills the table for the slot of the same name without the suffix; QtTest
    // runs that slot once per row.
    void plainCaptionUnchanged_data();
    void plainCaptionUnchanged();
    void plainStoreUnchanged();

    void outlineUnderFill_data();
    void outlineUnderFill();
    void shadowOffset_data();
    void shadowOffset();
    void shadowBlur();
    void blurLeavesOutlineSharp();
    void boxCoversLines_data();
    void boxCoversLines();
    void alignment_data();
    void alignment();
    void wrapping_data();
    void wrapping();
    void bottomEdgeGrowsUpward();
    void drawingInsideBounds_data();
    void drawingInsideBounds();
    void desktopCopyMatchesCanvas_data();
    void desktopCopyMatchesCanvas();
    void desktopCopyFollowsStyle();
    void damagedValuesClamped();

    void panelWiring_data();
    void panelWiring();
    void typedValueIsOneStep();
    void loadingFillsWithoutWriting();

    void templateReadable_data();
    void templateReadable();

    void renderingFollowsEveryChange_data();
    void renderingFollowsEveryChange();
    void renderingFollowsPlaceAndScale_data();
    void renderingFollowsPlaceAndScale();
    void renderingsKeptWithinBudget();
    void desktopCopyKeptByRenderer_data();
    void desktopCopyKeptByRenderer();
    void glyphsInPiecesAsDrawnWhole_data();
    void glyphsInPiecesAsDrawnWhole();
    void halfSizeShadowCloseToExact_data();
    void halfSizeShadowCloseToExact();

private:
    // An 800 by 600 item standing for the canvas; captions map their rects into it and the desktop
    // copy measures itself against its rect.
    QGraphicsRectItem m_canvas{0, 0, 800, 600};
};

void TestCaptionStyle::initTestCase()
{
    // The offscreen screen is 800 x 600: a canvas of that size puts the desktop copy at scale 1.
    fixture::publishCanvas()->setCanvas(&m_canvas, m_canvas.rect());
}

// Three plain cases: Latin text, two lines with CJK in half-transparent yellow, and style keys
// whose values, as the test asserts, still leave the caption plain: zero widths and offsets, and a
// box colour whose alpha byte is 0.
void TestCaptionStyle::plainCaptionUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QRgb>("rgba");
    QTest::newRow("latin") << "Plain caption" << Keys{} << Red;
    QTest::newRow("cjk, two lines") << "第一行字幕\nsecond line" << Keys{} << 0x80FFFF00u;
    QTest::newRow("keys that draw nothing")
        << "Plain caption"
        << Keys{{Key::OutlineWidth, integer(0)},  {Key::OutlineColor, color(Blue)},
                {Key::ShadowOffsetX, integer(0)}, {Key::ShadowBlur, integer(0)},
                {Key::ShadowColor, color(Green)}, {Key::BoxColor, color(0x0000FF00u)},
                {Key::BoxPadding, integer(12)},   {Key::TextWrap, kxa::Value::boolean(false)}}
        << Red;
}

void TestCaptionStyle::plainCaptionUnchanged()
{
    QFETCH(QString, text);
    QFETCH(Keys, keys);
    QFETCH(QRgb, rgba);
    // Appended last, so it replaces the red that captionObject stores.
    keys << qMakePair(QByteArray(Key::Color), color(rgba));
    auto c = makeCaption(text, keys);
    // The stored keys must all fold into a plain style before any pixel is compared.
    QVERIFY(c->text()->captionStyle().isPlain());

    // The renderer with the extension switched off: the text item Qt gives.
    QGraphicsTextItem reference;
    // The reference is a bare Qt text item with the same font, colour and text, so any difference
    // in size, place or pixels comes from the caption module.
    reference.setFont(c->text()->font());
    reference.setDefaultTextColor(QColor::fromRgba(rgba));
    reference.setPlainText(text);
    QCOMPARE(c->text()->boundingRect(), reference.boundingRect());
    // The text is centred on the caption's origin: a reference 300 wide and 60 high puts it at
    // (-150, -30).
    QCOMPARE(c->text()->pos(), QPointF(-reference.boundingRect().width() / 2,
                                       -reference.boundingRect().height() / 2));
    const QRect area = around(reference.boundingRect());
    const QImage ours = paintArea(c->text(), area);
    // Pixel for pixel equal, not merely close.
    QCOMPARE(ours, paintArea(&reference, area));
    // Guards against both sides painting nothing, which would also compare equal.
    QVERIFY(!inkRect(ours).isNull());

    // The desktop copy: the plain rendering of the caption's box, as without any style.
    c->object->properties.insert_data(Key::DesktopText, kxa::Value::boolean(true), true);
    c->item->applyValues();
    c->item->setDeskfloattext(true);
    kx::FloatTextWidget *window = c->item->floatingWindow();
    QVERIFY(window);
    // The copy's rect is the reference text's rect mapped into canvas coordinates and rounded to
    // whole pixels.
    QCOMPARE(window->itemRect(),
             c->text()->mapRectToItem(&m_canvas, reference.boundingRect()).toRect());
    // Receives the scale the generator works out; the test reads the image only.
    double s = 0;
    // The copy's colour carries the caption's opacity in place of its own alpha.
    const QImage expected = kx::FloatTextWidget::generateImage(
        text, c->text()->font(), QColor(qRed(rgba), qGreen(rgba), qBlue(rgba)), QColor(),
        window->itemRect(), m_canvas.rect().toRect(), window->screenRect(), &s);
    QVERIFY(!expected.isNull());
    QCOMPARE(window->image(), expected);
}

// The copy is written before binding because bind takes the object away; the bytes written then
// are the yardstick.
void TestCaptionStyle::plainStoreUnchanged()
{
    // Stored data of a caption without style keys: byte for byte what it was, after all the
    // module does with it.
    auto object = captionObject(QStringLiteral("存储不变"), {}, QSizeF(500, 120));
    object->properties.insert_data(Key::DesktopText, kxa::Value::boolean(true), true);
    ProjectData before;
    before.captions.push_back(std::make_unique<kxa::DObject>(*object));
    const QByteArray bytes = projectfile::write(before);

    auto c = bind(std::move(object));
    // Each call exercises a path the module touches: loading the panel, the desktop copy, a
    // repaint and re-reading the values.
    c->item->menuForEdit();
    c->item->setDeskfloattext(true);
    c->item->update();
    c->item->applyValues();
    QVERIFY(c->item->floatingWindow());
    // None of those steps may record an undo snapshot.
    QCOMPARE(c->snapshots, Snapshots{});
    ProjectData after;
    after.captions.push_back(std::make_unique<kxa::DObject>(*c->object));
    QCOMPARE(projectfile::write(after), bytes);
    // Clears the shared panel's item, as every test that opened the panel does at its end.
    panel()->loadItem(nullptr);
}

void TestCaptionStyle::outlineUnderFill_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("1 px") << "HIL" << 1;
    QTest::newRow("3 px") << "HIL" << 3;
    QTest::newRow("6 px, CJK") << "字幕工" << 6;
}

// At 60 points the stems are wide enough to hold pixels that are fully inside the fill.
void TestCaptionStyle::outlineUnderFill()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    auto plain = makeCaption(text, {}, QSizeF(600, 200), 60);
    auto styled =
        makeCaption(text, {{Key::OutlineWidth, integer(width)}, {Key::OutlineColor, color(Blue)}},
                    QSizeF(600, 200), 60);
    // The outline must not move or resize the laid-out text.
    QCOMPARE(styled->text()->textRect(), plain->text()->textRect());
    const QRect area = around(styled->text()->boundingRect());
    const QImage fill = paintArea(plain->text(), area);
    const QImage ours = paintArea(styled->text(), area);
    // Distance to pixels of at least half alpha, measured up to width + 3.
    const QVector<qreal> distance = distanceToInk(fill, width + 3, 128);

    // Fill pixels that are fully opaque must match exactly; empty pixels 1 to width - 0.5 away
    // must be near blue; pixels further than width + 2 must stay empty. Antialiased pixels in
    // between are left unchecked. For width 3 the ring spans distances 1 to 2.5 and beyond starts
    // past 5.
    int stems = 0, ring = 0, beyond = 0;
    for (int y = 0; y < fill.height(); ++y)
        for (int x = 0; x < fill.width(); ++x) {
            const int alpha = qAlpha(fill.pixel(x, y));
            const qreal d = distance[y * fill.width() + x];
            if (alpha == 255) {
                // Inside a stem the fill is all there is: the outline lies under it.
                QCOMPARE(ours.pixel(x, y), fill.pixel(x, y));
                ++stems;
            } else if (alpha == 0 && d >= 1 && d <= width - 0.5) {
                QVERIFY2(near(ours.pixel(x, y), Blue, 60),
                         qPrintable(QStringLiteral("no outline at %1,%2").arg(x).arg(y)));
                ++ring;
            } else if (d > width + 2) {
                QCOMPARE(qAlpha(ours.pixel(x, y)), 0);
                ++beyond;
            }
        }
    QVERIFY(stems > 100);
    QVERIFY(beyond > 100);
    // A 1 px outline leaves no distance between 1 and 0.5, so its ring count is not required.
    QVERIFY(width < 2 || ring > 50);
}

void TestCaptionStyle::shadowOffset_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("right and down") << QPoint(6, 4);
    QTest::newRow("left and down") << QPoint(-5, 3);
    QTest::newRow("up") << QPoint(0, -7);
}

// A pixel that is empty in the fill but whose source p - offset is fully inside a glyph must show
// green. A pixel whose source and that source's four neighbours are all empty must stay
// transparent. With offset (6, 4), pixel (106, 54) takes its source at (100, 50).
void TestCaptionStyle::shadowOffset()
{
    QFETCH(QPoint, offset);
    const QString text = QStringLiteral("HIL 字");
    auto plain = makeCaption(text, {}, QSizeF(600, 200), 60);
    auto styled = makeCaption(text,
                              {{Key::ShadowOffsetX, integer(offset.x())},
                               {Key::ShadowOffsetY, integer(offset.y())},
                               {Key::ShadowColor, color(Green)}},
                              QSizeF(600, 200), 60);
    const QRect area = around(styled->text()->boundingRect());
    const QImage fill = paintArea(plain->text(), area);
    const QImage ours = paintArea(styled->text(), area);
    // Points outside the image read as empty, so shifted sources near the border simply fall out
    // of both classes.
    const auto alpha = [&fill](const QPoint &p) {
        return fill.rect().contains(p) ? qAlpha(fill.pixel(p)) : 0;
    };
    int shadow = 0, clear = 0;
    for (int y = 0; y < fill.height(); ++y)
        for (int x = 0; x < fill.width(); ++x) {
            const QPoint p(x, y);
            if (alpha(p) != 0)
                continue;
            if (alpha(p - offset) == 255) {
                QVERIFY2(near(ours.pixel(p), Green),
                         qPrintable(QStringLiteral("no shadow at %1,%2").arg(x).arg(y)));
                ++shadow;
            } else if (alpha(p - offset) == 0 && alpha(p - offset + QPoint(1, 0)) == 0 &&
                       alpha(p - offset - QPoint(1, 0)) == 0 &&
                       alpha(p - offset + QPoint(0, 1)) == 0 &&
                       alpha(p - offset - QPoint(0, 1)) == 0) {
                QCOMPARE(qAlpha(ours.pixel(p)), 0);
                ++clear;
            }
        }
    QVERIFY(shadow > 50);
    QVERIFY(clear > 1000);
}

// With no offset the blur must leave partly transparent pixels 2 to 4 pixels from the glyphs and
// nothing beyond 11. The limit of 12 leaves unreached pixels at 13, which also count as beyond.
void TestCaptionStyle::shadowBlur()
{
    const QString text = QStringLiteral("HIL");
    const int blur = 8;
    auto plain = makeCaption(text, {}, QSizeF(600, 200), 60);
    auto styled =
        makeCaption(text, {{Key::ShadowBlur, integer(blur)}, {Key::ShadowColor, color(Green)}},
                    QSizeF(600, 200), 60);
    const QRect area = around(styled->text()->boundingRect());
    const QImage fill = paintArea(plain->text(), area);
    const QImage ours = paintArea(styled->text(), area);
    const QVector<qreal> distance = distanceToInk(fill, blur + 4, 1);
    int soft = 0;
    for (int y = 0; y < fill.height(); ++y)
        for (int x = 0; x < fill.width(); ++x) {
            const qreal d = distance[y * fill.width() + x];
            const int a = qAlpha(ours.pixel(x, y));
            if (d >= 2 && d <= blur / 2)
                soft += a > 0 && a < 255;
            else if (d > blur + 3)
                QCOMPARE(a, 0);
        }
    // A blurred shadow fades out around the glyphs instead of ending at their edge.
    QVERIFY(soft > 100);
}

// A 120 px offset puts the whole shadow below the text, so rows down to two below the outlined ink
// can be compared exactly with the caption drawn without it.
void TestCaptionStyle::blurLeavesOutlineSharp()
{
    // A blurred shadow far below the text: the outline and the fill are exactly what they are
    // without the shadow, sharp edges and all; only the shadow is soft.
    const QString text = QStringLiteral("HIL");
    const Keys outline{{Key::OutlineWidth, integer(4)}, {Key::OutlineColor, color(Blue)}};
    auto sharp = makeCaption(text, outline, QSizeF(600, 200), 60);
    auto blurred = makeCaption(text,
                               outline + Keys{{Key::ShadowOffsetY, integer(120)},
                                              {Key::ShadowBlur, integer(8)},
                                              {Key::ShadowColor, color(Green)}},
                               QSizeF(600, 200), 60);
    QCOMPARE(blurred->text()->textRect(), sharp->text()->textRect());
    const QRect area = around(blurred->text()->boundingRect());
    const QImage ours = paintArea(blurred->text(), area);
    const QImage without = paintArea(sharp->text(), area);
    const QRect ink = inkRect(without);
    // The ink must be tall enough that the exact comparison covers real glyphs.
    QVERIFY(ink.height() > 40);
    int compared = 0, soft = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const int a = qAlpha(ours.pixel(x, y));
            if (y <= ink.bottom() + 2) {
                QCOMPARE(ours.pixel(x, y), without.pixel(x, y));
                compared += qAlpha(without.pixel(x, y)) > 0;
            } else {
                soft += a > 0 && a < 255;
            }
        }
    // Enough inked pixels were compared exactly, and below them enough soft shadow pixels were
    // found.
    QVERIFY(compared > 500);
    QVERIFY(soft > 100);
}

void TestCaptionStyle::boxCoversLines_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("radius");
    QTest::newRow("no padding") << 0 << 0;
    QTest::newRow("8 px") << 8 << 0;
    QTest::newRow("16 px, round corners") << 16 << 6;
}

// Each line's band is grown by padding - 1 per side, leaving one pixel for the box's antialiased
// edge. With padding 8, a band at (100, 20) sized 200 by 30 becomes (93, 13) sized 214 by 44. With
// padding 0 the check shrinks to the band's inside.
void TestCaptionStyle::boxCoversLines()
{
    QFETCH(int, padding);
    QFETCH(int, radius);
    const QString text = QStringLiteral("LONGER LINE\nSHORT");
    auto plain = makeCaption(text, {}, QSizeF(600, 200), 40);
    auto styled = makeCaption(text,
                              {{Key::BoxColor, color(Green)},
                               {Key::BoxPadding, integer(padding)},
                               {Key::BoxRadius, integer(radius)}},
                              QSizeF(600, 200), 40);
    const QRect area = around(styled->text()->boundingRect());
    const QImage fill = paintArea(plain->text(), area);
    const QImage ours = paintArea(styled->text(), area);
    // Bands come from the plain fill, so they mark the glyphs alone and not the box.
    const QVector<QRect> bands = lineBands(fill);
    QCOMPARE(bands.size(), 2);
    // Every line's ink plus the padding lies on the box (corners rounded off aside).
    for (const QRect &band : bands) {
        const QRect covered = band.adjusted(-padding + 1, -padding + 1, padding - 1, padding - 1);
        for (int y = covered.top(); y <= covered.bottom(); ++y)
            for (int x = covered.left(); x <= covered.right(); ++x) {
                // Squares radius by radius at the four corners of the checked rect are skipped,
                // where the rounding may leave them open.
                const bool corner = (x - covered.left() < radius || covered.right() - x < radius) &&
                                    (y - covered.top() < radius || covered.bottom() - y < radius);
                if (!corner)
                    QVERIFY2(qAlpha(ours.pixel(x, y)) == 255,
                             qPrintable(QStringLiteral("box missing at %1,%2").arg(x).arg(y)));
            }
    }
    // The box fits each line: beside the short line, past its padding, there is nothing.
    const QRect &shortLine = bands[1];
    // One average character width of slack, past the padding, covers the last glyph's side
    // bearing.
    const int slack = QFontMetrics(plain->text()->font()).averageCharWidth();
    const int y = shortLine.center().y();
    for (int x = shortLine.right() + padding + slack; x < ours.width(); ++x)
        QCOMPARE(qAlpha(ours.pixel(x, y)), 0);
    // The checked stretch lies where the first line's box would reach, so an empty stretch shows
    // the boxes follow each line instead of forming one shared rectangle.
    QVERIFY(shortLine.right() + padding + slack < bands[0].right());
}

void TestCaptionStyle::alignment_data()
{
    QTest::addColumn<int>("align"); // -1: none stored
    QTest::addColumn<bool>("wrap");
    // Where each line's ink starts and ends across the caption's 700 pixel box: at its left
    // edge (L), centred on the caption (C), at its right edge (R); "natural" lines start
    // together and the widest is centred.
    QTest::addColumn<QString>("expected");
    // Indexed by align + 1, so -1 picks "none" and "natural".
    const char *const names[] = {"none", "left", "centre", "right"};
    const char *const expected[] = {"natural", "L", "C", "R"};
    for (int align = -1; align <= 2; ++align)
        for (const bool wrap : {false, true})
            QTest::addRow("%s%s", names[align + 1], wrap ? ", wrapped" : "")
                << align
                << wrap
                // Wrapped lines have the box's width even without a stored alignment.
                << QString::fromLatin1(align < 0 && wrap ? "L" : expected[align + 1]);
}

// Lines take their place inside the caption's box whether or not they wrap.
void TestCaptionStyle::alignment()
{
    QFETCH(int, align);
    QFETCH(bool, wrap);
    QFETCH(QString, expected);
    const qreal boxWidth = 700;
    Keys keys{{Key::TextWrap, kxa::Value::boolean(wrap)}};
    if (align >= 0)
        keys << qMakePair(QByteArray(Key::TextAlign), integer(align));
    // A one-letter line above a ten-letter one, so natural placement, with both lines starting
    // together, differs from centring each line.
    auto c = makeCaption(QStringLiteral("I\nIIIIIIIIII"), keys, QSizeF(boxWidth, 200), 40);
    // In the caption's coordinates, where the box runs from -350 to 350.
    const QRect area = around(c->text()->boundingRect(), 0);
    const QVector<QRect> bands = lineBands(paintArea(c->text(), area));
    QCOMPARE(bands.size(), 2);
    // Turns an image column into caption coordinates: image x plus area.left() gives the text
    // item's x, and adding the item's pos gives the caption's. With area.left() at 0 and pos().x()
    // at -350, column 10 is at -340.
    const qreal dx = area.left() + c->text()->pos().x();
    const qreal margin = c->text()->document()->documentMargin();
    // Glyphs stand off their advance by a side bearing.
    const qreal slack = margin + QFontMetrics(c->text()->font()).averageCharWidth() / 2.0;
    for (const QRect &band : bands) {
        // band.right() is the last inked column, so one is added for the ink's outer edge.
        const qreal left = band.left() + dx, right = band.right() + 1 + dx;
        const QString where = QStringLiteral("ink from %1 to %2").arg(left).arg(right);
        if (expected == QLatin1String("L"))
            QVERIFY2(left >= -boxWidth / 2 && left <= -boxWidth / 2 + slack, qPrintable(where));
        else if (expected == QLatin1String("R"))
            QVERIFY2(right <= boxWidth / 2 && right >= boxWidth / 2 - slack, qPrintable(where));
        else if (expected == QLatin1String("C"))
            QVERIFY2(qAbs((left + right) / 2) <= 2, qPrintable(where));
    }
    // Natural lines start within a pixel of each other, the wider second line is centred, and the
    // text keeps its own width, well under half the box.
    if (expected == QLatin1String("natural")) {
        QVERIFY(qAbs(bands[0].left() - bands[1].left()) <= 1);
        const qreal widest = (bands[1].left() + bands[1].right() + 1) / 2.0 + dx;
        QVERIFY2(qAbs(widest) <= 2, qPrintable(QString::number(widest)));
        QVERIFY(c->text()->textRect().width() < boxWidth / 2);
    } else {
        // Any stored alignment, or wrapping, gives the text exactly the box's width.
        QCOMPARE(c->text()->textRect().width(), boxWidth);
    }
}

void TestCaptionStyle::wrapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("boxWidth");
    QTest::newRow("latin, 300") << "the quick brown fox jumps over the lazy dog once more" << 300.0;
    QTest::newRow("cjk, 250") << "字幕需要在任何画面上都清楚可读而且自动换行" << 250.0;
    QTest::newRow("one long word, 200") << "Donaudampfschifffahrtsgesellschaftskapitän" << 200.0;
}

// Wrapped text takes the box's width; its ink, in text item coordinates, stays from 0 up to that
// width, and it breaks into at least two lines.
void TestCaptionStyle::wrapping()
{
    QFETCH(QString, text);
    QFETCH(qreal, boxWidth);
    auto c =
        makeCaption(text, {{Key::TextWrap, kxa::Value::boolean(true)}}, QSizeF(boxWidth, 100), 28);
    QCOMPARE(c->text()->textRect().width(), boxWidth);
    const QRect area = around(c->text()->boundingRect());
    const QImage ours = paintArea(c->text(), area);
    // Shifted back into the text item's coordinates, where the box runs from 0 to boxWidth.
    const QRect ink = inkRect(ours).translated(area.topLeft());
    QVERIFY2(ink.left() >= 0 && ink.right() < boxWidth,
             qPrintable(QStringLiteral("ink from %1 to %2").arg(ink.left()).arg(ink.right())));
    QVERIFY(lineBands(ours).size() >= 2);

    // A wider box takes the lines apart again, and the text stays centred on the caption.
    c->object->rect.setWidth(4000);
    c->item->update();
    QCOMPARE(lineBands(paintArea(c->text(), around(c->text()->boundingRect()))).size(), 1);
    // -2000 is half of 4000: even with one line the wrapped text keeps the new box's width and is
    // centred on the caption.
    QCOMPARE(c->text()->pos().x(), -2000.0);
}

// A caption on its box's bottom edge keeps its last line there; more lines grow upward. The
// desktop copy is placed from the same text item.
void TestCaptionStyle::bottomEdgeGrowsUpward()
{
    auto c = makeCaption(
        QStringLiteral("one line"),
        {{Key::TextWrap, kxa::Value::boolean(true)}, {Key::TextBottom, kxa::Value::boolean(true)}},
        QSizeF(400, 100), 28);
    // The laid-out text in the caption's coordinates; a box 100 high runs from -50 to 50.
    auto textBox = [&] { return c->text()->mapRectToParent(c->text()->textRect()); };
    QCOMPARE(textBox().bottom(), 50.0);
    const QRectF one = textBox();
    // One line does not fill the box, so its top lies below the box's top edge.
    QVERIFY(one.top() > -50);

    c->item->setPlainText(QStringLiteral("one line\ntwo lines\nthree"));
    c->item->update();
    QCOMPARE(textBox().bottom(), 50.0);
    // The top has moved up by more than one line's height, so at least two new lines grew above.
    QVERIFY(textBox().top() < one.top() - one.height());

    // A taller box moves the text down with its bottom edge.
    c->object->rect.setHeight(300);
    c->item->update();
    QCOMPARE(textBox().bottom(), 150.0);

    // Without the key the text is centred, as before.
    c->object->properties.remove(Key::TextBottom);
    // Without applyValues the removed key would not reach the text item.
    c->item->applyValues();
    c->item->update();
    QCOMPARE(textBox().center().y(), 0.0);
}

void TestCaptionStyle::drawingInsideBounds_data()
{
    QTest::addColumn<Keys>("keys");
    QTest::newRow("outline") << Keys{{Key::OutlineWidth, integer(8)}};
    QTest::newRow("shadow far off") << Keys{{Key::ShadowOffsetX, integer(-30)},
                                            {Key::ShadowOffsetY, integer(25)},
                                            {Key::ShadowBlur, integer(10)}};
    QTest::newRow("wide box") << Keys{{Key::BoxColor, color(0x80000000u)},
                                      {Key::BoxPadding, integer(40)},
                                      {Key::BoxRadius, integer(20)}};
    QTest::newRow("everything, centred and wrapped")
        << Keys{{Key::OutlineWidth, integer(3)},     {Key::ShadowOffsetX, integer(4)},
                {Key::ShadowOffsetY, integer(4)},    {Key::ShadowBlur, integer(6)},
                {Key::BoxColor, color(0x80000000u)}, {Key::BoxPadding, integer(10)},
                {Key::TextAlign, integer(1)},        {Key::TextWrap, kxa::Value::boolean(true)}};
}

// The margin of 80 catches ink that might fall outside the bounding rect, which the test forbids.
// The ink is shifted back into item coordinates before comparing.
void TestCaptionStyle::drawingInsideBounds()
{
    QFETCH(Keys, keys);
    auto c = makeCaption(QStringLiteral("Bounds hold all\n字幕 drawn"), keys, QSizeF(400, 100));
    const QRectF bounds = c->text()->boundingRect();
    const QRect area = around(bounds, 80);
    const QRect ink = inkRect(paintArea(c->text(), area)).translated(area.topLeft());
    QVERIFY(!ink.isNull());
    QVERIFY2(bounds.contains(QRectF(ink)),
             qPrintable(QStringLiteral("ink %1,%2 %3x%4 outside %5,%6 %7x%8")
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())
                            .arg(bounds.x())
                            .arg(bounds.y())
                            .arg(bounds.width())
                            .arg(bounds.height())));
    // The caption is still placed by its text: the text is centred, whatever the style adds.
    const QRectF text = c->text()->textRect();
    // pos is worked out from textRect, not boundingRect, so outline, shadow or box do not move the
    // text.
    QCOMPARE(c->text()->pos(), QPointF(-text.width() / 2, -text.height() / 2));
}

void TestCaptionStyle::desktopCopyMatchesCanvas_data()
{
    // The same style rows, each also shown on the desktop.
    drawingInsideBounds_data();
}

void TestCaptionStyle::desktopCopyMatchesCanvas()
{
    QFETCH(Keys, keys);
    // Appended so the desktop copy is on from the start.
    keys << qMakePair(QByteArray(Key::DesktopText), kxa::Value::boolean(true));
    auto c = makeCaption(QStringLiteral("The desktop copy\n看起来一样"), keys, QSizeF(400, 100));
    // Whole-pixel corners, so that both sides sample the same pixel grid.
    const QPointF corner = c->text()->mapRectToItem(&m_canvas, c->text()->boundingRect()).topLeft();
    // Moves the caption by the fractional part of its corner: a corner at (183.4, 247.7) gives a
    // difference of (0.4, -0.3), and subtracting it lands the corner on (183, 248).
    c->object->position -= corner - QPointF(qRound(corner.x()), qRound(corner.y()));
    c->item->update();
    c->item->setDeskfloattext(true);
    const kx::FloatTextWidget *window = c->item->floatingWindow();
    QVERIFY(window);
    // initTestCase made the canvas the screen's size, so the copy is drawn at scale 1.
    QCOMPARE(window->scale(), 1.0);
    const QImage copy = window->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!copy.isNull());

    // The item is rendered through a scene at the copy's place and size; it is removed before the
    // scene goes, since a QGraphicsScene deletes the items it still holds and this one is owned by
    // the unique_ptr.
    QGraphicsScene scene;
    scene.addItem(c->item.get());
    QImage canvas(copy.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    scene.render(&painter, QRectF(canvas.rect()), QRectF(window->imagePos(), copy.size()));
    painter.end();
    scene.removeItem(c->item.get());

    // Alike but for the antialiasing of an edge here and there.
    int differ = 0;
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x)
            differ += !near(copy.pixel(x, y), canvas.pixel(x, y), 8);
    // At most one pixel in a thousand may differ by more than 8 in any channel: a 500 by 200 copy
    // allows 100.
    QVERIFY2(differ <= copy.width() * copy.height() / 1000,
             qPrintable(QStringLiteral("%1 pixels differ").arg(differ)));
    // The canvas side must hold real text, not two blank images that match.
    QVERIFY(inkRect(canvas).width() > copy.width() / 2);
}

void TestCaptionStyle::desktopCopyFollowsStyle()
{
    // The same text and font, styled and plain by turns: the copy shows each, never a stale one.
    auto c = makeCaption(QStringLiteral("Same words"),
                         {{Key::DesktopText, kxa::Value::boolean(true)}}, QSizeF(400, 100));
    c->item->menuForEdit();
    c->item->setDeskfloattext(true);
    const kx::FloatTextWidget *window = c->item->floatingWindow();
    QVERIFY(window);
    const QImage plain = window->image();
    // Two edits apart in time, so that they stay two steps.
    qint64 now = 0;
    // A clock the test moves by hand, so the two spin box edits fall more than MergeInterval apart
    // and are kept as separate undo steps.
    c->ownModel->setClock([&now] { return now; });
    child<QSpinBox>(PanelName::SpinBoxOutlineWidth)->setValue(4);
    now += kxa::SceneModel::MergeInterval + 1;
    QVERIFY(!window->captionStyle().isPlain());
    const QImage outlined = window->image();
    // An outline makes the copy larger than the plain one.
    QVERIFY(outlined.size() != plain.size());
    child<QSpinBox>(PanelName::SpinBoxOutlineWidth)->setValue(6);
    // The second edit must redraw the copy, not reuse the first outlined image.
    QVERIFY(window->image() != outlined);
    // Each undo must bring back the matching earlier image, ending with the plain one.
    c->undo()->undo();
    QCOMPARE(window->image(), outlined);
    c->undo()->undo();
    QVERIFY(window->captionStyle().isPlain());
    QCOMPARE(window->image(), plain);
    panel()->loadItem(nullptr);
}

// Values outside their ranges are brought to the limits kxa::Style declares, a negative blur
// becomes 0, and an alignment of 77 ends up as right. A boolean key stored as text is also
// included.
void TestCaptionStyle::damagedValuesClamped()
{
    // A damaged project asks for absurd sizes and unknown alignments; what is drawn stays bounded.
    auto c = makeCaption(QStringLiteral("x"), {{Key::OutlineWidth, integer(1LL << 40)},
                                               {Key::ShadowBlur, integer(-5)},
                                               {Key::ShadowOffsetX, integer(-(1LL << 50))},
                                               {Key::BoxPadding, integer(1LL << 33)},
                                               {Key::TextAlign, integer(77)},
                                               {Key::TextWrap, kxa::Value::text("yes")}});
    const kx::CaptionStyle &s = c->text()->captionStyle();
    QCOMPARE(s.outlineWidth, int(kxa::Style::OutlineWidth.maximum));
    QCOMPARE(s.shadowBlur, 0);
    QCOMPARE(s.shadowOffset.x(), int(kxa::Style::ShadowOffsetX.minimum));
    QCOMPARE(s.boxPadding, int(kxa::Style::BoxPadding.maximum));
    QCOMPARE(s.align, kx::CaptionStyle::AlignRight);
    // Even with the largest padding and outline allowed, the bounds stay under 3000 wide and
    // painting still yields an image.
    QVERIFY(c->text()->boundingRect().width() < 3000);
    QVERIFY(!paintArea(c->text(), around(c->text()->boundingRect())).isNull());
}

void TestCaptionStyle::panelWiring_data()
{
    // Given keys that make a caption outlined, shadowed or boxed, so that choosing a colour for
    // that part changes what is drawn.
    const Keys outlined{{Key::OutlineWidth, integer(3)}};
    const Keys shadowed{{Key::ShadowOffsetX, integer(3)}};
    const Keys boxed{{Key::BoxColor, color(0x80000000u)}};
    const Keys twoLines{{Key::Content, kxa::Value::text("one\nline two")}};
    const Keys longText{{Key::Content, kxa::Value::text("a caption long enough to wrap")}};
    const QColor blueish(0, 0, 255, 200), halfBlack(0, 0, 0, 128);
    // A row's expected snapshot list: one property snapshot carrying the control's own code.
    const auto edit = [](int code) { return Snapshots{{kxa::Undo_Property, code}}; };
    // Rows whose expected snapshots are empty, outline colour unchanged and left again, must leave
    // the whole store as before; left again also expects the Integer type that its given TextAlign
    // of 0 already stores.
    const PanelRow rows[] = {
        {"outline width",
         {},
         PanelName::SpinBoxOutlineWidth,
         SetValue,
         4,
         Key::OutlineWidth,
         kxa::Value::Integer,
         4,
         edit(kxa::Undo_OutlineWidth)},
        {"outline colour", outlined, PanelName::OutlineColorButton, ColourDialog, blueish,
         Key::OutlineColor, kxa::Value::Color, blueish.rgba(), edit(kxa::Undo_OutlineColor)},
        // Choosing what an absent key already means writes nothing.
        {"outline colour unchanged",
         outlined,
         PanelName::OutlineColorButton,
         ColourDialog,
         QColor(Qt::black),
         Key::OutlineColor,
         kxa::Value::None,
         0,
         {}},
        {"shadow x",
         {},
         PanelName::SpinBoxShadowX,
         SetValue,
         5,
         Key::ShadowOffsetX,
         kxa::Value::Integer,
         5,
         edit(kxa::Undo_ShadowOffsetX)},
        {"shadow y",
         {},
         PanelName::SpinBoxShadowY,
         SetValue,
         -3,
         Key::ShadowOffsetY,
         kxa::Value::Integer,
         -3,
         edit(kxa::Undo_ShadowOffsetY)},
        {"shadow blur",
         {},
         PanelName::SpinBoxShadowBlur,
         SetValue,
         6,
         Key::ShadowBlur,
         kxa::Value::Integer,
         6,
         edit(kxa::Undo_ShadowBlur)},
        {"shadow colour", shadowed, PanelName::ShadowColorButton, ColourDialog, QColor(Qt::green),
         Key::ShadowColor, kxa::Value::Color, QColor(Qt::green).rgba(),
         edit(kxa::Undo_ShadowColor)},
        // Without a box any colour is new, the dialog's first one too.
        {"box colour",
         {},
         PanelName::BoxColorButton,
         ColourDialog,
         halfBlack,
         Key::BoxColor,
         kxa::Value::Color,
         halfBlack.rgba(),
         edit(kxa::Undo_BoxColor)},
        {"box padding", boxed, PanelName::SpinBoxBoxPadding, SetValue, 12, Key::BoxPadding,
         kxa::Value::Integer, 12, edit(kxa::Undo_BoxPadding)},
        {"box corners", boxed, PanelName::SpinBoxBoxRadius, SetValue, 5, Key::BoxRadius,
         kxa::Value::Integer, 5, edit(kxa::Undo_BoxRadius)},
        {"centre",
         twoLines,
         PanelName::AlignCenterButton,
         Click,
         {},
         Key::TextAlign,
         kxa::Value::Integer,
         1,
         edit(kxa::Undo_TextAlign)},
        {"right",
         twoLines,
         PanelName::AlignRightButton,
         Click,
         {},
         Key::TextAlign,
         kxa::Value::Integer,
         2,
         edit(kxa::Undo_TextAlign)},
        // Without a stored alignment the lines are not left in the box yet.
        {"left",
         twoLines,
         PanelName::AlignLeftButton,
         Click,
         {},
         Key::TextAlign,
         kxa::Value::Integer,
         0,
         edit(kxa::Undo_TextAlign)},
        {"left again",
         twoLines + Keys{{Key::TextAlign, integer(0)}},
         PanelName::AlignLeftButton,
         Click,
         {},
         Key::TextAlign,
         kxa::Value::Integer,
         0,
         {}},
        {"wrap",
         longText,
         PanelName::CheckBoxWrap,
         Click,
         {},
         Key::TextWrap,
         kxa::Value::Boolean,
         1,
         edit(kxa::Undo_TextWrap)},
    };
    // Each entry becomes one data row, which panelWiring fetches as row.
    fixture::addRows(rows);
}

void TestCaptionStyle::panelWiring()
{
    QFETCH(PanelRow, row);
    auto c = makeCaption(QStringLiteral("caption"), row.given, QSizeF(300, 100));
    // Loads the caption into the panel; the snapshots that loading may cause are cleared so only
    // the fired control's are compared.
    c->item->menuForEdit();
    c->snapshots.clear();
    const kxa::DObject before = *c->object;
    const QRect area = around(c->text()->boundingRect(), 60);
    // The text as drawn and where on the caption: aligning a line to the box's left may move
    // only the text.
    const auto seen = [&] { return qMakePair(paintArea(c->text(), area), c->text()->pos()); };
    const auto look = seen();
    QWidget *w = child<QWidget>(row.widget);
    QVERIFY(w);
    // Spin boxes are read by value, every other control by its checked state, so undo can be
    // checked against what the panel showed.
    const char *property = qobject_cast<QSpinBox *>(w) ? "value" : "checked";
    const QVariant shown = w->property(property);

    switch (row.fire) {
    case SetValue:
        // The cast assumes the row names a spin box whenever it fires SetValue, and a button for
        // the other two kinds.
        static_cast<QSpinBox *>(w)->setValue(row.input.toInt());
        break;
    case Click:
        static_cast<QAbstractButton *>(w)->click();
        break;
    case ColourDialog:
        // Queued before the click, because the click does not return until the dialog is closed.
        answerColourDialog(row.input.value<QColor>());
        static_cast<QAbstractButton *>(w)->click();
        break;
    }

    QCOMPARE(c->snapshots, row.snapshots);
    // A default kxa::Value is the fallback, so an absent key reads back with the None type a no-op
    // row expects.
    const kxa::Value v = c->object->get_data(row.key, kxa::Value(), false);
    QCOMPARE(v.type(), row.type);
    if (row.snapshots.isEmpty()) {
        QVERIFY(kxa::sameState(*c->object, before));
        return;
    }
    // Colours compare by rgba and every other value by integer; a wrap stored true compares as 1.
    QCOMPARE(row.type == kxa::Value::Color ? qint64(v.toRgba()) : v.toInt(), row.stored);
    // Shown at once, and as the store says.
    QCOMPARE(c->text()->captionStyle(), kx::CaptionStyle::fromObject(c->object.get()));
    QVERIFY(seen() != look);

    // One step, undone and redone whole: store, canvas and panel.
    QCOMPARE(c->undo()->count(), 1);
    c->undo()->undo();
    QVERIFY(kxa::sameState(*c->object, before));
    QCOMPARE(c->text()->captionStyle(), kx::CaptionStyle::fromObject(&before));
    QVERIFY(seen() == look);
    QCOMPARE(w->property(property), shown);
    c->undo()->redo();
    QCOMPARE(c->object->get_data(row.key, kxa::Value(), false), v);
    QVERIFY(seen() != look);
    panel()->loadItem(nullptr);
}

// Typing the digits records nothing; only Return commits them, as exactly one snapshot with the
// pair written out, and stores 12.
void TestCaptionStyle::typedValueIsOneStep()
{
    auto c = makeCaption(QStringLiteral("caption"));
    c->item->menuForEdit();
    c->snapshots.clear();
    auto *spin = child<QSpinBox>(PanelName::SpinBoxShadowBlur);
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("12"));
    QCOMPARE(c->snapshots, Snapshots{});
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(c->snapshots, (Snapshots{{2, 204}}));
    QCOMPARE(c->object->get_data(Key::ShadowBlur, kxa::Value(), false).toInt(), 12);
    panel()->loadItem(nullptr);
}

void TestCaptionStyle::loadingFillsWithoutWriting()
{
    auto styled =
        makeCaption(QStringLiteral("styled"), {{Key::OutlineWidth, integer(5)},
                                               {Key::OutlineColor, color(Blue)},
                                               {Key::ShadowOffsetX, integer(-4)},
                                               {Key::ShadowOffsetY, integer(6)},
                                               {Key::ShadowBlur, integer(7)},
                                               {Key::ShadowColor, color(Green)},
                                               {Key::BoxColor, color(0x80000000u)},
                                               {Key::BoxPadding, integer(9)},
                                               {Key::BoxRadius, integer(3)},
                                               {Key::TextAlign, integer(2)},
                                               {Key::TextWrap, kxa::Value::boolean(true)}});
    auto plain = makeCaption(QStringLiteral("plain"));
    // Copies taken before any panel loading, for comparing afterwards.
    const kxa::DObject styledBefore = *styled->object, plainBefore = *plain->object;

    const struct
    {
        const char *name;
        int styled, plain;
    } spins[] = {{PanelName::SpinBoxOutlineWidth, 5, 0}, {PanelName::SpinBoxShadowX, -4, 0},
                 {PanelName::SpinBoxShadowY, 6, 0},      {PanelName::SpinBoxShadowBlur, 7, 0},
                 {PanelName::SpinBoxBoxPadding, 9, 0},   {PanelName::SpinBoxBoxRadius, 3, 0}};
    // Two rounds, switching back and forth, so each load must fill every control again rather than
    // keep what the other caption left.
    for (int round = 0; round < 2; ++round) {
        styled->item->menuForEdit();
        for (const auto &s : spins)
            QCOMPARE(child<QSpinBox>(s.name)->value(), s.styled);
        QVERIFY(child<QToolButton>(PanelName::AlignRightButton)->isChecked());
        QVERIFY(!child<QToolButton>(PanelName::AlignLeftButton)->isChecked());
        QVERIFY(child<QCheckBox>(PanelName::CheckBoxWrap)->isChecked());

        plain->item->menuForEdit();
        // A caption without style keys shows 0 in every spin box.
        for (const auto &s : spins)
            QCOMPARE(child<QSpinBox>(s.name)->value(), s.plain);
        // Nothing stored, none of the three drawn: no button is down.
        for (const char *button : {PanelName::AlignLeftButton, PanelName::AlignCenterButton,
                                   PanelName::AlignRightButton})
            QVERIFY2(!child<QToolButton>(button)->isChecked(), button);
        QVERIFY(!child<QCheckBox>(PanelName::CheckBoxWrap)->isChecked());
    }
    // Loading only fills the panel: no snapshots on either caption and both stores unchanged.
    QCOMPARE(styled->snapshots, Snapshots{});
    QCOMPARE(plain->snapshots, Snapshots{});
    QVERIFY(kxa::sameState(*styled->object, styledBefore));
    QVERIFY(kxa::sameState(*plain->object, plainBefore));
    // The plain store's style keys still read back with type 0 after both rounds.
    for (const char *key : {Key::OutlineWidth, Key::TextAlign, Key::TextWrap, Key::BoxPadding})
        QCOMPARE(plain->object->get_data(key, kxa::Value(), false).type(), 0);
    panel()->loadItem(nullptr);
}

void TestCaptionStyle::templateReadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("without");
    QTest::addColumn<QRgb>("frame");
    QTest::addColumn<qreal>("least");
    QTest::addColumn<qreal>("most");
    // WCAG asks 4.5 : 1 of small text and 3 : 1 of large text; captions are large text.
    QTest::newRow("subtitle over white")
        << "subtitle" << QStringList() << 0xFFFFFFFFu << 7.0 << 21.0;
    QTest::newRow("subtitle over black")
        << "subtitle" << QStringList() << 0xFF000000u << 7.0 << 21.0;
    QTest::newRow("boxed over white")
        << "subtitle in a box" << QStringList() << 0xFFFFFFFFu << 3.0 << 21.0;
    QTest::newRow("boxed over black")
        << "subtitle in a box" << QStringList() << 0xFF000000u << 3.0 << 21.0;
    // The measure tells: without its outline the white subtitle vanishes on white.
    QTest::newRow("subtitle without outline over white")
        << "subtitle" << QStringList{Key::OutlineWidth} << 0xFFFFFFFFu << 1.0 << 1.2;
}

void TestCaptionStyle::templateReadable()
{
    QFETCH(QString, name);
    QFETCH(QStringList, without);
    QFETCH(QRgb, frame);
    QFETCH(qreal, least);
    QFETCH(qreal, most);

    QFile file(QStringLiteral(":/sample/templates.textitem"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    ProjectData sample;
    QString error;
    kx::DText_User user;
    // The sample templates file is read through the same project reader the editor uses; a failed
    // read shows the reader's error.
    QVERIFY2(projectfile::read(file.readAll(), &user, &sample, &error), qPrintable(error));
    const auto found = std::find_if(sample.templates.begin(), sample.templates.end(),
                                    [&name](const auto &t) { return t->name == name; });
    QVERIFY(found != sample.templates.end());

    // A caption made from the template as the editor makes it.
    const auto make = [&](const QStringList &drop) {
        auto o =
            captionObject(QStringLiteral("Readable on any picture, 字幕"), {}, QSizeF(480, 120));
        // The template's properties replace the whole set, so the content is stored again after,
        // and only then are the row's keys dropped.
        o->properties = (*found)->properties;
        o->properties.insert_data(Key::Content,
                                  kxa::Value::text("Readable on any picture, 字幕 清楚"), true);
        for (const QString &key : drop)
            o->properties.remove(key.toLatin1().constData());
        return bind(std::move(o));
    };
    auto caption = make(without);
    // Where the glyphs are: the same caption with its fill alone.
    auto fillOnly = make({Key::OutlineWidth, Key::ShadowOffsetX, Key::ShadowOffsetY,
                          Key::ShadowBlur, Key::BoxColor});
    // Both captions must lay the text out alike for the glyph mask to line up with the styled
    // drawing.
    QCOMPARE(fillOnly->text()->textRect(), caption->text()->textRect());

    const QRect area = around(caption->text()->boundingRect());
    QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
    // The picture is filled with the frame colour and the caption drawn over it, so luminance is
    // read from opaque colours.
    picture.fill(frame);
    {
        QPainter painter(&picture);
        painter.drawImage(0, 0, paintArea(caption->text(), area));
    }
    const QImage glyphs = paintArea(fillOnly->text(), area);
    // Glyph pixels are those at half alpha or more, measured up to 3 away.
    const QVector<qreal> distance = distanceToInk(glyphs, 3, 128);
    QVector<qreal> inside, outside;
    // The border row and column are skipped so x + 1 stays inside the image.
    for (int y = 1; y < glyphs.height() - 1; ++y)
        for (int x = 1; x < glyphs.width() - 1; ++x) {
            const int a = qAlpha(glyphs.pixel(x, y));
            const qreal d = distance[y * glyphs.width() + x];
            const qreal l = luminance(picture.pixel(x, y));
            // Inside samples are fully opaque glyph pixels whose right neighbour is not, on the
            // stem's edge; outside samples are empty pixels within 2 of a glyph, where the
            // outline, box or picture shows.
            if (a == 255 && qAlpha(glyphs.pixel(x + 1, y)) < 255)
                inside << l;
            else if (a == 0 && d <= 2)
                outside << l;
        }
    QVERIFY(inside.size() > 50);
    QVERIFY(outside.size() > 50);
    // Medians hold against stray antialiased samples on either side.
    const qreal a = median(inside), b = median(outside);
    // The ratio of the lighter to the darker luminance, each plus 0.05: white against black gives
    // 1.05 over 0.05, which is 21, the largest possible.
    const qreal contrast = (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
    QVERIFY2(contrast >= least && contrast <= most,
             qPrintable(QStringLiteral("contrast %1 : 1").arg(contrast)));
}

// A styled caption is rendered once and drawn from what was kept until anything it depends on
// changes: then it looks as the same caption made afresh.
Keys keptLook()
{
    // Outline, shadow and a half-transparent box at once, so every styled part is part of what is
    // kept.
    return {{Key::OutlineWidth, integer(3)},     {Key::OutlineColor, color(Blue)},
            {Key::ShadowOffsetX, integer(4)},    {Key::ShadowOffsetY, integer(4)},
            {Key::ShadowBlur, integer(4)},       {Key::ShadowColor, color(Green)},
            {Key::BoxColor, color(0x80000000u)}, {Key::BoxPadding, integer(6)}};
}

void TestCaptionStyle::renderingFollowsEveryChange_data()
{
    QTest::addColumn<Keys>("change");
    const QByteArray font = QFont(QStringLiteral("DejaVu Sans"), 44).toString().toUtf8();
    QTest::newRow("text") << Keys{{Key::Content, kxa::Value::text("Kept <i>twice</i>")}};
    QTest::newRow("markup") << Keys{{Key::Markup, kxa::Value::boolean(true)}};
    QTest::newRow("font") << Keys{{Key::Font, kxa::Value::text(font, kxa::Value::Font)}};
    QTest::newRow("colour") << Keys{{Key::Color, color(0xFF00FFFFu)}};
    QTest::newRow("outline width") << Keys{{Key::OutlineWidth, integer(5)}};
    QTest::newRow("outline colour") << Keys{{Key::OutlineColor, color(Red)}};
    QTest::newRow("shadow offset") << Keys{{Key::ShadowOffsetX, integer(-3)}};
    QTest::newRow("shadow blur") << Keys{{Key::ShadowBlur, integer(9)}};
    QTest::newRow("shadow colour") << Keys{{Key::ShadowColor, color(0xFFFF00FFu)}};
    QTest::newRow("box colour") << Keys{{Key::BoxColor, color(0xC0FFFFFFu)}};
    QTest::newRow("box padding") << Keys{{Key::BoxPadding, integer(14)}};
    QTest::newRow("box radius") << Keys{{Key::BoxRadius, integer(8)}};
    QTest::newRow("alignment") << Keys{{Key::TextAlign, integer(2)}};
    QTest::newRow("wrapping") << Keys{{Key::TextWrap, kxa::Value::boolean(true)}};
}

void TestCaptionStyle::renderingFollowsEveryChange()
{
    QFETCH(Keys, change);
    const QString text = QStringLiteral("Kept <i>once</i>\nand drawn again");
    auto c = makeCaption(text, keptLook(), QSizeF(360, 150), 36);
    // Cleared after the caption is made, so the byte count that follows comes from this paint
    // alone.
    kx::CaptionRenderer::clearCache();
    const QRect area = around(c->text()->boundingRect(), 40);
    const QImage first = paintArea(c->text(), area);
    const qint64 kept = kx::CaptionRenderer::cachedBytes();
    QVERIFY(kept > 0);
    // A second paint matches the first and adds no bytes: it was drawn from what was kept.
    QCOMPARE(paintArea(c->text(), area), first);
    QCOMPARE(kx::CaptionRenderer::cachedBytes(), kept);

    for (const auto &k : change)
        c->object->properties.insert_data(k.first.constData(), k.second, true);
    // Re-reads the changed keys, as the editor does after an edit.
    c->item->applyValues();
    c->item->update();
    const QRect after = around(c->text()->boundingRect(), 40);
    const QImage changed = paintArea(c->text(), after);
    // Either the bounds or the pixels must differ; an unchanged image in the same place would mean
    // the stale rendering was reused.
    QVERIFY(after != area || changed != first);

    kx::CaptionRenderer::clearCache();
    // The change comes after keptLook's keys, so it wins wherever both set a key, and the fresh
    // caption is painted with the cache cleared.
    auto fresh = makeCaption(text, keptLook() + change, QSizeF(360, 150), 36);
    QCOMPARE(changed, paintArea(fresh->text(), after));
}

void TestCaptionStyle::renderingFollowsPlaceAndScale_data()
{
    QTest::addColumn<QTransform>("from");
    QTest::addColumn<QTransform>("to");
    // From and to pairs that differ by a fraction of a pixel, a whole pixel, a scale, a stretch or
    // a turn.
    QTest::newRow("a fraction of a pixel across")
        << QTransform::fromTranslate(0.5, 0) << QTransform::fromTranslate(0.25, 0);
    QTest::newRow("a fraction of a pixel down")
        << QTransform::fromTranslate(0, 0.75) << QTransform::fromTranslate(0, 0.5);
    QTest::newRow("a whole pixel") << QTransform() << QTransform::fromTranslate(1, 1);
    QTest::newRow("zoomed") << QTransform() << QTransform::fromScale(1.5, 1.5);
    QTest::newRow("stretched") << QTransform() << QTransform::fromScale(1.25, 0.8);
    QTest::newRow("turned") << QTransform() << QTransform().rotate(10);
}

void TestCaptionStyle::renderingFollowsPlaceAndScale()
{
    QFETCH(QTransform, from);
    QFETCH(QTransform, to);
    auto c = makeCaption(QStringLiteral("Placed 字幕"), keptLook(), QSizeF(360, 150), 36);
    // The area fits the caption as mapped by the target transform, with room to spare.
    const QRect area = around(to.mapRect(c->text()->boundingRect()), 40);
    const auto paintAt = [&](const QTransform &t) {
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-area.topLeft());
        // Combined with the translation, so t acts in the item's coordinates before the shift into
        // the image.
        painter.setTransform(t, true);
        QStyleOptionGraphicsItem option;
        option.exposedRect = c->text()->boundingRect();
        c->text()->paint(&painter, &option, nullptr);
        return image;
    };
    // Painting at from fills the cache; painting at to must then equal a paint at to from an empty
    // cache, so a rendering kept for one placement is never shown at another.
    kx::CaptionRenderer::clearCache();
    paintAt(from);
    const QImage drawn = paintAt(to);
    kx::CaptionRenderer::clearCache();
    QCOMPARE(drawn, paintAt(to));
    QVERIFY(!inkRect(drawn).isNull());
}

void TestCaptionStyle::renderingsKeptWithinBudget()
{
    // Many large captions, each kept until the budget is spent: the oldest are let go.
    kx::CaptionRenderer::clearCache();
    qint64 drawn = 0;
    for (int i = 0; i < 40; ++i) {
        // Large captions at 60 points in 1200 wide boxes, each destroyed at the end of its pass
        // while the cache keeps its rendering.
        auto c = makeCaption(QStringLiteral("Caption %1 with a long line of text").arg(i),
                             keptLook(), QSizeF(1200, 200), 60);
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // Painted at scale 2 into a single pixel: almost nothing lands in the image, but the
        // rendering is still made at twice the size.
        painter.scale(2, 2);
        QStyleOptionGraphicsItem option;
        option.exposedRect = c->text()->boundingRect();
        c->text()->paint(&painter, &option, nullptr);
        const QRectF r = c->text()->boundingRect();
        // A rough count of what each rendering takes, at 4 bytes per pixel: bounds of 1220 by 220
        // give 2440 by 440 by 4, which is 4,294,400 bytes.
        drawn += qint64(r.width() * 2) * qint64(r.height() * 2) * 4;
        // After every caption the kept bytes stay within the budget.
        QVERIFY(kx::CaptionRenderer::cachedBytes() <= kx::CaptionRenderer::CacheBytes);
    }
    // More was drawn than the budget holds, yet more than half the budget is still kept at the
    // end.
    QVERIFY(drawn > kx::CaptionRenderer::CacheBytes);
    QVERIFY(kx::CaptionRenderer::cachedBytes() > kx::CaptionRenderer::CacheBytes / 2);
}

void TestCaptionStyle::desktopCopyKeptByRenderer_data()
{
    QTest::addColumn<QColor>("background");
    // An invalid colour asks for a transparent background.
    QTest::newRow("transparent") << QColor();
    QTest::newRow("on a background") << QColor(20, 40, 60);
}

void TestCaptionStyle::desktopCopyKeptByRenderer()
{
    // The desktop copy asks the caption renderer every time and keeps nothing of its own: what
    // the renderer forgets is drawn again, and what it keeps is drawn once.
    QFETCH(QColor, background);
    // A style set up directly on the struct, with no caption object behind it.
    kx::CaptionStyle style;
    style.outlineWidth = 3;
    style.outlineColor = Qt::black;
    style.shadowOffset = QPoint(3, 3);
    style.shadowBlur = 4;
    style.shadowColor = QColor(0, 0, 0, 160);
    style.boxColor = QColor(0, 0, 0, 128);
    style.boxPadding = 10;
    const auto copy = [&] {
        double s = 0;
        return kx::FloatTextWidget::generateStyledImage(
            QStringLiteral("Kept once\n字幕"), QFont(QStringLiteral("DejaVu Sans"), 30), Qt::yellow,
            1.0, background, style, -1, QSizeF(1, 1), QRect(100, 500, 420, 150),
            QRect(0, 0, 1280, 720), QRect(0, 0, 1920, 1080), &s);
    };
    kx::CaptionRenderer::clearCache();
    const QImage first = copy();
    QVERIFY(!inkRect(first).isNull());
    const qint64 kept = kx::CaptionRenderer::cachedBytes();
    QVERIFY(kept > 0);
    const QImage again = copy();
    // A second call gives the same image and adds no bytes to the cache.
    QCOMPARE(again, first);
    QCOMPARE(kx::CaptionRenderer::cachedBytes(), kept);
    // On transparency the very same image is handed back, so the two share their data and their
    // cache keys.
    if (!background.isValid())
        QCOMPARE(again.cacheKey(), first.cacheKey());

    // With the cache cleared the copy is drawn anew: same pixels and same byte count, but new
    // image data.
    kx::CaptionRenderer::clearCache();
    const QImage fresh = copy();
    QCOMPARE(kx::CaptionRenderer::cachedBytes(), kept);
    QCOMPARE(fresh, first);
    QVERIFY(fresh.cacheKey() != first.cacheKey());
}

void TestCaptionStyle::glyphsInPiecesAsDrawnWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("markup");
    QTest::addColumn<int>("points");
    QTest::addColumn<QSizeF>("scale");
    // Whether drawGlyphsInPieces is expected to report that it drew.
    QTest::addColumn<bool>("inPieces");
    const QString lines = QStringLiteral("The quick brown fox jumps\nover the lazy dog 字幕");
    QTest::newRow("two lines, desktop scale") << lines << false << 48 << QSizeF(1.5, 1.5) << true;
    QTest::newRow("tight letters, large")
        << "Wave AVAV ffi ||" << false << 60 << QSizeF(3, 3) << true;
    QTest::newRow("CJK, stretched") << "字幕工具看起来" << false << 40 << QSizeF(3.1, 1.7) << true;
    QTest::newRow("centred at a fraction")
        << "centred\nlines" << false << 55 << QSizeF(1.37, 1.37) << true;
    QTest::newRow("bold and italic runs")
        << "<b>bold</b> <i>italic</i> plain" << true << 50 << QSizeF(2, 2) << true;
    // Small glyphs at scale 1, and underlined text, are expected to be declined.
    QTest::newRow("small glyphs are cached") << lines << false << 20 << QSizeF(1, 1) << false;
    QTest::newRow("underline left whole")
        << "<u>under</u> line" << true << 50 << QSizeF(2, 2) << false;
}

void TestCaptionStyle::glyphsInPiecesAsDrawnWhole()
{
    QFETCH(QString, text);
    QFETCH(bool, markup);
    QFETCH(int, points);
    QFETCH(QSizeF, scale);
    QFETCH(bool, inPieces);
    kx::CaptionStyle style;
    style.align = kx::CaptionStyle::AlignCenter;
    style.markup = markup;
    QTextDocument doc;
    // Lays the text out in a bare document with centred lines, without any caption item.
    kx::CaptionRenderer::setUp(&doc, text, QFont(QStringLiteral("DejaVu Sans"), points), style, -1);
    const QRectF bounds = kx::CaptionRenderer::boundingRect(&doc, style);
    // Scales the bounds into the image and shifts them by 0.3 and 0.6 of a pixel, so glyph edges
    // fall between pixels where the two ways of drawing could disagree.
    const QTransform toImage(scale.width(), 0, 0, scale.height(),
                             0.3 - bounds.left() * scale.width(),
                             0.6 - bounds.top() * scale.height());
    // The mapped bounds in whole pixels plus 2 for the fractional shift.
    const QSize size = toImage.mapRect(bounds).toAlignedRect().size() + QSize(2, 2);
    const auto draw = [&](bool pieces) {
        QImage mask(size, QImage::Format_Alpha8);
        mask.fill(0);
        QPainter p(&mask);
        p.setTransform(toImage);
        p.setPen(Qt::black);
        bool drawn = false;
        if (pieces) {
            drawn = kx::drawGlyphsInPieces(&p, &doc);
        } else {
            // The whole document drawn the usual way, in black, as the reference mask.
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, Qt::black);
            doc.documentLayout()->draw(&p, context);
        }
        p.end();
        return qMakePair(mask, drawn);
    };
    const auto whole = draw(false);
    const auto pieces = draw(true);
    QCOMPARE(pieces.second, inPieces);
    QVERIFY(!inkRect(whole.first.convertToFormat(QImage::Format_ARGB32)).isNull());
    if (!inPieces) {
        // When declined, the pieces path must leave the mask empty.
        QVERIFY(inkRect(pieces.first.convertToFormat(QImage::Format_ARGB32)).isNull());
        return;
    }
    int differ = 0;
    // Alpha8 uses one byte per pixel, so width bytes cover a row; any padding after them is not
    // compared. Every row must be byte for byte the same.
    for (int y = 0; y < size.height(); ++y)
        differ += memcmp(whole.first.constScanLine(y), pieces.first.constScanLine(y),
                         size_t(size.width())) != 0;
    QCOMPARE(differ, 0);
}

void TestCaptionStyle::halfSizeShadowCloseToExact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QPointF>("offset");
    // Whether a grown outline mask is passed along with the glyphs.
    QTest::addColumn<bool>("outlined");
    QTest::newRow("radius 2, half a pixel off") << "Shadow HIL" << 2 << QPointF(4.5, 4.5) << true;
    QTest::newRow("radius 3") << "Shadow HIL" << 3 << QPointF(2, 2) << true;
    QTest::newRow("radius 4, whole pixels") << "Shadow HIL" << 4 << QPointF(3, -2) << false;
    QTest::newRow("radius 6, CJK, outlined") << "字幕工具" << 6 << QPointF(-2.25, 3.75) << true;
    QTest::newRow("radius 12, far off") << "wide blur" << 12 << QPointF(15, 9) << false;
    QTest::newRow("radius 2, unmoved") << "HIL" << 2 << QPointF(0, 0) << true;
}

void TestCaptionStyle::halfSizeShadowCloseToExact()
{
    QFETCH(QString, text);
    QFETCH(int, radius);
    QFETCH(QPointF, offset);
    QFETCH(bool, outlined);
    const QFont font(QStringLiteral("DejaVu Sans"), 40);
    // The text's advance plus 60 on each side, 160 high with the baseline at 100, leaving room for
    // the blur and the offset.
    const QSize size(QFontMetrics(font).horizontalAdvance(text) + 120, 160);
    const auto mask = [&](int grow) {
        QImage m(size, QImage::Format_Alpha8);
        m.fill(0);
        QPainter p(&m);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addText(60, 100, font, text);
        // A round pen twice grow wide adds grow pixels on every side, so mask(3) is the glyphs
        // grown by 3.
        if (grow)
            p.strokePath(path,
                         QPen(Qt::black, 2 * grow, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(path, Qt::black);
        return m;
    };
    const QImage glyphs = mask(0);
    // Rows without an outline pass a null image.
    const QImage outline = outlined ? mask(3) : QImage();
    // The default precision against ShadowPrecision::Exact, same inputs otherwise.
    const QImage fast = kx::shadowMask(glyphs, outline, offset.x(), offset.y(), radius);
    const QImage exact =
        kx::shadowMask(glyphs, outline, offset.x(), offset.y(), radius, kx::ShadowPrecision::Exact);
    QCOMPARE(fast.size(), exact.size());
    int worst = 0, stray = 0;
    qint64 total = 0, inked = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int a = fast.constScanLine(y)[x], b = exact.constScanLine(y)[x];
            worst = qMax(worst, qAbs(a - b));
            total += qAbs(a - b);
            // Counts pixels the exact shadow reaches; the average difference is taken over these.
            inked += b > 0;
            // Nothing where the exact shadow cannot reach.
            if (b == 0)
                stray = qMax(stray, a);
        }
    QVERIFY(inked > 1000);
    // A soft edge a few levels off here and there, under 5 % at worst and a level or two on
    // the whole: not to be seen. Nothing shows where the exact shadow does not reach.
    QVERIFY2(worst <= 12, qPrintable(QString::number(worst)));
    // The mean difference over inked pixels is at most 2.5 levels: with 20000 inked pixels the
    // total may reach 50000.
    QVERIFY2(total * 2 <= inked * 5,
             qPrintable(QStringLiteral("%1 over %2").arg(total).arg(inked)));
    // Where the exact shadow is empty the fast one may show at most 4 levels.
    QVERIFY2(stray <= 4, qPrintable(QString::number(stray)));
}

// With widgets in use, QTEST_MAIN builds a QApplication, which the panel, its spin boxes and the
// colour dialog need.
QTEST_MAIN(TestCaptionStyle)
#include "tst_captionstyle.moc"
