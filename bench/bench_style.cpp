// A styled caption's desktop copy beside the plain one and beside libass drawing the same style
// from the ASS event the style maps to, in one run. Names are "<goal>/ours" and "<goal>/floor";
// scripts/bench pairs them.
#include "bench/counted.h"
#include "floattext/floattextwidget.h"
#include "floattext/glyphcache.h"
#include "host/subtitles/assstyle.h"
#include "item/captionrenderer.h"
#include "kxalib/dobject.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTextDocument>
#include <ass/ass.h>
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

// A render that draws nothing would be fast for the wrong reason.
bool drewSomething(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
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

// Cold: no glyph and no rendered caption kept.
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
    if (!drewSomething(image))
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
    if (!drewSomething(image))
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
    if (!drewSomething(image))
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
    if (!drewSomething(image))
        state.SkipWithError("the plain caption rendered nothing");
}
BENCHMARK(S1_plain_cold);

// libass draws the event the style maps to into an ARGB frame of the styled image's size, at a
// new time each frame; cold, its outline, bitmap and composite caches are emptied first (any
// changed setting does) while its fonts stay loaded, as ours do.
class Libass
{
public:
    explicit Libass(const kx::CaptionStyle &style)
    {
        const QRect box = styledBox(style);
        m_width = int(box.width() * Scale);
        m_height = int(box.height() * Scale);
        const subtitles::AssStyle ass = subtitles::AssStyle::fromObject(styleObject(style));
        // libass sizes a font by ascent plus descent; Qt by its em.
        QFont font = captionFont();
        font.setPixelSize(qRound(QFontInfo(captionFont()).pixelSize() * Scale));
        const QFontMetricsF metrics(font);
        const QByteArray size = QByteArray::number(metrics.ascent() + metrics.descent(), 'f', 2);
        const QByteArray script =
            "[Script Info]\nScriptType: v4.00+\nPlayResX: " + QByteArray::number(m_width) +
            "\nPlayResY: " + QByteArray::number(m_height) +
            "\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, "
            "PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, "
            "StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
            "MarginL, MarginR, MarginV, Encoding\nStyle: Default,DejaVu Sans," +
            size + "," + subtitles::assColour(Qt::yellow) + "," + subtitles::assColour(Qt::yellow) +
            "," + subtitles::assColour(ass.outlineColour) + "," +
            subtitles::assColour(ass.backColour) + ",0,0,0,0,100,100,0,0," +
            QByteArray::number(ass.borderStyle) + "," + QByteArray::number(ass.outline * Scale) +
            "," + QByteArray::number(ass.shadow * Scale) + "," +
            QByteArray::number(ass.alignment + 6) +
            ",0,0,0,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
            "MarginV, Effect, Text\nDialogue: 0,0:00:00.00,0:01:00.00,Default,,0,0,0,,{" +
            ass.overrides + "\\pos(" + QByteArray::number(m_width / 2) + ",0)}" +
            TwoLines.toUtf8().replace('\n', "\\N") + "\n";
        m_library = ass_library_init();
        ass_set_message_cb(
            m_library, [](int, const char *, va_list, void *) {}, nullptr);
        m_renderer = ass_renderer_init(m_library);
        ass_set_frame_size(m_renderer, m_width, m_height);
        ass_set_storage_size(m_renderer, m_width, m_height);
        ass_set_fonts(m_renderer, nullptr, "DejaVu Sans", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
        m_track = ass_read_memory(m_library, const_cast<char *>(script.constData()),
                                  size_t(script.size()), nullptr);
    }
    ~Libass()
    {
        ass_free_track(m_track);
        ass_renderer_done(m_renderer);
        ass_library_done(m_library);
    }

    void forget()
    {
        m_flip = !m_flip;
        ass_set_line_position(m_renderer, m_flip ? 1e-9 : 0);
    }

    QImage frame()
    {
        QImage frame(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        int changed = 0;
        for (ASS_Image *img =
                 ass_render_frame(m_renderer, m_track, 1000 + (m_time++ % 50000), &changed);
             img; img = img->next) {
            const quint32 rgba = img->color;
            const uint opacity = 255 - (rgba & 0xff);
            const uint r = rgba >> 24, g = (rgba >> 16) & 0xff, b = (rgba >> 8) & 0xff;
            for (int y = 0; y < img->h && img->dst_y + y < m_height; ++y) {
                auto *line = reinterpret_cast<QRgb *>(frame.scanLine(img->dst_y + y));
                const unsigned char *src = img->bitmap + y * img->stride;
                for (int x = 0; x < img->w && img->dst_x + x < m_width; ++x) {
                    const uint a = src[x] * opacity / 255;
                    if (!a)
                        continue;
                    QRgb &dst = line[img->dst_x + x];
                    const uint keep = 255 - a;
                    dst = qRgba(int((r * a + qRed(dst) * keep) / 255),
                                int((g * a + qGreen(dst) * keep) / 255),
                                int((b * a + qBlue(dst) * keep) / 255),
                                int(a + qAlpha(dst) * keep / 255));
                }
            }
        }
        return frame;
    }

private:
    int m_width = 0;
    int m_height = 0;
    ASS_Library *m_library = nullptr;
    ASS_Renderer *m_renderer = nullptr;
    ASS_Track *m_track = nullptr;
    long long m_time = 0;
    bool m_flip = false;
};

void libassRows(State &state, bool box, bool cold, const char *name)
{
    Libass libass(readableStyle(box));
    QImage frame = libass.frame();
    for (auto _ : bench::counted(state, name)) {
        if (cold)
            libass.forget();
        frame = libass.frame();
        benchmark::DoNotOptimize(frame.constBits());
    }
    if (!drewSomething(frame))
        state.SkipWithError("libass rendered nothing");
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

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
