#include "host/audio/audiodecode.h"

#include "host/media/ffmpeg.h"

#include <QCoreApplication>
#include <QFile>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace audio {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("audio", text);
}

struct ResamplerFreer
{
    void operator()(SwrContext *s) const { swr_free(&s); }
};

} // namespace

bool decode(const QString &path, int *sampleRate,
            const std::function<void(const float *samples, int count)> &sink, Progress *progress,
            QString *error)
{
    const AVCodec *codec = nullptr;
    int index = -1;
    const av::Format format = av::openBestStream(path, AVMEDIA_TYPE_AUDIO, &index, &codec, error);
    if (!format)
        return false;
    if (index < 0 || !codec) {
        *error = tr("the file has no sound");
        return false;
    }
    AVStream *stream = format->streams[index];
    int ret = 0;
    std::unique_ptr<AVCodecContext, av::CodecFreer> context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
        (ret = avcodec_open2(context.get(), codec, nullptr)) < 0) {
        *error = ret < 0 ? av::errorText(ret) : tr("the sound cannot be decoded");
        return false;
    }
    const int channels = qMax(1, context->ch_layout.nb_channels);
    *sampleRate = context->sample_rate;
    if (*sampleRate <= 0) {
        *error = tr("the sound has no sample rate");
        return false;
    }

    // Any sample format becomes planar floats; the channels are averaged here.
    SwrContext *made = nullptr;
    AVChannelLayout layout{};
    av_channel_layout_copy(&layout, &context->ch_layout);
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, channels);
    ret = swr_alloc_set_opts2(&made, &layout, AV_SAMPLE_FMT_FLTP, *sampleRate, &layout,
                              context->sample_fmt, *sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    std::unique_ptr<SwrContext, ResamplerFreer> resampler(made);
    if (ret < 0 || (ret = swr_init(resampler.get())) < 0) {
        *error = av::errorText(ret);
        return false;
    }

    const double duration = stream->duration > 0   ? stream->duration * av_q2d(stream->time_base)
                            : format->duration > 0 ? format->duration / double(AV_TIME_BASE)
                                                   : 0.0;
    std::unique_ptr<AVPacket, av::PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, av::FrameFreer> frame(av_frame_alloc());
    std::vector<std::vector<float>> planes(static_cast<size_t>(channels));
    std::vector<float> mono;
    auto deliver = [&]() -> bool {
        const int room = swr_get_out_samples(resampler.get(), frame->nb_samples);
        if (room <= 0)
            return true;
        std::vector<uint8_t *> out(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            planes[size_t(c)].resize(size_t(room));
            out[size_t(c)] = reinterpret_cast<uint8_t *>(planes[size_t(c)].data());
        }
        const int n =
            swr_convert(resampler.get(), out.data(), room,
                        const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        if (n < 0)
            return false;
        mono.assign(planes[0].begin(), planes[0].begin() + n);
        for (int c = 1; c < channels; ++c) {
            const float *p = planes[size_t(c)].data();
            for (int i = 0; i < n; ++i)
                mono[size_t(i)] += p[i];
        }
        if (channels > 1)
            for (float &s : mono)
                s /= float(channels);
        if (n > 0)
            sink(mono.data(), n);
        return true;
    };
    auto drain = [&]() -> int {
        for (;;) {
            const int r = avcodec_receive_frame(context.get(), frame.get());
            if (r < 0)
                return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
            if (frame->pts != AV_NOPTS_VALUE && duration > 0 && progress)
                progress->permille = int(qBound(
                    0.0, 1000.0 * frame->pts * av_q2d(stream->time_base) / duration, 1000.0));
            const bool ok = deliver();
            av_frame_unref(frame.get());
            if (!ok)
                return AVERROR(EINVAL);
        }
    };
    while ((ret = av_read_frame(format.get(), packet.get())) >= 0) {
        if (progress && progress->cancel) {
            *error = tr("cancelled");
            return false;
        }
        if (packet->stream_index == index) {
            // A damaged packet is skipped, as a player would.
            if (avcodec_send_packet(context.get(), packet.get()) >= 0 && (ret = drain()) < 0) {
                *error = av::errorText(ret);
                return false;
            }
        }
        av_packet_unref(packet.get());
    }
    if (ret != AVERROR_EOF) {
        *error = av::errorText(ret);
        return false;
    }
    avcodec_send_packet(context.get(), nullptr);
    if ((ret = drain()) < 0) {
        *error = av::errorText(ret);
        return false;
    }
    if (progress)
        progress->permille = 1000;
    return true;
}

} // namespace audio
