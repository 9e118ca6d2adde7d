#include "host/video/videoexporter.h"

#include "host/project/jobrunner.h"
#include "host/media/ffmpeg.h"
#include "host/media/mediainfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QWaitCondition>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("VideoExporter", text);
}

// Y'CbCr of premultiplied RGB, in the matrix and range of the frame it is blended into.
struct Matrix
{
    float yr, yg, yb, ub, ug, ur, vr, vg, vb, yOffset;

    static Matrix of(const AVFrame *frame)
    {
        const bool hd = frame->colorspace == AVCOL_SPC_BT709;
        const float kr = hd ? 0.2126f : 0.299f, kb = hd ? 0.0722f : 0.114f, kg = 1 - kr - kb;
        const bool full =
            frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
        const float ys = full ? 1.0f : 219.0f / 255.0f, cs = full ? 1.0f : 224.0f / 255.0f;
        Matrix m;
        m.yr = kr * ys;
        m.yg = kg * ys;
        m.yb = kb * ys;
        m.ub = 0.5f * cs;
        m.ur = -0.5f * kr / (1 - kb) * cs;
        m.ug = -0.5f * kg / (1 - kb) * cs;
        m.vr = 0.5f * cs;
        m.vg = -0.5f * kg / (1 - kr) * cs;
        m.vb = -0.5f * kb / (1 - kr) * cs;
        m.yOffset = full ? 0.0f : 16.0f;
        return m;
    }
};

inline uint8_t clampByte(float v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f);
}

// Blends a premultiplied ARGB picture into a 4:2:0 frame; at and the picture's size are even.
void blend(AVFrame *frame, const QImage &picture, QPoint at)
{
    const Matrix m = Matrix::of(frame);
    const QRect area =
        QRect(at, picture.size()).intersected(QRect(0, 0, frame->width & ~1, frame->height & ~1));
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        const QRgb *rows[2] = {
            reinterpret_cast<const QRgb *>(picture.constScanLine(y - at.y())),
            reinterpret_cast<const QRgb *>(picture.constScanLine(y + 1 - at.y()))};
        uint8_t *luma[2] = {frame->data[0] + ptrdiff_t(y) * frame->linesize[0],
                            frame->data[0] + ptrdiff_t(y + 1) * frame->linesize[0]};
        uint8_t *cb = frame->data[1] + ptrdiff_t(y / 2) * frame->linesize[1];
        uint8_t *cr = frame->data[2] + ptrdiff_t(y / 2) * frame->linesize[2];
        for (int x = area.left(); x <= area.right(); x += 2) {
            float r = 0, g = 0, b = 0, a = 0;
            bool any = false;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = rows[dy][x + dx - at.x()];
                    const int alpha = qAlpha(p);
                    if (alpha == 0)
                        continue;
                    any = true;
                    const float pa = alpha / 255.0f;
                    uint8_t &yv = luma[dy][x + dx];
                    yv = clampByte(yv * (1 - pa) + m.yOffset * pa + m.yr * qRed(p) +
                                   m.yg * qGreen(p) + m.yb * qBlue(p));
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    a += pa;
                }
            if (!any)
                continue;
            r /= 4;
            g /= 4;
            b /= 4;
            a /= 4;
            const int cx = x / 2;
            cb[cx] = clampByte(cb[cx] * (1 - a) + 128 * a + m.ur * r + m.ug * g + m.ub * b);
            cr[cx] = clampByte(cr[cx] * (1 - a) + 128 * a + m.vr * r + m.vg * g + m.vb * b);
        }
    }
}

// Everything one export holds, released in the right order however it ends.
struct Job
{
    AVFormatContext *input = nullptr;
    AVFormatContext *output = nullptr;
    AVCodecContext *decoder = nullptr;
    AVCodecContext *encoder = nullptr;
    SwsContext *scaler = nullptr;
    AVFrame *frame = nullptr;
    AVFrame *converted = nullptr;
    AVPacket *packet = nullptr;
    std::vector<int> streamMap; // input stream -> output stream, or -1
    int videoIn = -1;
    int videoOut = -1;
    QString temporary;
    bool written = false;

