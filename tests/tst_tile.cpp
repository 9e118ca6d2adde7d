/*
 * Tests the library's tiles: a plain tile shows a thumbnail above a strip holding its name, and a
 * template tile previews text in its own font and colour. Each test builds a data object and its
 * item with makeTile. It then inspects either a recording of the paint calls (record) or a
 * rasterised image (render). Expected sizes are multiplied by expectedScale. initTestCase installs
 * that scale as the application's dpi property, so it must run before any tile is built.
 * SelectedInScene keeps an item selected for the length of a scope, which lets the selection-frame
 * test compare the same tile unselected and selected.
 */
#include "demo/dpiscale.h"
#include "item/kx_restextitem.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/dragdata.h"
#include "plugin/prototype.h"
#include "tests/fifo.h"
#include "tests/recordingdevice.h"
#include "tests/tablerows.h"

#include <QGraphicsScene>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QtTest>

// Runs twice under CTest: without the "dpi" property and with TEXTITEM_TEST_DPI=1.5.
namespace {

// Returns 1.0 when TEXTITEM_TEST_DPI is unset or empty; otherwise it returns the variable read as
// a number. With 1.5, every expected size below grows by half.
qreal expectedScale()
{
    const QByteArray env = qgetenv("TEXTITEM_TEST_DPI");
    return env.isEmpty() ? 1.0 : env.toDouble();
}

// Pairs a data object with the item bound to it. Members are destroyed in reverse order, so the
// item, which is handed a raw pointer to the object, goes before the object it points to.
struct Tile
{
    std::unique_ptr<kxa::DObject> object;
    std::unique_ptr<resource::ResourceItem> item;
};

// A bound template tile (or a plain library tile) for the given data object settings.
std::unique_ptr<Tile> makeTile(const QString &name, const QString &path = QString(),
                               bool templateTile = true)
{
    auto t = std::make_unique<Tile>();
    t->object.reset(kx::newPrototypeObject(kxa::LibraryKind));
    t->object->name = name;
    // A null path becomes an empty string, so a tile built without a file still carries a
    // non-null, empty file path.
    t->object->filePath = path.isNull() ? QStringLiteral("") : path;
    if (templateTile)
        t->item = std::make_unique<kx::KX_ResTextItem>(nullptr, nullptr, nullptr);
    else
        t->item = std::make_unique<resource::ResourceItem>(nullptr, nullptr, nullptr);
    // Binding comes before update so the item refreshes from the object just filled in. The tests
    // read sizes, images and drag data straight after this returns.
    t->item->setSceneModel(nullptr, t->object.get());
    t->item->update();
    return t;
}

Recording record(QGraphicsItem *item)
{
    // Plays one paint pass into a device that records each drawing call rather than pixels. Tests
    // can then count images, texts and rectangles and check their rectangles and pens.
    RecordingDevice device;
    {
        // The painter lives in its own scope, so painting ends when it is destroyed, before the
        // recording is copied out.
        QPainter painter(&device);
        QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, nullptr);
    }
    return device.engine.recording;
}

QImage render(QGraphicsItem *item)
{
    // The image is exactly the size of the bounding rectangle, and the translation puts that
    // rectangle's top-left at pixel (0, 0). For example, with bounds at (-5, -5) sized 100x80, the
    // item's point (-5, -5) lands on the image's first pixel.
    const QRectF b = item->boundingRect();
    QImage image(b.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(-b.topLeft());
    QStyleOptionGraphicsItem option;
    item->paint(&painter, &option, nullptr);
    return image;
}

class SelectedInScene
{
public:
    explicit SelectedInScene(QGraphicsItem *item) : m_item(item)
    {
        m_scene.addItem(item);
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        item->setSelected(true);
    }
    // The item is taken out before the scene member is destroyed. A QGraphicsScene deletes the
    // items it still holds, and this item stays owned by its Tile.
    ~SelectedInScene() { m_scene.removeItem(m_item); }

private:
    QGraphicsScene m_scene;
    QGraphicsItem *m_item;
};

// Keeps only rectangles stroked with a visible pen in the selection-frame colour. A rectangle
// drawn with Qt::NoPen does not count as a frame, even in that colour.
QList<Recorded> framePens(const Recording &rec)
{
    QList<Recorded> out;
    for (const Recorded &r : rec.of(Recorded::Rect))
        if (r.pen.style() != Qt::NoPen && r.pen.color() == QColor(0xF5, 0xA6, 0x23))
            out << r;
    return out;
}

} // namespace

