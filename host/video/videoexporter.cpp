/*
 * Burns caption pictures into a video: its picture stream is decoded, each frame gets the
 * overlay's pictures for its frame number and is encoded anew with libx264, while audio is copied
 * or encoded anew into the output container. VideoExporter::run checks the settings, probes the
 * source and drives one Transcode through openInput, openOutput, transcode, flush and finish in
 * that order, stopping at the first failure, whose reason failed() has already written. Output
 * goes to a hidden part file beside the target and is renamed over it only at the end. runOnWorker
 * runs the same export on a JobRunner thread while this thread's event loop answers the overlay
 * and progress calls.
 */
#include "host/video/videoexporter.h"

#include "host/project/jobrunner.h"
#include "host/media/ffmpeg.h"
#include "host/media/mediainfo.h"
#include "host/video/captionblend.h"
#include "host/video/translate.h"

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
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

using videoroom::tr;

// Blends a premultiplied ARGB picture into a 4:2:0 frame, in the frame's matrix and range.
void blend(AVFrame *frame, const QImage &picture, QPoint at)
{
    // Full range comes from the frame's range flag or from the JPEG pixel format, which is full
    // range by itself; BT.709 is chosen only when the frame says so, and every other colorspace
    // takes the non-709 matrix.
    const bool full =
        frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
    const captionblend::Planes planes{frame->data[0],     frame->data[1],     frame->data[2],
                                      frame->linesize[0], frame->linesize[1], frame->linesize[2],
                                      frame->width,       frame->height};
    captionblend::blend(
        planes, captionblend::Matrix::of(frame->colorspace == AVCOL_SPC_BT709, full), picture, at);
}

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
        // The text between the prefix and the five characters of ".part" is the pid; a name whose
        // middle is no positive number within INT_MAX is left alone.
        const qint64 pid =
            name.mid(prefix.size(), name.size() - prefix.size() - 5).toLongLong(&isNumber);
        if (!isNumber || pid <= 0 || pid > INT_MAX)
            continue;
        // Signal 0 only tests the pid: ESRCH means no such process, while EPERM, another user's
        // live process, keeps the file.
        if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
            QFile::remove(part.absoluteFilePath());
    }
}

// One export, in the steps of FFmpeg's transcoding example: open the input, open the output,
// then decode, convert, encode and write each packet, and flush what the codecs still hold.
// Everything it holds is released in the right order however it ends.
class Transcode
{
public:
    // Keeps references to settings, overlay and progress handler, so all three must outlive the
    // job, as they do in VideoExporter::run.
    Transcode(const VideoExporter::Settings &settings, const VideoExporter::Overlay &overlay,
              const VideoExporter::ProgressHandler &progress, QString *error)
        : m_settings(settings), m_overlay(overlay), m_progress(progress), m_error(error)
    {
    }
    ~Transcode()
    {
        // The output goes before its file: closing writes into it.
        m_output.reset();
        // Until finish() has renamed it the part file is an unfinished export and goes; once
        // m_written is set its name no longer exists.
        if (!m_written && !m_temporary.isEmpty())
            QFile::remove(m_temporary);
    }

    bool openInput();
    bool openOutput(const QFileInfo &target, const AVOutputFormat *container, const AVCodec *h264,
                    AVRational rate);
    bool transcode(qint64 totalFrames);
    bool flush();
    bool finish(const QFileInfo &target);

private:
    // A negative code adds FFmpeg's text to the reason, 0 gives the reason alone; always false, so
    // callers return it directly.
    bool failed(int code, const QString &what)
    {
        *m_error = code < 0 ? what + QLatin1String(": ") + av::errorText(code) : what;
        return false;
    }
    int decode(const AVPacket *packet);
    int convert(AVFrame *decoded, AVFrame **picture);
    int encode(AVFrame *decoded);
    int writeEncoded();
    int copy(AVPacket *packet);

    // A sound the output cannot hold as it is: decoded, resampled and encoded anew.
    struct Sound
    {
        // The output stream's index, -1 until openSound succeeds.
        int out = -1;
        AVRational inputTimeBase{0, 1};
        av::Codec decoder;
        av::Codec encoder;
        av::Resampler resampler;
        av::AudioFifo fifo;
        av::Frame decoded;
        av::Frame converted;
        // The next sample's time in the encoder's time base, set by the first decoded frame.
        qint64 next = AV_NOPTS_VALUE;
    };
    bool openSound(const AVStream *in, AVStream *out, Sound *sound);
    int decodeSound(Sound &sound, const AVPacket *packet);
    int resample(Sound &sound, const uint8_t **samples, int count);
    int encodeSound(Sound &sound, bool last);
    int writeSound(Sound &sound);