    ~Job()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_frame_free(&converted);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avcodec_free_context(&encoder);
        if (output) {
            if (!(output->oformat->flags & AVFMT_NOFILE))
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
        avformat_close_input(&input);
        if (!written && !temporary.isEmpty())
            QFile::remove(temporary);
    }
};

// Exports killed before they finished leave their partial files beside the target; those whose
// editor no longer runs go.
void removeStaleParts(const QFileInfo &target)
{
    const QString prefix = QLatin1Char('.') + target.fileName() + QLatin1Char('.');
    const QFileInfoList parts = target.absoluteDir().entryInfoList(
        {prefix + QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &part : parts) {
        const QString name = part.fileName();
        bool isNumber = false;
        const qint64 pid =
            name.mid(prefix.size(), name.size() - prefix.size() - 5).toLongLong(&isNumber);
        if (!isNumber || pid <= 0 || pid > INT_MAX)
            continue;
        if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
            QFile::remove(part.absoluteFilePath());
    }
}

} // namespace

QStringList VideoExporter::presets()
{
    return {QStringLiteral("ultrafast"), QStringLiteral("superfast"), QStringLiteral("veryfast"),
            QStringLiteral("faster"),    QStringLiteral("fast"),      QStringLiteral("medium"),
            QStringLiteral("slow"),      QStringLiteral("slower"),    QStringLiteral("veryslow")};
}

