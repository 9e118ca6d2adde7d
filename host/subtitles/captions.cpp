#include "host/subtitles/captions.h"

#include "host/project/projectfile.h"
#include "host/project/tracks.h"
#include "host/subtitles/assstyle.h"
#include "host/subtitles/drawnlines.h"
#include "host/subtitles/inlinetags.h"

#include "host/subtitles/translate.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QTextDocument>
#include <array>
#include <climits>
#include <functional>
#include <memory>

namespace subtitles {

namespace {

// The margin a caption's text keeps inside its box.
qreal textMargin()
{
    static const qreal margin = QTextDocument().documentMargin();
    return margin;
}

QFont fontOf(const kxa::DObject &o)
{
    QFont font;
    const kxa::Value v = o.get_data(kxa::Key::Font, kxa::Value(), false);
    if (v.type() != kxa::Value::None)
        font.fromString(QString::fromUtf8(v.bytes()));
    return font;
}

// The point size that makes the font's letters height pixels tall, ascent and descent, as ASS
// sizes them; 0 when the font has no height. Measured large, where the metrics' rounding to whole
// pixels does not count.
qreal pointsForHeight(const QFont &font, qreal height)
{
    QFont large = font;
    large.setPointSizeF(400);
    const QFontMetricsF fm(large);
    const qreal full = fm.ascent() + fm.descent();
    return full > 0 ? 400 * height / full : 0;
}

// The cue's markup as the caption holds it: the font sizes of an ASS script's runs in points of
// the caption's font on this canvas, as the cue's own size is. fontRuns tells whether any run has
// a face or size of its own, which its layout must see.
QString markupOnCanvas(const Cue &cue, const QFont &font, const QSize &canvas, bool *fontRuns)
{
    *fontRuns = false;
    if (!cue.markup.contains(QLatin1String("<font")))
        return cue.markup;
    std::vector<kxa::markup::Run> runs = kxa::markup::parse(cue.markup);
    bool scaled = false;
    for (kxa::markup::Run &run : runs) {
        kxa::markup::Format &f = run.format;
        *fontRuns = *fontRuns || !f.face.isEmpty() || f.size > 0;
        if (f.size > 0 && cue.look->runSizeUnit > 0) {
            // A tag's size is kept to what the caption's size field takes.
            f.size = qBound<qreal>(
                1, pointsForHeight(font, f.size * cue.look->runSizeUnit * canvas.height()), 1000);
            scaled = true;
        }
    }
    return scaled ? inlinetags::toMarkup(runs) : cue.markup;
}

// The look a styled file gives a cue, on a canvas of this size: what it says replaces the
// template's.
void applyLook(kxa::DObject *o, const CueLook &look, const QSize &canvas, QFont *font)
{
    auto &props = o->properties;
    const qreal h = canvas.height();
    if (look.hasColour || look.styled) {
        props.insert_data(kxa::Key::Color, kxa::Value::color(look.primary.rgba()), true);
    }
    if (!look.styled)
        return;
    if (!look.family.isEmpty())
        font->setFamily(look.family);
    if (look.size > 0) {
        const qreal points = pointsForHeight(*font, look.size * h);
        if (points > 0)
            font->setPointSizeF(qMax(1.0, points));
    }
    for (const char *key : {kxa::Key::OutlineWidth, kxa::Key::OutlineColor, kxa::Key::ShadowOffsetX,
                            kxa::Key::ShadowOffsetY, kxa::Key::ShadowBlur, kxa::Key::ShadowColor,
                            kxa::Key::BoxColor, kxa::Key::BoxPadding, kxa::Key::BoxRadius})
        props.remove(key);
    const int outline = qRound(look.outline * h);
    const int shadow = qRound(look.shadow * h);
    if (look.box) {
        props.insert_data(kxa::Key::BoxColor, kxa::Value::color(look.outlineColour.rgba()), true);
        props.insert_data(kxa::Key::BoxPadding, kxa::Value::integer(outline), true);
    } else if (outline > 0) {
        props.insert_data(kxa::Key::OutlineWidth, kxa::Value::integer(outline), true);
        props.insert_data(kxa::Key::OutlineColor, kxa::Value::color(look.outlineColour.rgba()),
                          true);
    }
    if (shadow > 0) {
        props.insert_data(kxa::Key::ShadowOffsetX, kxa::Value::integer(shadow), true);
        props.insert_data(kxa::Key::ShadowOffsetY, kxa::Value::integer(shadow), true);
        props.insert_data(kxa::Key::ShadowColor, kxa::Value::color(look.backColour.rgba()), true);
    }
}

// A cue the file places (an alignment, a position): its box around the anchor the way a player
// hangs the text from it, lines aligned to its side. False when the file does not place it.
// Runs with fonts of their own are laid out from markup; without, from the cue's text.
bool placeByLook(kxa::DObject *o, const Cue &cue, const QFont &font, const QSize &canvas,
                 const QString &markup)
{
    const CueLook &look = *cue.look;
    if (look.alignment == 0 && !look.hasPosition)
        return false;
    const int an = look.alignment ? look.alignment : 2;
    const int column = (an - 1) % 3; // 0 left, 1 centre, 2 right
    const int row = (an - 1) / 3;    // 0 bottom, 1 middle, 2 top
    const qreal w = canvas.width(), h = canvas.height();
    // A file without margins of its own (SubRip, WebVTT) keeps to the title-safe area.
    const double edge = look.styled ? 0 : 0.05;
    const qreal left = qMax(edge, look.marginLeft) * w;
    const qreal right = w - qMax(edge, look.marginRight) * w;
    const qreal vertical = qMax(edge, look.marginVertical) * h;
    QPointF anchor;
    if (look.hasPosition) {
        anchor = QPointF(look.position.x() * w, look.position.y() * h);
    } else {
        anchor.setX(column == 0 ? left : column == 2 ? right : (left + right) / 2);
        anchor.setY(row == 0 ? h - vertical : row == 2 ? vertical : h / 2);
    }
    qreal wrapWidth = right - left;
    if (wrapWidth < w / 4)
        wrapWidth = w;
    const qreal margin = textMargin();
    const drawnlines::Layout laidOut =
        markup.isEmpty() ? drawnlines::layout(cue.text, font, true, QSizeF(wrapWidth, 1e9))
                         : drawnlines::layout(markup, font, true, QSizeF(wrapWidth, 1e9), true);
    // As wide as the lines are laid out in the box, which can be wider than their advances say:
    // a box a little narrower would break them again.
    qreal textWidth = laidOut.width;
    if (markup.isEmpty()) {
        const QFontMetricsF fm(font);
        for (const QString &line : laidOut.lines)
            textWidth = qMax(textWidth, fm.horizontalAdvance(line));
    }
    const QSizeF box(qMin(wrapWidth, textWidth + 2 * margin + 1), laidOut.height);
    const qreal x = column == 0   ? anchor.x() - margin
                    : column == 2 ? anchor.x() - box.width() + margin
                                  : anchor.x() - box.width() / 2;
    const qreal y = row == 0   ? anchor.y() - box.height() + margin
                    : row == 2 ? anchor.y() - margin
                               : anchor.y() - box.height() / 2;
    o->rect = QRectF(QPointF(0, 0), box);
    o->position = QPointF(x + box.width() / 2, y + box.height() / 2);
    auto &props = o->properties;
    props.insert_data(kxa::Key::TextAlign, kxa::Value::integer(column), true);
    props.insert_data(kxa::Key::TextWrap, kxa::Value::boolean(true), true);
    props.insert_data(kxa::Key::TextBottom, kxa::Value::boolean(row == 0), true);
    return true;
}

// What laying a cue's text out would give, known without shaping it where that is certain: a
// film's lines are all different, and shaping each was most of an import's time. Text of Latin
// letters that the font itself holds is bounded by the sum of its characters' advances (kerning
// and ligatures move a line by far less than the slack allowed), and its lines are all as high
// as any other line in that font. Anything else is laid out.
class QuickMeasure
{
public:
    // Spacing and capitals change letters after they are looked up one by one.
    explicit QuickMeasure(const QFont &font)
        : m_usable(font.capitalization() == QFont::MixedCase && font.letterSpacing() == 0 &&
                   font.wordSpacing() == 0),
          m_metrics(font)
    {
        m_advances.fill(Unknown);
    }

