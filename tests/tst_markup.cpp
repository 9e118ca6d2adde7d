// Inline tags in a caption's text: which runs they make, and how the canvas and the desktop copy
// draw them. A caption without markup shows its tags as the characters they are.
#include "floattext/floattextwidget.h"
#include "item/fl_textitem.h"
#include "kxalib/markup.h"
#include "tests/captionfixture.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

namespace {

namespace Key = kxa::Key;

// Opaque colours as QImage::pixel() returns them: Red is the caption's own colour set in
// makeCaption, Blue the colour the markup or outline gives; at alpha 255 a premultiplied pixel
// equals its straight colour, so whole pixels compare to these directly.
const QRgb Red = 0xFFFF0000u, Blue = 0xFF0000FFu;

// A run as flags (b, i, u, s), then its colour, {face} and @size when it has them, then its text
// in brackets: "bi#ff00ff00{Serif}@20[word]".
QString describe(const std::vector<kxa::markup::Run> &runs)
{
    // An empty run list gives an empty string, which the "empty" rows expect; runs are written
    // back to back with no separator, so merged runs show as one bracket.
    QString out;
    for (const kxa::markup::Run &run : runs) {
        const kxa::markup::Format &r = run.format;
        if (r.bold)
            out += QLatin1Char('b');
        if (r.italic)
            out += QLatin1Char('i');
        if (r.underline)
            out += QLatin1Char('u');
        if (r.strikeOut)
            out += QLatin1Char('s');
        // Only a colour the run sets itself is written, as "#aarrggbb"; a run left in the
        // caption's own colour shows none.
        if (r.color.isValid())
            out += r.color.name(QColor::HexArgb);
        if (!r.face.isEmpty())
            out += QLatin1Char('{') + r.face + QLatin1Char('}');
        // A size of zero or less means the run sets none; QString::number prints 12.5 as "12.5"
        // and 30 as "30".
        if (r.size > 0)
            out += QLatin1Char('@') + QString::number(r.size);
        out += QLatin1Char('[') + run.text + QLatin1Char(']');
    }
    return out;
}

// Every caption shares one layout: 700 x 200 at (400, 300), DejaVu Sans at 40 points, red. The
// Markup key is stored only when markup is true, so an off caption has no such key at all. Extra
// keys are inserted last, after the defaults.
std::unique_ptr<fixture::Caption>
makeCaption(const QString &text, bool markup,
            const QList<QPair<const char *, kxa::Value>> &keys = {})
{
    std::unique_ptr<kxa::DObject> o = fixture::captionObject();
    o->user->duration = 100;
    o->rect.setSize(QSizeF(700, 200));
    o->position = QPointF(400, 300);
    o->properties.insert_data(Key::Content, kxa::Value::text(text.toUtf8()), true);
    o->properties.insert_data(
        Key::Font,
        kxa::Value::text(QFont(QStringLiteral("DejaVu Sans"), 40).toString().toUtf8(),
                         kxa::Value::Font),
        true);
    o->properties.insert_data(Key::Color, kxa::Value::color(Red), true);
    if (markup)
        o->properties.insert_data(Key::Markup, kxa::Value::boolean(true), true);
    for (const auto &k : keys)
        o->properties.insert_data(k.first, k.second, true);
    return std::make_unique<fixture::Caption>(fixture::bindCaption(std::move(o)));
}

// The inner text item is what every test paints, measures and reads text from.
kx::FL_TextItem *textOf(const fixture::Caption &c)
{
    return c.item->innerTextItem();
}

// The inner text item painted alone, its bounding rectangle with a margin.
QImage paintText(kx::FL_TextItem *item, const QRect &area)
{
    // Starting from full transparency leaves alpha 0 wherever nothing is drawn, which inkRect
    // relies on.
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Item coordinates at area's top-left land on image pixel (0, 0): for an area starting at (-8,
    // -8), the item's origin is drawn at (8, 8).
    painter.translate(-area.topLeft());
    QStyleOptionGraphicsItem option;
    // The exposed rectangle is the whole item, so no part of it is skipped when painting.
    option.exposedRect = item->boundingRect();
    item->paint(&painter, &option, nullptr);
    return image;
}

QImage paintText(kx::FL_TextItem *item)
{
    // Eight pixels on each side give antialiased edges and outlines room, so ink near the bounding
    // rectangle stays inside the image.
    return paintText(item, item->boundingRect().toAlignedRect().adjusted(-8, -8, 8, 8));
}

// Returns the smallest rectangle holding every pixel in within whose alpha reaches minAlpha, or a
// null QRect when none does. The default of 1 counts any ink; 128 drops faint antialiasing; 255
// keeps only fully covered pixels.
QRect inkRect(const QImage &image, const QRect &within, int minAlpha = 1)
{
    QRect ink;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (qAlpha(image.pixel(x, y)) >= minAlpha)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// How far the ink's middle moves right from the bottom quarter of its rows to the top quarter:
// about nothing for upright stems, a good part of the height for slanted ones.
qreal lean(const QImage &image, const QRect &within)
{
    // The ink is measured inside within only, and middle scans just its columns, so a neighbouring
    // group outside within never counts. Positive means the top sits further right than the
    // bottom, as in a right-leaning italic.
    const QRect ink = inkRect(image, within, 128);
    const auto middle = [&](int top, int bottom) {
        qreal sum = 0, n = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = ink.left(); x <= ink.right(); ++x)
                if (qAlpha(image.pixel(x, y)) >= 128) {
                    sum += x;
                    ++n;
                }
        // A band with no solid pixel gives 0 rather than dividing by zero.
        return n > 0 ? sum / n : 0.0;
    };
    // Integer quarter: ink 41 rows tall gives 10, so each band spans 11 rows, top..top+10 and
    // bottom-10..bottom.
    const int quarter = ink.height() / 4;
    return middle(ink.top(), ink.top() + quarter) - middle(ink.bottom() - quarter, ink.bottom());
}

} // namespace

