#include "host/subtitles/subtitlereader.h"

#include "host/subtitles/asstext.h"
#include "host/subtitles/avhelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace subtitles {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("subtitles", text);
}

struct FormatCloser
{
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct DictFreer
{
    void operator()(AVDictionary *d) const { av_dict_free(&d); }
};

int interrupted(void *opaque)
{
    return static_cast<Progress *>(opaque)->isCancelled() ? 1 : 0;
}

// Line numbers (1-based) of byte positions; 0 for an unknown position. UTF-16 files count their
// 16-bit line feeds.
std::vector<int> linesAt(const QString &path, const std::vector<qint64> &positions)
{
    std::vector<int> lines(positions.size(), 0);
    QFile file(path);
    if (positions.empty() || !file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray bytes = file.read(MaxFileBytes);
    const bool utf16le = bytes.startsWith(QByteArray("\xff\xfe", 2));
    const bool utf16be = bytes.startsWith(QByteArray("\xfe\xff", 2));
    const int step = utf16le || utf16be ? 2 : 1;
    std::vector<size_t> order(positions.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return positions[a] < positions[b]; });
    size_t next = 0;
    while (next < order.size() && positions[order[next]] < 0)
        ++next;
    int line = 1;
    for (qint64 at = 0; next < order.size(); at += step) {
        while (next < order.size() && positions[order[next]] <= at)
            lines[order[next++]] = line;
        if (at + step > bytes.size())
            break;
        const char lo = utf16be ? bytes[int(at + 1)] : bytes[int(at)];
        const char hi = step == 1 ? 0 : utf16be ? bytes[int(at)] : bytes[int(at + 1)];
        if (lo == '\n' && hi == 0)
            ++line;
    }
    while (next < order.size())
        lines[order[next++]] = line;
    return lines;
}

} // namespace

QStringList characterEncodings()
{
    return {
        QStringLiteral("CP1252"),     QStringLiteral("ISO-8859-1"), QStringLiteral("ISO-8859-15"),
        QStringLiteral("CP1250"),     QStringLiteral("CP1251"),     QStringLiteral("KOI8-R"),
        QStringLiteral("ISO-8859-7"), QStringLiteral("CP1253"),     QStringLiteral("CP1254"),
        QStringLiteral("CP1255"),     QStringLiteral("CP1256"),     QStringLiteral("GB18030"),
        QStringLiteral("BIG5"),       QStringLiteral("SHIFT_JIS"),  QStringLiteral("EUC-JP"),
        QStringLiteral("EUC-KR"),     QStringLiteral("CP874")};
}

