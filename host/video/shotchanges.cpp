/*
 * Finds the picture's cuts by decoding one video stream through a buffer -> scdet -> buffersink
 * filter graph, keeps them in a cache file per video and threshold, and checks or moves caption
 * spans against them. load() reads the cache first and falls back to detect(), then writes what
 * detect() found. problems() and conform() work on cuts already turned into sorted frame numbers.
 * Both use nearestCut, startNear and endNear, so a span that conform() leaves in place is one that
 * problems() also passes on those tests. detect() reports seconds from the stream's start time.
 */
#include "host/video/shotchanges.h"

#include "host/audio/analysis.h"
#include "host/media/ffmpeg.h"
#include "host/video/translate.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace shots {

namespace {

using videoroom::tr;

// Written first in each cache file and checked on load; a file that does not begin with it is
// ignored and detection runs again.
constexpr quint32 CacheMagic = 0x54495343; // "TISC"
// Compared on load, so a cache file with another version is not read but detected and written
// anew.
constexpr quint32 CacheVersion = 1;

} // namespace

bool detect(const QString &path, double threshold, std::vector<double> *cuts,
            audio::Progress *progress, QString *error)
{
    // Cleared first, so the caller never sees cuts from an earlier call when this one fails.
    cuts->clear();
    // The detector says each cut it finds on the terminal otherwise.
    if (av_log_get_level() > AV_LOG_WARNING)
        av_log_set_level(AV_LOG_WARNING);
    const AVCodec *codec = nullptr;
    int index = -1;
    const av::Format format = av::openBestStream(path, AVMEDIA_TYPE_VIDEO, &index, &codec, error);
    if (!format)
        return false;
    // A file can open with no picture stream or no decoder for it; that gets its own reason, apart
    // from an open failure.
    if (index < 0 || !codec) {
        *error = tr("the file has no picture");
        return false;
    }
    AVStream *stream = format->streams[index];
    int ret = 0;
    const av::Codec context = av::openDecoder(stream, codec, &ret);
    if (!context) {
        *error = ret != AVERROR(ENOMEM) ? av::errorText(ret) : tr("the picture cannot be decoded");
        return false;
    }

    // buffer -> scdet -> buffersink
    av::Graph graph(avfilter_graph_alloc());
    AVFilterContext *source = nullptr, *detector = nullptr, *sink = nullptr;
    const AVRational timeBase = stream->time_base;
    // The buffer source takes raw frames, so it must be told their size, pixel format and time
    // base; an unknown sample aspect such as 0/1 goes in as 1/1 through qMax.
    const QByteArray sourceArgs =
        QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
            .arg(context->width)
            .arg(context->height)
            .arg(int(context->pix_fmt))
            .arg(timeBase.num)
            .arg(timeBase.den)
            .arg(qMax(1, context->sample_aspect_ratio.num))
            .arg(qMax(1, context->sample_aspect_ratio.den))
            .toLatin1();
    // Three decimals, the same rounding cachePath uses, so a threshold of 10 goes to scdet as
    // 10.000.
    const QByteArray detectorArgs =
        QByteArray("threshold=") + QByteArray::number(threshold, 'f', 3);
    // Each step assigns ret before its test, so the reason names the failing step's code; a null
    // graph leaves ret at 0 and gets the plain reason instead.
    if (!graph ||
        (ret = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in",
                                            sourceArgs.constData(), nullptr, graph.get())) < 0 ||
        (ret = avfilter_graph_create_filter(&detector, avfilter_get_by_name("scdet"), "scdet",
                                            detectorArgs.constData(), nullptr, graph.get())) < 0 ||
        (ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out",
                                            nullptr, nullptr, graph.get())) < 0 ||
        (ret = avfilter_link(source, 0, detector, 0)) < 0 ||
        (ret = avfilter_link(detector, 0, sink, 0)) < 0 ||
        (ret = avfilter_graph_config(graph.get(), nullptr)) < 0) {
        *error = ret < 0 ? av::errorText(ret) : tr("the detector cannot be set up");
        return false;
    }

    // Only feeds the progress value: the stream's own length, else the container's (in
    // AV_TIME_BASE units), else 0, which turns progress off.
    const double duration = stream->duration > 0   ? stream->duration * av_q2d(timeBase)
                            : format->duration > 0 ? format->duration / double(AV_TIME_BASE)
                                                   : 0.0;
    // Cut times are measured from this, so in a stream that starts at 1.5 s the first frame is at
    // 0.
    const double startTime =
        stream->start_time != AV_NOPTS_VALUE ? stream->start_time * av_q2d(timeBase) : 0.0;
    std::unique_ptr<AVPacket, av::PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, av::FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, av::FrameFreer> filtered(av_frame_alloc());
    // Takes every frame the sink holds; scdet marks each frame that starts a new shot with
    // lavfi.scd.time in its metadata, and only marked frames with a timestamp become cuts. EAGAIN
    // and EOF just mean the sink is empty for now, so they return 0.
    auto collect = [&]() -> int {
        for (;;) {
            const int r = av_buffersink_get_frame(sink, filtered.get());
            if (r < 0)
                return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
            if (av_dict_get(filtered->metadata, "lavfi.scd.time", nullptr, 0) &&
                filtered->pts != AV_NOPTS_VALUE)
                cuts->push_back(filtered->pts * av_q2d(timeBase) - startTime);
            av_frame_unref(filtered.get());
        }
    };
    auto drain = [&]() -> int {
        for (;;) {
            int r = avcodec_receive_frame(context.get(), frame.get());
            if (r < 0)
                return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
            // The buffer source reads pts, so it is filled from best_effort_timestamp, which
            // FFmpeg also sets when pts is missing.
            frame->pts = frame->best_effort_timestamp;
            // With a duration of 200 s, a start of 0 and a frame at 50 s, permille is 250; qBound
            // holds frames past the estimated length at 1000.
            if (progress && duration > 0 && frame->pts != AV_NOPTS_VALUE)
                progress->permille = int(qBound(
                    0.0, 1000.0 * (frame->pts * av_q2d(timeBase) - startTime) / duration, 1000.0));
            // Each decoded frame goes into the graph and the sink is emptied at once, so frames do
            // not gather inside the graph.
            r = av_buffersrc_add_frame_flags(source, frame.get(), 0);
            av_frame_unref(frame.get());
            if (r < 0 || (r = collect()) < 0)
                return r;
        }
    };
    // Packets of other streams are read and dropped; a packet the decoder refuses is skipped
    // rather than ending the run.
    while ((ret = av_read_frame(format.get(), packet.get())) >= 0) {
        // Cancellation is seen once per packet read.
        if (progress && progress->cancel) {
            *error = tr("cancelled");
            return false;
        }
        if (packet->stream_index == index &&
            avcodec_send_packet(context.get(), packet.get()) >= 0 && (ret = drain()) < 0) {
            *error = av::errorText(ret);
            return false;
        }
        av_packet_unref(packet.get());
    }
    // The loop ends on any read error; only EOF means the whole file was read.
    if (ret != AVERROR_EOF) {
        *error = av::errorText(ret);
        return false;
    }
    // A null packet starts the decoder's drain and a null frame closes the graph's input, so the
    // last frames, and any cut among them, still come out.
    avcodec_send_packet(context.get(), nullptr);
    if ((ret = drain()) < 0 || (ret = av_buffersrc_add_frame_flags(source, nullptr, 0)) < 0 ||
        (ret = collect()) < 0) {
        *error = av::errorText(ret);
        return false;
    }
    // Sorted because load() takes a cache only when its cuts are in order.
    std::sort(cuts->begin(), cuts->end());
    if (progress)
        progress->permille = 1000;
    return true;
}