    // An upper bound of the widest line's advance and the number of lines; false when the text
    // holds a character this cannot bound.
    bool bound(const QString &text, qreal *width, int *lines)
    {
        if (!m_usable)
            return false;
        qreal widest = 0, line = 0;
        int count = 1;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == '\n') {
                widest = qMax(widest, line);
                line = 0;
                ++count;
                continue;
            }
            if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u >= m_advances.size())
                return false;
            qreal &advance = m_advances[u];
            if (advance == Unknown)
                advance = m_metrics.inFontUcs4(u) ? m_metrics.horizontalAdvance(c) : NotHeld;
            if (advance == NotHeld)
                return false;
            line += advance;
        }
        *width = qMax(widest, line) * 1.1 + 2;
        *lines = count;
        return true;
    }

    // Lines of that many characters, to measure how high so many lines are.
    static QString sample(int lines)
    {
        QString text(2 * lines - 1, QLatin1Char('\n'));
        for (int i = 0; i < text.size(); i += 2)
            text[i] = QLatin1Char('x');
        return text;
    }

    QHash<int, qreal> heights; // by number of lines, as the caller measures them

private:
    static constexpr qreal Unknown = -2, NotHeld = -1;
    bool m_usable;
    QFontMetricsF m_metrics;
    std::array<qreal, 0x180> m_advances; // Basic Latin, Latin-1 and Latin Extended-A
};

} // namespace