    const VideoExporter::Settings &m_settings;
    const VideoExporter::Overlay &m_overlay;
    const VideoExporter::ProgressHandler &m_progress;
    QString *m_error;

    av::Format m_input;
    av::Output m_output;
    av::Codec m_decoder;
    av::Codec m_encoder;
    av::Scaler m_scaler;
    av::Frame m_frame;
    av::Frame m_converted;
    // One packet read from the input, one taken from the encoder, each reused.
    av::Packet m_packet;
    av::Packet m_encoded;
    std::vector<int> m_streamMap;                 // input stream -> output stream, or -1
    std::vector<std::unique_ptr<Sound>> m_sounds; // by input stream; null: copied or left out
    int m_videoIn = -1;
    int m_videoOut = -1;
    // The picture stream's start in its own time base, taken off each pts so that the overlay's
    // frame 0 is the first frame.
    qint64 m_start = 0;
    FrameRate m_overlayRate;
    // Counters handed to the progress handler after each frame.
    VideoExporter::Progress m_state;
    QElapsedTimer m_clock;
    // Set when the progress handler returns false; reading stops at the next packet and the export
    // ends with "cancelled".
    bool m_cancelled = false;
    QString m_temporary;
    bool m_written = false;
};

bool Transcode::openInput()
{
    AVDictionary *inputOptions = nullptr;
    // Only the file protocol may be opened, so neither the input nor anything it points to can
    // pull in other protocols.
    av_dict_set(&inputOptions, "protocol_whitelist", "file", 0);
    AVFormatContext *input = nullptr;
    int ret = avformat_open_input(&input, QFile::encodeName(m_settings.source).constData(), nullptr,
                                  &inputOptions);
    av_dict_free(&inputOptions);
    if (ret < 0)
        return failed(ret, tr("cannot open the video"));
    // Only now does m_input own the context; avformat_open_input frees it itself on failure.
    m_input.reset(input);
    if ((ret = avformat_find_stream_info(m_input.get(), nullptr)) < 0)
        return failed(ret, tr("cannot read the video"));
    // Further video streams are left out by openOutput, which maps only this one and audio.
    m_videoIn = av_find_best_stream(m_input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_videoIn < 0)
        return failed(0, tr("the file has no video stream"));
    const AVStream *videoStream = m_input->streams[m_videoIn];

    m_decoder =
        av::openDecoder(videoStream, avcodec_find_decoder(videoStream->codecpar->codec_id), &ret);
    if (!m_decoder)
        return failed(ret, tr("cannot decode the video"));
    return true;
}

