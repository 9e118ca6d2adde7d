#include "host/video/videopreview.h"

#include "host/edit/editor.h"
#include "host/transport/transport.h"
#include "host/media/mediainfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTimer>
#include <clocale>
#include <cstring>
#include <cmath>

#include <mpv/client.h>
#include <mpv/render.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

// libmpv's filter that reads the picture with the file's own matrix and range. Left to itself
// libmpv guesses BT.709 for an unmarked HD picture, where FFmpeg, the export and every frame
// taken from the file read BT.601: the canvas would show other colours than the export.
QByteArray colourFilter(const MediaInfo &info)
{
    const char *matrix = "bt.601";
    switch (info.colorSpace) {
    case AVCOL_SPC_BT709:
        matrix = "bt.709";
        break;
    case AVCOL_SPC_SMPTE240M:
        matrix = "smpte-240m";
        break;
    case AVCOL_SPC_BT2020_NCL:
        matrix = "bt.2020-ncl";
        break;
    case AVCOL_SPC_BT2020_CL:
        matrix = "bt.2020-cl";
        break;
    case AVCOL_SPC_RGB:
        matrix = "rgb";
        break;
    case AVCOL_SPC_YCGCO:
        matrix = "ycgco";
        break;
    default:
        break;
    }
    return QByteArray("format=colormatrix=") + matrix +
           (info.fullRange ? ":colorlevels=full" : ":colorlevels=limited");
}

} // namespace

// The picture, scaled to the canvas, under every caption and above the dark canvas.
class VideoPreview::Layer final : public QGraphicsItem
{
public:
    explicit Layer(VideoPreview *preview) : m_preview(preview)
    {
        setZValue(-999);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    void setSize(QSizeF size)
    {
        prepareGeometryChange();
        m_size = size;
    }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (m_preview->m_picture.isNull())
            return;
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(boundingRect(), m_preview->m_picture);
    }

private:
    VideoPreview *m_preview;
    QSizeF m_size;
};

VideoPreview::VideoPreview(Editor *editor, Transport *transport, QObject *parent)
    : QObject(parent), m_editor(editor), m_transport(transport), m_layer(new Layer(this))
{
    m_clock.start();
    m_layer->hide();
    m_editor->canvasScene()->addItem(m_layer);
    connect(m_editor, &Editor::videoChanged, this, &VideoPreview::load);
    connect(m_editor->playhead(), &Playhead::timeChanged, this, &VideoPreview::follow);
    connect(m_editor, &Editor::frameRateChanged, this, [this] { seekTo(m_editor->currentTime()); });
    if (m_transport) {
        connect(m_transport, &Transport::speedChanged, this, &VideoPreview::playingChanged);
        // At normal speed the player's clock is the transport's: the captions follow the picture
        // as it is shown, whatever the player's start-up time or dropped frames.
        m_transport->setClock([this] { return clockMs(); });
    }
    load();
}

QByteArray VideoPreview::audioOutput()
{
    QStringList runtimeDirs{QStringLiteral("/run"), QStringLiteral("/var/run")};
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty())
        runtimeDirs.prepend(runtimeDir);
    const bool serverNamed = !qEnvironmentVariableIsEmpty("PULSE_SERVER") ||
                             !qEnvironmentVariableIsEmpty("PIPEWIRE_REMOTE");
    return audioOutput(QStringLiteral("/dev/snd"), runtimeDirs, serverNamed);
}

QByteArray VideoPreview::audioOutput(const QString &soundDevices, const QStringList &runtimeDirs,
                                     bool serverNamed)
{
    if (serverNamed)
        return QByteArray();
    // Playback devices are named pcmC<card>D<device>p; capture ones end in c.
    if (!QDir(soundDevices)
             .entryList({QStringLiteral("pcmC*D*p")}, QDir::System | QDir::Files)
             .isEmpty())
        return QByteArray();
    for (const QString &dir : runtimeDirs)
        for (const char *socket : {"pulse/native", "pipewire-0"})
            if (QFileInfo::exists(QDir(dir).filePath(QLatin1String(socket))))
                return QByteArray();
    return QByteArrayLiteral("null");
}

VideoPreview::~VideoPreview()
{
    if (m_transport)
        m_transport->setClock(nullptr);
    unload();
    if (m_layer->scene())
        m_layer->scene()->removeItem(m_layer);
    delete m_layer;
}