// The private slots run as tests; runs_data supplies the rows that runs is called with once each.
class TestMarkup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void runs_data();
    void runs();
    void italicLeans();
    void colouredRun();
    void sizedAndFacedRuns();
    void tagsShownWithoutMarkup();
    void markupWithoutTagsIsPlain();
    void underlineOutlinedAlongItsRun();
    void switchingMarkup();
    void desktopCopyDrawsRuns();

private:
    // The canvas lives as long as the test object, so the pointer published in initTestCase stays
    // valid for every test; desktopCopyDrawsRuns maps the text into its coordinates.
    QGraphicsRectItem m_canvas{0, 0, 800, 600};
};

void TestMarkup::initTestCase()
{
    // The offscreen screen is 800 x 600: a canvas of that size puts the desktop copy at scale 1.
    fixture::publishCanvas()->setCanvas(&m_canvas, m_canvas.rect());
}

// Each row pairs a caption's text with its runs written as describe() does. Tags ignore case and
// spaces around their name, runs of one look merge, and a tag that breaks any rule stays as its
// own characters.
void TestMarkup::runs_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("runs");
    QTest::newRow("plain") << "Hello"
                           << "[Hello]";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one italic word") << "a <i>b</i> c"
                                     << "[a ]i[b][ c]";
    QTest::newRow("each style") << "<b>b</b><i>i</i><u>u</u><s>s</s>"
                                << "b[b]i[i]u[u]s[s]";
    QTest::newRow("nested") << "<b>x<i>y</i></b>z"
                            << "b[x]bi[y][z]";
    // A closing tag ends its own style even when a later one is still open, so italic outlives
    // bold here.
    QTest::newRow("closed out of order") << "<b><i>x</b>y</i>"
                                         << "bi[x]i[y]";
    QTest::newRow("capitals and spaces") << "<I>x</I><b >y</ b >"
                                         << "i[x]b[y]";
    QTest::newRow("unclosed runs to the end") << "<u>to the\nend"
                                              << "u[to the\nend]";
    QTest::newRow("same look is one run") << "<i>a</i><i>b</i>"
                                          << "i[ab]";
    QTest::newRow("empty tags make no run") << "<i></i>"
                                            << "";
    QTest::newRow("font, quoted") << "<font color=\"#00ff00\">g</font>"
                                  << "#ff00ff00[g]";
    QTest::newRow("font, single quotes") << "<font color='#0000ff'>b</font>"
                                         << "#ff0000ff[b]";
    QTest::newRow("font, unquoted") << "<FONT COLOR=#f00>r</FONT>"
                                    << "#ffff0000[r]";
    QTest::newRow("font, with alpha") << "<font color=\"#80ff0000\">a</font>"
                                      << "#80ff0000[a]";
    QTest::newRow("font, named") << "<font color=\"yellow\">y</font>"
                                 << "#ffffff00[y]";
    // Closing the inner font returns to the outer colour, and closing the outer one to none.
    QTest::newRow("fonts nested") << "<font color=red>a<font color=blue>b</font>c</font>d"
                                  << "#ffff0000[a]#ff0000ff[b]#ffff0000[c][d]";
    QTest::newRow("colour and bold") << "<font color=#0000ff><b>x</b></font>"
                                     << "b#ff0000ff[x]";
    QTest::newRow("unknown tag is text") << "<x>y</x>"
                                         << "[<x>y</x>]";
    QTest::newRow("html entity-like text") << "a < b > c"
                                           << "[a < b > c]";
    QTest::newRow("unfinished tag") << "<i"
                                    << "[<i]";
    QTest::newRow("closing with nothing open") << "x</i>"
                                               << "[x</i>]";
    QTest::newRow("tag across a line") << "<i\n>x"
                                       << "[<i\n>x]";
    QTest::newRow("tag with an attribute") << "<i class=x>y</i>"
                                           << "[<i class=x>y</i>]";
    QTest::newRow("unknown colour") << "<font color=\"nocolour\">x</font>"
                                    << "[<font color=\"nocolour\">x</font>]";
    QTest::newRow("bad hex colour") << "<font color=#12345>x"
                                    << "[<font color=#12345>x]";
    QTest::newRow("font face") << "<font face=\"DejaVu Serif\">x</font>y"
                               << "{DejaVu Serif}[x][y]";
    QTest::newRow("colour and face") << "<font color=red face=Arial>x"
                                     << "#ffff0000{Arial}[x]";
    QTest::newRow("font size") << "a<font size=\"30\">b</font>"
                               << "[a]@30[b]";
    QTest::newRow("every font attribute")
        << "<font size='12.5' face='Sans' color=\"#00ff00\">x</font>"
        << "#ff00ff00{Sans}@12.5[x]";
    // An inner font tag changes only what it names: b keeps red and Serif and gains size 20.
    QTest::newRow("inner font keeps what it does not set")
        << "<font color=red face=Serif>a<font size=20>b</font>c</font>"
        << "#ffff0000{Serif}[a]#ffff0000{Serif}@20[b]#ffff0000{Serif}[c]";
    QTest::newRow("size zero is text") << "<font size=0>x</font>"
                                       << "[<font size=0>x</font>]";
    QTest::newRow("size not a number is text") << "<font size=big>x</font>"
                                               << "[<font size=big>x</font>]";
    QTest::newRow("empty face is text") << "<font face=\"\">x</font>"
                                        << "[<font face=\"\">x</font>]";
    // Repeating an attribute rejects the whole tag, not just the second value.
    QTest::newRow("an attribute twice is text") << "<font size=10 size=12>x</font>"
                                                << "[<font size=10 size=12>x</font>]";
    QTest::newRow("unknown font attribute is text") << "<font style=bold>x</font>"
                                                    << "[<font style=bold>x</font>]";
    // The quote never closes, so the opening tag fails; the closing tag then has nothing open and
    // stays text as well.
    QTest::newRow("unclosed quote is text") << "<font face=\"Sans>x</font>"
                                            << "[<font face=\"Sans>x</font>]";
    QTest::newRow("ass override is text") << "{\\i1}x"
                                          << "[{\\i1}x]";
    // Only the unknown tag falls back to text: it lands inside the italic run, which still closes.
    QTest::newRow("bad tag inside good ones") << "<i>a<q>b</i>"
                                              << "i[a<q>b]";
}