bool Transcode::openOutput(const QFileInfo &target, const AVOutputFormat *container,
                           const AVCodec *h264, AVRational rate)
{
    // Written beside the target, so that the final rename stays on one file system.
    m_temporary = target.absoluteDir().filePath(QStringLiteral(".%1.%2.part")
                                                    .arg(target.fileName())
                                                    .arg(QCoreApplication::applicationPid()));
    AVFormatContext *output = nullptr;
    // The container was guessed from the target's name, since the part name's extension names no
    // format.
    int ret = avformat_alloc_output_context2(&output, container, nullptr,
                                             QFile::encodeName(m_temporary).constData());
    if (ret < 0)
        return failed(ret, tr("cannot write the video"));
    m_output.reset(output);

    m_encoder.reset(avcodec_alloc_context3(h264));
    if (!m_encoder)
        return failed(AVERROR(ENOMEM), tr("cannot encode the video"));
    AVCodecContext *encoder = m_encoder.get();
    const AVCodecContext *decoder = m_decoder.get();
    // Same size as the decoder, so convert() changes only the pixel format and never scales.
    encoder->width = decoder->width;
    encoder->height = decoder->height;
    encoder->sample_aspect_ratio = decoder->sample_aspect_ratio;
    // Full-range JPEG 4:2:0 stays as it is; every other format is converted to 4:2:0, the layout
    // blend() draws into.
    encoder->pix_fmt =
        decoder->pix_fmt == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    // The encoder shares the input stream's time base, so decoded timestamps reach it unchanged
    // and only writing rescales.
    encoder->time_base = m_input->streams[m_videoIn]->time_base;
    encoder->framerate = rate;
    // Colour tags are copied so the output keeps the source's range, primaries, transfer and
    // matrix.
    encoder->color_range = decoder->color_range;
    encoder->color_primaries = decoder->color_primaries;
    encoder->color_trc = decoder->color_trc;
    encoder->colorspace = decoder->colorspace;
    // 0 lets libavcodec choose the thread count.
    encoder->thread_count = 0;
    // Containers that keep codec headers apart, such as MP4, need the encoder to put them in
    // extradata.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *encoderOptions = nullptr;
    // crf and preset are libx264's private options, passed by dictionary; run() has checked both.
    av_dict_set_int(&encoderOptions, "crf", m_settings.crf, 0);
    av_dict_set(&encoderOptions, "preset", m_settings.preset.toLatin1().constData(), 0);
    ret = avcodec_open2(encoder, h264, &encoderOptions);
    av_dict_free(&encoderOptions);
    if (ret < 0)
        return failed(ret, tr("cannot start the H.264 encoder"));

    // Streams left unmapped stay -1 and their packets are dropped.
    m_streamMap.assign(m_input->nb_streams, -1);
    m_sounds.resize(m_input->nb_streams);
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        const AVStream *in = m_input->streams[i];
        const bool video = int(i) == m_videoIn;
        // Only the chosen video stream and audio streams go out; other video, subtitles and data
        // are left out.
        if (!video && in->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream *out = avformat_new_stream(output, nullptr);
        if (!out)
            return failed(AVERROR(ENOMEM), tr("cannot write the video"));
        if (video) {
            // Taken from the opened encoder, so the extradata a global header needs is in the
            // stream.
            avcodec_parameters_from_context(out->codecpar, encoder);
            out->time_base = encoder->time_base;
            out->avg_frame_rate = rate;
            m_videoOut = out->index;
        } else if (avformat_query_codec(output->oformat, in->codecpar->codec_id,
                                        FF_COMPLIANCE_NORMAL) == 1) {
            if ((ret = avcodec_parameters_copy(out->codecpar, in->codecpar)) < 0)
                return failed(ret, tr("cannot copy the audio"));
            // The tag is cleared so the muxer picks its own rather than the input container's.
            out->codecpar->codec_tag = 0;
            out->time_base = in->time_base;
        } else {
            auto sound = std::make_unique<Sound>();
            if (!openSound(in, out, sound.get()))
                return false;
            m_sounds[i] = std::move(sound);
        }
        // Tags such as language, and flags such as default, carry over.
        av_dict_copy(&out->metadata, in->metadata, 0);
        out->disposition = in->disposition;
        m_streamMap[i] = out->index;
    }
    // Formats flagged AVFMT_NOFILE do their own I/O; every other one needs the part file opened
    // here.
    if (!(output->oformat->flags & AVFMT_NOFILE)) {
        ret = avio_open(&output->pb, QFile::encodeName(m_temporary).constData(), AVIO_FLAG_WRITE);
        if (ret < 0)
            return failed(
                ret,
                tr("cannot write into %1").arg(QDir::toNativeSeparators(target.absolutePath())));
    }
    // The muxer may change each stream's time base here, which is why packets are rescaled to the
    // stream's time base at write time rather than to the encoder's.
    if ((ret = avformat_write_header(output, nullptr)) < 0)
        return failed(ret, tr("cannot write the video"));
    return true;
}