QGraphicsItem *VideoPreview::layer() const
{
    return m_layer;
}

qint64 VideoPreview::droppedFrames() const
{
    if (!m_mpv)
        return 0;
    int64_t vo = 0, decoder = 0;
    mpv_get_property(m_mpv, "frame-drop-count", MPV_FORMAT_INT64, &vo);
    mpv_get_property(m_mpv, "decoder-frame-drop-count", MPV_FORMAT_INT64, &decoder);
    return vo + decoder;
}

void VideoPreview::unload()
{
    if (m_render) {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
        m_render = nullptr;
    }
    if (m_mpv) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
    }
    m_loaded = false;
    m_playing = false;
    m_timePos = -1;
    m_eof = false;
    m_stepTarget = -1;
    m_moveQueued = false;
    m_picture = QImage();
    m_layer->hide();
    m_lastSeek = -1;
}

void VideoPreview::load()
{
    const ProjectVideo &video = m_editor->video();
    m_layer->setSize(QSizeF(m_editor->canvasSize()));
    // The editor knows a video's size and length only once its file has been read.
    const bool usable = !video.path.isEmpty() && video.frames > 0;
    if (usable && video.path == m_path && m_mpv)
        return;
    unload();
    m_path = usable ? video.path : QString();
    if (!usable)
        return;

    // libmpv parses numbers in the C locale and refuses to start in any other.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv) {
        emit failed(tr("libmpv could not start"));
        return;
    }
    const QByteArray silentAudio = audioOutput();
    const std::pair<const char *, const char *> options[] = {
        {"config", "no"},
        {"terminal", "no"},
        {"msg-level", "all=error"},
        {"vo", "libmpv"},
        {"hwdec", "no"},
        {"pause", "yes"},
        {"idle", "yes"},
        {"keep-open", "always"},
        {"hr-seek", "yes"},
        {"framedrop", "vo"},
        {"audio-fallback-to-null", "yes"},
        {"ao", silentAudio.isEmpty() ? nullptr : silentAudio.constData()},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"sub-auto", "no"},
        {"osd-level", "0"},
        {"input-default-bindings", "no"},
    };
    for (const auto &option : options)
        if (option.second)
            mpv_set_option_string(m_mpv, option.first, option.second);
    MediaInfo info;
    QString unreadable;
    m_rateNumerator = 0;
    m_rateDenominator = 1;
    if (media::probe(m_path, &info, &unreadable)) {
        mpv_set_option_string(m_mpv, "vf", colourFilter(info).constData());
        m_rateNumerator = info.rateNumerator;
        m_rateDenominator = qMax(1, info.rateDenominator);
    }
    if (mpv_initialize(m_mpv) < 0) {
        unload();
        emit failed(tr("libmpv could not start"));
        return;
    }
    // Told of changes as they happen rather than asked on every tick.
    mpv_observe_property(m_mpv, 0, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, 0, "eof-reached", MPV_FORMAT_FLAG);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
        m_render = nullptr;
        unload();
        emit failed(tr("libmpv cannot draw pictures here"));
        return;
    }
    // Both callbacks come from libmpv's threads; the work is done on this object's thread.
    mpv_set_wakeup_callback(
        m_mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<VideoPreview *>(self), &VideoPreview::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    mpv_render_context_set_update_callback(
        m_render,
        [](void *self) {
            auto *preview = static_cast<VideoPreview *>(self);
            QMetaObject::invokeMethod(
                preview, [preview] { preview->render(false); }, Qt::QueuedConnection);
        },
        this);
    const QByteArray path = QFile::encodeName(m_path);
    const char *command[] = {"loadfile", path.constData(), nullptr};
    mpv_command_async(m_mpv, 0, command);
}

void VideoPreview::drainEvents()
{
    const QScopedValueRollback<bool> draining(m_draining, true);
    while (m_mpv) {
        const mpv_event *event = mpv_wait_event(m_mpv, 0);
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return;
        case MPV_EVENT_FILE_LOADED:
            m_loaded = true;
            m_layer->show();
            seekTo(m_editor->currentTime());
            playingChanged();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                m_loaded = false;
                emit failed(QString::fromUtf8(mpv_error_string(end->error)));
            }
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            m_acknowledgedSerial = qMax<quint64>(m_acknowledgedSerial, event->reply_userdata);
            settleStep();
            settleSeek();
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            if (std::strcmp(property->name, "time-pos") == 0) {
                m_timePos = property->format == MPV_FORMAT_DOUBLE
                                ? *static_cast<const double *>(property->data)
                                : -1;
                settleStep();
                settleSeek();
            } else if (std::strcmp(property->name, "eof-reached") == 0) {
                m_eof = property->format == MPV_FORMAT_FLAG &&
                        *static_cast<const int *>(property->data);
            }
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            m_restarted = true;
            settleSeek();
            break;
        default:
            break;
        }
    }
}