bool read(const QString &path, const QString &characterEncoding, ReadResult *out, QString *error,
          Progress *progress)
{
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString &reason) {
        if (error)
            *error = tr("Cannot import %1: %2").arg(name, reason);
        return false;
    };
    const QFileInfo info(path);
    if (info.isFile() && info.size() > MaxFileBytes)
        return fail(tr("the file is %1 MB; subtitle files of up to %2 MB can be imported")
                        .arg(info.size() / (1024 * 1024))
                        .arg(MaxFileBytes / (1024 * 1024)));

    Progress noProgress;
    Progress *p = progress ? progress : &noProgress;

    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return fail(av::errorText(AVERROR(ENOMEM)));
    raw->interrupt_callback = {interrupted, p};
    AVDictionary *rawOptions = nullptr;
    // A subtitle file names no other resource; nothing but the file itself is opened.
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    int r = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, &rawOptions);
    av_dict_free(&rawOptions);
    if (r < 0) // avformat_open_input frees the context on failure
        return fail(p->isCancelled() ? tr("cancelled") : av::errorText(r));
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);

    const AVCodec *codec = nullptr;
    const int streamIndex =
        av_find_best_stream(format.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, &codec, 0);
    if (streamIndex == AVERROR_STREAM_NOT_FOUND)
        return fail(
            tr("it holds no subtitles (FFmpeg reads it as %1)")
                .arg(QString::fromUtf8(format->iformat->long_name ? format->iformat->long_name
                                                                  : format->iformat->name)));
    if (streamIndex < 0)
        return fail(av::errorText(streamIndex));
    AVStream *stream = format->streams[streamIndex];
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    if (!descriptor || !(descriptor->props & AV_CODEC_PROP_TEXT_SUB))
        return fail(tr("its subtitles are pictures, not text"));

    std::unique_ptr<AVCodecContext, av::CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return fail(av::errorText(AVERROR(ENOMEM)));
    r = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (r < 0)
        return fail(av::errorText(r));
    decoder->pkt_timebase = stream->time_base;
    AVDictionary *codecOptions = nullptr;
    if (!characterEncoding.isEmpty())
        av_dict_set(&codecOptions, "sub_charenc", characterEncoding.toUtf8().constData(), 0);
    r = avcodec_open2(decoder.get(), codec, &codecOptions);
    av_dict_free(&codecOptions);
    if (r < 0)
        return fail(av::errorText(r));

    std::unique_ptr<AVPacket, av::PacketFreer> packet(av_packet_alloc());
    if (!packet)
        return fail(av::errorText(AVERROR(ENOMEM)));
    const qint64 total = qMax<qint64>(1, avio_size(format->pb));
    ReadResult result;
    std::vector<qint64> cuePositions, skippedPositions;
    auto skip = [&](qint64 pos, const QString &reason) {
        result.skipped.push_back({0, reason});
        skippedPositions.push_back(pos);
    };
    for (;;) {
        if (p->isCancelled())
            return fail(tr("cancelled"));
        r = av_read_frame(format.get(), packet.get());
        if (r == AVERROR_EOF)
            break;
        if (r < 0) {
            if (p->isCancelled())
                return fail(tr("cancelled"));
            return fail(av::errorText(r));
        }
        std::unique_ptr<AVPacket, void (*)(AVPacket *)> unref(packet.get(), av_packet_unref);
        if (packet->stream_index != streamIndex)
            continue;
        const qint64 pos = packet->pos;
        if (pos > 0)
            p->set(pos, total);

        AVSubtitle sub{};
        int got = 0;
        r = avcodec_decode_subtitle2(decoder.get(), &sub, &got, packet.get());
        std::unique_ptr<AVSubtitle, void (*)(AVSubtitle *)> freeSub(&sub, avsubtitle_free);
        if (r < 0) {
            skip(pos, av::errorText(r));
            continue;
        }
        QString ass;
        for (unsigned i = 0; got && i < sub.num_rects; ++i) {
            if (sub.rects[i]->type != SUBTITLE_ASS || !sub.rects[i]->ass)
                continue;
            if (!ass.isEmpty())
                ass += QLatin1String("\\N");
            ass += asstext::eventText(QString::fromUtf8(sub.rects[i]->ass));
        }
        const asstext::Plain plain = asstext::toPlain(ass);
        if (packet->pts == AV_NOPTS_VALUE) {
            skip(pos, tr("it has no start time"));
            continue;
        }
        const qint64 start = av_rescale_q(packet->pts, stream->time_base, {1, 1000});
        const qint64 end =
            av_rescale_q(packet->pts + packet->duration, stream->time_base, {1, 1000});
        if (start < 0) {
            skip(pos, tr("it starts before zero"));
            continue;
        }
        if (packet->duration < 0 || end < start) {
            skip(pos, tr("it ends before it starts"));
            continue;
        }
        if (end == start) {
            skip(pos, tr("it ends where it starts"));
            continue;
        }
        if (plain.text.trimmed().isEmpty()) {
            skip(pos, tr("it has no text"));
            continue;
        }
        Cue cue;
        cue.startMs = start;
        cue.endMs = end;
        cue.text = plain.text;
        cue.bold = plain.bold;
        cue.italic = plain.italic;
        cue.underline = plain.underline;
        cue.strikeOut = plain.strikeOut;
        result.cues.push_back(std::move(cue));
        cuePositions.push_back(pos);
    }

    const std::vector<int> cueLines = linesAt(path, cuePositions);
    for (size_t i = 0; i < result.cues.size(); ++i)
        result.cues[i].line = cueLines[i];
    const std::vector<int> skippedLines = linesAt(path, skippedPositions);
    for (size_t i = 0; i < result.skipped.size(); ++i)
        result.skipped[i].line = skippedLines[i];
    std::stable_sort(result.skipped.begin(), result.skipped.end(),
                     [](const Skipped &a, const Skipped &b) { return a.line < b.line; });
    p->set(1, 1);
    *out = std::move(result);
    return true;
}

} // namespace subtitles