// A sound in a form the output holds: AAC where it can, else the output's own choice, at the
// sound's rate and channels where the encoder takes them.
bool Transcode::openSound(const AVStream *in, AVStream *out, Sound *sound)
{
    int ret = 0;
    sound->decoder = av::openDecoder(in, avcodec_find_decoder(in->codecpar->codec_id), &ret);
    if (!sound->decoder)
        return failed(ret, tr("cannot decode the sound"));
    const AVCodecContext *decoder = sound->decoder.get();
    sound->inputTimeBase = in->time_base;

    const AVOutputFormat *container = m_output->oformat;
    // AAC when the container surely takes it, else the container's default audio codec, which may
    // be none.
    const AVCodecID id = avformat_query_codec(container, AV_CODEC_ID_AAC, FF_COMPLIANCE_NORMAL) == 1
                             ? AV_CODEC_ID_AAC
                             : container->audio_codec;
    const AVCodec *encoderCodec = id != AV_CODEC_ID_NONE ? avcodec_find_encoder(id) : nullptr;
    if (encoderCodec)
        sound->encoder.reset(avcodec_alloc_context3(encoderCodec));
    if (!sound->encoder)
        return failed(0, tr("cannot encode the sound in a form this kind of file holds"));
    AVCodecContext *encoder = sound->encoder.get();
    // A copy of the input layout; it is uninitialised on the failure path below and right after
    // the resampler is set up.
    AVChannelLayout layout{};
    // An unspecified or invalid layout becomes the default layout for its channel count, at least
    // one channel.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
        !av_channel_layout_check(&decoder->ch_layout))
        av_channel_layout_default(&layout, qMax(1, decoder->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&layout, &decoder->ch_layout);
    const AVChannelLayout *layouts = encoderCodec->ch_layouts;
    // An encoder that lists no layouts takes any; an unlisted layout falls back to the default one
    // for at most two channels, so 6 channels become stereo and the resampler mixes them down.
    bool layoutTaken = !layouts;
    for (; layouts && layouts->nb_channels; ++layouts)
        layoutTaken = layoutTaken || av_channel_layout_compare(layouts, &layout) == 0;
    if (layoutTaken)
        av_channel_layout_copy(&encoder->ch_layout, &layout);
    else
        av_channel_layout_default(&encoder->ch_layout, qMin(2, layout.nb_channels));
    encoder->sample_rate = decoder->sample_rate;
    // A rate the encoder does not list becomes 48000 Hz, and the resampler converts to it.
    if (const int *rates = encoderCodec->supported_samplerates) {
        bool rateTaken = false;
        for (const int *r = rates; *r; ++r)
            rateTaken = rateTaken || *r == decoder->sample_rate;
        if (!rateTaken)
            encoder->sample_rate = 48000;
    }
    // The first sample format the encoder lists, else the decoder's own.
    encoder->sample_fmt =
        encoderCodec->sample_fmts ? encoderCodec->sample_fmts[0] : decoder->sample_fmt;
    // 64 kbit/s a channel: stereo gets 128000.
    encoder->bit_rate = 64000 * encoder->ch_layout.nb_channels;
    // One tick per sample, so pts count samples and encodeSound can advance them by nb_samples.
    encoder->time_base = AVRational{1, encoder->sample_rate};
    if (container->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((ret = avcodec_open2(encoder, encoderCodec, nullptr)) < 0 ||
        (ret = avcodec_parameters_from_context(out->codecpar, encoder)) < 0) {
        av_channel_layout_uninit(&layout);
        return failed(ret, tr("cannot encode the sound"));
    }
    out->time_base = encoder->time_base;

    SwrContext *resampler = nullptr;
    // Goes from the decoder's layout, format and rate to the encoder's, so all three differences
    // are handled in one step.
    ret = swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt,
                              encoder->sample_rate, &layout, decoder->sample_fmt,
                              decoder->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    sound->resampler.reset(resampler);
    if (ret >= 0)
        ret = swr_init(resampler);
    if (ret < 0)
        return failed(ret, tr("cannot convert the sound"));
    // Gathers resampled samples until a full encoder frame is there; 4096 is only the starting
    // size, since writes grow the FIFO.
    sound->fifo.reset(
        av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 4096));
    sound->decoded.reset(av_frame_alloc());
    sound->converted.reset(av_frame_alloc());
    if (!sound->fifo || !sound->decoded || !sound->converted)
        return failed(AVERROR(ENOMEM), tr("cannot convert the sound"));
    sound->out = out->index;
    return true;
}