class TestTile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void minimumSizeAndStrip();
    void thumbnail_data();
    void thumbnail();
    void fifoFallsBack();
    void longNameElidedInTheMiddle();
    void selectionFrame_data();
    void selectionFrame();
    void pixmapSizes();
    void dragPayload();
    void previewPointSize_data();
    void previewPointSize();
    void templateDrawsInItsColour();
    void templateNameNotElided();
    void templateAbsentKeys();
};

void TestTile::initTestCase()
{
    // The environment value goes into the application's dpi property as Latin-1 text. The
    // comparison then checks that dpiScale reads back the same factor: 1.0 when unset, 1.5 for
    // TEXTITEM_TEST_DPI=1.5.
    const QByteArray env = qgetenv("TEXTITEM_TEST_DPI");
    if (!env.isEmpty())
        qApp->setProperty(kxa::AppProperty::Dpi, QString::fromLatin1(env));
    QCOMPARE(qreal(dpiScale()), expectedScale());
}

void TestTile::minimumSizeAndStrip()
{
    const qreal d = expectedScale();
    auto t = makeTile(QStringLiteral("name"), QString(), false);
    // A plain tile without a file is 96x74 times the scale, so 144x111 at 1.5, and its object's
    // rect must take the same size.
    QCOMPARE(t->item->minimumSize(), QSizeF(float(96 * d), float(74 * d)));
    QCOMPARE(t->object->rect.size(), t->item->minimumSize());
    const Recording rec = record(t->item.get());
    const QList<Recorded> images = rec.of(Recorded::Image);
    QCOMPARE(images.size(), 1);
    const QRectF r = t->item->rect();
    // The single image covers the tile except a strip of 20 scaled units at the bottom. For a
    // 96x74 tile at scale 1, that leaves 96x54.
    QCOMPARE(images[0].rect, QRectF(r.x(), r.y(), r.width(), r.height() - 20 * d));
    const QList<Recorded> texts = rec.of(Recorded::Text);
    QCOMPARE(texts.size(), 1);
    // The single text, the name, must start inside that bottom strip.
    QVERIFY(texts[0].rect.y() > r.bottom() - 20 * d && texts[0].rect.y() <= r.bottom());
}

namespace {

// Where a plain tile's thumbnail comes from: its file, else the host's LiveView picture.
struct ThumbnailRow
{
    const char *name;
    const char *fileName; // none: the tile has no file path
    // Writes the file at the given path and reports success; it is null for rows that write
    // nothing.
    bool (*write)(const QString &path);
    QSize source;  // the picture shown, before scaling
    QColor colour; // near its top-left corner
};

} // namespace

Q_DECLARE_METATYPE(ThumbnailRow)

void TestTile::thumbnail_data()
{
    // The fallback picture's size and colour, expected whenever the tile has no readable file.
    const QSize liveView(64, 36);
    const QColor liveViewColour(0xC8, 0x1E, 0x1E);
    const ThumbnailRow rows[] = {
        {"no file", nullptr, nullptr, liveView, liveViewColour},
        // A PNG under a name that does not say so: the second, PNG-forced attempt reads it.
        {"PNG named otherwise", "thumb.data",
         [](const QString &path) {
             QImage source(192, 108, QImage::Format_ARGB32);
             source.fill(QColor(10, 200, 30));
             return source.save(path, "PNG");
         },
         QSize(192, 108), QColor(10, 200, 30)},
        // 100 megapixels declared, yet a small file: a 1-bit image of nothing.
        {"declared too large", "huge.png",
         [](const QString &path) {
             QImage huge(10000, 10000, QImage::Format_Mono);
             huge.fill(0);
             // The row only counts if the saved PNG stays under 1 MiB. So what is tested is the
             // 10000x10000 size the file declares, not a large file on disk.
             return huge.save(path, "PNG") && QFileInfo(path).size() < 1024 * 1024;
         },
         liveView, liveViewColour},
    };
    fixture::addRows(rows);
}

