/*
 * Checks the timeline caption item: the static layout of icon and label in a clip box, what it
 * paints at several horizontal zooms, its bar colours, back-image tiling, cloning, empty names and
 * level changes through a peer. Every test builds a Clip through makeClip, which binds a fresh
 * item to its own data object. The checks then either sample pixels from an image made by render
 * or inspect the draw calls that paintInView records through a RecordingDevice.
 */
#include "item/kx_timelinetextitem.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "plugin/prototype.h"
#include "tests/recordingdevice.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

Q_DECLARE_METATYPE(timeline::ClipLayout)

namespace {

// Pairs a data object with the item bound to it. item is declared after object, so it is destroyed
// first and never outlives the object it was bound to.
struct Clip
{
    std::unique_ptr<kxa::DObject> object;
    std::unique_ptr<kx::KX_TimeLineTextItem> item;
};

// A bound caption clip of the given size in scene units.
std::unique_ptr<Clip> makeClip(const QSizeF &size, const QString &name = QStringLiteral("片段"))
{
    auto c = std::make_unique<Clip>();
    c->object.reset(kx::newPrototypeObject(kxa::TimelineKind));
    c->object->rect.setSize(size);
    c->object->name = name;
    c->item = std::make_unique<kx::KX_TimeLineTextItem>(nullptr, nullptr, nullptr);
    c->item->setSceneModel(nullptr, c->object.get());
    return c;
}

// Paints the item directly into an image the size of its bounding rect plus a two-pixel margin,
// translated so the rect's top-left is pixel (0, 0). With no view there is no zoom, and selected
// only adds State_Selected to the style option.
QImage render(QGraphicsItem *item, bool selected = false)
{
    const QRectF b = item->boundingRect();
    QImage image(b.size().toSize() + QSize(2, 2), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-b.topLeft());
    QStyleOptionGraphicsItem option;
    if (selected)
        option.state |= QStyle::State_Selected;
    item->paint(&painter, &option, nullptr);
    return image;
}

// Paints through a view zoomed horizontally by zoom, as the timeline does.
Recording paintInView(QGraphicsItem *item, qreal zoom)
{
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    view.setTransform(QTransform::fromScale(zoom, 1.0));
    scene.addItem(item);
    RecordingDevice device;
    {
        QPainter painter(&device);
        painter.setTransform(view.transform());
        QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, nullptr);
    }
    // Taking the item out before the scene is destroyed keeps the scene from deleting an item the
    // Clip still owns.
    scene.removeItem(item);
    return device.engine.recording;
}

} // namespace

class TestTimeline : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void zoomKeepsDecorations_data();
    void zoomKeepsDecorations();
    void barColours_data();
    void barColours();
    void backImageTiles();
    void unboundClone();
    void emptyNameHasNoLabel();
    void levelsForwardToPeer();
};

void TestTimeline::layout_data()
{
    // Content is the box inset 9 left and right and 2 top and bottom. For 300 x 30 that is (9, 2,
    // 282, 26): the 16-pixel icon is centred at y 2 + (26 - 16) / 2 = 7, and the label starts 16 +
    // 9 = 25 further in, keeping 282 - 25 = 257.
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<QRectF>("icon");
    QTest::addColumn<QRectF>("label");
    // Box at the origin; the content box starts at (9, 2).
    QTest::newRow("300 x 30, icon at its own size")
        << QSizeF(300, 30) << QRectF(9, 2 + 5, 16, 16) << QRectF(9 + 25, 2, 257, 26);
    QTest::newRow("20 wide: no icon") << QSizeF(20, 30) << QRectF() << QRectF(9, 2, 2, 26);
    QTest::newRow("low clip scales the icon")
        << QSizeF(300, 14) << QRectF(9, 2, 10, 10) << QRectF(9 + 19, 2, 263, 10);
    // Content 6 wide: the icon takes width 6, and the label, starting 6 + 9 = 15 in, is expected
    // with width 6 - 15 = -9.
    QTest::newRow("narrow low clip squeezes it")
        << QSizeF(24, 14) << QRectF(9, 2, 6, 10) << QRectF(9 + 15, 2, -9, 10);
    QTest::newRow("no width at all") << QSizeF(18, 14) << QRectF() << QRectF(9, 2, 0, 10);
}

void TestTimeline::layout()
{
    QFETCH(QSizeF, box);
    QFETCH(QRectF, icon);
    QFETCH(QRectF, label);
    const timeline::ClipLayout l =
        timeline::KXTimeLineItem::layout(QRectF(QPointF(0, 0), box), QSize(16, 16));
    QCOMPARE(l.content, QRectF(9, 2, box.width() - 18, box.height() - 4));
    QCOMPARE(l.icon, icon);
    QCOMPARE(l.label, label);
}

void TestTimeline::zoomKeepsDecorations_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("4x") << 4.0;
    QTest::newRow("0.5x") << 0.5;
}

void TestTimeline::zoomKeepsDecorations()
{
    QFETCH(qreal, zoom);
    // 300 pixels wide on screen at every zoom.
    auto c = makeClip(QSizeF(300 / zoom, 30), QStringLiteral("Caption one"));
    // At every zoom the expected rects are the 300 x 30 layout shifted by the centred box origin
    // (-150, -15), so icon and label positions do not change with the zoom.
    const Recording rec = paintInView(c->item.get(), zoom);
    const QList<Recorded> images = rec.of(Recorded::Image);
    QCOMPARE(images.size(), 1);
    QCOMPARE(images[0].rect, QRectF(-150 + 9, -15 + 2 + 5, 16, 16));
    const QList<Recorded> texts = rec.of(Recorded::Text);
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts[0].text, QStringLiteral("Caption one"));
    QCOMPARE(texts[0].rect.x(), -150.0 + 9 + 25);
    QCOMPARE(texts[0].pen.color(), QColor(Qt::white));
    // Bar and frame follow the zoom.
    const QList<Recorded> rects = rec.of(Recorded::Rect);
    QCOMPARE(rects.size(), 2);
    QCOMPARE(rects[0].rect, QRectF(-150, -15, 300, 30));
    QCOMPARE(rects[0].brush.color(), QColor(141, 195, 73));
    QCOMPARE(rects[1].pen.color(), QColor(129, 180, 64));
}

