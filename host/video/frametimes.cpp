/*
 * Gets a video stream's frame start times in microseconds, keeping them only when the frames stray
 * from the nominal rate. The times come from a cache file at a path given by audio::cacheFile, or
 * else from a scan of packet timestamps. The cache holds a header (magic, version, the file's
 * cache key and a count) and then the times, and is rejected whole unless every check passes.
 * FrameTimesReader runs the load as a file job that reports progress and can be cancelled.
 */
#include "host/video/frametimes.h"

#include "host/audio/analysis.h"
#include "host/media/ffmpeg.h"
#include "host/video/translate.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <algorithm>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

namespace media {

namespace {

constexpr quint32 CacheMagic = 0x54494654; // "TIFT"
constexpr quint32 CacheVersion = 1;

QString cachePath(const QString &path)
{
    return audio::cacheFile(path, QStringLiteral("frametimes")) + QStringLiteral(".times");
}

bool readCache(const QString &path, std::vector<qint64> *us)
{
    QFile in(cachePath(path));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QDataStream stream(&in);
    // The stream version is fixed so that files written and read share one format.
    stream.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0, version = 0;
    QByteArray key;
    quint64 count = 0;
    stream >> magic >> version >> key >> count;
    if (stream.status() != QDataStream::Ok || magic != CacheMagic || version != CacheVersion ||
        key != audio::cacheKey(path) || count == 0 || count * sizeof(qint64) > quint64(in.size()))
        return false;
    std::vector<qint64> read(count);
    for (qint64 &t : read)
        stream >> t;
    // The data must end exactly at the file's end and be in order, as readFrameTimes produces it.
    if (stream.status() != QDataStream::Ok || !in.atEnd() ||
        !std::is_sorted(read.begin(), read.end()))
        return false;
    *us = std::move(read);
    return true;
}

void writeCache(const QString &path, const std::vector<qint64> &us)
{
    const QString cache = cachePath(path);
    if (!QDir().mkpath(QFileInfo(cache).absolutePath()))
        return;
    QSaveFile out(cache);
    if (!out.open(QIODevice::WriteOnly))
        return;
    QDataStream stream(&out);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << CacheMagic << CacheVersion << audio::cacheKey(path) << quint64(us.size());
    for (qint64 t : us)
        stream << t;
    // Only a clean write is committed; otherwise QSaveFile leaves any earlier cache file as it
    // was.
    if (stream.status() == QDataStream::Ok)
        out.commit();
}

} // namespace

bool readFrameTimes(const QString &path, std::vector<qint64> *us, audio::Progress *progress,
                    QString *error)
{
    int index = -1;
    av::Format format = av::openBestStream(path, AVMEDIA_TYPE_VIDEO, &index, nullptr, error);
    if (!format)
        return false;
    if (index < 0) {
        *error = videoroom::tr("the file has no video stream");
        return false;
    }
    const AVStream *stream = format->streams[index];
    // Without an I/O context the size is unknown, and progress is not reported until the end.
    const qint64 size = format->pb ? avio_size(format->pb) : -1;
    std::unique_ptr<AVPacket, av::PacketFreer> packet(av_packet_alloc());
    if (!packet) {
        *error = av::errorText(AVERROR(ENOMEM));
        return false;
    }
    std::vector<qint64> stamps;
    int ret = 0;
    while ((ret = av_read_frame(format.get(), packet.get())) >= 0) {
        if (packet->stream_index == index) {
            // Falls back to the decode timestamp when a packet has no presentation time.
            const qint64 t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (t == AV_NOPTS_VALUE) {
                *error = videoroom::tr("the video's frames carry no times");
                return false;
            }
            stamps.push_back(t);
        }
        av_packet_unref(packet.get());
        if (progress) {
            if (progress->cancel) {
                *error = videoroom::tr("cancelled");
                return false;
            }
            // Reports reading position over file size every 256 frames, held at 999 until the scan
            // succeeds.
            if (size > 0 && (stamps.size() & 255) == 0)
                progress->permille =
                    int(qBound<qint64>(0, avio_tell(format->pb) * 1000 / size, 999));
        }
    }
    if (ret != AVERROR_EOF) {
        *error = av::errorText(ret);
        return false;
    }
    if (stamps.empty()) {
        *error = videoroom::tr("the video stream holds no frames");
        return false;
    }
    // Sorting puts the stamps in display order, and duplicate stamps collapse to one frame.
    std::sort(stamps.begin(), stamps.end());
    stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
    // The exporter counts times from the stream's start, and so do the frames.
    const qint64 start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : stamps.front();
    us->clear();
    us->reserve(stamps.size());
    for (qint64 t : stamps)
        us->push_back(av_rescale_q(t - start, stream->time_base, AV_TIME_BASE_Q));
    if (progress)
        progress->permille = 1000;
    return true;
}

bool loadFrameTimes(const QString &path, const FrameRate &rate,
                    std::shared_ptr<const FrameTimes> *out, audio::Progress *progress,
                    QString *error)
{
    std::vector<qint64> us;
    if (!readCache(path, &us)) {
        if (!readFrameTimes(path, &us, progress, error))
            return false;
        // Cached whether or not the times keep to the rate, so later loads skip the scan either
        // way.
        writeCache(path, us);
    }
    if (FrameTimes::followRate(us, rate.num(), rate.den()))
        out->reset();
    else
        *out = std::make_shared<const FrameTimes>(std::move(us));
    return true;
}

} // namespace media

FrameTimesReader::FrameTimesReader(QObject *parent) : FileJob(parent) {}

FrameTimesReader::~FrameTimesReader() = default;

void FrameTimesReader::start(const QString &path, const FrameRate &rate)
{
    struct Job
    {
        FrameRate rate;
        audio::Progress progress;
        std::shared_ptr<const FrameTimes> times;
    };
    // The worker lambda and the finish lambda share the job, which keeps its progress and cancel
    // fields alive while run watches them by address.
    auto job = std::make_shared<Job>();
    // The job keeps, and finished reports, this derived copy of the rate rather than the one
    // passed in.
    job->rate = rate.withTimes(nullptr);
    run(
        path,
        [job, path](QString *error) {
            return media::loadFrameTimes(path, job->rate, &job->times, &job->progress, error);
        },
        &job->progress.permille, &job->progress.cancel,
        [this, job, path] { emit finished(path, job->rate, job->times); });
}