QString cachePath(const QString &path, double threshold)
{
    // The threshold is part of the name, with three decimals, so each threshold of one file gets
    // its own cache; 10 gives "-10.000.cuts".
    return audio::cacheFile(path, QStringLiteral("shots")) +
           QStringLiteral("-%1.cuts").arg(threshold, 0, 'f', 3);
}

bool load(const QString &path, double threshold, std::vector<double> *cuts,
          audio::Progress *progress, QString *error, bool *fromCache)
{
    const QString cache = cachePath(path, threshold);
    QFile in(cache);
    if (in.open(QIODevice::ReadOnly)) {
        QDataStream stream(&in);
        stream.setVersion(QDataStream::Qt_5_15);
        quint32 magic = 0, version = 0;
        QByteArray key;
        double storedThreshold = -1;
        quint32 count = 0;
        // The header as written at the end of this function: magic, version, the file's key,
        // threshold, count.
        stream >> magic >> version >> key >> storedThreshold >> count;
        // Every field must match; a key from audio::cacheKey that differs means the cache belongs
        // to other file contents, and the threshold is compared exactly. The count must fit in the
        // file at 8 bytes a value, so a damaged header cannot ask for a huge vector.
        if (stream.status() == QDataStream::Ok && magic == CacheMagic && version == CacheVersion &&
            key == audio::cacheKey(path) && storedThreshold == threshold &&
            quint64(count) * sizeof(double) <= quint64(in.size())) {
            std::vector<double> read(count);
            for (double &t : read)
                stream >> t;
            // atEnd refuses trailing bytes and is_sorted a list detect() never writes; either way
            // detection runs anew.
            if (stream.status() == QDataStream::Ok && in.atEnd() &&
                std::is_sorted(read.begin(), read.end())) {
                *cuts = std::move(read);
                if (fromCache)
                    *fromCache = true;
                return true;
            }
        }
    }
    // Set before detecting, so it is false also when detection fails.
    if (fromCache)
        *fromCache = false;
    if (!detect(path, threshold, cuts, progress, error))
        return false;
    // A cache that cannot be written is no failure: the cuts found are returned anyway.
    if (QDir().mkpath(QFileInfo(cache).absolutePath())) {
        // QSaveFile replaces the cache only on commit, so a failed write leaves no half file for
        // load() to read.
        QSaveFile out(cache);
        if (out.open(QIODevice::WriteOnly)) {
            QDataStream stream(&out);
            stream.setVersion(QDataStream::Qt_5_15);
            stream << CacheMagic << CacheVersion << audio::cacheKey(path) << threshold
                   << quint32(cuts->size());
            for (double t : *cuts)
                stream << t;
            // Without commit the save file's output is thrown away when it goes out of scope.
            if (stream.status() == QDataStream::Ok)
                out.commit();
        }
    }
    return true;
}

