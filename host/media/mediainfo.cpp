#include "host/media/mediainfo.h"

#include "host/media/ffmpeg.h"
#include "host/media/translate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace media {

namespace {

using mediaroom::tr;

// The largest picture the editor takes: FFmpeg decodes nothing of more than about a quarter of
// a gigapixel, and the canvas, the preview and burn-in each hold whole frames.
constexpr int MaxVideoSide = 16384;
constexpr qint64 MaxVideoPixels = qint64(16384) * 8192;

bool tooLarge(int width, int height)
{
    return width > MaxVideoSide || height > MaxVideoSide || qint64(width) * height > MaxVideoPixels;
}

QString tooLargeText(int width, int height)
{
    return tr("the video is too large: %1 x %2 pixels; the editor takes at most %3 pixels a side "
              "and %4 x %5 pixels in all")
        .arg(width)
        .arg(height)
        .arg(MaxVideoSide)
        .arg(MaxVideoSide)
        .arg(MaxVideoPixels / MaxVideoSide);
}

// The picture size a YUV4MPEG2 file's header gives ("YUV4MPEG2 W16384 H16384 ..."). FFmpeg's
// reader refuses a size it cannot decode with an unrelated error, before the size is known.
QSize yuv4mpegSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSize();
    const QByteArray header = file.read(256);
    if (!header.startsWith("YUV4MPEG2 "))
        return QSize();
    int width = 0, height = 0;
    const int end = header.indexOf('\n');
    for (const QByteArray &token : header.left(end < 0 ? header.size() : end).split(' ')) {
        if (token.size() < 2)
            continue;
        bool ok = false;
        const int n = token.mid(1).toInt(&ok);
        if (ok && token[0] == 'W')
            width = n;
        else if (ok && token[0] == 'H')
            height = n;
    }
    return QSize(width, height);
}

// That its picture is too large, instead of FFmpeg's reason, when the file says a size the
// editor cannot take.
void explainFailure(const QString &path, QString *error)
{
    const QSize size = yuv4mpegSize(path);
    if (size.width() > 0 && size.height() > 0 && tooLarge(size.width(), size.height()))
        *error = tooLargeText(size.width(), size.height());
}

} // namespace

bool probe(const QString &path, MediaInfo *out, QString *error)
{
    const QFileInfo file(path);
    if (!file.exists()) {
        *error = tr("the file does not exist");
        return false;
    }
    if (!file.isFile()) {
        *error = tr("not a file");
        return false;
    }
    const av::Format owner = av::openFile(path, error);
    if (!owner) {
        explainFailure(path, error);
        return false;
    }
    AVFormatContext *format = owner.get();
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        *error = tr("the file has no video stream");
        return false;
    }
    const AVStream *stream = format->streams[index];
    const AVCodecParameters *par = stream->codecpar;
    if (!avcodec_find_decoder(par->codec_id)) {
        *error = tr("no decoder for the video stream (%1)")
                     .arg(QString::fromUtf8(avcodec_get_name(par->codec_id)));
        return false;
    }
    if (par->width <= 0 || par->height <= 0) {
        *error =
            tr("the video has no usable picture size (%1 x %2)").arg(par->width).arg(par->height);
        return false;
    }
    if (tooLarge(par->width, par->height)) {
        *error = tooLargeText(par->width, par->height);
        return false;
    }
    // The average rate, unless the container's base rate says the same more exactly (2997/100
    // against 30000/1001). A video of varying rate keeps its average.
    AVRational rate = stream->avg_frame_rate;
    const AVRational base = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0 ||
        (base.num > 0 && base.den > 0 && std::abs(av_q2d(base) / av_q2d(rate) - 1) < 1e-3))
        rate = base;
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000) {
        *error = tr("the video stream has no frame rate");
        return false;
    }
    MediaInfo info;
    info.size = QSize(par->width, par->height);
    info.rateNumerator = rate.num;
    info.rateDenominator = rate.den;
    info.frameRate = FrameRate::fromStream(rate.num, rate.den);
    if (stream->duration > 0)
        info.durationUs = av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    else if (format->duration > 0)
        info.durationUs = format->duration;
    info.frames = stream->nb_frames > 0
                      ? stream->nb_frames
                      : av_rescale_q(info.durationUs, AV_TIME_BASE_Q, av_inv_q(rate));
    if (info.frames <= 0) {
        *error = tr("the video stream holds no frames");
        return false;
    }
    info.colorSpace = par->color_space;
    info.fullRange = par->color_range == AVCOL_RANGE_JPEG || par->format == AV_PIX_FMT_YUVJ420P ||
                     par->format == AV_PIX_FMT_YUVJ422P || par->format == AV_PIX_FMT_YUVJ444P;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++info.audioStreams;
    *out = info;
    return true;
}

} // namespace media
