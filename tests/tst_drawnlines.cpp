// The checks look at a caption as it is drawn: its lines as they wrap in its box, and text that
// runs out of the box.
#include "host/subtitles/drawnlines.h"
#include "host/subtitles/inlinetags.h"
#include "host/subtitles/readability.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"

#include <QFontMetricsF>
#include <QTextDocument>
#include <QtTest>

namespace {

using readability::Rule;

const QString Word = QStringLiteral("abcd");

QFont captionFont()
{
    return QFont(QStringLiteral("DejaVu Sans"), 36);
}

QString words(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << Word;
    return list.join(QLatin1Char(' '));
}

// A box that holds wordsPerLine words side by side and lines lines under each other.
QSizeF box(int wordsPerLine, int lines)
{
    const QFontMetricsF fm(captionFont());
    const qreal margin = QTextDocument().documentMargin();
    return QSizeF(2 * margin + fm.horizontalAdvance(words(wordsPerLine)) + 1,
                  lines * qMax(fm.height(), fm.lineSpacing()) + 1);
}

} // namespace

class TestDrawnLines : public QObject
{
    Q_OBJECT
private slots:
    void checksMeasureTheDrawnText_data();
    void checksMeasureTheDrawnText();
    void captionRecord();
    void tagsOfMarkupAreNotRead_data();
    void tagsOfMarkupAreNotRead();
};

void TestDrawnLines::checksMeasureTheDrawnText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("wordsPerLine"); // the box's width
    QTest::addColumn<int>("boxLines");     // the box's height
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("rules");

    // Ten words are 49 characters: one typed line too long for 42, but not as drawn in a box
    // of five words a line.
    const QString ten = words(10);
    QTest::newRow("one line, wide box")
        << words(3) << true << 3 << 1 << QStringList{words(3)} << QList<int>{};
    QTest::newRow("ten words, five a line")
        << ten << true << 5 << 2 << QStringList{words(5), words(5)} << QList<int>{};
    QTest::newRow("ten words, four a line, box of two lines")
        << ten << true << 4 << 2 << QStringList{words(4), words(4), words(2)}
        << QList<int>{int(Rule::Lines), int(Rule::Overflow)};
    QTest::newRow("ten words, four a line, box of three lines")
        << ten << true << 4 << 3 << QStringList{words(4), words(4), words(2)}
        << QList<int>{int(Rule::Lines)};
    QTest::newRow("ten words on one line, not wrapped")
        << ten << false << 5 << 2 << QStringList{ten}
        << QList<int>{int(Rule::LineLength), int(Rule::Overflow)};
    QTest::newRow("ten words, box wide enough")
        << ten << true << 10 << 1 << QStringList{ten} << QList<int>{int(Rule::LineLength)};
    QTest::newRow("typed break, then wrapped")
        << words(1) + QLatin1Char('\n') + words(3) << true << 2 << 3
        << QStringList{words(1), words(2), words(1)} << QList<int>{int(Rule::Lines)};
    QTest::newRow("typed breaks, not wrapped")
        << words(2) + QLatin1Char('\n') + words(2) << false << 2 << 2
        << QStringList{words(2), words(2)} << QList<int>{};
    QTest::newRow("blank lines at the ends show nothing")
        << QStringLiteral("\n") + words(2) + QStringLiteral("\n\n") << true << 2 << 1
        << QStringList{words(2)} << QList<int>{};
}

void TestDrawnLines::checksMeasureTheDrawnText()
{
    QFETCH(QString, text);
    QFETCH(bool, wrap);
    QFETCH(int, wordsPerLine);
    QFETCH(int, boxLines);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, rules);

    const drawnlines::Layout drawn =
        drawnlines::layout(text, captionFont(), wrap, box(wordsPerLine, boxLines));
    QCOMPARE(drawn.lines, lines);

    readability::Caption caption{0, 125, text};
    caption.drawnLines = drawn.lines;
    caption.overflows = drawn.overflows;
    QList<int> got;
    for (const readability::Problem &p : readability::check({caption}, {}, 25)) {
        got << int(p.rule);
        QVERIFY(!p.message.isEmpty());
    }
    QCOMPARE(got, rules);
}

// A caption's record gives its text, font, wrapping and box; a caption with no font is drawn in
// the module's default one.
void TestDrawnLines::captionRecord()
{
    kxa::DObject caption;
    caption.rect = QRectF(QPointF(), box(4, 3));
    caption.properties.insert_data(kxa::Key::Content, kxa::Value::text(words(10).toUtf8()), true);
    caption.properties.insert_data(
        kxa::Key::Font, kxa::Value::text(captionFont().toString().toUtf8(), kxa::Value::Font),
        true);
    QCOMPARE(drawnlines::ofCaption(caption).lines, QStringList{words(10)});
    QVERIFY(drawnlines::ofCaption(caption).overflows);

    caption.properties.insert_data(kxa::Key::TextWrap, kxa::Value::boolean(true), true);
    QCOMPARE(drawnlines::ofCaption(caption).lines, (QStringList{words(4), words(4), words(2)}));
    QVERIFY(!drawnlines::ofCaption(caption).overflows);

    caption.rect.setWidth(caption.rect.width() * 10);
    QCOMPARE(drawnlines::ofCaption(caption).lines, QStringList{words(10)});
}

void TestDrawnLines::tagsOfMarkupAreNotRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QList<int>>("rules");
    // Fourteen characters a reader reads in a second are within 17 a second; the tags around
    // them are not read when they are drawn, but are when they are shown.
    const QString coloured = QStringLiteral("<font color=\"#00ff00\">abcd <i>abcd</i> abcd</font>");
    QTest::newRow("markup: tags drawn")
        << coloured << true << QStringLiteral("abcd abcd abcd") << QList<int>{};
    QTest::newRow("no markup: tags shown")
        << coloured << false << coloured
        << QList<int>{int(Rule::CharsPerSecond), int(Rule::LineLength)};
    QTest::newRow("markup: a tag written wrongly is read")
        << QStringLiteral("<i>abcd</i> <q>abcd") << true << QStringLiteral("abcd <q>abcd")
        << QList<int>{};
}

void TestDrawnLines::tagsOfMarkupAreNotRead()
{
    QFETCH(QString, text);
    QFETCH(bool, markup);
    QFETCH(QString, visible);
    QFETCH(QList<int>, rules);
    kxa::DObject caption;
    caption.rect = QRectF(QPointF(), box(20, 2));
    caption.properties.insert_data(kxa::Key::Content, kxa::Value::text(text.toUtf8()), true);
    caption.properties.insert_data(
        kxa::Key::Font, kxa::Value::text(captionFont().toString().toUtf8(), kxa::Value::Font),
        true);
    if (markup)
        caption.properties.insert_data(kxa::Key::Markup, kxa::Value::boolean(true), true);
    QCOMPARE(inlinetags::shownText(caption), visible);
    const drawnlines::Layout drawn = drawnlines::ofCaption(caption);
    QCOMPARE(drawn.lines, QStringList{visible});

    // One second at 25 frames a second, checked as the Checks tab does.
    readability::Caption checked{0, 25, inlinetags::shownText(caption)};
    checked.drawnLines = drawn.lines;
    checked.overflows = drawn.overflows;
    QList<int> got;
    for (const readability::Problem &p : readability::check({checked}, {}, 25))
        got << int(p.rule);
    QCOMPARE(got, rules);
}

QTEST_MAIN(TestDrawnLines)
#include "tst_drawnlines.moc"
