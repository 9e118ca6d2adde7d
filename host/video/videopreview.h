#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class Editor;
class QGraphicsItem;
class Transport;
struct mpv_handle;
struct mpv_render_context;

// The project's video under the captions, played by libmpv: the picture at the playhead on the
// canvas, exact to the frame whenever the playhead moves, and playback with sound at normal
// speed, where the transport follows the player's clock so that captions keep to the picture
// (late frames are dropped, nothing drifts). Without a sound device it plays silently.
class VideoPreview final : public QObject
{
    Q_OBJECT
public:
    // Pictures are drawn at most this large; the canvas view scales them to its own size.
    static constexpr QSize MaxPictureSize{1280, 720};

    explicit VideoPreview(Editor *editor, Transport *transport, QObject *parent = nullptr);
    ~VideoPreview() override;

    // The canvas scene item that shows the picture.
    QGraphicsItem *layer() const;
    // Whether libmpv has the editor's video open.
    bool isLoaded() const { return m_loaded; }
    // The picture on the canvas (null before the first).
    QImage picture() const { return m_picture; }
    // Whether the last seek's picture is on the canvas.
    bool isSettled() const { return m_settledSerial == m_seekSerial && m_loaded; }
    // Frames libmpv dropped since the video was opened.
    qint64 droppedFrames() const;
    // While the position slider is dragged the picture jumps to keyframes, which the player
    // reaches at once; let go, it is the playhead's frame again, exactly.
    void setScrubbing(bool scrubbing);
    bool isScrubbing() const { return m_scrubbing; }
    // How the last picture was reached: a step of one frame or a seek.
    enum class Move { Seek, Step };
    Move lastMove() const { return m_lastMove; }

    // libmpv's audio output: "null" where there is neither a sound card to play on nor a sound
    // server (ALSA would print its failed probes on standard error), else empty: libmpv chooses.
    // The first form looks at /dev/snd, $XDG_RUNTIME_DIR, /run and the sound servers' variables.
    static QByteArray audioOutput();
    static QByteArray audioOutput(const QString &soundDevices, const QStringList &runtimeDirs,
                                  bool serverNamed);

signals:
    // A new picture is on the canvas; settled when it is the one the last seek asked for.
    void pictureShown(bool settled);
    // libmpv could not play the video.
    void failed(const QString &reason);

private:
    class Layer;

    void load();
    void unload();
    void follow(int time);
    void playingChanged();
    void seekTo(int time);
    bool canStep(int time) const;
    void stepTo(int time);
    void settleStep();
    void stepLanded();
    void settleSeek();
    bool framesAreProjects() const;
    int frameAt(double seconds) const;
    void drainEvents();
    void render(bool always);
    qint64 clockMs();

    Editor *m_editor;
    // The window may take the transport down first.
    QPointer<Transport> m_transport;
    Layer *m_layer = nullptr;
    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    QImage m_picture;
    QString m_path;
    QElapsedTimer m_clock;
    bool m_loaded = false;
    bool m_playing = false;
    quint64 m_seekSerial = 0;
    quint64 m_acknowledgedSerial = 0;
    quint64 m_settledSerial = 0;
    int m_lastSeek = -1;
    // What the player reports, as it changes: the position in seconds (negative while it has
    // none), whether it rests at the end, whether it is paused.
    double m_timePos = -1;
    bool m_eof = false;
    // The video's own frame rate: a frame step moves one of its frames.
    qint64 m_rateNumerator = 0;
    qint64 m_rateDenominator = 1;
    // The frame a step goes to, until its picture is shown; -1 when none is on its way.
    int m_stepTarget = -1;
    bool m_stepDrawn = false;
    // A move asked for while a step was on its way, made once the step has landed.
    bool m_moveQueued = false;
    // The player has restarted since the last seek was sent; not necessarily for that seek.
    bool m_restarted = false;
    quint64 m_fallbackSerial = 0;
    bool m_scrubbing = false;
    bool m_draining = false;
    Move m_lastMove = Move::Seek;
    qint64 m_endedAt = -1;
    qint64 m_endMs = 0;
};