// Three views of one text must agree: the runs, visibleText as their texts joined, and
// visiblePositions as each visible character's index in the markup. For "a <i>b</i> c" the visible
// text is "a b c" and the positions are 0, 1, 5, 10, 11, then the end, 12.
void TestMarkup::runs()
{
    QFETCH(QString, markup);
    QFETCH(QString, runs);
    QCOMPARE(describe(kxa::markup::parse(markup)), runs);
    QString visible;
    for (const kxa::markup::Run &r : kxa::markup::parse(markup))
        visible += r.text;
    QCOMPARE(kxa::markup::visibleText(markup), visible);
    // Each visible character where it stands in the text, in order, then the text's end.
    const std::vector<int> at = kxa::markup::visiblePositions(markup);
    // One entry per visible character plus the end, so empty markup gives the single entry 0.
    QCOMPARE(int(at.size()), visible.size() + 1);
    for (int i = 0; i < visible.size(); ++i) {
        // Positions strictly increase, so no markup character counts twice.
        QVERIFY(i == 0 || at[size_t(i)] > at[size_t(i - 1)]);
        QCOMPARE(markup.at(at[size_t(i)]), visible.at(i));
    }
    QCOMPARE(at.back(), markup.size());
}

void TestMarkup::italicLeans()
{
    // Upright stems, then slanted ones, far enough apart to measure each alone.
    auto c = makeCaption(QStringLiteral("IIII            <i>IIII</i>"), true);
    // The twelve spaces keep the two groups apart, so halving the ink width puts one group in each
    // half.
    const QImage image = paintText(textOf(*c));
    const QRect ink = inkRect(image, image.rect(), 128);
    QVERIFY(ink.width() > 100);
    const QRect left(ink.left(), ink.top(), ink.width() / 2, ink.height());
    // The right half takes the remainder, so an odd width still covers every column.
    const QRect right(ink.left() + ink.width() / 2, ink.top(), ink.width() - ink.width() / 2,
                      ink.height());
    const qreal upright = lean(image, left), slanted = lean(image, right);
    QVERIFY2(qAbs(upright) < 1.0, qPrintable(QString::number(upright)));
    // Upright stems may drift less than a pixel; slanted ones must lean more than an eighth of the
    // ink's height, over 5 pixels for ink 40 tall.
    QVERIFY2(slanted > ink.height() / 8.0, qPrintable(QString::number(slanted)));
}