qint64 frameAt(qint64 ms, const FrameRate &rate)
{
    return rate.frameAtMs(ms);
}

qint64 msAt(qint64 frame, const FrameRate &rate)
{
    return rate.msAt(frame);
}

void keepSourceTimes(kxa::DObject *caption, qint64 startMs, qint64 endMs)
{
    if (!caption->user)
        return;
    // Spelled out by hand in one buffer: every caption of an import has them.
    char times[96];
    char *at = times;
    const qint64 numbers[4] = {startMs, endMs, caption->user->startPts, caption->user->duration};
    for (int k = 0; k < 4; ++k) {
        if (k > 0)
            *at++ = ' ';
        quint64 v = numbers[k] < 0 ? 0 - quint64(numbers[k]) : quint64(numbers[k]);
        if (numbers[k] < 0)
            *at++ = '-';
        char digits[20];
        int count = 0;
        do {
            digits[count++] = char('0' + v % 10);
            v /= 10;
        } while (v > 0);
        while (count > 0)
            *at++ = digits[--count];
    }
    caption->properties.insert_data(SourceTimesKey,
                                    kxa::Value::text(QByteArray(times, int(at - times))), true);
}

void spanTimes(const kxa::DObject &caption, const FrameRate &fps, qint64 *startMs, qint64 *endMs)
{
    const qint64 start = caption.user ? caption.user->startPts : 0;
    const qint64 duration = caption.user ? caption.user->duration : 0;
    // Four numbers parted by spaces; read in place, as every caption of an export has them.
    qint64 kept[4] = {0, 0, 0, 0};
    bool read = false;
    if (const kxa::Value *stored = caption.properties.find(SourceTimesKey)) {
        const QByteArray bytes = stored->bytes();
        const char *at = bytes.constData(), *const end = at + bytes.size();
        for (int count = 0; count < 4; ++count) {
            if (count > 0) {
                if (at == end || *at != ' ')
                    break;
                ++at;
            }
            const bool negative = at < end && *at == '-';
            if (negative)
                ++at;
            const char *const digits = at;
            qint64 v = 0;
            while (at < end && *at >= '0' && *at <= '9' && at - digits < 18)
                v = v * 10 + (*at++ - '0');
            if (at == digits)
                break;
            kept[count] = negative ? -v : v;
            read = count == 3 && at == end;
        }
    }
    if (read && kept[2] == start && kept[3] == duration) {
        const qint64 s = kept[0], e = kept[1];
        // Only times that still fall on the caption's frames: a file edited by hand is not
        // trusted further.
        if (e > s && frameAt(s, fps) == start &&
            qMax<qint64>(1, frameAt(e, fps) - start) == duration) {
            *startMs = s;
            *endMs = e;
            return;
        }
    }
    *startMs = msAt(start, fps);
    *endMs = msAt(start + duration, fps);
}

