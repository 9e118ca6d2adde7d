#pragma once

// What everything built on FFmpeg shares: FFmpeg's reason for an error code, and owners that
// free FFmpeg's objects.
#include <QFile>
#include <QString>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace av {

inline QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct CodecFreer
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct PacketFreer
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFreer
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct FormatCloser
{
    void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
// A file being written: its output closed, then the context freed.
struct OutputCloser
{
    void operator()(AVFormatContext *f) const
    {
        if (!(f->oformat->flags & AVFMT_NOFILE))
            avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
struct ScalerFreer
{
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
// A reader of memory: its buffer goes with it.
struct IoFreer
{
    void operator()(AVIOContext *io) const
    {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct GraphFreer
{
    void operator()(AVFilterGraph *g) const { avfilter_graph_free(&g); }
};
struct ResamplerFreer
{
    void operator()(SwrContext *s) const { swr_free(&s); }
};
struct AudioFifoFreer
{
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;
using Io = std::unique_ptr<AVIOContext, IoFreer>;
using Graph = std::unique_ptr<AVFilterGraph, GraphFreer>;
using Resampler = std::unique_ptr<SwrContext, ResamplerFreer>;
using AudioFifo = std::unique_ptr<AVAudioFifo, AudioFifoFreer>;

// A decoder for stream, using as many threads as there are cores; null with FFmpeg's code in
// *code when it cannot be made.
inline Codec openDecoder(const AVStream *stream, const AVCodec *codec, int *code)
{
    Codec decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder) {
        *code = codec ? AVERROR(ENOMEM) : AVERROR_DECODER_NOT_FOUND;
        return nullptr;
    }
    int ret = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (ret >= 0) {
        decoder->pkt_timebase = stream->time_base;
        decoder->thread_count = 0;
        ret = avcodec_open2(decoder.get(), codec, nullptr);
    }
    if (ret < 0) {
        *code = ret;
        return nullptr;
    }
    return decoder;
}

// A media file opened and its streams read. Only the file itself: a playlist must not make the
// demuxer open other files or URLs. Null with FFmpeg's reason in error.
inline Format openFile(const QString &path, QString *error)
{
    AVFormatContext *opened = nullptr;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int ret = avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) {
        *error = errorText(ret);
        return nullptr;
    }
    Format format(opened);
    if ((ret = avformat_find_stream_info(format.get(), nullptr)) < 0) {
        *error = errorText(ret);
        return nullptr;
    }
    return format;
}

// The same for its best stream of one type, the others discarded; a file without such a stream
// opens with *index below 0.
inline Format openBestStream(const QString &path, AVMediaType type, int *index,
                             const AVCodec **codec, QString *error)
{
    Format format = openFile(path, error);
    if (!format)
        return nullptr;
    *index = av_find_best_stream(format.get(), type, -1, -1, codec, 0);
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != *index)
            format->streams[i]->discard = AVDISCARD_ALL;
    return format;
}

} // namespace av