namespace {

// The cut nearest to frame, or -1 when there are none.
qint64 nearestCut(const std::vector<int> &cuts, qint64 frame)
{
    if (cuts.empty())
        return -1;
    // The first cut at or after frame; ties go to the earlier cut: with cuts {10, 20} and frame
    // 15, 15 - 10 = 5 <= 20 - 15, so 10.
    auto it = std::lower_bound(cuts.begin(), cuts.end(), frame);
    if (it == cuts.end())
        return cuts.back();
    if (it == cuts.begin())
        return *it;
    return frame - *(it - 1) <= *it - frame ? *(it - 1) : *it;
}

bool startNear(qint64 start, qint64 cut)
{
    // A start on the cut passes; with cut 100, start 95 is flagged (5 < 12) while 88 passes, since
    // 12 is not below NearFrames.
    return cut >= 0 && start != cut && std::llabs(start - cut) < NearFrames;
}

// An end counts as on the cut when it is there or EndBeforeCut frames before it.
bool endNear(qint64 end, qint64 cut)
{
    // With cut 100, ends 100 and 98 pass, 99 and 90 are flagged, 88 passes.
    return cut >= 0 && end != cut && end != cut - EndBeforeCut &&
           std::llabs(end - cut) < NearFrames;
}

} // namespace

