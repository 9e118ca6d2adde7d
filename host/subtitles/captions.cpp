#include "host/subtitles/captions.h"

#include "host/project/projectfile.h"
#include "host/subtitles/assstyle.h"
#include "host/subtitles/drawnlines.h"

#include "kxalib/constants.h"
#include "kxalib/dobject.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <array>
#include <climits>
#include <functional>
#include <queue>
#include <set>

namespace subtitles {

namespace {

QFont fontOf(const kxa::DObject &o)
{
    QFont font;
    const kxa::Value v = o.get_data(kxa::Key::Font, kxa::Value(), false);
    if (v.type() != kxa::Value::None)
        font.fromString(QString::fromUtf8(v.bytes()));
    return font;
}

} // namespace

qint64 frameAt(qint64 ms, const FrameRate &rate)
{
    return rate.frameAtMs(ms);
}

qint64 msAt(qint64 frame, const FrameRate &rate)
{
    return rate.msAt(frame);
}

std::vector<std::unique_ptr<kxa::DObject>> toCaptions(const std::vector<Cue> &cues,
                                                      const kxa::DObject &templateCaption,
                                                      const FrameRate &fps, const QSize &canvas,
                                                      std::vector<Skipped> *skipped)
{
    std::vector<std::unique_ptr<kxa::DObject>> out;
    if (!templateCaption.user)
        return out;
    out.reserve(cues.size());
    const QFont baseFont = fontOf(templateCaption);
    const QPointF lowerThird(canvas.width() / 2.0, canvas.height() * 5.0 / 6.0);
    const QSizeF minimumBox =
        templateCaption.rect.size().isEmpty() ? QSizeF(480, 120) : templateCaption.rect.size();
    // Tracks in use by the frame they are free from; tracks free again, lowest first.
    using Track = std::pair<qint64, quint32>;
    std::priority_queue<Track, std::vector<Track>, std::greater<Track>> busy;
    std::set<quint32> free;
    quint32 trackCount = 0;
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
    };
    std::array<Style, 16> styles;
    for (size_t i : order) {
        const Cue &cue = cues[i];
        const qint64 start = frameAt(cue.startMs, fps);
        const qint64 duration = qMax<qint64>(1, frameAt(cue.endMs, fps) - start);
        if (start < 0 || start + duration > INT_MAX) {
            if (skipped)
                skipped->push_back(
                    {cue.line, QCoreApplication::translate("subtitles", "its time is too late")});
            continue;
        }
        // Refused here, so that every imported project can be saved.
        const qint64 textBytes = cue.text.size() * 3 > projectfile::MaxTextBytes
                                     ? cue.text.toUtf8().size()
                                     : cue.text.size();
        if (textBytes > projectfile::MaxTextBytes) {
            if (skipped)
                skipped->push_back(
                    {cue.line, QCoreApplication::translate(
                                   "subtitles", "its text is %1 bytes; a caption holds at most %2")
                                   .arg(textBytes)
                                   .arg(projectfile::MaxTextBytes)});
            continue;
        }
        auto o = std::make_unique<kxa::DObject>(templateCaption);
        o->id = QUuid::createUuid();
        // A film's cues come in a handful of styles: each font is spelled out once.
        const int styleIndex = int(cue.bold) | int(cue.italic) << 1 | int(cue.underline) << 2 |
                               int(cue.strikeOut) << 3;
        Style &style = styles[size_t(styleIndex)];
        if (style.text.isEmpty()) {
            style.font = baseFont;
            if (cue.bold)
                style.font.setBold(true);
            if (cue.italic)
                style.font.setItalic(true);
            if (cue.underline)
                style.font.setUnderline(true);
            if (cue.strikeOut)
                style.font.setStrikeOut(true);
            style.text = style.font.toString().toUtf8();
        }
        const QFont &font = style.font;
        o->properties.insert_data(kxa::Key::Font, kxa::Value::text(style.text, kxa::Value::Font),
                                  true);
        o->properties.insert_data(kxa::Key::Content, kxa::Value::text(cue.text.toUtf8()), true);

        const QString key = QChar(styleIndex) + cue.text;
        auto size = textSizes.constFind(key);
        if (size == textSizes.constEnd()) {
            const QFontMetricsF fm(font);
            size = textSizes.insert(
                key, fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignCenter, cue.text).size());
        }
        // Room for the text item's margins; never wider than the canvas.
        o->rect =
            QRectF(0, 0, qMin<qreal>(canvas.width(), qMax(minimumBox.width(), size->width() + 16)),
                   qMax(minimumBox.height(), size->height() + 16));
        o->position = lowerThird;
        if (o->position.y() + o->rect.height() / 2 > canvas.height())
            o->position.setY(canvas.height() - o->rect.height() / 2);

        while (!busy.empty() && busy.top().first <= start) {
            free.insert(busy.top().second);
            busy.pop();
        }
        quint32 track = trackCount;
        if (free.empty())
            ++trackCount;
        else
            track = *free.begin(), free.erase(free.begin());
        busy.push({start + duration, track});
        o->leading = track;

        o->user->startPts = qint32(start);
        o->user->duration = qint32(duration);
        made[i] = std::move(o);
    }
    for (auto &o : made)
        if (o)
            out.push_back(std::move(o));
    return out;
}

Cue toCue(const kxa::DObject &caption, const FrameRate &fps)
{
    Cue cue;
    cue.text =
        QString::fromUtf8(caption.get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes());
    if (caption.user) {
        cue.startMs = msAt(caption.user->startPts, fps);
        cue.endMs = msAt(qint64(caption.user->startPts) + caption.user->duration, fps);
    }
    cue.font = fontOf(caption);
    cue.bold = cue.font.bold();
    cue.italic = cue.font.italic();
    cue.underline = cue.font.underline();
    cue.strikeOut = cue.font.strikeOut();
    // A project uses a handful of fonts; measure each once.
    static QHash<QString, double> heights;
    const QString key = cue.font.toString();
    auto height = heights.constFind(key);
    if (height == heights.constEnd()) {
        const QFontMetricsF fm(cue.font);
        height = heights.insert(key, fm.ascent() + fm.descent());
    }
    cue.fontHeight = *height;
    QColor color = QColor::fromRgba(
        caption.get_data(kxa::Key::Color, kxa::Value::color(kxa::DefaultTextColor), false)
            .toRgba());
    color.setAlphaF(color.alphaF() * qBound(0, caption.transparency, 255) / 255.0);
    cue.color = color;
    cue.position = caption.position;
    // A caption sitting on its box's bottom edge: the position is its text's centre.
    if (caption.get_data(kxa::Key::TextBottom, kxa::Value::boolean(false), false).toBool())
        cue.position.ry() += (caption.rect.height() - drawnlines::ofCaption(caption).height) / 2;
    cue.rotation = caption.rotation;
    const AssStyle style = AssStyle::fromObject(caption);
    if (style.styled) {
        cue.styleTags = style.eventTags();
        cue.boxed = style.borderStyle == 3;
        cue.alignment = style.alignment;
        if (style.wrap) {
            cue.blockWidth = caption.rect.width();
        } else {
            const QFontMetricsF fm(cue.font);
            for (const QString &line : cue.text.split(QLatin1Char('\n')))
                cue.blockWidth = qMax(cue.blockWidth, fm.horizontalAdvance(line));
        }
    }
    return cue;
}

} // namespace subtitles
