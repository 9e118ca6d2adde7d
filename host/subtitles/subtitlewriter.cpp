#include "host/subtitles/subtitlewriter.h"

#include "host/subtitles/asstext.h"
#include "host/subtitles/avhelpers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace subtitles {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("subtitles", text);
}

struct OutputFreer
{
    void operator()(AVFormatContext *c) const { avformat_free_context(c); }
};
struct IoFreer
{
    void operator()(AVIOContext *io) const
    {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

// FFmpeg's SubRip encoder ends a caption's lines with CRLF, its muxer every other line with LF:
// the file gets LF throughout, as every other text file the editor writes.
struct Output
{
    QSaveFile *file = nullptr;
    bool carriageReturn = false; // the last byte written was a CR, held back
};

int writeToFile(void *opaque, uint8_t *data, int size)
{
    auto *out = static_cast<Output *>(opaque);
    QByteArray bytes;
    bytes.reserve(size + 1);
    for (int i = 0; i < size; ++i) {
        const char c = char(data[i]);
        if (out->carriageReturn && c != '\n')
            bytes += '\r';
        out->carriageReturn = c == '\r';
        if (!out->carriageReturn)
            bytes += c;
    }
    return out->file->write(bytes) == bytes.size() ? size : AVERROR(EIO);
}

QString assColor(const QColor &c)
{
    return QStringLiteral("&H%1%2%3&")
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString number(double v)
{
    return QString::number(v, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// The override block that puts a caption where and how the canvas shows it.
QString assLook(const Cue &cue)
{
    QString family = cue.font.family();
    family.remove(QLatin1Char('\\')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    // The position is the caption's centre; aligned lines hang from their block's edge.
    const double x = cue.position.x() + (cue.alignment - 2) * cue.blockWidth / 2;
    QString tags = QStringLiteral("{\\an%1\\pos(%2,%3)")
                       .arg(cue.alignment + 3)
                       .arg(number(x), number(cue.position.y()));
    if (cue.rotation != 0)
        tags += QStringLiteral("\\frz%1").arg(number(-cue.rotation));
    if (!family.isEmpty())
        tags += QStringLiteral("\\fn") + family;
    if (cue.fontHeight > 0)
        tags += QStringLiteral("\\fs") + number(cue.fontHeight);
    tags += QStringLiteral("\\c") + assColor(cue.color);
    tags +=
        QStringLiteral("\\1a&H%1&").arg(255 - cue.color.alpha(), 2, 16, QLatin1Char('0')).toUpper();
    tags += QStringLiteral("\\b%1\\i%2\\u%3\\s%4")
                .arg(int(cue.bold))
                .arg(int(cue.italic))
                .arg(int(cue.underline))
                .arg(int(cue.strikeOut));
    return tags + QString::fromUtf8(cue.styleTags) + QLatin1Char('}');
}

QString eventText(const Cue &cue, Format format)
{
    if (format == Format::Ass)
        return assLook(cue) + asstext::fromPlain(cue.text, true);
    QString open, close;
    auto style = [&](bool on, char tag) {
        if (!on)
            return;
        open += QLatin1String("{\\") + QLatin1Char(tag) + QLatin1String("1}");
        close.prepend(QLatin1String("{\\") + QLatin1Char(tag) + QLatin1String("0}"));
    };
    style(cue.bold, 'b');
    style(cue.italic, 'i');
    style(cue.underline, 'u');
    if (format == Format::SubRip)
        style(cue.strikeOut, 's');
    QString text = cue.text;
    // FFmpeg's WebVTT encoder copies text as it is; WebVTT reads these as markup.
    if (format == Format::WebVtt)
        text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
            .replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return open + asstext::fromPlain(text, false) + close;
}

} // namespace

std::optional<Format> formatForPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("srt"))
        return Format::SubRip;
    if (suffix == QLatin1String("vtt"))
        return Format::WebVtt;
    if (suffix == QLatin1String("ass") || suffix == QLatin1String("ssa"))
        return Format::Ass;
    return std::nullopt;
}

QByteArray assHeader(const QSize &canvas, bool withBox)
{
    // The default style is FFmpeg's own, so that SubRip and WebVTT output carries no font tags;
    // every ASS event sets its own look.
    return QStringLiteral(
               "[Script Info]\n"
               "ScriptType: v4.00+\n"
               "PlayResX: %1\n"
               "PlayResY: %2\n"
               "WrapStyle: 2\n"
               "ScaledBorderAndShadow: yes\n"
               "YCbCr Matrix: None\n"
               "\n"
               "[V4+ Styles]\n"
               "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
               "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
               "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
               "MarginV, Encoding\n"
               "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,0,0,2,"
               "10,10,10,1\n"
               "%3"
               "\n"
               "[Events]\n"
               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n")
        .arg(canvas.width())
        .arg(canvas.height())
        // Captions in a box: ASS draws boxes only by a style's border style.
        .arg(withBox ? QStringLiteral("Style: Box,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,"
                                      "100,0,0,3,0,0,2,10,10,10,1\n")
                     : QString())
        .toUtf8();
}

bool write(const QString &path, Format format, std::vector<Cue> cues, const QSize &canvas,
           QString *error, Progress *progress)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = tr("Cannot export %1: %2").arg(QFileInfo(path).fileName(), reason);
        return false;
    };
    Progress noProgress;
    Progress *p = progress ? progress : &noProgress;
    std::stable_sort(cues.begin(), cues.end(),
                     [](const Cue &a, const Cue &b) { return a.startMs < b.startMs; });

    const char *muxerName = format == Format::SubRip   ? "srt"
                            : format == Format::WebVtt ? "webvtt"
                                                       : "ass";
    const AVCodecID codecId = format == Format::SubRip   ? AV_CODEC_ID_SUBRIP
                              : format == Format::WebVtt ? AV_CODEC_ID_WEBVTT
                                                         : AV_CODEC_ID_ASS;
    const AVCodec *codec = avcodec_find_encoder(codecId);
    if (!codec)
        return fail(av::errorText(AVERROR_ENCODER_NOT_FOUND));
    std::unique_ptr<AVCodecContext, av::CodecFreer> encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        return fail(av::errorText(AVERROR(ENOMEM)));
    encoder->time_base = {1, 1000};
    const bool boxed = format == Format::Ass &&
                       std::any_of(cues.begin(), cues.end(), [](const Cue &c) { return c.boxed; });
    const QByteArray header = assHeader(canvas, boxed);
    encoder->subtitle_header = static_cast<uint8_t *>(av_mallocz(size_t(header.size()) + 1));
    if (!encoder->subtitle_header)
        return fail(av::errorText(AVERROR(ENOMEM)));
    memcpy(encoder->subtitle_header, header.constData(), size_t(header.size()));
    encoder->subtitle_header_size = header.size();
    int r = avcodec_open2(encoder.get(), codec, nullptr);
    if (r < 0)
        return fail(av::errorText(r));

    AVFormatContext *rawOutput = nullptr;
    r = avformat_alloc_output_context2(&rawOutput, nullptr, muxerName, nullptr);
    if (r < 0)
        return fail(av::errorText(r));
    std::unique_ptr<AVFormatContext, OutputFreer> output(rawOutput);
    AVStream *stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        return fail(av::errorText(AVERROR(ENOMEM)));
    stream->time_base = {1, 1000};
    r = avcodec_parameters_from_context(stream->codecpar, encoder.get());
    if (r < 0)
        return fail(av::errorText(r));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    constexpr int IoBufferSize = 64 * 1024;
    auto *ioBuffer = static_cast<unsigned char *>(av_malloc(IoBufferSize));
    if (!ioBuffer)
        return fail(av::errorText(AVERROR(ENOMEM)));
    Output out{&file};
    std::unique_ptr<AVIOContext, IoFreer> io(
        avio_alloc_context(ioBuffer, IoBufferSize, 1, &out, nullptr, writeToFile, nullptr));
    if (!io) {
        av_free(ioBuffer);
        return fail(av::errorText(AVERROR(ENOMEM)));
    }
    output->pb = io.get();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;

    r = avformat_write_header(output.get(), nullptr);
    if (r < 0)
        return fail(av::errorText(r));

    std::unique_ptr<AVPacket, av::PacketFreer> packet(av_packet_alloc());
    if (!packet)
        return fail(av::errorText(AVERROR(ENOMEM)));
    QByteArray buffer;
    for (size_t i = 0; i < cues.size(); ++i) {
        if (p->isCancelled())
            return fail(tr("cancelled"));
        p->set(qint64(i), qint64(cues.size()));
        const Cue &cue = cues[i];
        // ReadOrder and Layer first: the ASS muxer writes events in their read order.
        const QByteArray event =
            QStringLiteral("%1,0,%2,,0,0,0,,")
                .arg(i)
                .arg(format == Format::Ass && cue.boxed ? QStringLiteral("Box")
                                                        : QStringLiteral("Default"))
                .append(eventText(cue, format))
                .toUtf8();
        AVSubtitleRect rect{};
        rect.type = SUBTITLE_ASS;
        rect.ass = const_cast<char *>(event.constData());
        AVSubtitleRect *rects[] = {&rect};
        AVSubtitle sub{};
        sub.num_rects = 1;
        sub.rects = rects;
        sub.pts = av_rescale_q(cue.startMs, {1, 1000}, AV_TIME_BASE_Q);
        sub.end_display_time = uint32_t(qBound<qint64>(0, cue.endMs - cue.startMs, UINT32_MAX));
        buffer.resize(qMax(64 * 1024, event.size() * 4 + 1024));
        const int size = avcodec_encode_subtitle(
            encoder.get(), reinterpret_cast<uint8_t *>(buffer.data()), buffer.size(), &sub);
        if (size < 0)
            return fail(av::errorText(size));
        av_packet_unref(packet.get());
        r = av_new_packet(packet.get(), size);
        if (r < 0)
            return fail(av::errorText(r));
        memcpy(packet->data, buffer.constData(), size_t(size));
        packet->stream_index = stream->index;
        packet->pts = packet->dts = av_rescale_q(cue.startMs, {1, 1000}, stream->time_base);
        packet->duration = av_rescale_q(cue.endMs, {1, 1000}, stream->time_base) - packet->pts;
        r = av_write_frame(output.get(), packet.get());
        if (r < 0)
            return fail(av::errorText(r));
    }
    r = av_write_trailer(output.get());
    if (r < 0)
        return fail(av::errorText(r));
    avio_flush(io.get());
    if (io->error < 0)
        return fail(av::errorText(io->error));
    if (out.carriageReturn && file.write("\r", 1) != 1)
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    p->set(1, 1);
    return true;
}

} // namespace subtitles