void TestTile::thumbnail()
{
    QFETCH(ThumbnailRow, row);
    QTemporaryDir dir;
    // Without a file name the path stays null, which makeTile turns into an empty path.
    const QString path = row.fileName ? dir.filePath(QLatin1String(row.fileName)) : QString();
    if (row.write)
        QVERIFY(row.write(path));
    auto t = makeTile(QStringLiteral("x"), path, false);
    const QImage &thumb = t->item->imageLabel();
    QVERIFY(!thumb.isNull());
    // Kept in proportion inside the tile's minimum size.
    const QSizeF s = t->item->minimumSize();
    // The source is scaled to fit the rounded minimum size, keeping its proportions. At scale 1,
    // 192x108 into 96x74 gives 96x54, and the 64x36 fallback is scaled up to the same 96x54.
    QCOMPARE(thumb.size(),
             row.source.scaled(QSize(qRound(s.width()), qRound(s.height())), Qt::KeepAspectRatio));
    QCOMPARE(QColor(thumb.pixel(2, 2)), row.colour);
}

// A FIFO as the image path would block the reader until someone writes to it.
void TestTile::fifoFallsBack()
{
    Fifo fifo;
    QVERIFY(fifo.made());
    auto t = makeTile(QStringLiteral("x"), fifo.path(), false);
    // The colour expected is the fallback picture's, the same as in thumbnail_data. The Fifo
    // helper must also report that no reader waited on it.
    QCOMPARE(QColor(t->item->imageLabel().pixel(2, 2)), QColor(0xC8, 0x1E, 0x1E));
    QVERIFY(!fifo.readerWaited());
}

void TestTile::longNameElidedInTheMiddle()
{
    const QString name =
        QStringLiteral("Beginning of a very long library entry name that goes on End");
    auto t = makeTile(name, QString(), false);
    const QList<Recorded> texts = record(t->item.get()).of(Recorded::Text);
    QCOMPARE(texts.size(), 1);
    const QString shown = texts[0].text;
    // The ellipsis U+2026 must appear, and the name's start and end must both be kept, whatever
    // the font metrics.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith(QLatin1String("Beg")));
    QVERIFY(shown.endsWith(QLatin1String("End")));
    // The exact text must match resource::elidedText for an 8-point font at the tile's width,
    // truncated to a whole number.
    QCOMPARE(shown, resource::elidedText(name, QFont(QStringLiteral("Microsoft YaHei"), 8),
                                         int(t->item->rect().width())));
}

void TestTile::selectionFrame_data()
{
    QTest::addColumn<bool>("templateTile");
    QTest::newRow("around the thumbnail") << false;
    QTest::newRow("around the template's preview") << true;
}

void TestTile::selectionFrame()
{
    QFETCH(bool, templateTile);
    auto t = makeTile(QStringLiteral("x"), QString(), templateTile);
    // An unselected tile draws no frame; the same tile must draw exactly one once it is selected.
    QVERIFY(framePens(record(t->item.get())).isEmpty());
    SelectedInScene selected(t->item.get());
    const QList<Recorded> frames = framePens(record(t->item.get()));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].pen.widthF(), 2.0);
    const QRectF r = t->item->rect();
    // The frame is 2 wide and covers the picture area above the 20-unit strip, one unit narrower
    // and shorter. At scale 1 a 96x74 tile gives 95x53 at the tile's origin.
    QCOMPARE(frames[0].rect,
             QRectF(r.x(), r.y(), r.width() - 1, r.height() - 20 * expectedScale() - 1));
}

void TestTile::pixmapSizes()
{
    auto t = makeTile(QStringLiteral("x"), QString(), false);
    const QSize stored = t->item->imageLabel().size();
    // An invalid request returns the stored thumbnail's size. A 48x48 request keeps proportions,
    // so a 96x54 thumbnail comes out 48x27. A request with only one valid side is treated like no
    // request.
    QCOMPARE(t->item->pixmap(QSize(-1, -1)).size(), stored);
    QCOMPARE(t->item->pixmap(QSize(48, 48)).size(), stored.scaled(48, 48, Qt::KeepAspectRatio));
    QCOMPARE(t->item->pixmap(QSize(48, -1)).size(), stored);
}