namespace {

// With release, each cue is let go once it is a caption: a film is never held twice.
std::vector<std::unique_ptr<kxa::DObject>> captionsOf(const std::vector<Cue> &cues,
                                                      const kxa::DObject &templateCaption,
                                                      const FrameRate &fps, const QSize &canvas,
                                                      std::vector<Skipped> *skipped,
                                                      double titleSafe, std::vector<Cue> *release)
{
    std::vector<std::unique_ptr<kxa::DObject>> out;
    if (!templateCaption.user)
        return out;
    out.reserve(cues.size());
    const bool fit = titleSafe > 0 && !canvas.isEmpty();
    QFont baseFont = fontOf(templateCaption);
    auto templateCopy = std::make_unique<kxa::DObject>(templateCaption);
    if (fit) {
        // A film's lines read best at about an eighteenth of the picture's height each.
        const qreal lineHeight = canvas.height() / 18.0;
        for (int i = 0; i < 2; ++i) {
            const qreal spacing = QFontMetricsF(baseFont).lineSpacing();
            if (spacing > 0)
                baseFont.setPointSizeF(qMax(1.0, baseFont.pointSizeF() * lineHeight / spacing));
        }
        auto &props = templateCopy->properties;
        props.insert_data(kxa::Key::TextWrap, kxa::Value::boolean(true), true);
        props.insert_data(kxa::Key::TextAlign, kxa::Value::integer(1), true);
        props.insert_data(kxa::Key::TextBottom, kxa::Value::boolean(true), true);
        // Outline, shadow and box were drawn for a 720-line canvas.
        const qreal scale = canvas.height() / 720.0;
        for (const char *key : {kxa::Key::OutlineWidth, kxa::Key::ShadowOffsetX,
                                kxa::Key::ShadowOffsetY, kxa::Key::BoxPadding}) {
            const kxa::Value v = templateCaption.get_data(key, kxa::Value(), false);
            if (v.type() != kxa::Value::None && v.toInt() != 0)
                props.insert_data(
                    key, kxa::Value::integer(qMax<qint64>(1, qRound(v.toInt() * scale))), true);
        }
    }
    {
        // A film's captions are the template but for their text, times and what their cue
        // changes: they share its properties and keep only those of their own.
        QFont plain = baseFont;
        plain.setBold(false);
        plain.setItalic(false);
        plain.setUnderline(false);
        plain.setStrikeOut(false);
        auto &props = templateCopy->properties;
        props.insert_data(kxa::Key::Font,
                          kxa::Value::text(plain.toString().toUtf8(), kxa::Value::Font), true);
        props.remove(kxa::Key::Markup);
        // Every caption sets its own; the template holds the key so that they share its bytes.
        props.insert_data(SourceTimesKey, kxa::Value::text(QByteArray()), true);
        props.share();
    }
    const qreal safeWidth = canvas.width() * titleSafe;
    const qreal safeBottom = canvas.height() * (1 + titleSafe) / 2;
    const QPointF lowerThird(canvas.width() / 2.0, canvas.height() * 5.0 / 6.0);
    const QSizeF minimumBox =
        templateCaption.rect.size().isEmpty() ? QSizeF(480, 120) : templateCaption.rect.size();
    // Each cue on the lowest track free at its time.
    Tracks tracks;
    // Captions on screen: until which frame, and the rows they cover. Cues shown together stack
    // one block above the other, as players show them.
    struct Shown
    {
        qint64 end;
        qreal top;
        qreal bottom;
    };
    std::vector<Shown> shown;
    // Cues arrive in playing order from the reader; the track search needs that order.
    std::vector<size_t> order(cues.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return cues[a].startMs < cues[b].startMs; });
    std::vector<std::unique_ptr<kxa::DObject>> made(cues.size());
    QHash<QString, QSizeF> textSizes;
    struct Style
    {
        QFont font;
        QByteArray text;
        std::unique_ptr<QuickMeasure> quick;
    };
    std::array<Style, 16> styles;
    for (size_t i : order) {
        const Cue &cue = cues[i];
        const qint64 start = frameAt(cue.startMs, fps);
        const qint64 duration = qMax<qint64>(1, frameAt(cue.endMs, fps) - start);
        if (start < 0 || start + duration > INT_MAX) {
            if (skipped)
                skipped->push_back({cue.line, subtitlesroom::tr("its time is too late")});
            continue;
        }
        // Refused here, so that every imported project can be saved.
        const QString &stored = cue.markup.isEmpty() ? cue.text : cue.markup;
        const qint64 textBytes =
            stored.size() * 3 > projectfile::MaxTextBytes ? stored.toUtf8().size() : stored.size();
        if (textBytes > projectfile::MaxTextBytes) {
            if (skipped)
                skipped->push_back(
                    {cue.line, subtitlesroom::tr("its text is %1 bytes; a caption holds at most %2")
                                   .arg(textBytes)
                                   .arg(projectfile::MaxTextBytes)});
            continue;
        }
        auto o = std::make_unique<kxa::DObject>(*templateCopy);
        o->id = QUuid::createUuid();
        // A film's cues come in a handful of styles: each font is spelled out once. Bold, italic,
        // underline and strike-out are the cue's, never the template's.
        const int styleIndex = int(cue.bold) | int(cue.italic) << 1 | int(cue.underline) << 2 |
                               int(cue.strikeOut) << 3;
        Style &style = styles[size_t(styleIndex)];
        if (style.text.isEmpty()) {
            style.font = baseFont;
            style.font.setBold(cue.bold);
            style.font.setItalic(cue.italic);
            style.font.setUnderline(cue.underline);
            style.font.setStrikeOut(cue.strikeOut);
            style.text = style.font.toString().toUtf8();
        }
        o->properties.insert_data(kxa::Key::Font, kxa::Value::text(style.text, kxa::Value::Font),
                                  true);
        // A styled file's look: its font, colours and borders, and where it places the cue.
        QFont lookFont = style.font;
        if (cue.look->styled || cue.look->hasColour) {
            applyLook(o.get(), *cue.look, canvas, &lookFont);
            if (cue.look->styled)
                o->properties.insert_data(
                    kxa::Key::Font,
                    kxa::Value::text(lookFont.toString().toUtf8(), kxa::Value::Font), true);
        }
        const QFont &font = cue.look->styled ? lookFont : style.font;
        bool fontRuns = false;
        const QString markup = markupOnCanvas(cue, font, canvas, &fontRuns);
        if (markup.isEmpty()) {
            o->properties.insert_data(kxa::Key::Content, kxa::Value::text(cue.text.toUtf8()), true);
            o->properties.remove(kxa::Key::Markup);
        } else {
            o->properties.insert_data(kxa::Key::Content, kxa::Value::text(markup.toUtf8()), true);
            o->properties.insert_data(kxa::Key::Markup, kxa::Value::boolean(true), true);
        }
        // Runs in fonts of their own take the room they are drawn in.
        const QString &measured = fontRuns ? markup : cue.text;
        const bool placed = placeByLook(o.get(), cue, font, canvas, fontRuns ? markup : QString());

        QSizeF quickSize;
        if (!placed && !cue.look->styled && !fontRuns) {
            if (!style.quick)
                style.quick = std::make_unique<QuickMeasure>(style.font);
            qreal width = 0;
            int lines = 0;
            // Exact only where the text's width does not count: it fits unwrapped, or the box
            // is wider anyway.
            if (style.quick->bound(cue.text, &width, &lines) &&
                (fit ? width <= safeWidth - 2 * textMargin() - 1
                     : width + 16 <= minimumBox.width())) {
                auto height = style.quick->heights.constFind(lines);
                if (height == style.quick->heights.constEnd()) {
                    const QString sample = QuickMeasure::sample(lines);
                    height = style.quick->heights.insert(
                        lines,
                        fit ? drawnlines::layout(sample, font, true, QSizeF(safeWidth, 1e9)).height
                            : QFontMetricsF(font)
                                  .boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignCenter, sample)
                                  .height());
                }
                quickSize = QSizeF(fit ? safeWidth : 0, *height);
            }
        }
        // A film's lines are nearly all different: the sizes are kept for the repeated ones
        // near each other, not for the whole film.
        if (textSizes.size() > 4096)
            textSizes.clear();
        const QString key =
            quickSize.isValid() ? QString() : QChar(styleIndex | int(fontRuns) << 4) + measured;
        auto size = quickSize.isValid() ? textSizes.constEnd() : textSizes.constFind(key);
        if (placed || quickSize.isValid()) {
            // Laid out by placeByLook, or measured without laying out.
        } else if (size == textSizes.constEnd()) {
            if (fit) {
                const drawnlines::Layout laidOut =
                    drawnlines::layout(measured, font, true, QSizeF(safeWidth, 1e9), fontRuns);
                size = textSizes.insert(key, QSizeF(safeWidth, laidOut.height));
            } else if (fontRuns) {
                const drawnlines::Layout laidOut =
                    drawnlines::layout(measured, font, false, QSizeF(), true);
                size = textSizes.insert(key, QSizeF(laidOut.width, laidOut.height));
            } else {
                const QFontMetricsF fm(font);
                size = textSizes.insert(
                    key, fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignCenter, cue.text).size());
            }
        }
        qreal baseBottom = 0;
        // Players stack cues shown together that sit on the bottom row where the style puts
        // them; a cue given its own position stays there.
        bool stacks = true;
        if (placed) {
            baseBottom = o->position.y() + o->rect.height() / 2;
            stacks =
                !cue.look->hasPosition && (cue.look->alignment == 0 || cue.look->alignment <= 3);
        } else if (fit) {
            o->rect = QRectF(QPointF(0, 0), quickSize.isValid() ? quickSize : *size);
            baseBottom = safeBottom;
        } else {
            // Room for the text item's margins; never wider than the canvas.
            const QSizeF text = quickSize.isValid() ? quickSize : *size;
            o->rect = QRectF(
                0, 0, qMin<qreal>(canvas.width(), qMax(minimumBox.width(), text.width() + 16)),
                qMax(minimumBox.height(), text.height() + 16));
            baseBottom = qMin<qreal>(canvas.height(), lowerThird.y() + o->rect.height() / 2);
        }
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [start](const Shown &s) { return s.end <= start; }),
                    shown.end());
        // The lowest place free of the captions still shown.
        const qreal height = o->rect.height();
        qreal bottom = baseBottom;
        for (bool moved = stacks; moved;) {
            moved = false;
            for (const Shown &s : shown)
                if (bottom - height < s.bottom - 0.5 && bottom > s.top + 0.5) {
                    bottom = s.top;
                    moved = true;
                }
        }
        if (stacks)
            shown.push_back({start + duration, bottom - height, bottom});
        o->position = QPointF(placed ? o->position.x() : canvas.width() / 2.0, bottom - height / 2);

        o->leading = quint32(tracks.place(0, start, start + duration));

        o->user->startPts = qint32(start);
        o->user->duration = qint32(duration);
        keepSourceTimes(o.get(), cue.startMs, cue.endMs);
        made[i] = std::move(o);
        if (release)
            (*release)[i] = Cue();
    }
    for (auto &o : made)
        if (o)
            out.push_back(std::move(o));
    return out;
}

} // namespace