// Decodes a packet of the sound (null: what the decoder still holds) and encodes what it gives.
int Transcode::decodeSound(Sound &sound, const AVPacket *packet)
{
    int r = avcodec_send_packet(sound.decoder.get(), packet);
    // EOF from sending means the decoder is already draining; what it still holds is received
    // below.
    if (r < 0 && r != AVERROR_EOF)
        return r;
    AVFrame *frame = sound.decoded.get();
    while ((r = avcodec_receive_frame(sound.decoder.get(), frame)) >= 0) {
        // Only the first frame's time is used, and after that next grows by the samples encoded:
        // pts 90000 at 1/90000 with a 48000 Hz encoder gives next = 48000.
        if (sound.next == AV_NOPTS_VALUE) {
            const qint64 pts = frame->best_effort_timestamp;
            sound.next = pts == AV_NOPTS_VALUE
                             ? 0
                             : av_rescale_q(pts, sound.inputTimeBase, sound.encoder->time_base);
        }
        r = resample(sound, const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        av_frame_unref(frame);
        if (r < 0 || (r = encodeSound(sound, false)) < 0)
            return r;
    }
    // EAGAIN (wants another packet) and EOF (drained) both mean done for now.
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
}

// Converts count samples into the encoder's form and queues them; no samples drain the
// resampler.
int Transcode::resample(Sound &sound, const uint8_t **samples, int count)
{
    const AVCodecContext *encoder = sound.encoder.get();
    // An upper bound on what count samples plus those buffered in the resampler can give; 0 when
    // nothing is left, which ends a drain.
    const int room = swr_get_out_samples(sound.resampler.get(), count);
    if (room <= 0)
        return room;
    AVFrame *converted = sound.converted.get();
    av_frame_unref(converted);
    converted->format = encoder->sample_fmt;
    converted->sample_rate = encoder->sample_rate;
    converted->nb_samples = room;
    int r = av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout);
    if (r < 0 || (r = av_frame_get_buffer(converted, 0)) < 0)
        return r;
    // With null samples and a count of 0 the resampler gives out what it buffered.
    const int made = swr_convert(sound.resampler.get(), converted->data, room, samples, count);
    if (made <= 0)
        return made;
    // Returns the number of samples queued on success; callers test only its sign.
    return av_audio_fifo_write(sound.fifo.get(), reinterpret_cast<void **>(converted->data), made);
}

// Encodes the queued samples in the encoder's frame size; last: all of them, then what the
// encoder still holds.
int Transcode::encodeSound(Sound &sound, bool last)
{
    AVCodecContext *encoder = sound.encoder.get();
    AVAudioFifo *fifo = sound.fifo.get();
    // Encoders that take any frame size report 0, and 1024 is used for them.
    const int size = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    AVFrame *chunk = sound.converted.get();
    int r = 0;
    // Full frames only, except on the last call, when the rest goes as a shorter final frame: 2500
    // queued at 1024 gives 1024, 1024 and then 452.
    while (av_audio_fifo_size(fifo) >= size || (last && av_audio_fifo_size(fifo) > 0)) {
        av_frame_unref(chunk);
        chunk->format = encoder->sample_fmt;
        chunk->sample_rate = encoder->sample_rate;
        chunk->nb_samples = qMin(size, av_audio_fifo_size(fifo));
        if ((r = av_channel_layout_copy(&chunk->ch_layout, &encoder->ch_layout)) < 0 ||
            (r = av_frame_get_buffer(chunk, 0)) < 0)
            return r;
        if ((r = av_audio_fifo_read(fifo, reinterpret_cast<void **>(chunk->data),
                                    chunk->nb_samples)) < 0)
            return r;
        chunk->pts = sound.next == AV_NOPTS_VALUE ? 0 : sound.next;
        // pts 48000 with 1024 samples makes next 49024.
        sound.next = chunk->pts + chunk->nb_samples;
        if ((r = avcodec_send_frame(encoder, chunk)) < 0 || (r = writeSound(sound)) < 0)
            return r;
    }
    av_frame_unref(chunk);
    // The null frame starts the encoder's drain and writeSound takes every packet left.
    if (last && ((r = avcodec_send_frame(encoder, nullptr)) < 0 || (r = writeSound(sound)) < 0))
        return r;
    return 0;
}

int Transcode::writeSound(Sound &sound)
{
    AVPacket *out = m_encoded.get();
    int r = 0;
    while ((r = avcodec_receive_packet(sound.encoder.get(), out)) >= 0) {
        out->stream_index = sound.out;
        // Rescaled to the stream's time base, which the muxer may have changed in write_header.
        av_packet_rescale_ts(out, sound.encoder->time_base,
                             m_output->streams[sound.out]->time_base);
        // Interleaving orders packets of all streams by time and takes over this packet's data.
        if ((r = av_interleaved_write_frame(m_output.get(), out)) < 0)
            break;
    }
    av_packet_unref(out);
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
}