bool VideoExporter::run(const Settings &settings, const Overlay &overlay,
                        const ProgressHandler &progress, QString *error)
{
    if (settings.crf < 0 || settings.crf > 51) {
        *error = tr("the quality (CRF) must be from 0 to 51");
        return false;
    }
    if (!presets().contains(settings.preset)) {
        *error = tr("unknown encoder preset \"%1\"").arg(settings.preset);
        return false;
    }
    // The encoder's statistics are no news to anyone; errors still reach standard error.
    av_log_set_level(AV_LOG_ERROR);
    MediaInfo info;
    if (!media::probe(settings.source, &info, error))
        return false;
    const QFileInfo target(settings.target);
    // The same file by another name (a link, another path) is the same file too.
    struct stat source, existing;
    if (::stat(QFile::encodeName(settings.source).constData(), &source) == 0 &&
        ::stat(QFile::encodeName(settings.target).constData(), &existing) == 0 &&
        source.st_dev == existing.st_dev && source.st_ino == existing.st_ino) {
        *error = tr("%1 is the video being exported; choose another file to export to")
                     .arg(target.fileName());
        return false;
    }
    removeStaleParts(target);
    const AVOutputFormat *container =
        av_guess_format(nullptr, QFile::encodeName(target.fileName()).constData(), nullptr);
    if (!container) {
        *error = tr("the file name %1 names no video format FFmpeg writes (use .mp4 or .mkv)")
                     .arg(target.fileName());
        return false;
    }
    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) {
        *error = tr("this FFmpeg has no libx264 encoder");
        return false;
    }

    Job job;
    auto failed = [&](int code, const QString &what) {
        *error = code < 0 ? what + QLatin1String(": ") + av::errorText(code) : what;
        return false;
    };
    AVDictionary *inputOptions = nullptr;
    av_dict_set(&inputOptions, "protocol_whitelist", "file", 0);
    int ret = avformat_open_input(&job.input, QFile::encodeName(settings.source).constData(),
                                  nullptr, &inputOptions);
    av_dict_free(&inputOptions);
    if (ret < 0)
        return failed(ret, tr("cannot open the video"));
    if ((ret = avformat_find_stream_info(job.input, nullptr)) < 0)
        return failed(ret, tr("cannot read the video"));
    job.videoIn = av_find_best_stream(job.input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (job.videoIn < 0)
        return failed(0, tr("the file has no video stream"));
    AVStream *videoStream = job.input->streams[job.videoIn];

    const AVCodec *decoderCodec = avcodec_find_decoder(videoStream->codecpar->codec_id);
    job.decoder = avcodec_alloc_context3(decoderCodec);
    if (!job.decoder)
        return failed(AVERROR(ENOMEM), tr("cannot decode the video"));
    avcodec_parameters_to_context(job.decoder, videoStream->codecpar);
    job.decoder->pkt_timebase = videoStream->time_base;
    job.decoder->thread_count = 0;
    if ((ret = avcodec_open2(job.decoder, decoderCodec, nullptr)) < 0)
        return failed(ret, tr("cannot decode the video"));

    // Written beside the target, so that the final rename stays on one file system.
    job.temporary = target.absoluteDir().filePath(QStringLiteral(".%1.%2.part")
                                                      .arg(target.fileName())
                                                      .arg(QCoreApplication::applicationPid()));
    ret = avformat_alloc_output_context2(&job.output, container, nullptr,
                                         QFile::encodeName(job.temporary).constData());
    if (ret < 0)
        return failed(ret, tr("cannot write the video"));

    const AVRational rate{info.rateNumerator, info.rateDenominator};
    job.encoder = avcodec_alloc_context3(h264);
    if (!job.encoder)
        return failed(AVERROR(ENOMEM), tr("cannot encode the video"));
    job.encoder->width = job.decoder->width;
    job.encoder->height = job.decoder->height;
    job.encoder->sample_aspect_ratio = job.decoder->sample_aspect_ratio;
    job.encoder->pix_fmt =
        job.decoder->pix_fmt == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    job.encoder->time_base = videoStream->time_base;
    job.encoder->framerate = rate;
    job.encoder->color_range = job.decoder->color_range;
    job.encoder->color_primaries = job.decoder->color_primaries;
    job.encoder->color_trc = job.decoder->color_trc;
    job.encoder->colorspace = job.decoder->colorspace;
    job.encoder->thread_count = 0;
    if (job.output->oformat->flags & AVFMT_GLOBALHEADER)
        job.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *encoderOptions = nullptr;
    av_dict_set_int(&encoderOptions, "crf", settings.crf, 0);
    av_dict_set(&encoderOptions, "preset", settings.preset.toLatin1().constData(), 0);
    ret = avcodec_open2(job.encoder, h264, &encoderOptions);
    av_dict_free(&encoderOptions);
    if (ret < 0)
        return failed(ret, tr("cannot start the H.264 encoder"));

    job.streamMap.assign(job.input->nb_streams, -1);
    for (unsigned i = 0; i < job.input->nb_streams; ++i) {
        const AVStream *in = job.input->streams[i];
        const bool video = int(i) == job.videoIn;
        if (!video && in->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream *out = avformat_new_stream(job.output, nullptr);
        if (!out)
            return failed(AVERROR(ENOMEM), tr("cannot write the video"));
        if (video) {
            avcodec_parameters_from_context(out->codecpar, job.encoder);
            out->time_base = job.encoder->time_base;
            out->avg_frame_rate = rate;
            job.videoOut = out->index;
        } else {
            if ((ret = avcodec_parameters_copy(out->codecpar, in->codecpar)) < 0)
                return failed(ret, tr("cannot copy the audio"));
            out->codecpar->codec_tag = 0;
            out->time_base = in->time_base;
        }
        av_dict_copy(&out->metadata, in->metadata, 0);
        out->disposition = in->disposition;
        job.streamMap[i] = out->index;
    }
    if (!(job.output->oformat->flags & AVFMT_NOFILE)) {
        ret = avio_open(&job.output->pb, QFile::encodeName(job.temporary).constData(),
                        AVIO_FLAG_WRITE);
        if (ret < 0)
            return failed(
                ret,
                tr("cannot write into %1").arg(QDir::toNativeSeparators(target.absolutePath())));
    }
    if ((ret = avformat_write_header(job.output, nullptr)) < 0)
        return failed(ret, tr("cannot write the video"));

    job.frame = av_frame_alloc();
    job.packet = av_packet_alloc();
    if (!job.frame || !job.packet)
        return failed(AVERROR(ENOMEM), tr("cannot export the video"));

    const qint64 start = videoStream->start_time != AV_NOPTS_VALUE ? videoStream->start_time : 0;
    const FrameRate overlayRate = settings.frameRate.isValid() ? settings.frameRate : FrameRate();
    Progress state;
    state.totalFrames = info.frames;
    QElapsedTimer clock;
    clock.start();
    bool cancelled = false;

    auto writeEncoded = [&]() -> int {
        AVPacket *out = av_packet_alloc();
        int r = 0;
        while ((r = avcodec_receive_packet(job.encoder, out)) >= 0) {
            out->stream_index = job.videoOut;
            av_packet_rescale_ts(out, job.encoder->time_base,
                                 job.output->streams[job.videoOut]->time_base);
            if ((r = av_interleaved_write_frame(job.output, out)) < 0)
                break;
        }
        av_packet_free(&out);
        return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
    };

    auto encode = [&](AVFrame *decoded) -> int {
        AVFrame *picture = decoded;
        if (decoded->format != job.encoder->pix_fmt) {
            job.scaler = sws_getCachedContext(job.scaler, decoded->width, decoded->height,
                                              AVPixelFormat(decoded->format), job.encoder->width,
                                              job.encoder->height, job.encoder->pix_fmt,
                                              SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!job.converted)
                job.converted = av_frame_alloc();
            if (!job.scaler || !job.converted)
                return AVERROR(ENOMEM);
            av_frame_unref(job.converted);
            job.converted->format = job.encoder->pix_fmt;
            job.converted->width = job.encoder->width;
            job.converted->height = job.encoder->height;
            int r = av_frame_get_buffer(job.converted, 0);
            if (r < 0)
                return r;
            sws_scale(job.scaler, decoded->data, decoded->linesize, 0, decoded->height,
                      job.converted->data, job.converted->linesize);
            av_frame_copy_props(job.converted, decoded);
            picture = job.converted;
        }
        const qint64 pts = decoded->best_effort_timestamp;
        picture->pts = pts;
        picture->pict_type = AV_PICTURE_TYPE_NONE;
        const qint64 at = pts == AV_NOPTS_VALUE
                              ? state.frames
                              : overlayRate.frameAtUs(av_rescale_q(
                                    pts - start, videoStream->time_base, AV_TIME_BASE_Q));
        const QVector<Picture> pictures = overlay ? overlay(at) : QVector<Picture>();
        if (!pictures.isEmpty()) {
            int r = av_frame_make_writable(picture);
            if (r < 0)
                return r;
            for (const Picture &p : pictures)
                blend(picture, p.image.convertToFormat(QImage::Format_ARGB32_Premultiplied), p.at);
        }
        int r = avcodec_send_frame(job.encoder, picture);
        if (r < 0)
            return r;
        ++state.frames;
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.framesPerSecond = seconds > 0 ? state.frames / seconds : 0;
        state.secondsLeft =
            state.framesPerSecond > 0
                ? qMax<qint64>(0, state.totalFrames - state.frames) / state.framesPerSecond
                : 0;
        if (progress && !progress(state))
            cancelled = true;
        return writeEncoded();
    };

    auto decode = [&](const AVPacket *packet) -> int {
        int r = avcodec_send_packet(job.decoder, packet);
        if (r < 0 && r != AVERROR_EOF)
            return r;
        while ((r = avcodec_receive_frame(job.decoder, job.frame)) >= 0) {
            r = encode(job.frame);
            av_frame_unref(job.frame);
            if (r < 0 || cancelled)
                return r;
        }
        return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
    };

    while (!cancelled) {
        ret = av_read_frame(job.input, job.packet);
        if (ret == AVERROR_EOF)
            break;
        if (ret < 0)
            return failed(ret, tr("cannot read the video"));
        const int in = job.packet->stream_index;
        if (in == job.videoIn) {
            ret = decode(job.packet);
            av_packet_unref(job.packet);
            if (ret < 0)
                return failed(ret, tr("cannot convert the video"));
        } else if (in >= 0 && in < int(job.streamMap.size()) && job.streamMap[size_t(in)] >= 0) {
            const int out = job.streamMap[size_t(in)];
            av_packet_rescale_ts(job.packet, job.input->streams[in]->time_base,
                                 job.output->streams[out]->time_base);
            job.packet->stream_index = out;
            job.packet->pos = -1;
            ret = av_interleaved_write_frame(job.output, job.packet);
            if (ret < 0)
                return failed(ret, tr("cannot write the video"));
        } else {
            av_packet_unref(job.packet);
        }
    }
    if (cancelled)
        return failed(0, tr("the export was cancelled"));
    if ((ret = decode(nullptr)) < 0 || cancelled)
        return cancelled ? failed(0, tr("the export was cancelled"))
                         : failed(ret, tr("cannot convert the video"));
    if ((ret = avcodec_send_frame(job.encoder, nullptr)) < 0 || (ret = writeEncoded()) < 0)
        return failed(ret, tr("cannot encode the video"));
    if ((ret = av_write_trailer(job.output)) < 0)
        return failed(ret, tr("cannot write the video"));
    if (!(job.output->oformat->flags & AVFMT_NOFILE)) {
        // Closing flushes the last bytes: a full disk shows here.
        if ((ret = avio_closep(&job.output->pb)) < 0)
            return failed(ret, tr("cannot write the video"));
    }
    if (std::rename(QFile::encodeName(job.temporary).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return failed(AVERROR(errno), tr("cannot put the video in place"));
    job.written = true;
    return true;
}

bool VideoExporter::runOnWorker(const Settings &settings, const Overlay &overlay,
                                const ProgressHandler &progress, QString *error)
{
    // Calls queued to context die with it, so none runs after this function.
    QObject context;
    std::atomic<bool> cancel{false};
    std::atomic<int> permille{0};
    // The pictures of one frame, asked for by the worker and drawn on this thread: the captions
    // live in a scene, which only this thread may touch.
    struct Request
    {
        QMutex mutex;
        QWaitCondition answered;
        bool ready = false;
        QVector<Picture> pictures;
    } request;
    Overlay workerOverlay;
    if (overlay)
        workerOverlay = [&](qint64 frame) {
            QMutexLocker lock(&request.mutex);
            request.ready = false;
            QMetaObject::invokeMethod(
                &context,
                [&, frame] {
                    QVector<Picture> pictures = cancel ? QVector<Picture>() : overlay(frame);
                    QMutexLocker lock(&request.mutex);
                    request.pictures = std::move(pictures);
                    request.ready = true;
                    request.answered.wakeAll();
                },
                Qt::QueuedConnection);
            while (!request.ready && !cancel)
                request.answered.wait(&request.mutex, 50);
            return request.ready ? std::move(request.pictures) : QVector<Picture>();
        };
    const ProgressHandler workerProgress = [&](const Progress &p) {
        if (p.totalFrames > 0)
            permille = int(qMin<qint64>(1000, p.frames * 1000 / p.totalFrames));
        if (progress)
            QMetaObject::invokeMethod(
                &context,
                [&, p] {
                    if (!cancel && !progress(p))
                        cancel = true;
                },
                Qt::QueuedConnection);
        return !cancel;
    };

    bool done = false;
    QEventLoop loop;
    JobRunner runner;
    QObject::connect(&runner, &JobRunner::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(&runner, &JobRunner::failed, &loop, [&](const QString &reason) {
        *error = reason;
        loop.quit();
    });
    runner.start(
        [&](QString *reason) { return run(settings, workerOverlay, workerProgress, reason); },
        &permille, &cancel);
    loop.exec();
    return done;
}