void VideoPreview::render(bool always)
{
    if (!m_render)
        return;
    // What the player said before this picture counts for it: its time, a step's reply.
    if (!m_draining)
        drainEvents();
    if (!m_render)
        return;
    const uint64_t flags = mpv_render_context_update(m_render);
    if (!(flags & MPV_RENDER_UPDATE_FRAME) && !always)
        return;
    // A step's picture is the first new one after it, once the player is at its frame.
    if (m_stepTarget >= 0 && (flags & MPV_RENDER_UPDATE_FRAME)) {
        m_stepDrawn = true;
        if (m_acknowledgedSerial == m_seekSerial && frameAt(m_timePos) == m_stepTarget) {
            m_stepTarget = -1;
            m_settledSerial = m_seekSerial;
            stepLanded();
        }
    }
    const bool settled = isSettled();
    const QSize size = m_editor->canvasSize().scaled(
        m_editor->canvasSize().boundedTo(MaxPictureSize), Qt::KeepAspectRatio);
    if (m_picture.size() != size)
        m_picture = QImage(size, QImage::Format_RGBX8888);
    int dimensions[2] = {size.width(), size.height()};
    size_t stride = size_t(m_picture.bytesPerLine());
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dimensions},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("rgb0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_picture.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(m_render, params) < 0)
        return;
    m_layer->update();
    // The captions move on with the picture, not a timer tick later.
    if (m_playing && m_transport)
        m_transport->tick();
    emit pictureShown(settled);
}

void VideoPreview::follow(int time)
{
    if (!m_loaded)
        return;
    if (m_playing) {
        // The transport moves with the player; only a jump from elsewhere needs a seek. Past the
        // video's end the player rests on its last picture.
        if (m_endedAt >= 0 && time >= m_editor->video().frames - 1)
            return;
        if (m_timePos >= 0 && std::abs(m_editor->frameRate().frameAtSeconds(m_timePos) - time) < 2)
            return;
    } else if (m_stepTarget >= 0) {
        // A seek sent behind a step races the step's own restart, and the player may report
        // the step's picture as the seek's.
        m_moveQueued = true;
        return;
    } else if (canStep(time)) {
        stepTo(time);
        return;
    }
    seekTo(time);
}

void VideoPreview::stepLanded()
{
    if (!m_moveQueued)
        return;
    m_moveQueued = false;
    QMetaObject::invokeMethod(
        this, [this] { follow(m_editor->currentTime()); }, Qt::QueuedConnection);
}

int VideoPreview::frameAt(double seconds) const
{
    return seconds < 0 ? -1 : int(m_editor->frameRate().frameAtSeconds(seconds));
}

// One frame on or back from a settled picture, which is exactly the playhead's frame, in a video
// whose frames are the project's: the player's own step, which decodes one frame, not a seek.
bool VideoPreview::canStep(int time) const
{
    return m_loaded && !m_playing && !m_scrubbing && !m_eof && isSettled() && m_lastSeek >= 0 &&
           std::abs(time - m_lastSeek) == 1 && time >= 0 && time < m_editor->video().frames &&
           framesAreProjects();
}

void VideoPreview::stepTo(int time)
{
    const char *command[] = {time > m_lastSeek ? "frame-step" : "frame-back-step", nullptr};
    m_lastSeek = time;
    m_endedAt = -1;
    m_stepTarget = time;
    m_stepDrawn = false;
    m_lastMove = Move::Step;
    const quint64 serial = ++m_seekSerial;
    mpv_command_async(m_mpv, serial, command);
    // A step that does not land on its frame (a gap in the video's timing) becomes a seek.
    QTimer::singleShot(1000, this, [this, serial] {
        if (m_seekSerial == serial && m_stepTarget >= 0 && m_loaded) {
            m_lastSeek = -1;
            seekTo(m_editor->currentTime());
        }
    });
}