void TestMarkup::sizedAndFacedRuns()
{
    // Capitals at the caption's 40 points, then at 20: the second are half as high.
    auto c = makeCaption(QStringLiteral("HH            <font size=\"20\">HH</font>"), true);
    const QImage image = paintText(textOf(*c));
    const QRect ink = inkRect(image, image.rect(), 128);
    QVERIFY(ink.width() > 100);
    const int half = ink.width() / 2;
    // Each half's ink is measured again, so each height is its own group's and not the full ink's.
    const QRect large = inkRect(image, QRect(ink.left(), ink.top(), half, ink.height()), 128);
    const QRect small =
        inkRect(image, QRect(ink.left() + half, ink.top(), ink.width() - half, ink.height()), 128);
    // Within 3 pixels: large 29 and small 14 pass, as |28 - 29| is 1.
    QVERIFY2(qAbs(2 * small.height() - large.height()) <= 3,
             qPrintable(QStringLiteral("%1 %2").arg(large.height()).arg(small.height())));
    // Narrow letters in a monospaced face take a whole cell each: far wider than the caption's own.
    auto own = makeCaption(QStringLiteral("iiii"), true);
    auto mono = makeCaption(QStringLiteral("<font face=\"DejaVu Sans Mono\">iiii</font>"), true);
    const QImage ownImage = paintText(textOf(*own)), monoImage = paintText(textOf(*mono));
    const int ownWidth = inkRect(ownImage, ownImage.rect(), 128).width();
    const int monoWidth = inkRect(monoImage, monoImage.rect(), 128).width();
    // Four narrow i's must come out more than 1.3 times as wide in the monospaced face as in the
    // caption's own.
    QVERIFY2(monoWidth > ownWidth * 1.3,
             qPrintable(QStringLiteral("%1 %2").arg(ownWidth).arg(monoWidth)));
}

