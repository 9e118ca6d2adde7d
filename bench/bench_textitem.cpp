// Every hot path beside its floor, measured in the same run. Names are "<goal>/ours" and
// "<goal>/floor"; scripts/bench pairs them.
#include "bench/libassplayer.h"
#include "bench/program.h"
#include "bench/common.h"
#include "bench/counted.h"
#include "floattext/floattextwidget.h"
#include "floattext/glyphcache.h"
#include "host/timeline/checkmarks.h"
#include "item/fl_textitem.h"
#include "item/kx_timelinetextitem.h"
#include "kxalib/constants.h"
#include "menu/kxtextmenu.h"
#include "ui_ItemCommonMenu.h"
#include "ui_KXTextMenu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextLayout>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtMath>
#include <benchmark/benchmark.h>

using benchmark::State;

namespace {

// Google Benchmark rows for the caption item, each "ours" row timing a path through the text item
// module and its "floor" row doing like work with plain Qt widgets, painters and scenes, or with
// libass. Every timed loop runs through bench::counted under the row's name, which is how
// scripts/bench pairs the rows. Fixtures such as scene models, captions, scenes and panels are
// built before the loop. Many rows do the work once first, so that what a first call builds (glyph
// caches, scene indexes, panel forms) is not counted. bench::program at the end hands the runner
// no options and a setup step that publishes the canvas fixture before any row runs.
const QString TwoLines = QStringLiteral("The quick brown fox jumps\nover the lazy dog 字幕");

// Shared by the B2 renders, the libass script's size and the B2p layout, so changing it moves all
// of those rows together.
QFont captionFont()
{
    return QFont(QStringLiteral("DejaVu Sans"), 48);
}

// B1: the steady state of playback.
void B1_steady_ours(State &state)
{
    kxa::SceneModel model;
    bench::Caption c = bench::makeCaption(&model, QStringLiteral("Playback"), 0, 1 << 30, true);
    kxa::PlayCtx ctx;
    ctx.pts = 100;
    // One frame played before timing, so the loop measures repeated frames at the same pts rather
    // than the first one.
    c.item->playFrame(ctx);
    for (auto _ : bench::counted(state, "B1_steady_ours"))
        benchmark::DoNotOptimize(c.item->playFrame(ctx));
}
BENCHMARK(B1_steady_ours);

void B1_steady_floor(State &state)
{
    kxa::SceneModel model;
    bench::Caption c = bench::makeCaption(&model, QStringLiteral("Playback"), 0, 1 << 30, true);
    // The floor asks only whether pts 100 is a working pts, which is the least that playFrame must
    // decide for each frame.
    for (auto _ : bench::counted(state, "B1_steady_floor"))
        benchmark::DoNotOptimize(c.item->isWorkingPts(100, true));
}
BENCHMARK(B1_steady_floor);

std::vector<bench::Caption> outsideCaptions(kxa::SceneModel *model)
{
    std::vector<bench::Caption> captions;
    // The third argument runs from 1000 to 1999, all past the pts 100 that the B1_outside1000 rows
    // ask about.
    for (int i = 0; i < 1000; ++i)
        captions.push_back(
            bench::makeCaption(model, QStringLiteral("c%1").arg(i), 1000 + i, 10, true));
    return captions;
}

void B1_outside1000_ours(State &state)
{
    kxa::SceneModel model;
    auto captions = outsideCaptions(&model);
    kxa::PlayCtx ctx;
    ctx.pts = 100;
    for (auto _ : bench::counted(state, "B1_outside1000_ours"))
        for (auto &c : captions)
            benchmark::DoNotOptimize(c.item->playFrame(ctx));
}
BENCHMARK(B1_outside1000_ours);

void B1_outside1000_floor(State &state)
{
    kxa::SceneModel model;
    auto captions = outsideCaptions(&model);
    for (auto _ : bench::counted(state, "B1_outside1000_floor"))
        for (auto &c : captions)
            benchmark::DoNotOptimize(c.item->isWorkingPts(100, true));
}
BENCHMARK(B1_outside1000_floor);

// B2: rendering the floating caption: 64-pixel text shown 1.5 times as large.
const QRect Box(240, 500, 800, 160);
const QRect Canvas(0, 0, 1280, 720);
const QRect Screen(0, 0, 1920, 1080);
constexpr double Scale = 1.5;

QImage renderCaption()
{
    // generateImage writes a value into s; these rows only need the image.
    double s = 0;
    return kx::FloatTextWidget::generateImage(TwoLines, captionFont(), Qt::yellow, QColor(), Box,
                                              Canvas, Screen, &s);
}

// Glyphs cached: what every change of colour or opacity, and every other caption in the same
// font, costs.
void B2_render_ours(State &state)
{
    // Rendered once before the loop so the glyph cache is warm and every timed render takes the
    // cached path.
    QImage image = renderCaption();
    for (auto _ : bench::counted(state, "B2_render_ours")) {
        image = renderCaption();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!bench::drewSomething(image))
        state.SkipWithError("the caption rendered nothing");
}
BENCHMARK(B2_render_ours);

// Nothing cached: the first render of a font and size.
void B2_render_cold_ours(State &state)
{
    QImage image;
    for (auto _ : bench::counted(state, "B2_render_cold_ours")) {
        // The shared glyph cache is emptied in every iteration, so each render starts cold; the
        // clear itself is inside the timed part.
        kx::GlyphCache::instance().clear();
        image = renderCaption();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!bench::drewSomething(image))
        state.SkipWithError("the caption rendered nothing");
}
BENCHMARK(B2_render_cold_ours);

void B2_render_floor(State &state)
{
    QImage image;
    for (auto _ : bench::counted(state, "B2_render_floor")) {
        // Box scaled by 1.5 gives a 1200 by 240 image, the same size as the frame that libass
        // draws into in B2p.
        image = QImage(int(Box.width() * Scale), int(Box.height() * Scale), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(captionFont());
        painter.setPen(QColor(Qt::yellow));
        // Scaling after the font is set draws the 48-point text 1.5 times as large, as the
        // floating caption shows it.
        painter.scale(Scale, Scale);
        painter.drawText(QRectF(0, 0, Box.width(), Box.height()), TwoLines, QTextOption());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!bench::drewSomething(image))
        state.SkipWithError("the floor rendered nothing");
}
BENCHMARK(B2_render_floor);

// B2p: what a user would pick instead: libass, into an ARGB frame of the same size, at the same
// size (libass's font size spans ascent plus descent: 116.99 draws Qt's 100-pixel em) and with
// the lines our layout makes, each ended by an explicit break and not wrapped again.
QByteArray laidOutLines()
{
    // A 1 by 1 ARGB image serves as the paint device, so the font and the layout resolve pixel
    // sizes against an image, as the renders above do.
    QImage device(1, 1, QImage::Format_ARGB32);
    const QFont font(captionFont(), &device);
    QString text = TwoLines;
    // Newlines become line separators so that QTextLayout breaks there while the text stays in one
    // layout.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font, &device);
    layout.setTextOption(QTextOption());
    const qreal leading = QFontMetricsF(font).leading();
    // Starting at minus the leading puts the first line at 0, because the leading is added back
    // before each line is placed.
    qreal height = -leading;
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(Box.width());
        // Each line's top is rounded up to a whole pixel after the leading is added.
        height = qCeil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        // Once the laid-out height reaches the box's 160 pixels no further line is taken, so text
        // the box would cut off never reaches the script.
        if (height >= Box.height())
            break;
    }
    layout.endLayout();
    // Lines are joined with the ASS hard break \N, and any separator still inside a line is
    // stripped.
    return lines.join(QStringLiteral("\\N")).remove(QChar::LineSeparator).toUtf8();
}

// The script: the caption's style and its laid-out lines in a frame of the box's size.
QByteArray libassScript()
{
    // If 48 points resolves to 64 pixels, then 64 times 1.5 is 96, and 96 times 1.1699 gives a
    // font size of 112.31.
    const double size = QFontInfo(captionFont()).pixelSize() * Scale * 116.99 / 100;
    // PlayRes matches the 1200 by 240 frame, so script units are pixels; WrapStyle 2 keeps libass
    // from wrapping, and the style's alignment 7 anchors text at the top left.
    return "[Script Info]\nScriptType: v4.00+\nWrapStyle: 2\nPlayResX: " +
           QByteArray::number(int(Box.width() * Scale)) +
           "\nPlayResY: " + QByteArray::number(int(Box.height() * Scale)) +
           "\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
           "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
           "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
           "Encoding\nStyle: Default,DejaVu Sans," +
           QByteArray::number(size, 'f', 2) +
           ",&H0000FFFF,&H0000FFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,7,0,0,0,1\n\n"
           "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
           "Text\nDialogue: 0,0:00:00.00,0:01:00.00,Default,,0,0,0,," +
           laidOutLines() + "\n";
}

// libass's own work per frame; the images are laid onto a picture only to see that it drew.
void libassRows(State &state, bool cold, const char *name)
{
    // The frame has the same scaled box size as the B2 images.
    bench::LibassPlayer libass(libassScript(),
                               QSize(int(Box.width() * Scale), int(Box.height() * Scale)));
    bench::libassRows(state, libass, cold, name);
}

void B2p_libass_warm(State &state)
{
    libassRows(state, false, "B2p_libass_warm");
}
BENCHMARK(B2p_libass_warm);

void B2p_libass_cold(State &state)
{
    libassRows(state, true, "B2p_libass_cold");
}
BENCHMARK(B2p_libass_cold);

// B3: one character typed into the text panel.
void B3_type_ours(State &state)
{
    kxa::SceneModel model;
    // The limit keeps the undo stack from growing without bound over the loop's many edits.
    model.undoStack()->setUndoLimit(100);
    bench::Caption c = bench::makeCaption(&model, QStringLiteral("Typing"), 0, 100);
    // menuForEdit hands back the shared text panel; the edit is found by object name, and renaming
    // it in the form would leave a null pointer here.
    auto *panel = qobject_cast<kx::KXTextMenu *>(c.item->menuForEdit());
    auto *edit = panel->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"));
    edit->moveCursor(QTextCursor::End);
    for (auto _ : bench::counted(state, "B3_type_ours")) {
        edit->insertPlainText(QStringLiteral("a"));
        // Each iteration types one character and deletes it, so the text is the same at the start
        // of every iteration; that is why two items are counted per iteration.
        edit->textCursor().deletePreviousChar();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    // The shared panel is detached from the caption before the caption is destroyed at the end of
    // the scope.
    panel->loadItem(nullptr);
}
BENCHMARK(B3_type_ours);

void B3_type_floor(State &state)
{
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("Typing"));
    edit.moveCursor(QTextCursor::End);
    for (auto _ : bench::counted(state, "B3_type_floor")) {
        edit.insertPlainText(QStringLiteral("a"));
        edit.textCursor().deletePreviousChar();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(B3_type_floor);

// B4: switching the shared panel to another caption.
void B4_switch_ours(State &state)
{
    kxa::SceneModel model;
    bench::Caption a = bench::makeCaption(&model, QStringLiteral("First"), 0, 100);
    bench::Caption b = bench::makeCaption(&model, QStringLiteral("Second"), 0, 100);
    // b differs in rotation and position, so each switch has to rewrite those fields on the panel
    // as well as the text.
    b.object->rotation = 30;
    b.object->position = QPointF(100, 200);
    // The panel is opened on a before timing, so the loop measures only switches between captions.
    a.item->menuForEdit();
    bool flip = false;
    for (auto _ : bench::counted(state, "B4_switch_ours")) {
        (flip ? a : b).item->menuForEdit();
        flip = !flip;
    }
    // The panel is static and outlives this row, so it is detached from both captions before they
    // go away.
    kx::KX_TextItem::s_menu->loadItem(nullptr);
}
BENCHMARK(B4_switch_ours);

void B4_switch_floor(State &state)
{
    kxa::SceneModel model;
    bench::Caption a = bench::makeCaption(&model, QStringLiteral("First"), 0, 100);
    QWidget *panel = a.item->menuForEdit();
    // Detached right away, so the setters below change only widgets, with no caption behind them.
    kx::KX_TextItem::s_menu->loadItem(nullptr);
    auto *text = panel->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"));
    auto *family = panel->findChild<QFontComboBox *>(QStringLiteral("fontComboBox"));
    auto *size = panel->findChild<QComboBox *>(QStringLiteral("comboBox_font_size"));
    QList<QToolButton *> styles;
    for (const char *n : {"tb_bold", "tb_italic", "tb_underLine", "tb_strikeOut"})
        styles << panel->findChild<QToolButton *>(QLatin1String(n));
    auto *colour = panel->findChild<QToolButton *>(QStringLiteral("tb_colorEdit"));
    auto *floating = panel->findChild<QCheckBox *>(QStringLiteral("checkBox_floattext"));
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("lineEdit_name"));
    auto *url = panel->findChild<QLineEdit *>(QStringLiteral("lineEdit_url"));
    QList<QSpinBox *> boxes;
    for (const char *n : {"spinBox_x", "spinBox_y", "spinBox_rotate", "spinBox_w", "spinBox_h",
                          "spinBox_transparent"})
        boxes << panel->findChild<QSpinBox *>(QLatin1String(n));
    const QFont fonts[2] = {QFont(QStringLiteral("DejaVu Sans"), 48),
                            QFont(QStringLiteral("DejaVu Serif"), 36)};
    bool flip = false;
    for (auto _ : bench::counted(state, "B4_switch_floor")) {
        const int i = flip ? 1 : 0;
        text->setPlainText(flip ? QStringLiteral("First") : QStringLiteral("Second"));
        family->setCurrentFont(fonts[i]);
        // The size box is set by finding the text of the point size (48 or 36); findText gives -1
        // when the list lacks that entry.
        size->setCurrentIndex(size->findText(QString::number(fonts[i].pointSize())));
        for (QToolButton *b : styles)
            b->setChecked(flip);
        colour->setPalette(QPalette(flip ? QColor(Qt::red) : QColor(Qt::blue)));
        floating->setChecked(flip);
        name->setText(flip ? QStringLiteral("a") : QStringLiteral("b"));
        url->setText(QString());
        for (QSpinBox *box : boxes)
            box->setValue(flip ? 10 : 20);
        flip = !flip;
    }
}
BENCHMARK(B4_switch_floor);

// Both after one opening, which loads what any form would (styles, fonts).
void B4_firstOpen_ours(State &state)
{
    // One panel is built and thrown away before timing, so the one-time loading stays out of both
    // B4_firstOpen rows.
    delete new kx::KXTextMenu(nullptr);
    for (auto _ : bench::counted(state, "B4_firstOpen_ours")) {
        kx::KXTextMenu panel(nullptr);
        benchmark::DoNotOptimize(&panel);
    }
}
BENCHMARK(B4_firstOpen_ours)->Unit(benchmark::kMillisecond);

// The same two forms set up on plain widgets, the common one inside the text one.
void B4_firstOpen_floor(State &state)
{
    delete new kx::KXTextMenu(nullptr);
    for (auto _ : bench::counted(state, "B4_firstOpen_floor")) {
        QWidget panel;
        Ui::KXTextMenu text;
        text.setupUi(&panel);
        auto *common = new QWidget;
        Ui::ItemCommonMenu commonForm;
        commonForm.setupUi(common);
        // The common form goes inside the text form's layout, as the panel nests them; the layout
        // reparents it, so it is deleted with panel.
        text.verticalLayout_com->addWidget(common);
        benchmark::DoNotOptimize(&panel);
    }
}
BENCHMARK(B4_firstOpen_floor)->Unit(benchmark::kMillisecond);

// B5: a timeline of 2,000 or 20,000 caption clips in a 1,920-pixel view, each flagged.
class MinimalClip final : public QGraphicsItem
{
public:
    MinimalClip(const QRectF &r, const QString &label, const QImage *icon)
        : m_rect(r), m_label(label), m_icon(icon)
    {
    }
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        p->fillRect(m_rect, QColor(141, 195, 73));
        p->save();
        // m11 is the view's horizontal zoom, since the timeline scales only along x.
        const qreal m11 = p->transform().m11();
        // The horizontal scale is undone so the icon and label are drawn at their pixel size and
        // not stretched by the zoom.
        p->setTransform(QTransform(p->transform()).scale(1 / m11, 1), false);
        // The box is in unscaled pixels, inset by 9 on each side: at zoom 8 a 48-unit clip is 384
        // pixels wide, and its box is 366.
        const QRectF box(m_rect.x() * m11 + 9, m_rect.y() + 2, m_rect.width() * m11 - 18,
                         m_rect.height() - 4);
        p->drawImage(QRectF(box.x(), box.y() + 5, 16, 16), *m_icon);
        p->setPen(Qt::white);
        p->drawText(QRectF(box.x() + 25, box.y(), box.width() - 25, box.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, m_label);
        p->restore();
        p->setPen(QColor(129, 180, 64));
        p->drawRect(m_rect);
    }

private:
    QRectF m_rect;
    QString m_label;
    const QImage *m_icon;
};

// Every clip flagged, its warning mark drawn over it as the host's timeline draws it: in viewport
// pixels, for the clips in sight.
class MarkedView final : public QGraphicsView
{
public:
    explicit MarkedView(QGraphicsScene *scene) : QGraphicsView(scene) {}

protected:
    void drawForeground(QPainter *painter, const QRectF &rect) override
    {
        // Only the clips that meet the exposed rectangle get a mark.
        const QList<QGraphicsItem *> items = scene()->items(rect, Qt::IntersectsItemBoundingRect);
        painter->save();
        // Prepending the inverted viewport transform lets the marks be painted in viewport pixels,
        // whatever the zoom.
        painter->setTransform(viewportTransform().inverted() * painter->transform());
        for (const QGraphicsItem *item : items)
            CheckMarks::paint(painter, mapFromScene(item->sceneBoundingRect()).boundingRect());
        painter->restore();
    }
};

struct Timeline
{
    QGraphicsScene scene;
    MarkedView view{&scene};
    std::vector<std::unique_ptr<kxa::DObject>> objects;
    QImage frame{1920, 120, QImage::Format_ARGB32_Premultiplied};
};

void paintTimeline(State &state, bool ours)
{
    // The first argument is the horizontal zoom and the second is the number of clips.
    const qreal zoom = state.range(0);
    const int clips = int(state.range(1));
    Timeline t;
    t.view.setTransform(QTransform::fromScale(zoom, 1));
    t.view.resize(1920, 120);
    static const QImage icon(QStringLiteral(":/modules/textItem/images/text_icon.png"));
    for (int i = 0; i < clips; ++i) {
        // Clips of 48 frames, laid out one after another on three tracks.
        const QRectF r(-24, -13, 48, 26);
        // Clips sit 50 units apart, 48 wide with a gap of 2, on three tracks centred at y 15, 45
        // and 75; at 26 high, the third track spans 62 to 88.
        const QPointF at(i * 50 + 24, (i % 3) * 30 + 15);
        const QString name = QStringLiteral("Caption %1").arg(i);
        if (ours) {
            t.objects.emplace_back(kx::newPrototypeObject(kxa::TimelineKind));
            kxa::DObject *o = t.objects.back().get();
            o->rect.setSize(r.size());
            o->position = at;
            o->name = name;
            // The clip has no parents; it is bound to its object through setSceneModel, and
            // t.objects keeps those objects alive for the scene's lifetime.
            auto *clip = new kx::KX_TimeLineTextItem(nullptr, nullptr, nullptr);
            clip->setSceneModel(nullptr, o);
            clip->update();
            t.scene.addItem(clip);
        } else {
            auto *clip = new MinimalClip(r, name, &icon);
            clip->setPos(at);
            t.scene.addItem(clip);
        }
    }
    // The scene rectangle is fitted to the clips so that the view maps scene positions onto them.
    t.scene.setSceneRect(t.scene.itemsBoundingRect());
    // At zoom 8 the 1920-pixel view shows 240 scene units, which is about five clips of the
    // timeline.
    const QRectF visible(0, 0, 1920 / zoom, 90);
    auto paint = [&] {
        QPainter painter(&t.frame);
        t.view.render(&painter, QRectF(0, 0, 1920, 90),
                      t.view.mapFromScene(visible).boundingRect());
    };
    paint(); // builds the scene's index
    const std::string name = std::string(ours ? "B5_timeline_ours/" : "B5_timeline_floor/") +
                             std::to_string(state.range(0)) + "/" + std::to_string(clips);
    for (auto _ : bench::counted(state, name))
        paint();
}

void B5_timeline_ours(State &state)
{
    paintTimeline(state, true);
}
void B5_timeline_floor(State &state)
{
    paintTimeline(state, false);
}
BENCHMARK(B5_timeline_ours)->Args({1, 2000})->Args({8, 2000})->Args({64, 2000})->Args({1, 20000});
BENCHMARK(B5_timeline_floor)->Args({1, 2000})->Args({8, 2000})->Args({64, 2000})->Args({1, 20000});

// B6: 10,000 caption user-data records from one XML stream.
QByteArray records()
{
    // Each record has startPts of i times 25 and a duration of 100 plus i modulo 500, which runs
    // from 100 up to 599.
    QByteArray xml = "<project>";
    for (int i = 0; i < 10000; ++i)
        xml += "<user><startPts>" + QByteArray::number(i * 25) + "</startPts><duration>" +
               QByteArray::number(100 + i % 500) + "</duration></user>";
    return xml + "</project>";
}

void B6_records_ours(State &state)
{
    const QByteArray xml = records();
    for (auto _ : bench::counted(state, "B6_records_ours")) {
        QXmlStreamReader r(xml);
        // The first call steps into <project>; each later call lands on one <user> element.
        r.readNextStartElement();
        kx::DText_User user;
        qint64 sum = 0;
        while (r.readNextStartElement()) {
            // One record object is reused for every element, and summing the durations keeps the
            // reads from being optimised away.
            user.read(nullptr, &r);
            sum += user.duration;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(B6_records_ours)->Unit(benchmark::kMillisecond);

void B6_records_floor(State &state)
{
    const QByteArray xml = records();
    for (auto _ : bench::counted(state, "B6_records_floor")) {
        QXmlStreamReader r(xml);
        int tokens = 0;
        // The floor only tokenizes the same stream and builds no records, which is the least any
        // reader of it must do.
        while (!r.atEnd()) {
            r.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK(B6_records_floor)->Unit(benchmark::kMillisecond);

// B7: a canvas frame with 200 visible captions.
void paintCanvas(State &state, bool ours)
{
    kxa::SceneModel model;
    QGraphicsScene scene(0, 0, 1280, 720);
    std::vector<bench::Caption> captions;
    const QFont font(QStringLiteral("DejaVu Sans"), 22);
    for (int i = 0; i < 200; ++i) {
        const QString text = QStringLiteral("Caption number %1").arg(i);
        // Eight columns 160 pixels apart from x 80, and 25 rows 28 pixels apart from y 20; the
        // last row, at y 692, still falls inside the 720-pixel scene.
        const QPointF at(80 + (i % 8) * 160, 20 + (i / 8) * 28);
        if (ours) {
            captions.push_back(bench::makeCaption(&model, text, 0, 100));
            captions.back().item->setTextFont(font);
            captions.back().item->update();
            captions.back().item->setPos(at);
            // The scene is given a raw pointer to an item that the caption's unique_ptr owns.
            scene.addItem(captions.back().item.get());
        } else {
            auto *item = scene.addText(text, font);
            item->setDefaultTextColor(Qt::red);
            item->setPos(at);
        }
    }
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        QPainter painter(&frame);
        scene.render(&painter);
    };
    // One paint before timing, so the scene's first-render setup is not counted.
    paint();
    for (auto _ : bench::counted(state, ours ? "B7_canvas_ours" : "B7_canvas_floor"))
        paint();
    // The captions' items are taken out of the scene first, because a QGraphicsScene deletes the
    // items it still holds when it is destroyed, and these are owned by the captions.
    for (auto &c : captions)
        scene.removeItem(c.item.get());
}

void B7_canvas_ours(State &state)
{
    paintCanvas(state, true);
}
void B7_canvas_floor(State &state)
{
    paintCanvas(state, false);
}
BENCHMARK(B7_canvas_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(B7_canvas_floor)->Unit(benchmark::kMillisecond);

} // namespace

bench::Program bench::program()
{
    return {{}, false, [](QString *) {
                // Runs once before the rows, so the canvas fixture is in place for every row that
                // needs it.
                fixture::publishCanvas();
                return true;
            }};
}
