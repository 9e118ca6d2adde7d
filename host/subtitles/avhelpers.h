#pragma once

// What the FFmpeg-based readers and writers share: FFmpeg's reason for an error code, and
// owners that free FFmpeg's objects.
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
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

} // namespace av