void TestMarkup::colouredRun()
{
    // A blue word beside the caption's own red one; each full pixel has its run's colour.
    auto c = makeCaption(QStringLiteral("<font color=\"#0000ff\">HHH</font>   HHH"), true);
    const QImage image = paintText(textOf(*c));
    // Only fully covered pixels count: edge pixels blend with transparency and match neither
    // colour.
    const QRect ink = inkRect(image, image.rect(), 255);
    // The middle of all the ink falls in the gap between the two words, blue before it and red
    // after.
    const int middle = ink.center().x();
    int blue = 0, red = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) != 255)
                continue;
            if (x < middle) {
                QCOMPARE(p, Blue);
                ++blue;
            } else {
                QCOMPARE(p, Red);
                ++red;
            }
        }
    // Both counts above 100 show each word really drew whole pixels, not just that no pixel had
    // the wrong colour.
    QVERIFY(blue > 100);
    QVERIFY(red > 100);
}

void TestMarkup::tagsShownWithoutMarkup()
{
    // Without markup the tags are characters: the text Qt draws for the same plain text.
    const QString text = QStringLiteral("<i>word</i>");
    auto off = makeCaption(text, false);
    QVERIFY(textOf(*off)->captionStyle().isPlain());
    QCOMPARE(textOf(*off)->toPlainText(), text);
    // A plain QGraphicsTextItem with the caption's font and red is the reference for how Qt draws
    // the tags as text.
    QGraphicsTextItem reference;
    reference.setFont(textOf(*off)->font());
    reference.setDefaultTextColor(QColor::fromRgba(Red));
    reference.setPlainText(text);
    const QRect area = reference.boundingRect().toAlignedRect().adjusted(-8, -8, 8, 8);
    QImage expected(area.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.translate(-area.topLeft());
        QStyleOptionGraphicsItem option;
        option.exposedRect = reference.boundingRect();
        reference.paint(&painter, &option, nullptr);
    }
    // Painting the caption into the reference's own area gives both images one size and origin, so
    // they must match pixel for pixel.
    QCOMPARE(paintText(textOf(*off), area), expected);

    // With markup the same text shows one word.
    auto on = makeCaption(text, true);
    QCOMPARE(textOf(*on)->toPlainText(), QStringLiteral("word"));
    // The tags take up width only while they are shown as characters.
    QVERIFY(textOf(*on)->textRect().width() < textOf(*off)->textRect().width());
}

void TestMarkup::markupWithoutTagsIsPlain()
{
    // A second line with non-Latin characters covers line breaks and other scripts as well.
    const QString text = QStringLiteral("Plain words\n第二行");
    auto off = makeCaption(text, false);
    auto on = makeCaption(text, true);
    // Markup is on, yet text without tags must lay out, sit and paint just as plain text does.
    QVERIFY(!textOf(*on)->captionStyle().isPlain());
    QCOMPARE(textOf(*on)->textRect(), textOf(*off)->textRect());
    QCOMPARE(textOf(*on)->pos(), textOf(*off)->pos());
    const QRect area = textOf(*off)->boundingRect().toAlignedRect().adjusted(-8, -8, 8, 8);
    QCOMPARE(paintText(textOf(*on), area), paintText(textOf(*off), area));
}

void TestMarkup::underlineOutlinedAlongItsRun()
{
    // The underline and its outline run under the underlined word only: against the same
    // words without it, only pixels under the first word change (beyond the rounding of an
    // antialiased edge). Both split their runs at the same place (the caption's own red given
    // as a colour), so that both shape alike.
    const QList<QPair<const char *, kxa::Value>> outline{
        {Key::OutlineWidth, kxa::Value::integer(2)}, {Key::OutlineColor, kxa::Value::color(Blue)}};
    auto underlined = makeCaption(
        QStringLiteral("<font color=#ff0000><u>xxxx</u></font>      xxxx"), true, outline);
    auto plain =
        makeCaption(QStringLiteral("<font color=#ff0000>xxxx</font>      xxxx"), true, outline);
    // Both captions must lay out alike, so their images line up pixel for pixel.
    QCOMPARE(textOf(*underlined)->boundingRect(), textOf(*plain)->boundingRect());
    const QImage with = paintText(textOf(*underlined));
    const QImage without = paintText(textOf(*plain));
    // The middle comes from the image without underline, between the two words.
    const QRect ink = inkRect(without, without.rect(), 128);
    const int middle = ink.center().x();
    int left = 0, right = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (qAbs(qAlpha(with.pixel(x, y)) - qAlpha(without.pixel(x, y))) > 24)
                (x < middle ? left : right) += 1;
    QVERIFY(left > 50);
    // Nothing may change under the second word: the underline and its blue outline stay within
    // their run.
    QCOMPARE(right, 0);
}

