/*
 * Tests the inner text item and the caption item built around it. For the inner item they check
 * its defaults, textChanged signal, scale-to-size, frameless painting and meta-object. For the
 * caption they check unbound setters, minimum size, centring, the scale switch, the selection
 * highlight, stale-free repaints, playback and applyValues reading stored properties. paintItem
 * and paintAt paint a single item straight into an image. Canvas mimics how a view repaints only
 * reported or moved areas. differingPixels and maxAlpha turn the images into numbers the checks
 * compare.
 */
#include "item/fl_textitem.h"
#include "item/kx_textitem.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "plugin/prototype.h"
#include "tests/captionfixture.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QtTest>

namespace {

// Bound only: the tests apply the stored values themselves.
fixture::Caption makeCaption(const QSizeF &box = QSizeF(400, 100))
{
    // The box size is set on the data object before binding, so the bound item starts with that
    // rect.
    auto object = fixture::captionObject();
    object->rect.setSize(box);
    return fixture::bindCaption(std::move(object), nullptr, false);
}

// Paints one item (not its children) centred in an image.
QImage paintItem(QGraphicsItem *item, const QSize &size, QStyle::State state = QStyle::State_None)
{
    // A transparent premultiplied image means maxAlpha is 0 exactly when nothing was drawn.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The caption's shape is centred on its origin, so the origin moves to the image centre, (300,
    // 150) for 600 × 300. Untranslated, everything left of or above the origin would be cut off.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    QStyleOptionGraphicsItem option;
    option.state = state;
    // The exposed rect is the whole bounding rect so the item paints everything. Calling paint
    // directly skips child items.
    option.exposedRect = item->boundingRect();
    item->paint(&painter, &option, nullptr);
    return image;
}

// Paints in item coordinates from the image's top-left, with the image 2 px larger than the
// bounding rect. It suits items whose bounding rect starts at the origin, as a text item's does.
QImage paintAt(QGraphicsItem *item, QStyle::State state)
{
    QImage image(item->boundingRect().size().toSize() + QSize(2, 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    option.state = state;
    option.exposedRect = item->boundingRect();
    item->paint(&painter, &option, nullptr);
    return image;
}

// A scene painted the way a view paints it: in full once, then only where the scene reports a
// change or an item's bounding rectangle moved away from where it was painted, with the margin a
// view adds around each area. What an item draws outside its bounding rectangle is never
// repainted, as in a view.
class Canvas
{
public:
    // Pixels added on every side of each repainted area.
    static constexpr int Margin = 2;

    // The full area is rendered once. processEvents then flushes change reports queued during
    // setup, which are discarded. The items' current extents become the baseline.
    Canvas(QGraphicsScene *scene, const QRectF &area)
        : m_scene(scene), m_area(area), m_image(render(scene, area))
    {
        QObject::connect(scene, &QGraphicsScene::changed,
                         [this](const QList<QRectF> &rects) { m_changed += rects; });
        QCoreApplication::processEvents();
        m_changed.clear();
        m_painted = paintedAreas();
    }

    // The image takes the area's size, so the scene is drawn at 1:1. With area (−400, −300, 800,
    // 600), scene (0, 0) lands at pixel (400, 300).
    static QImage render(QGraphicsScene *scene, const QRectF &area)
    {
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene->render(&painter, QRectF(image.rect()), area);
        return image;
    }

    // Delivers what the scene has to report and repaints just that.
    const QImage &repaint()
    {
        // changed is emitted from the event loop, so reports are only delivered here.
        QCoreApplication::processEvents();
        // Any item whose scene bounding rect differs from the last paint adds both its old and new
        // rect. A view would repaint both for an item that moved or resized.
        const QHash<QGraphicsItem *, QRectF> painted = paintedAreas();
        for (auto it = painted.cbegin(); it != painted.cend(); ++it) {
            const QRectF before = m_painted.value(it.key());
            if (before != it.value())
                m_changed << before << it.value();
        }
        m_painted = painted;
        QPainter painter(&m_image);
        for (const QRectF &changed : qAsConst(m_changed)) {
            // Converts to image coordinates and rounds outward to whole pixels. The margin is
            // added, then the area is clipped to the image: scene (0, 0, 10, 10) becomes pixels
            // (398, 298, 14, 14).
            const QRect pixels = changed.translated(-m_area.topLeft())
                                     .toAlignedRect()
                                     .adjusted(-Margin, -Margin, Margin, Margin)
                                     .intersected(m_image.rect());
            painter.save();
            painter.setClipRect(pixels);
            // Source mode clears the area to transparent. The whole scene is then rendered again
            // in SourceOver, but the clip keeps the result inside the changed pixels.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(pixels, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            m_scene->render(&painter, QRectF(m_image.rect()), m_area);
            painter.restore();
        }
        m_changed.clear();
        return m_image;
    }

private:
    // Keyed by item pointer, so the same item is compared across repaints.
    QHash<QGraphicsItem *, QRectF> paintedAreas() const
    {
        QHash<QGraphicsItem *, QRectF> areas;
        const QList<QGraphicsItem *> items = m_scene->items();
        for (QGraphicsItem *item : items)
            areas.insert(item, item->sceneBoundingRect());
        return areas;
    }

    QGraphicsScene *m_scene;
    QRectF m_area;
    QImage m_image;
    QList<QRectF> m_changed;
    QHash<QGraphicsItem *, QRectF> m_painted;
};

// Returns −1 for different sizes, which never equals an expected 0.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The highest alpha of any pixel. 0 means the image is fully transparent.
int maxAlpha(const QImage &image)
{
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            alpha = qMax(alpha, qAlpha(image.pixel(x, y)));
    return alpha;
}

} // namespace

class TestTextItem : public QObject
{
    Q_OBJECT
private slots:
    void innerDefaults();
    void innerTextChanged();
    void scaleToSize_data();
    void scaleToSize();
    void innerPaintsNoFrame();
    void metaObjects();

    void unboundSettersDoNothing();
    void minimumSizeTruncates();
    void centring_data();
    void centring();
    void scaleAbleSwitch();
    void highlight();
    void repaintLeavesNothingStale_data();
    void repaintLeavesNothingStale();
    void playFrameUnbound();

    void applyValuesDefaults();
    void applyValuesStored_data();
    void applyValuesStored();
    void applyValuesColourAlpha();
};

void TestTextItem::innerDefaults()
{
    kx::FL_TextItem item;
    QCOMPARE(item.font().pixelSize(), 64);
    QCOMPARE(item.font().weight(), int(QFont::Bold));
    QCOMPARE(item.defaultTextColor(), QColor::fromRgba(kxa::DefaultTextColor));
    QCOMPARE(item.zValue(), 10.0);
    // The flags must match a plain QGraphicsTextItem's, so the subclass adds none.
    QCOMPARE(item.flags(), QGraphicsTextItem().flags());
    QCOMPARE(item.textInteractionFlags(), Qt::NoTextInteraction);
}

void TestTextItem::innerTextChanged()
{
    kx::FL_TextItem item;
    // setHtml must emit again after the count left by setPlainText.
    QSignalSpy spy(&item, &kx::FL_TextItem::textChanged);
    item.setPlainText(QStringLiteral("字幕"));
    QVERIFY(spy.count() >= 1);
    const int afterPlain = spy.count();
    item.setHtml(QStringLiteral("<b>x</b>"));
    QVERIFY(spy.count() > afterPlain);
}

void TestTextItem::scaleToSize_data()
{
    QTest::addColumn<double>("fw"); // target size as a factor of the natural size
    QTest::addColumn<double>("fh");
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("sy");
    // Rows: a zero target keeps the natural scale, and both factors under 1 % keep scale 1. If
    // only one factor is below 1 %, both factors are applied as given.
    QTest::newRow("0 x 0 stays natural") << 0.0 << 0.0 << 1.0 << 1.0;
    QTest::newRow("under 1 % both ways") << 0.005 << 0.009 << 1.0 << 1.0;
    QTest::newRow("twice as wide") << 2.0 << 1.0 << 2.0 << 1.0;
    QTest::newRow("one way under 1 %") << 0.005 << 3.0 << 0.005 << 3.0;
    QTest::newRow("shrink") << 0.5 << 0.25 << 0.5 << 0.25;
}

void TestTextItem::scaleToSize()
{
    QFETCH(double, fw);
    QFETCH(double, fh);
    QFETCH(double, sx);
    QFETCH(double, sy);
    kx::FL_TextItem item;
    item.setPlainText(QStringLiteral("Caption"));
    const QRectF natural = item.boundingRect();
    const QSizeF target(natural.width() * fw, natural.height() * fh);
    for (int round = 0; round < 2; ++round) { // a repeated call must not accumulate
        item.scaleToSize(target);
        // m11 and m22 are the x and y scale, and a zero dx shows no translation is added.
        QVERIFY(qFuzzyCompare(item.transform().m11(), sx));
        QVERIFY(qFuzzyCompare(item.transform().m22(), sy));
        QCOMPARE(item.transform().dx(), 0.0);
    }
}

void TestTextItem::innerPaintsNoFrame()
{
    kx::FL_TextItem item;
    item.setPlainText(QStringLiteral("Frame"));
    // Selection and focus states must paint exactly the plain image, so no frame is drawn.
    // maxAlpha above 0 proves some text was drawn.
    const QImage plain = paintAt(&item, QStyle::State_None);
    QCOMPARE(paintAt(&item, QStyle::State_Selected), plain);
    QCOMPARE(paintAt(&item, QStyle::State_HasFocus), plain);
    QCOMPARE(paintAt(&item, QStyle::State_Selected | QStyle::State_HasFocus), plain);
    QVERIFY(maxAlpha(plain) > 0);
}

void TestTextItem::metaObjects()
{
    const QMetaObject &inner = kx::FL_TextItem::staticMetaObject;
    QCOMPARE(inner.className(), "kx::FL_TextItem");
    QCOMPARE(inner.superClass(), &QGraphicsTextItem::staticMetaObject);
    // methodCount minus methodOffset counts only the methods this class declares: here, the
    // textChanged signal alone.
    QCOMPARE(inner.methodCount() - inner.methodOffset(), 1);
    QCOMPARE(inner.method(inner.methodOffset()).methodSignature(), QByteArray("textChanged()"));

    const QMetaObject &caption = kx::KX_TextItem::staticMetaObject;
    QCOMPARE(caption.className(), "kx::KX_TextItem");
    QCOMPARE(caption.superClass(), &QGraphicsObject::staticMetaObject);
    QCOMPARE(caption.methodCount() - caption.methodOffset(), 1);
    const QMetaMethod slot = caption.method(caption.methodOffset());
    QCOMPARE(slot.methodSignature(), QByteArray("slot_opacityChanged()"));
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    QCOMPARE(slot.access(), QMetaMethod::Protected);
    // Equal counts mean no properties are declared beyond the superclass's.
    QCOMPARE(caption.propertyCount(), caption.propertyOffset());
}

void TestTextItem::unboundSettersDoNothing()
{
    auto c = makeCaption();
    // The clone has no data object. Each setter below must then leave it without an inner item,
    // children or floating window.
    std::unique_ptr<kxa::ObjectItem> clone(c.item->clone());
    auto *caption = qobject_cast<kx::KX_TextItem *>(clone.get());
    QVERIFY(caption);
    QVERIFY(!caption->dataObject());
    caption->setPlainText(QStringLiteral("x"));
    caption->setHtml(QStringLiteral("<b>x</b>"));
    caption->setTextFont(QFont());
    caption->setTextColor(Qt::blue);
    QVERIFY(!caption->innerTextItem());
    QVERIFY(caption->childItems().isEmpty());
    QVERIFY(!caption->floatingWindow());
}

void TestTextItem::minimumSizeTruncates()
{
    auto c = makeCaption();
    c.item->setPlainText(QStringLiteral("Truncated caption"));
    const QRectF r = c.item->innerTextItem()->boundingRect();
    // Both sides are truncated, not rounded: a width of 123.9 gives 123.
    QCOMPARE(c.item->minimumSize(), QSizeF(int(r.width()), int(r.height())));
    QCOMPARE(c.item->minimumSize().width(), std::trunc(r.width()));
}

void TestTextItem::centring_data()
{
    QTest::addColumn<bool>("scaled");
    QTest::addColumn<QSizeF>("box");
    QTest::newRow("natural size") << false << QSizeF(400, 100);
    QTest::newRow("scaled to 400 x 100") << true << QSizeF(400, 100);
    // Non-integer sizes check that centring keeps fractions.
    QTest::newRow("scaled to 123.5 x 57.25") << true << QSizeF(123.5, 57.25);
}

void TestTextItem::centring()
{
    QFETCH(bool, scaled);
    QFETCH(QSizeF, box);
    auto c = makeCaption(box);
    c.item->setPlainText(QStringLiteral("Centred"));
    c.item->setScaleAble(scaled);
    c.item->update();
    kx::FL_TextItem *inner = c.item->innerTextItem();
    const QRectF natural = inner->boundingRect();
    const QSizeF shown = scaled ? box : natural.size();
    // The inner item sits at minus half the shown size. A scaled 400 × 100 box puts it at (−200,
    // −50).
    QCOMPARE(inner->pos(), QPointF(-shown.width() * 0.5, -shown.height() * 0.5));
    // mapRectToParent includes the inner transform. The natural rect's centre must therefore land
    // on the caption origin, and when scaled its width must equal the box.
    const QRectF onCaption = inner->mapRectToParent(natural);
    QVERIFY(qAbs(onCaption.center().x()) < 1e-9);
    QVERIFY(qAbs(onCaption.center().y()) < 1e-9);
    if (scaled)
        QVERIFY(qAbs(onCaption.width() - box.width()) < 1e-9);
    else
        QVERIFY(inner->transform().isIdentity());
}

void TestTextItem::scaleAbleSwitch()
{
    auto c = makeCaption();
    // A transform set before the switch survives enabling twice. Disabling resets it to identity.
    const QTransform skew = QTransform::fromScale(2, 3);
    c.item->setTransform(skew);
    c.item->setScaleAble(true);
    c.item->setScaleAble(true);
    QVERIFY(c.item->isScaleAble());
    QCOMPARE(c.item->transform(), skew);
    c.item->setScaleAble(false);
    QVERIFY(c.item->transform().isIdentity());
}

void TestTextItem::highlight()
{
    auto c = makeCaption(QSizeF(400, 160));
    QGraphicsScene scene;
    scene.addItem(c.item.get());
    // c owns the item and the scene would delete items it still holds when destroyed, so the guard
    // removes it first.
    const auto detach = qScopeGuard([&] { scene.removeItem(c.item.get()); });
    c.item->setFlag(QGraphicsItem::ItemIsSelectable);
    c.item->setPlainText(QStringLiteral("Hi"));
    c.item->update();
    const QSize size(600, 300);

    // An unselected caption paints nothing at all.
    QCOMPARE(maxAlpha(paintItem(c.item.get(), size)), 0);

    c.item->setSelected(true);
    const QImage selected = paintItem(c.item.get(), size);
    const QRectF text = c.item->innerTextItem()->boundingRect();
    // The text must stay smaller than the box. Then the point (195, 75) from centre lies inside
    // the 400 × 160 box, whose half-size is 200 × 80, but outside the text.
    QVERIFY(text.width() < 390 && text.height() < 150);
    const QPoint centre(size.width() / 2, size.height() / 2);
    // Inside the box, outside the text: filled with the highlight.
    const QRgb inBoxOnly = qUnpremultiply(selected.pixel(centre + QPoint(195, 75)));
    // The highlight has alpha 60, red about 120 and blue about 110 after unpremultiplying. One
    // unit of slack allows for premultiplied rounding.
    QCOMPARE(qAlpha(inBoxOnly), 60);
    QVERIFY(qAbs(qRed(inBoxOnly) - 120) <= 1 && qAbs(qBlue(inBoxOnly) - 110) <= 1);
    // Where box and text overlap the odd-even rule leaves a hole.
    QCOMPARE(qAlpha(selected.pixel(centre)), 0);
    // Outside the box: nothing.
    QCOMPARE(qAlpha(selected.pixel(centre + QPoint(250, 0))), 0);

    // Through the scene, as a view paints it: the highlight shows only while selected.
    auto sceneAlpha = [&] {
        QImage frame(600, 300, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        // A null target rect means the whole frame. The source area puts scene (0, 0) at the frame
        // centre, as paintItem does.
        scene.render(&painter, QRectF(), QRectF(-300, -150, 600, 300));
        return qAlpha(frame.pixel(centre + QPoint(195, 75)));
    };
    QVERIFY(sceneAlpha() > 0);
    c.item->setSelected(false);
    QCOMPARE(sceneAlpha(), 0);
    c.item->setSelected(true);

    // A box that equals the centred text rectangle shows nothing.
    c.object->rect.setSize(text.size());
    c.item->update();
    QCOMPARE(maxAlpha(paintItem(c.item.get(), size)), 0);
}

enum Change { Deselect, Select, Move, Shrink, LongerText, ShorterText };

void TestTextItem::repaintLeavesNothingStale_data()
{
    QTest::addColumn<bool>("scaled");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("change");
    QTest::newRow("deselect") << false << true << int(Deselect);
    QTest::newRow("deselect, scaled") << true << true << int(Deselect);
    QTest::newRow("select") << false << false << int(Select);
    QTest::newRow("select, scaled") << true << false << int(Select);
    QTest::newRow("move selected") << false << true << int(Move);
    QTest::newRow("move selected, scaled") << true << true << int(Move);
    QTest::newRow("move unselected") << false << false << int(Move);
    QTest::newRow("shrink selected") << false << true << int(Shrink);
    QTest::newRow("shrink selected, scaled") << true << true << int(Shrink);
    QTest::newRow("longer text, selected") << false << true << int(LongerText);
    QTest::newRow("shorter text, selected") << false << true << int(ShorterText);
    QTest::newRow("shorter text, selected, scaled") << true << true << int(ShorterText);
}

void TestTextItem::repaintLeavesNothingStale()
{
    QFETCH(bool, scaled);
    QFETCH(bool, selected);
    QFETCH(int, change);

    // A caption whose text is wider than its box and whose box is taller than its text.
    const auto place = [scaled](kx::KX_TextItem *item, QGraphicsScene *scene, bool select) {
        scene->addItem(item);
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        item->setScaleAble(scaled);
        item->applyValues();
        item->update();
        item->setSelected(select);
    };
    auto c = makeCaption(QSizeF(120, 200));
    // Eight W's make the text wider than the 120-wide box, while the box stays taller than the
    // text.
    c.object->properties.insert_data(kxa::Key::Content, kxa::Value::text("WWWWWWWW"), true);
    QGraphicsScene scene;
    place(c.item.get(), &scene, selected);
    const auto detach = qScopeGuard([&] { scene.removeItem(c.item.get()); });
    const QRectF text = c.item->innerTextItem()->boundingRect();
    // The text ends must reach beyond the box and its repaint margin by more than 10 px. Otherwise
    // a stale end could hide inside the margin.
    QVERIFY(text.width() > 120 + 2 * Canvas::Margin + 10);
    QVERIFY(text.height() < 200 - 2 * Canvas::Margin - 10);
    // The extent reaches the text's ends; picking keeps to the box.
    QVERIFY(c.item->boundingRect().contains(QPointF(text.width() / 2 - 1, 0)));
    QVERIFY(!c.item->contains(QPointF(text.width() / 2 - 1, 0)));
    QVERIFY(c.item->contains(QPointF(0, 90)));

    const QRectF area(-400, -300, 800, 600);
    // The canvas is painted fully before the change and only in reported or moved areas after it.
    Canvas canvas(&scene, area);

    kx::KX_TextItem *item = c.item.get();
    // Updates the stored content and the shown text together, so the fresh copy below sees the
    // same content.
    const auto setText = [item](const char *content) {
        item->dataObject()->properties.insert_data(kxa::Key::Content, kxa::Value::text(content),
                                                   true);
        item->setPlainText(QString::fromUtf8(content));
        item->update();
    };
    switch (change) {
    case Deselect:
        item->setSelected(false);
        break;
    case Select:
        item->setSelected(true);
        break;
    case Move:
        // Moves the caption to (70, 45) and keeps its rect.
        item->setPosAndRect(QPointF(70, 45), item->rect(), item->pos(), QPointF(70, 45), 0, 1);
        item->update();
        break;
    case Shrink:
        // Shrinks the box to 60 × 80 around the caption's origin.
        item->setPosAndRect(item->pos(), QRectF(-30, -40, 60, 80), item->pos(), QPointF(), 0, 1);
        item->update();
        break;
    case LongerText:
        setText("WWWWWWWWWWWW");
        break;
    case ShorterText:
        setText("WWWW");
        break;
    }
    const QImage repainted = canvas.repaint();

    // A new caption gets a copy of the changed data object and the same selection. It is rendered
    // in full, and any pixel the incremental repaint left behind shows as a difference.
    auto fresh = makeCaption();
    *fresh.object = *c.object;
    QGraphicsScene freshScene;
    place(fresh.item.get(), &freshScene, item->isSelected());
    const auto detachFresh = qScopeGuard([&] { freshScene.removeItem(fresh.item.get()); });
    const QImage expected = Canvas::render(&freshScene, area);
    QCOMPARE(differingPixels(repainted, expected), 0);
}

void TestTextItem::playFrameUnbound()
{
    auto c = makeCaption();
    kxa::PlayCtx ctx;
    ctx.pts = 0;
    // The prototype span is empty, so the caption never plays.
    QVERIFY(!c.item->playFrame(ctx));
    QVERIFY(!c.item->floatingWindow());
}

void TestTextItem::applyValuesDefaults()
{
    auto c = makeCaption();
    // Stored content starts empty, so the default text is written back. A default font is stored,
    // and no colour or desktop flag is added.
    c.item->applyValues();
    const kxa::DObject &o = *c.object;
    QCOMPARE(fixture::storedText(o, kxa::Key::Content), QStringLiteral("DAze-字幕"));
    const kxa::Value font = o.get_data(kxa::Key::Font, kxa::Value(), false);
    QCOMPARE(font.type(), int(kxa::Value::Font));
    QFont expected;
    // The expected font is a default QFont with the library's default point size, compared through
    // its string form.
    expected.setPointSize(kxa::DefaultFontPointSize);
    QCOMPARE(QString::fromUtf8(font.get()), expected.toString());
    QVERIFY(!o.properties.contains(kxa::Key::Color));
    QVERIFY(!o.properties.contains(kxa::Key::DesktopText));
    QCOMPARE(c.item->innerTextItem()->toPlainText(), QStringLiteral("DAze-字幕"));
    QCOMPARE(c.item->innerTextItem()->defaultTextColor(), QColor::fromRgba(kxa::DefaultTextColor));
    QCOMPARE(c.item->innerTextItem()->font(), expected);
    QVERIFY(!c.item->isFloattextEnabled());
}

void TestTextItem::applyValuesStored_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("desktop");
    // Empty stored text is replaced both on screen and in the data object. Non-empty text is kept
    // as stored.
    QTest::newRow("empty text replaced") << QByteArray("") << QStringLiteral("DAze-字幕") << false;
    QTest::newRow("stored text kept")
        << QByteArray("你好 world") << QStringLiteral("你好 world") << true;
}

void TestTextItem::applyValuesStored()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    QFETCH(bool, desktop);

    auto c = makeCaption();
    QFont font(QStringLiteral("DejaVu Serif"), 36);
    font.setBold(true);
    font.setItalic(true);
    // The font is stored as its toString text under the Font type, and those bytes must come back
    // unchanged.
    const QByteArray fontText = font.toString().toUtf8();
    c.object->properties.insert_data(kxa::Key::Content, kxa::Value::text(content), true);
    c.object->properties.insert_data(kxa::Key::Font, kxa::Value::text(fontText, kxa::Value::Font),
                                     true);
    c.object->properties.insert_data(kxa::Key::DesktopText, kxa::Value::boolean(desktop), true);
    c.item->applyValues();

    QCOMPARE(c.item->innerTextItem()->toPlainText(), shown);
    QCOMPARE(fixture::storedText(*c.object, kxa::Key::Content), shown);
    QCOMPARE(c.item->innerTextItem()->font(), font);
    QCOMPARE(c.object->get_data(kxa::Key::Font, kxa::Value(), false).bytes(), fontText);
    QCOMPARE(c.item->isFloattextEnabled(), desktop);
    QVERIFY(!c.item->floatingWindow());
}

void TestTextItem::applyValuesColourAlpha()
{
    auto c = makeCaption();
    // ARGB 0x80FF0000 is red at alpha 128. Painted alpha may range from 120 to 136 to allow for
    // antialiasing.
    c.object->properties.insert_data(kxa::Key::Color, kxa::Value::color(0x80FF0000u), true);
    c.object->properties.insert_data(kxa::Key::Content, kxa::Value::text("III"), true);
    c.item->applyValues();
    QCOMPARE(c.item->innerTextItem()->defaultTextColor(), QColor(255, 0, 0, 128));
    const QImage image = paintAt(c.item->innerTextItem(), QStyle::State_None);
    const int alpha = maxAlpha(image);
    QVERIFY2(alpha >= 120 && alpha <= 136, qPrintable(QString::number(alpha)));
}

QTEST_MAIN(TestTextItem)
#include "tst_textitem.moc"