// Every packet of the input: the video's decoded and encoded anew, the sound's copied where the
// output holds it as it is and encoded anew where not.
bool Transcode::transcode(qint64 totalFrames)
{
    // Allocated once and reused for every read, decode and encode.
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    m_encoded.reset(av_packet_alloc());
    if (!m_frame || !m_packet || !m_encoded)
        return failed(AVERROR(ENOMEM), tr("cannot export the video"));

    const AVStream *videoStream = m_input->streams[m_videoIn];
    m_start = videoStream->start_time != AV_NOPTS_VALUE ? videoStream->start_time : 0;
    // An invalid rate in the settings gives way to FrameRate's default for turning times into
    // overlay frames.
    m_overlayRate = m_settings.frameRate.isValid() ? m_settings.frameRate : FrameRate();
    m_state.totalFrames = totalFrames;
    m_clock.start();

    // Cancellation is seen here between packets and inside decode() between frames.
    while (!m_cancelled) {
        int ret = av_read_frame(m_input.get(), m_packet.get());
        if (ret == AVERROR_EOF)
            break;
        if (ret < 0)
            return failed(ret, tr("cannot read the video"));
        const int in = m_packet->stream_index;
        if (in == m_videoIn) {
            ret = decode(m_packet.get());
            av_packet_unref(m_packet.get());
            if (ret < 0)
                return failed(ret, tr("cannot convert the video"));
        } else if (in >= 0 && in < int(m_sounds.size()) && m_sounds[size_t(in)]) {
            ret = decodeSound(*m_sounds[size_t(in)], m_packet.get());
            av_packet_unref(m_packet.get());
            if (ret < 0)
                return failed(ret, tr("cannot convert the sound"));
        } else if (in >= 0 && in < int(m_streamMap.size()) && m_streamMap[size_t(in)] >= 0) {
            // copy() hands the packet to the muxer, which takes over its data, so no unref
            // follows.
            if ((ret = copy(m_packet.get())) < 0)
                return failed(ret, tr("cannot write the video"));
        } else {
            // Packets of streams left out are only released.
            av_packet_unref(m_packet.get());
        }
    }
    if (m_cancelled)
        return failed(0, tr("the export was cancelled"));
    return true;
}

int Transcode::copy(AVPacket *packet)
{
    const int in = packet->stream_index;
    const int out = m_streamMap[size_t(in)];
    // The input stream's time base to the output stream's; pos is cleared because an input byte
    // offset means nothing in the new file.
    av_packet_rescale_ts(packet, m_input->streams[in]->time_base,
                         m_output->streams[out]->time_base);
    packet->stream_index = out;
    packet->pos = -1;
    return av_interleaved_write_frame(m_output.get(), packet);
}

int Transcode::decode(const AVPacket *packet)
{
    // A null packet starts the drain, as flush() uses it.
    int r = avcodec_send_packet(m_decoder.get(), packet);
    if (r < 0 && r != AVERROR_EOF)
        return r;
    while ((r = avcodec_receive_frame(m_decoder.get(), m_frame.get())) >= 0) {
        r = encode(m_frame.get());
        av_frame_unref(m_frame.get());
        // A cancel stops taking frames at once; the caller sees it through m_cancelled.
        if (r < 0 || m_cancelled)
            return r;
    }
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
}