void TestTimeline::barColours_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<bool>("frame");
    QTest::addColumn<QColor>("bar");
    const QColor back(141, 195, 73);
    QTest::newRow("plain") << false << false << true << back;
    QTest::newRow("selected: dark") << true << false << true << back.darker(150);
    // Selected and highlighted together expect the lighter highlight colour, not the dark
    // selection one.
    QTest::newRow("highlight laid over") << true << true << true << back.lighter(130);
    QTest::newRow("no frame") << false << false << false << back;
}

void TestTimeline::barColours()
{
    QFETCH(bool, selected);
    QFETCH(bool, highlight);
    QFETCH(bool, frame);
    QFETCH(QColor, bar);
    auto c = makeClip(QSizeF(100, 30));
    QGraphicsScene scene; // selection needs a scene; it has no view, so no decorations
    scene.addItem(c->item.get());
    // The guard also runs when a failed QCOMPARE returns early, so the scene never deletes the
    // item the Clip owns.
    const auto detach = qScopeGuard([&] { scene.removeItem(c->item.get()); });
    c->item->setFlag(QGraphicsItem::ItemIsSelectable);
    c->item->setSelected(selected);
    c->item->setHighlight(highlight, QColor());
    if (!frame)
        c->item->setForeColor(QColor());
    const QImage image = render(c->item.get());
    // render puts the bounding rect's corner at (0, 0), so (50, 15) is the middle of the 100 x 30
    // clip and (0, 15) is its left edge, where the frame is drawn.
    QCOMPARE(image.pixel(50, 15), bar.rgba());
    QCOMPARE(image.pixel(0, 15), frame ? qRgb(129, 180, 64) : bar.rgba());
}

void TestTimeline::backImageTiles()
{
    auto c = makeClip(QSizeF(100, 30));
    QImage tile(4, 4, QImage::Format_ARGB32);
    tile.fill(Qt::blue);
    tile.setPixel(0, 0, qRgb(255, 255, 0));
    c->item->setBackImageLabel(tile);
    c->item->setBackImageLabel(QImage()); // ignored
    QVERIFY(c->item->backImageLabel());
    const Recording rec = paintInView(c->item.get(), 1.0);
    const QList<Recorded> rects = rec.of(Recorded::Rect);
    // No colour bar: the texture fill and the frame only.
    QCOMPARE(rects.size(), 2);
    QCOMPARE(rects[0].brush.style(), Qt::TexturePattern);
    QCOMPARE(rects[0].rect, QRectF(-50, -15, 100, 30));
}

void TestTimeline::unboundClone()
{
    auto c = makeClip(QSizeF(100, 30));
    std::unique_ptr<kxa::ObjectItem> clone(c->item->clone());
    auto *clip = dynamic_cast<kx::KX_TimeLineTextItem *>(clone.get());
    QVERIFY(clip);
    QVERIFY(!clip->foreColor().isValid());
    QVERIFY(!clip->imageLabel());
    QVERIFY(clip->textLabel().isEmpty());
    QCOMPARE(clip->backColor(), clip->baseColor());

    kxa::DObject object(*c->object);
    clip->setSceneModel(nullptr, &object);
    clip->update();
    // Once the clone is bound and updated, its colours come from the object. 0x8D, 0xC3, 0x49 are
    // the 141, 195, 73 of the other tests, and the dark and highlight colours use the darker(150)
    // and lighter(130) that barColours expects.
    QCOMPARE(clip->backColor(), QColor(0x8D, 0xC3, 0x49));
    QCOMPARE(clip->foreColor(), QColor(0x81, 0xB4, 0x40));
    QCOMPARE(clip->darkColor(), QColor(0x8D, 0xC3, 0x49).darker(150));
    QCOMPARE(clip->highlightColor(), QColor(0x8D, 0xC3, 0x49).lighter(130));
    QVERIFY(clip->imageLabel());
    QCOMPARE(clip->imageLabel()->size(), QSize(16, 16));
    QCOMPARE(clip->textLabel(), QStringLiteral("片段"));
}

void TestTimeline::emptyNameHasNoLabel()
{
    auto c = makeClip(QSizeF(300, 30), QString());
    const Recording rec = paintInView(c->item.get(), 1.0);
    QCOMPARE(rec.of(Recorded::Text).size(), 0);
    QCOMPARE(rec.of(Recorded::Image).size(), 1);
    QCOMPARE(rec.of(Recorded::Rect).size(), 2);
}

void TestTimeline::levelsForwardToPeer()
{
    auto c = makeClip(QSizeF(100, 30));
    c->item->up_level();
    c->item->down_level();
    QCOMPARE(c->item->zValue(), 0.0);

    kxa::KXObjectItem peer(nullptr, nullptr);
    // Once a peer is set, level changes move the peer's z instead: two ups give 2, a down gives 1,
    // and the item's own z stays 0.
    c->item->setPeerItem(&peer);
    c->item->up_level();
    c->item->up_level();
    QCOMPARE(peer.zValue(), 2.0);
    c->item->down_level();
    QCOMPARE(peer.zValue(), 1.0);
    QCOMPARE(c->item->zValue(), 0.0);
    QVERIFY(c->item->needTimelineCursorFocus());
}

QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