std::vector<readability::Problem> problems(const readability::Caption &caption, int index,
                                           const std::vector<int> &cuts)
{
    std::vector<readability::Problem> out;
    const qint64 start = caption.start;
    // The end is exclusive, as in Span: a caption at 10 lasting 5 frames ends at 15.
    const qint64 end = caption.start + caption.duration;
    const QString rule = readability::ruleName(readability::Rule::ShotChange);
    // Start and end each look for their own nearest cut, so one caption can break the rules at two
    // different cuts.
    const qint64 startCut = nearestCut(cuts, start);
    if (startNear(start, startCut))
        out.push_back({index, readability::Rule::ShotChange,
                       rule + QLatin1String(": ") +
                           tr("starts %n frame(s) from a cut (on it, or at least %1 away)", nullptr,
                              int(std::llabs(start - startCut)))
                               .arg(NearFrames)});
    const qint64 endCut = nearestCut(cuts, end);
    // An end one frame before a cut gets its own message, in place of the general near-end one
    // that endNear would also give.
    if (endCut >= 0 && end == endCut - 1)
        out.push_back(
            {index, readability::Rule::ShotChange,
             rule + QLatin1String(": ") +
                 tr("ends 1 frame before a cut (on it, or at least %1 before)").arg(EndBeforeCut)});
    else if (endNear(end, endCut))
        out.push_back({index, readability::Rule::ShotChange,
                       rule + QLatin1String(": ") +
                           tr("ends %n frame(s) from a cut (on it, %1 before, or at least %2 away)",
                              nullptr, int(std::llabs(end - endCut)))
                               .arg(EndBeforeCut)
                               .arg(NearFrames)});
    return out;
}

std::vector<Span> conform(const std::vector<Span> &spans, const std::vector<int> &chosen,
                          const std::vector<int> &cuts, int minGap)
{
    // Every span is copied; only chosen ones move, the others only serve as the next caption in
    // the gap pass.
    std::vector<Span> out = spans;
    for (int i : chosen) {
        // Indexes out of range are skipped here and in isChosen. A duplicate index changes nothing
        // the second time, since a moved start is on its cut and a moved end EndBeforeCut before
        // it, which startNear and endNear both pass.
        if (i < 0 || i >= int(out.size()))
            continue;
        Span s = out[size_t(i)];
        const qint64 startCut = nearestCut(cuts, s.start);
        // Only made while the span keeps a frame: start 50, end 53 and cut 55 would put the start
        // past the end, so it stays.
        if (startNear(s.start, startCut) && startCut < s.end)
            s.start = startCut;
        const qint64 endCut = nearestCut(cuts, s.end);
        // With end 96 and cut 100 the end becomes 98, provided 98 is still after the start.
        if (endNear(s.end, endCut) && endCut - EndBeforeCut > s.start)
            s.end = endCut - EndBeforeCut;
        out[size_t(i)] = s;
    }
    // The gap to the caption that starts next, among all of them.
    std::vector<int> order(out.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Ordering by start finds each caption's successor in time, whatever the order of spans;
    // stable_sort keeps equal starts in index order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return out[size_t(a)].start < out[size_t(b)].start; });
    std::vector<bool> isChosen(out.size(), false);
    for (int i : chosen)
        if (i >= 0 && i < int(out.size()))
            isChosen[size_t(i)] = true;
    // Runs after the cut moves, so it sees the snapped ends and may pull one off its cut again to
    // keep the gap: end 95, next start 100, minGap 8 gives a gap of 5, so the end becomes 92 if
    // that is after the start.
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        Span &s = out[size_t(order[k])];
        const qint64 next = out[size_t(order[k + 1])].start;
        // Only a caption that ends in the gap: an overlap is another fault, not this one.
        if (isChosen[size_t(order[k])] && s.end <= next && next - s.end < minGap &&
            next - minGap > s.start)
            s.end = next - minGap;
    }
    return out;
}

} // namespace shots