std::vector<std::unique_ptr<kxa::DObject>>
toCaptions(const std::vector<Cue> &cues, const kxa::DObject &templateCaption, const FrameRate &fps,
           const QSize &canvas, std::vector<Skipped> *skipped, double titleSafe)
{
    return captionsOf(cues, templateCaption, fps, canvas, skipped, titleSafe, nullptr);
}

std::vector<std::unique_ptr<kxa::DObject>>
toCaptions(std::vector<Cue> &&cues, const kxa::DObject &templateCaption, const FrameRate &fps,
           const QSize &canvas, std::vector<Skipped> *skipped, double titleSafe)
{
    std::vector<Cue> taken = std::move(cues);
    return captionsOf(taken, templateCaption, fps, canvas, skipped, titleSafe, &taken);
}

Cue toCue(const kxa::DObject &caption, const FrameRate &fps, bool withLook)
{
    Cue cue;
    if (const kxa::Value *content = caption.properties.find(kxa::Key::Content))
        cue.text = QString::fromUtf8(content->bytes());
    const kxa::Value *markup = caption.properties.find(kxa::Key::Markup);
    if (markup && markup->toBool()) {
        cue.markup = cue.text;
        cue.text = kxa::markup::visibleText(cue.markup);
        if (cue.text == cue.markup)
            cue.markup.clear();
    }
    if (caption.user)
        spanTimes(caption, fps, &cue.startMs, &cue.endMs);
    // A project uses a handful of fonts: each is read from its text and measured once.
    struct Measured
    {
        QFont font;
        double height;
    };
    static QHash<QByteArray, Measured> fonts;
    const kxa::Value *stored = caption.properties.find(kxa::Key::Font);
    const QByteArray spelled =
        stored && stored->type() != kxa::Value::None ? stored->bytes() : QByteArray();
    auto measure = [&caption] {
        const QFont font = fontOf(caption);
        // Measured large, where the metrics' rounding to whole pixels does not count: players
        // size letters exactly.
        QFont large = font;
        const qreal points = font.pointSizeF();
        if (points > 0)
            large.setPointSizeF(400);
        const QFontMetricsF fm(large);
        return Measured{font, (fm.ascent() + fm.descent()) * (points > 0 ? points / 400 : 1)};
    };
    // Without a font of its own a caption has the application's, which may change.
    const Measured unnamed = spelled.isEmpty() ? measure() : Measured{};
    auto known = spelled.isEmpty() ? &unnamed : nullptr;
    if (!known) {
        auto found = fonts.constFind(spelled);
        if (found == fonts.constEnd())
            found = fonts.insert(spelled, measure());
        known = &*found;
    }
    const QFont &font = known->font;
    cue.bold = font.bold();
    cue.italic = font.italic();
    cue.underline = font.underline();
    cue.strikeOut = font.strikeOut();
    // SubRip and WebVTT carry no more than that; laying a film out again to place it took most
    // of their export.
    if (!withLook)
        return cue;
    CanvasLook &look = cue.canvas.edit();
    look.font = font;
    look.fontHeight = known->height;
    QColor color = QColor::fromRgba(
        caption.get_data(kxa::Key::Color, kxa::Value::color(kxa::DefaultTextColor), false)
            .toRgba());
    color.setAlphaF(color.alphaF() * qBound(0, caption.transparency, 255) / 255.0);
    look.color = color;
    look.position = caption.position;
    // A caption sitting on its box's bottom edge: the position is its text's centre.
    if (caption.get_data(kxa::Key::TextBottom, kxa::Value::boolean(false), false).toBool())
        look.position.ry() += (caption.rect.height() - drawnlines::ofCaption(caption).height) / 2;
    look.rotation = caption.rotation;
    const AssStyle style = AssStyle::fromObject(caption);
    look.lookName = caption.name;
    if (style.styled) {
        look.style = style;
        look.alignment = style.alignment;
        if (style.wrap) {
            // Lines wrap inside the text's margins, and align to them.
            look.blockWidth = qMax(0.0, caption.rect.width() - 2 * textMargin());
        } else {
            const QFontMetricsF fm(look.font);
            for (const QString &line : cue.text.split(QLatin1Char('\n')))
                look.blockWidth = qMax(look.blockWidth, fm.horizontalAdvance(line));
        }
    }
    return cue;
}

} // namespace subtitles