// The decoded frame in the encoder's pixel format, with the overlay's pictures drawn over it.
int Transcode::convert(AVFrame *decoded, AVFrame **converted)
{
    AVFrame *picture = decoded;
    const AVCodecContext *encoder = m_encoder.get();
    // Only a differing pixel format needs swscale; the encoder's size is the decoder's, so this
    // never resizes.
    if (decoded->format != encoder->pix_fmt) {
        // sws_getCachedContext hands back the same context while the parameters match, or frees it
        // and makes a new one, so release() passes ownership to it.
        m_scaler.reset(sws_getCachedContext(m_scaler.release(), decoded->width, decoded->height,
                                            AVPixelFormat(decoded->format), encoder->width,
                                            encoder->height, encoder->pix_fmt, SWS_BICUBIC, nullptr,
                                            nullptr, nullptr));
        if (!m_converted)
            m_converted.reset(av_frame_alloc());
        if (!m_scaler || !m_converted)
            return AVERROR(ENOMEM);
        picture = m_converted.get();
        av_frame_unref(picture);
        picture->format = encoder->pix_fmt;
        picture->width = encoder->width;
        picture->height = encoder->height;
        // New buffers for each frame, because the encoder may still hold a reference to the
        // previous picture.
        int r = av_frame_get_buffer(picture, 0);
        if (r < 0)
            return r;
        sws_scale(m_scaler.get(), decoded->data, decoded->linesize, 0, decoded->height,
                  picture->data, picture->linesize);
        // Timestamps, colour tags and the like come over from the decoded frame.
        av_frame_copy_props(picture, decoded);
    }
    const qint64 pts = decoded->best_effort_timestamp;
    // In the input time base, which the encoder shares.
    picture->pts = pts;
    // The decoder's frame types are not forced on the encoder; x264 chooses its own.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    // The picture's time from the stream's start in microseconds (pts 3003 at 1/30000 with start 0
    // gives 100100 µs) is turned into a frame number by the overlay rate; without a time the count
    // of frames encoded so far stands in.
    const qint64 at =
        pts == AV_NOPTS_VALUE
            ? m_state.frames
            : m_overlayRate.frameAtUs(av_rescale_q(
                  pts - m_start, m_input->streams[m_videoIn]->time_base, AV_TIME_BASE_Q));
    const QVector<VideoExporter::Picture> pictures =
        m_overlay ? m_overlay(at) : QVector<VideoExporter::Picture>();
    if (!pictures.isEmpty()) {
        // A decoded frame can share its buffers with the decoder, so it is made writable before
        // drawing into it.
        int r = av_frame_make_writable(picture);
        if (r < 0)
            return r;
        // blend() takes premultiplied ARGB; convertToFormat returns the image unchanged when it is
        // already in that format.
        for (const VideoExporter::Picture &p : pictures)
            blend(picture, p.image.convertToFormat(QImage::Format_ARGB32_Premultiplied), p.at);
    }
    *converted = picture;
    return 0;
}

int Transcode::encode(AVFrame *decoded)
{
    AVFrame *picture = nullptr;
    int r = convert(decoded, &picture);
    if (r < 0)
        return r;
    if ((r = avcodec_send_frame(m_encoder.get(), picture)) < 0)
        return r;
    VideoExporter::Progress &state = m_state;
    ++state.frames;
    // 300 frames in 10 s give 30 frames/s; with 900 in all, the 600 left take 20 s.
    const double seconds = m_clock.nsecsElapsed() / 1e9;
    state.framesPerSecond = seconds > 0 ? state.frames / seconds : 0;
    state.secondsLeft =
        state.framesPerSecond > 0
            ? qMax<qint64>(0, state.totalFrames - state.frames) / state.framesPerSecond
            : 0;
    // A handler returning false cancels; this frame is still written, and reading stops after.
    if (m_progress && !m_progress(state))
        m_cancelled = true;
    // Packets are pulled after each frame so the encoder's output does not pile up.
    return writeEncoded();
}

int Transcode::writeEncoded()
{
    AVPacket *out = m_encoded.get();
    int r = 0;
    while ((r = avcodec_receive_packet(m_encoder.get(), out)) >= 0) {
        out->stream_index = m_videoOut;
        // Rescaled to the stream's time base, which the muxer may have changed in write_header.
        av_packet_rescale_ts(out, m_encoder->time_base, m_output->streams[m_videoOut]->time_base);
        if ((r = av_interleaved_write_frame(m_output.get(), out)) < 0)
            break;
    }
    av_packet_unref(out);
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
}

// What the decoder and the encoder still hold.
bool Transcode::flush()
{
    // The order matters: the decoder's last frames pass through the encoder before the encoder
    // drains, and each sound goes decoder, resampler, then FIFO and encoder.
    int ret = decode(nullptr);
    if (ret < 0 || m_cancelled)
        return m_cancelled ? failed(0, tr("the export was cancelled"))
                           : failed(ret, tr("cannot convert the video"));
    if ((ret = avcodec_send_frame(m_encoder.get(), nullptr)) < 0 || (ret = writeEncoded()) < 0)
        return failed(ret, tr("cannot encode the video"));
    // Copied sounds need no flush; only sounds encoded anew have a Sound.
    for (const std::unique_ptr<Sound> &sound : m_sounds)
        if (sound &&
            ((ret = decodeSound(*sound, nullptr)) < 0 || (ret = resample(*sound, nullptr, 0)) < 0 ||
             (ret = encodeSound(*sound, true)) < 0))
            return failed(ret, tr("cannot convert the sound"));
    return true;
}

