// A styled caption's desktop copy beside the plain one and beside libass drawing the same style
// from the ASS event the style maps to, in one run. Names are "<goal>/ours" and "<goal>/floor";
// scripts/bench pairs them.
#include "bench/libassplayer.h"
#include "bench/program.h"
#include "bench/counted.h"
#include "floattext/floattextwidget.h"
#include "floattext/glyphcache.h"
#include "host/subtitles/assstyle.h"
#include "item/captionrenderer.h"
#include "kxalib/dobject.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cstring>

using benchmark::State;

namespace {

const QString TwoLines = QStringLiteral("The quick brown fox jumps\nover the lazy dog 字幕");
const QRect Box(240, 500, 800, 160);
const QRect Canvas(0, 0, 1280, 720);
const QRect Screen(0, 0, 1920, 1080);
const double Scale = 1.5;

QFont captionFont()
{
    return QFont(QStringLiteral("DejaVu Sans"), 48);
}

// Outline 3 px, a soft shadow and a half-transparent box, centred.
kx::CaptionStyle readableStyle(bool box = true)
{
    kx::CaptionStyle style;
    style.outlineWidth = 3;
    style.outlineColor = Qt::black;
    style.shadowOffset = QPoint(3, 3);
    style.shadowBlur = 4;
    style.shadowColor = QColor(0, 0, 0, 160);
    if (box) {
        style.boxColor = QColor(0, 0, 0, 128);
        style.boxPadding = 10;
        style.boxRadius = 6;
    }
    style.align = kx::CaptionStyle::AlignCenter;
    return style;
}

// The style as a caption stores it.
kxa::DObject styleObject(const kx::CaptionStyle &style)
{
    kxa::DObject o;
    auto set = [&o](const char *key, const kxa::Value &v) {
        o.properties.insert_data(key, v, true);
    };
    set(kxa::Key::OutlineWidth, kxa::Value::integer(style.outlineWidth));
    set(kxa::Key::OutlineColor, kxa::Value::color(style.outlineColor.rgba()));
    set(kxa::Key::ShadowOffsetX, kxa::Value::integer(style.shadowOffset.x()));
    set(kxa::Key::ShadowOffsetY, kxa::Value::integer(style.shadowOffset.y()));
    set(kxa::Key::ShadowBlur, kxa::Value::integer(style.shadowBlur));
    set(kxa::Key::ShadowColor, kxa::Value::color(style.shadowColor.rgba()));
    if (style.boxColor.isValid())
        set(kxa::Key::BoxColor, kxa::Value::color(style.boxColor.rgba()));
    set(kxa::Key::BoxPadding, kxa::Value::integer(style.boxPadding));
    set(kxa::Key::BoxRadius, kxa::Value::integer(style.boxRadius));
    set(kxa::Key::TextAlign, kxa::Value::integer(style.align));
    set(kxa::Key::TextWrap, kxa::Value::boolean(style.wrap));
    return o;
}

// The box a styled caption hands the desktop copy: its text box grown by what the style draws.
QRect styledBox(const kx::CaptionStyle &style)
{
    QTextDocument doc;
    kx::CaptionRenderer::setUp(&doc, TwoLines, captionFont(), style, -1);
    const QRectF bounds = kx::CaptionRenderer::boundingRect(&doc, style);
    return QRectF(QPointF(Box.topLeft()) + bounds.topLeft(), bounds.size()).toRect();
}

QImage styled(const kx::CaptionStyle &style, const QRect &box)
{
    double s = 0;
    return kx::FloatTextWidget::generateStyledImage(TwoLines, captionFont(), Qt::yellow, 1.0,
                                                    QColor(), style, -1, QSizeF(1, 1), box, Canvas,
                                                    Screen, &s);
}

QImage plain()
{
    double s = 0;
    return kx::FloatTextWidget::generateImage(TwoLines, captionFont(), Qt::yellow, QColor(), Box,
                                              Canvas, Screen, &s);
}

// Cold: no glyph and no rendered caption kept. What stays is what the libass rows keep when
// cold: the fonts loaded and their glyph metrics; neither side keeps an outline, a glyph's
// coverage or a rendered caption.
void forgetGlyphs()
{
    kx::GlyphCache::instance().clear();
    kx::FloatTextWidget::forgetRendered();
}

// Warm: every cache filled, as for a change of colour or opacity, or a caption shown again.
void S1_styled_ours(State &state)
{
    const kx::CaptionStyle style = readableStyle();
    const QRect box = styledBox(style);
    QImage image = styled(style, box);
    for (auto _ : bench::counted(state, "S1_styled_ours")) {
        image = styled(style, box);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!bench::drewSomething(image))
        state.SkipWithError("the styled caption rendered nothing");
}
BENCHMARK(S1_styled_ours);

// Cold: nothing cached, as for the first render of a font, size and style.
void S1_styled_cold_ours(State &state)
{
    const kx::CaptionStyle style = readableStyle();
    const QRect box = styledBox(style);
    QImage image;
    for (auto _ : bench::counted(state, "S1_styled_cold_ours")) {
        forgetGlyphs();
        image = styled(style, box);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!bench::drewSomething(image))
        state.SkipWithError("the styled caption rendered nothing");
}
BENCHMARK(S1_styled_cold_ours);

void S1_plain(State &state)
{
    QImage image = plain();
    for (auto _ : bench::counted(state, "S1_plain")) {
        image = plain();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!bench::drewSomething(image))
        state.SkipWithError("the plain caption rendered nothing");
}
BENCHMARK(S1_plain);

void S1_plain_cold(State &state)
{
    QImage image;
    for (auto _ : bench::counted(state, "S1_plain_cold")) {
        forgetGlyphs();
        image = plain();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!bench::drewSomething(image))
        state.SkipWithError("the plain caption rendered nothing");
}
BENCHMARK(S1_plain_cold);

// libass draws the event the style maps to into a frame of the styled image's size, at a new
// time each frame; cold, its outline, bitmap and composite caches are emptied first (any
// changed setting does) while its fonts stay loaded, as ours do. The rows count libass's own
// work; its images are laid onto a picture only to see that it drew.
void libassRows(State &state, bool box, bool cold, const char *name)
{
    const kx::CaptionStyle style = readableStyle(box);
    const QRect styled = styledBox(style);
    const int width = int(styled.width() * Scale);
    const int height = int(styled.height() * Scale);
    const subtitles::AssStyle ass = subtitles::AssStyle::fromObject(styleObject(style));
    // libass sizes a font by ascent plus descent; Qt by its em.
    QFont font = captionFont();
    font.setPixelSize(qRound(QFontInfo(captionFont()).pixelSize() * Scale));
    const QFontMetricsF metrics(font);
    const QByteArray size = QByteArray::number(metrics.ascent() + metrics.descent(), 'f', 2);
    const QByteArray script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: " + QByteArray::number(width) +
        "\nPlayResY: " + QByteArray::number(height) +
        "\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, "
        "PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, "
        "StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
        "MarginL, MarginR, MarginV, Encoding\nStyle: Default,DejaVu Sans," +
        size + "," + subtitles::assColour(Qt::yellow) + "," + subtitles::assColour(Qt::yellow) +
        "," + subtitles::assColour(ass.outlineColour) + "," + subtitles::assColour(ass.backColour) +
        ",0,0,0,0,100,100,0,0," + QByteArray::number(ass.borderStyle) + "," +
        QByteArray::number(ass.outline * Scale) + "," + QByteArray::number(ass.shadow * Scale) +
        "," + QByteArray::number(ass.alignment + 6) +
        ",0,0,0,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
        "MarginV, Effect, Text\nDialogue: 0,0:00:00.00,0:01:00.00,Default,,0,0,0,,{" +
        ass.overrides + "\\pos(" + QByteArray::number(width / 2) + ",0)}" +
        TwoLines.toUtf8().replace('\n', "\\N") + "\n";
    bench::LibassPlayer libass(script, QSize(width, height));
    bench::libassRows(state, libass, cold, name);
}

// The event our style maps to: ASS draws the box (BorderStyle 3), its shadow and no outline.
void S2_libass_warm(State &state)
{
    libassRows(state, true, false, "S2_libass_warm");
}
BENCHMARK(S2_libass_warm);

void S2_libass_cold(State &state)
{
    libassRows(state, true, true, "S2_libass_cold");
}
BENCHMARK(S2_libass_cold);

// The same without the box: libass has the outline, the shadow and the blur to draw.
void S2_libass_outline_warm(State &state)
{
    libassRows(state, false, false, "S2_libass_outline_warm");
}
BENCHMARK(S2_libass_outline_warm);

void S2_libass_outline_cold(State &state)
{
    libassRows(state, false, true, "S2_libass_outline_cold");
}
BENCHMARK(S2_libass_outline_cold);

} // namespace

bench::Program bench::program()
{
    return {};
}