// A step's picture may come before the player says where it is: once both are in, it stands.
void VideoPreview::settleStep()
{
    if (m_stepTarget < 0 || m_acknowledgedSerial != m_seekSerial ||
        frameAt(m_timePos) != m_stepTarget)
        return;
    if (!m_stepDrawn)
        return;
    m_stepTarget = -1;
    m_settledSerial = m_seekSerial;
    // The picture drawn so far may still be the one before the step.
    render(true);
    stepLanded();
}

void VideoPreview::setScrubbing(bool scrubbing)
{
    if (scrubbing == m_scrubbing)
        return;
    m_scrubbing = scrubbing;
    if (!scrubbing) {
        m_lastSeek = -1;
        seekTo(m_editor->currentTime());
    }
}

void VideoPreview::seekTo(int time)
{
    if (!m_loaded || (time == m_lastSeek && !m_playing))
        return;
    m_lastSeek = time;
    m_endedAt = -1;
    m_stepTarget = -1;
    m_moveQueued = false;
    m_restarted = false;
    m_lastMove = Move::Seek;
    const QByteArray seconds =
        QByteArray::number(double(m_editor->frameRate().usAt(time)) / 1000000, 'f', 6);
    // Dragging the slider, the nearest keyframe shows at once; the exact frame follows on release.
    const char *command[] = {"seek", seconds.constData(),
                             m_scrubbing ? "absolute+keyframes" : "absolute+exact", nullptr};
    const quint64 serial = ++m_seekSerial;
    mpv_command_async(m_mpv, serial, command);
}

// The seek asked for last has reached its frame: that picture is the one to show. A restart can
// be an earlier seek's, arriving after a later seek was sent, so where the video's frames are
// the project's the player must also be at the frame asked for. A step settles on its own.
void VideoPreview::settleSeek()
{
    if (m_stepTarget >= 0 || !m_restarted || m_acknowledgedSerial != m_seekSerial ||
        m_settledSerial == m_seekSerial)
        return;
    if (!m_playing && !m_scrubbing && framesAreProjects() && m_lastSeek >= 0 &&
        m_lastSeek < m_editor->video().frames && frameAt(m_timePos) != m_lastSeek) {
        // A seek the player never reports at its frame (a gap in the video's timing) stands a
        // while after a restart.
        if (m_fallbackSerial != m_seekSerial) {
            const quint64 serial = m_fallbackSerial = m_seekSerial;
            QTimer::singleShot(3000, this, [this, serial] {
                if (m_seekSerial == serial && m_settledSerial != serial && m_stepTarget < 0 &&
                    m_loaded) {
                    m_settledSerial = serial;
                    render(true);
                }
            });
        }
        return;
    }
    m_settledSerial = m_seekSerial;
    render(true);
}

bool VideoPreview::framesAreProjects() const
{
    // Frame times are the video's own, found in its packets.
    if (m_editor->frameRate().isVariable())
        return true;
    return m_rateNumerator > 0 &&
           FrameRate::fromStream(m_rateNumerator, m_rateDenominator) == m_editor->frameRate();
}

void VideoPreview::playingChanged()
{
    const bool play = m_loaded && m_transport && m_transport->speed() == 1;
    if (play == m_playing)
        return;
    m_playing = play;
    mpv_set_property_string(m_mpv, "pause", play ? "no" : "yes");
    if (!play) {
        // Paused, the picture is the frame at the playhead exactly.
        m_lastSeek = -1;
        seekTo(m_editor->currentTime());
    }
}

qint64 VideoPreview::clockMs()
{
    if (m_loaded && m_transport && m_transport->speed() == 1) {
        // While a seek is on its way the clock holds at its target.
        if (!isSettled() && m_lastSeek >= 0)
            return m_editor->frameRate().msAt(m_lastSeek);
        double position = 0;
        if (!m_eof && m_timePos >= 0) {
            m_endedAt = -1;
            return std::llround(m_timePos * 1000);
        }
        // Past the video's end the captions play on in real time.
        if (m_endedAt < 0) {
            m_endedAt = m_clock.elapsed();
            m_endMs = m_editor->frameRate().msAt(m_lastSeek >= 0 ? m_lastSeek : 0);
            if (mpv_get_property(m_mpv, "duration", MPV_FORMAT_DOUBLE, &position) >= 0)
                m_endMs = std::llround(position * 1000);
        }
        return m_endMs + m_clock.elapsed() - m_endedAt;
    }
    return m_clock.elapsed();
}