bool Transcode::finish(const QFileInfo &target)
{
    // The trailer needs every packet written, so it comes only after flush().
    int ret = av_write_trailer(m_output.get());
    if (ret < 0)
        return failed(ret, tr("cannot write the video"));
    if (!(m_output->oformat->flags & AVFMT_NOFILE)) {
        // Closing flushes the last bytes: a full disk shows here.
        if ((ret = avio_closep(&m_output->pb)) < 0)
            return failed(ret, tr("cannot write the video"));
    }
    // rename replaces an existing target in one step when both are on one file system, which is
    // why the part file sits beside it; on failure errno gives the reason.
    if (std::rename(QFile::encodeName(m_temporary).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return failed(AVERROR(errno), tr("cannot put the video in place"));
    // The part name no longer exists, so the destructor must not remove it.
    m_written = true;
    return true;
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
    // 0 to 51 is libx264's CRF range for 8-bit video.
    if (settings.crf < 0 || settings.crf > 51) {
        *error = tr("the quality (CRF) must be from 0 to 51");
        return false;
    }
    // Any name outside x264's named presets is refused here, before the encoder would refuse it.
    if (!presets().contains(settings.preset)) {
        *error = tr("unknown encoder preset \"%1\"").arg(settings.preset);
        return false;
    }
    // The encoder's statistics are no news to anyone; errors still reach standard error.
    av_log_set_level(AV_LOG_ERROR);
    // The probe gives the frame rate the encoder is opened with and the frame count for progress.
    MediaInfo info;
    if (!media::probe(settings.source, &info, error))
        return false;
    const QFileInfo target(settings.target);
    // The same file by another name (a link, another path) is the same file too.
    struct stat source, existing;
    // Compared by device and inode, so a link or another path to the source is caught; a target
    // that does not exist yet fails stat and passes.
    if (::stat(QFile::encodeName(settings.source).constData(), &source) == 0 &&
        ::stat(QFile::encodeName(settings.target).constData(), &existing) == 0 &&
        source.st_dev == existing.st_dev && source.st_ino == existing.st_ino) {
        *error = tr("%1 is the video being exported; choose another file to export to")
                     .arg(target.fileName());
        return false;
    }
    // Done before writing, so parts left by dead exports of this target do not build up.
    removeStaleParts(target);
    // Guessed from the file name's extension alone.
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

    // On any failure its destructor removes the part file.
    Transcode job(settings, overlay, progress, error);
    // The steps must run in this order; && stops at the first that fails, which has set *error.
    return job.openInput() &&
           job.openOutput(target, container, h264,
                          AVRational{info.rateNumerator, info.rateDenominator}) &&
           job.transcode(info.frames) && job.flush() && job.finish(target);
}

bool VideoExporter::runOnWorker(const Settings &settings, const Overlay &overlay,
                                const ProgressHandler &progress, QString *error)
{
    // Calls queued to context die with it, so none runs after this function.
    QObject context;
    // Shared with the worker thread, hence atomic.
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
            // The worker holds the mutex from here; wait() releases it, so the queued call can
            // take it and answer. Waking every 50 ms lets a cancel free the worker even when no
            // answer comes.
            QMutexLocker lock(&request.mutex);
            request.ready = false;
            QMetaObject::invokeMethod(
                &context,
                [&, frame] {
                    // Once cancelled the scene is no longer asked.
                    QVector<Picture> pictures = cancel ? QVector<Picture>() : overlay(frame);
                    QMutexLocker lock(&request.mutex);
                    request.pictures = std::move(pictures);
                    request.ready = true;
                    request.answered.wakeAll();
                },
                Qt::QueuedConnection);
            while (!request.ready && !cancel)
                request.answered.wait(&request.mutex, 50);
            // Moved out, so the request keeps no pictures; a call left unanswered because of a
            // cancel gives none.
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
    // loop.exec below keeps this thread's events running, which is what answers the queued overlay
    // and progress calls.
    JobRunner runner;
    QObject::connect(&runner, &JobRunner::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    // A failure leaves done false, so the function returns false with the reason in error.
    QObject::connect(&runner, &JobRunner::failed, &loop, [&](const QString &reason) {
        *error = reason;
        loop.quit();
    });
    runner.start(
        [&](QString *reason) { return run(settings, workerOverlay, workerProgress, reason); },
        &permille, &cancel);
    // Runs until the runner signals finished or failed.
    loop.exec();
    return done;
}