void TestMarkup::switchingMarkup()
{
    // Turning markup on and off again shows the stored text's tags, then runs, then tags.
    const QString text = QStringLiteral("a <b>b</b>");
    auto c = makeCaption(text, false);
    QCOMPARE(textOf(*c)->toPlainText(), text);
    c->object->properties.insert_data(Key::Markup, kxa::Value::boolean(true), true);
    // Changing a property alone does not redraw: applyValues makes the item read the values again.
    c->item->applyValues();
    QCOMPARE(textOf(*c)->toPlainText(), QStringLiteral("a b"));
    // captionText keeps the stored text with its tags, while toPlainText shows only what is drawn.
    QCOMPARE(textOf(*c)->captionText(), text);
    c->object->properties.insert_data(Key::Markup, kxa::Value::boolean(false), true);
    c->item->applyValues();
    QCOMPARE(textOf(*c)->toPlainText(), text);
    QVERIFY(textOf(*c)->captionStyle().isPlain());
}

void TestMarkup::desktopCopyDrawsRuns()
{
    auto c = makeCaption(QStringLiteral("<font color=\"#0000ff\">HHH</font> <i>III</i>"), true,
                         {{Key::DesktopText, kxa::Value::boolean(true)}});
    // Whole-pixel corners, so that both sides sample the same pixel grid.
    const QPointF corner =
        textOf(*c)->mapRectToItem(&m_canvas, textOf(*c)->boundingRect()).topLeft();
    // Shifts the caption by the corner's fraction: a corner at (350.4, 280.6) gives (0.4, -0.4),
    // moving it to (350, 281).
    c->object->position -= corner - QPointF(qRound(corner.x()), qRound(corner.y()));
    c->item->update();
    // Turning the desktop copy on is what creates the floating window read below.
    c->item->setDeskfloattext(true);
    const kx::FloatTextWidget *window = c->item->floatingWindow();
    QVERIFY(window);
    // The desktop copy is given the stored text with its tags, not the visible text.
    QCOMPARE(window->text(), c->item->innerTextItem()->captionText());
    const QImage copy = window->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!copy.isNull());

    QGraphicsScene scene;
    // The item joins a temporary scene only for rendering and leaves it before the scene is
    // destroyed, since a QGraphicsScene deletes the items it still holds.
    scene.addItem(c->item.get());
    QImage canvas(copy.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The scene area under the copy, at imagePos and of the copy's size, fills the canvas image
    // one to one.
    scene.render(&painter, QRectF(canvas.rect()), QRectF(window->imagePos(), copy.size()));
    painter.end();
    scene.removeItem(c->item.get());

    int differ = 0, blue = 0;
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x) {
            const QRgb a = copy.pixel(x, y), b = canvas.pixel(x, y);
            // A pixel differs when any channel, alpha included, is off by more than 8.
            differ += qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 ||
                      qAbs(qBlue(a) - qBlue(b)) > 8 || qAbs(qAlpha(a) - qAlpha(b)) > 8;
            blue += a == Blue;
        }
    // At most a thousandth of the pixels may differ: 40 for a 400 x 100 copy.
    QVERIFY2(differ <= copy.width() * copy.height() / 1000,
             qPrintable(QStringLiteral("%1 pixels differ").arg(differ)));
    // Over 50 exactly blue pixels show that the copy drew the blue run in its own colour.
    QVERIFY(blue > 50);
}

QTEST_MAIN(TestMarkup)
#include "tst_markup.moc"
