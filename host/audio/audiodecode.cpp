/*
 * Decodes the best audio stream of a file with FFmpeg and hands it to a sink as blocks of mono
 * floats. decode opens the stream and its decoder, reads packets, and sends those of the chosen
 * stream to the decoder, then drains each frame the decoder yields. downmix averages each frame
 * into a reused buffer: it picks the sample type and reads planar or interleaved channels in
 * place. Progress is written in permille from frame timestamps, and the cancel flag is checked
 * before each packet.
 */
#include "host/audio/audiodecode.h"

#include "host/audio/translate.h"
#include "host/media/ffmpeg.h"

#include <QCoreApplication>
#include <QFile>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace audio {

namespace {

using audioroom::tr;

// Samples as floats in [-1, 1], as libswresample scales them.
inline float toFloat(uint8_t s)
{
    // Unsigned 8-bit centres on 0x80: 0x00 gives -1.0 and 0xFF gives 127/128.
    return (int(s) - 0x80) * (1.0f / (1 << 7));
}
inline float toFloat(int16_t s)
{
    // -32768 gives exactly -1; 32767 gives just under 1.
    return s * (1.0f / (1 << 15));
}
inline float toFloat(int32_t s)
{
    return float(s) * (1.0f / 2147483648.0f);
}
inline float toFloat(int64_t s)
{
    // The product is formed in double and only then narrowed to float.
    return float(double(s) * (1.0 / 9223372036854775808.0));
}
inline float toFloat(float s)
{
    return s;
}
inline float toFloat(double s)
{
    return float(s);
}

// The frame's channels averaged into mono, read where the decoder left them.
template <typename T> void average(const AVFrame *frame, bool planar, int channels, float *mono)
{
    const int n = frame->nb_samples;
    const float scale = 1.0f / float(channels);
    if (planar) {
        const T *first = reinterpret_cast<const T *>(frame->extended_data[0]);
        if (channels == 2) {
            const T *second = reinterpret_cast<const T *>(frame->extended_data[1]);
            for (int i = 0; i < n; ++i)
                mono[i] = (toFloat(first[i]) + toFloat(second[i])) * 0.5f;
            return;
        }
        // Planar, other than stereo: the first channel is copied, the others are added, and the
        // sum is divided below.
        for (int i = 0; i < n; ++i)
            mono[i] = toFloat(first[i]);
        for (int c = 1; c < channels; ++c) {
            const T *p = reinterpret_cast<const T *>(frame->extended_data[c]);
            for (int i = 0; i < n; ++i)
                mono[i] += toFloat(p[i]);
        }
    } else {
        const T *p = reinterpret_cast<const T *>(frame->extended_data[0]);
        if (channels == 2) {
            for (int i = 0; i < n; ++i)
                mono[i] = (toFloat(p[2 * i]) + toFloat(p[2 * i + 1])) * 0.5f;
            return;
        }
        // Interleaved: three channels holding 0.3, 0.6 and 0.9 sum to 1.8 here, and the scaling
        // below makes that 0.6.
        for (int i = 0; i < n; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += toFloat(p[i * channels + c]);
            mono[i] = sum;
        }
    }
    // A single channel keeps its samples unscaled; both stereo paths have already halved and
    // returned.
    if (channels > 1)
        for (int i = 0; i < n; ++i)
            mono[i] *= scale;
}

// Whatever the decoder's sample format, the samples are read in place: no resampler, no copy
// of the frame.
bool downmix(const AVFrame *frame, float *mono)
{
    const int channels = frame->ch_layout.nb_channels;
    if (channels <= 0 || !frame->extended_data)
        return false;
    const auto format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    // The packed form of a planar format selects the same sample type, while planar keeps the
    // original layout. Any other format fails, which drain turns into EINVAL and decode into an
    // error.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        average<uint8_t>(frame, planar, channels, mono);
        return true;
    case AV_SAMPLE_FMT_S16:
        average<int16_t>(frame, planar, channels, mono);
        return true;
    case AV_SAMPLE_FMT_S32:
        average<int32_t>(frame, planar, channels, mono);
        return true;
    case AV_SAMPLE_FMT_S64:
        average<int64_t>(frame, planar, channels, mono);
        return true;
    case AV_SAMPLE_FMT_FLT:
        average<float>(frame, planar, channels, mono);
        return true;
    case AV_SAMPLE_FMT_DBL:
        average<double>(frame, planar, channels, mono);
        return true;
    default:
        return false;
    }
}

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
    // The codecs that decode in threads (FLAC, ALAC, ...) use as many as there are cores.
    const av::Codec context = av::openDecoder(stream, codec, &ret);
    if (!context) {
        *error = ret != AVERROR(ENOMEM) ? av::errorText(ret) : tr("the sound cannot be decoded");
        return false;
    }
    *sampleRate = context->sample_rate;
    // The analysis divides by this rate for its windows and its length in seconds.
    if (*sampleRate <= 0) {
        *error = tr("the sound has no sample rate");
        return false;
    }

    // The stream's duration in its time base, otherwise the container's in AV_TIME_BASE units,
    // otherwise 0, which turns progress off. With a time base of 1/1000 and a duration of 90000, a
    // frame at pts 45000 sets permille to 500.
    const double duration = stream->duration > 0   ? stream->duration * av_q2d(stream->time_base)
                            : format->duration > 0 ? format->duration / double(AV_TIME_BASE)
                                                   : 0.0;
    std::unique_ptr<AVPacket, av::PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, av::FrameFreer> frame(av_frame_alloc());
    std::vector<float> mono;
    auto deliver = [&]() -> bool {
        const int n = frame->nb_samples;
        if (n <= 0)
            return true;
        // The buffer only grows and is reused for every frame.
        if (size_t(n) > mono.size())
            mono.resize(size_t(n));
        if (!downmix(frame.get(), mono.data()))
            return false;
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
        // Packets of other streams are dropped. A send error only skips the packet, while a drain
        // error ends the decode.
        if (packet->stream_index == index) {
            // A damaged packet is skipped, as a player would.
            if (avcodec_send_packet(context.get(), packet.get()) >= 0 && (ret = drain()) < 0) {
                *error = av::errorText(ret);
                return false;
            }
        }
        av_packet_unref(packet.get());
    }
    // Reading normally ends with EOF; any other negative code is a read error.
    if (ret != AVERROR_EOF) {
        *error = av::errorText(ret);
        return false;
    }
    // A null packet puts the decoder into flush mode, so this drain gets the frames it still
    // buffers.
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