void TestTile::dragPayload()
{
    auto t = makeTile(QStringLiteral("x"), QStringLiteral("/no/such/file.png"), true);
    // A template tile yields drag data even when its file does not exist.
    QVERIFY(t->item->dragData());
    auto t2 = std::make_unique<kxa::DObject>(*t->object);
    // A copy of the object with a font added is bound in place of the first, so the drag data must
    // follow the newly bound object.
    t2->properties.insert_data(kxa::Key::Font, kxa::Value::text("Sans,40", kxa::Value::Font), true);
    t->item->setSceneModel(nullptr, t2.get());
    const share::DragData *drag = t->item->dragData();
    QCOMPARE(drag->type, 3);
    QCOMPARE(drag->filePath, QStringLiteral("/no/such/file.png"));
    QCOMPARE(drag->duration, 500);
    QVERIFY(drag->properties == t2->properties);
    t2->properties.insert_data(kxa::Key::Font, kxa::Value::text("changed", kxa::Value::Font), true);
    // Editing the object after binding must make the two differ. The drag data therefore keeps the
    // properties as they were when bound.
    QVERIFY(drag->properties != t2->properties);
    // The item is released first because t2 is declared later. Otherwise t2 would be destroyed
    // while the item still points at it.
    t->item.reset();
}

void TestTile::previewPointSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("preview");
    // Each pair is a font size and its expected preview point size. Previews grow with the font up
    // to 22 at 100, stay at 22 for 150, and -1 gives 8, like 36 and 40.
    const QList<QPair<int, int>> table = {{36, 8},  {40, 8},  {45, 9},   {50, 11},  {60, 13},
                                          {72, 15}, {90, 19}, {100, 22}, {150, 22}, {-1, 8}};
    for (const auto &row : table)
        QTest::addRow("%d", row.first) << row.first << row.second;
}

void TestTile::previewPointSize()
{
    QFETCH(int, size);
    QFETCH(int, preview);
    QCOMPARE(kx::KX_ResTextItem::previewPointSize(size), preview);
}

void TestTile::templateDrawsInItsColour()
{
    // A template tile, since makeTile builds one by default.
    auto t = makeTile(QStringLiteral("红色模板"));
    QFont font(QStringLiteral("DejaVu Sans"), 150);
    font.setBold(true);
    // The font is stored as its QFont::toString text in UTF-8 (150-point bold), and the colour as
    // opaque red 0xFFFF0000.
    t->object->properties.insert_data(
        kxa::Key::Font, kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
    t->object->properties.insert_data(kxa::Key::Color, kxa::Value::color(0xFFFF0000u), true);
    // The item is bound again so it reads the properties added after makeTile; templateFont and
    // templateColor then report them.
    t->item->setSceneModel(nullptr, t->object.get());
    auto *tile = static_cast<kx::KX_ResTextItem *>(t->item.get());
    QCOMPARE(tile->templateColor(), QColor(Qt::red));
    QCOMPARE(tile->templateFont().pointSize(), 150);

    const QImage image = render(t->item.get());
    const qreal d = expectedScale();
    int red = 0;
    // Only the area above the 20-unit strip is scanned. Each pixel there must be pure red, the
    // grey background, or an edge blend with red at least 240 and green at most 240.
    for (int y = 0; y < int(image.height() - 20 * d); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixel(x, y);
            if (c == QColor(Qt::red))
                ++red;
            else if (c != QColor(240, 240, 240))
                QVERIFY(c.red() >= 240 && c.green() <= 240); // anti-aliased red on grey
        }
    QVERIFY(red > 0);
    // The corner pixel must show the background.
    QCOMPARE(QColor(image.pixel(1, 1)), QColor(240, 240, 240));
}

void TestTile::templateNameNotElided()
{
    const QString name = QStringLiteral("A template name far too long for any tile at all, really");
    auto t = makeTile(name);
    const QList<Recorded> texts = record(t->item.get()).of(Recorded::Text);
    // The full name is drawn untouched as the first text, and the fixed sample words as the last.
    QVERIFY(texts.size() >= 2);
    QCOMPARE(texts[0].text, name);
    QCOMPARE(texts.last().text, QStringLiteral("字幕模板"));
    // No image is ever drawn by a template.
    QVERIFY(record(t->item.get()).of(Recorded::Image).isEmpty());
    // Without a name, only the sample words.
    QCOMPARE(record(makeTile(QString())->item.get()).of(Recorded::Text).size(), 1);
}

void TestTile::templateAbsentKeys()
{
    auto t = makeTile(QStringLiteral("x"));
    auto *tile = static_cast<kx::KX_ResTextItem *>(t->item.get());
    // Without font or colour keys, the template reports a default QFont and an invalid colour.
    QCOMPARE(tile->templateFont(), QFont());
    QVERIFY(!tile->templateColor().isValid());
}

QTEST_MAIN(TestTile)
#include "tst_tile.moc"
