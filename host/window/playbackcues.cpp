/*
 * Turns playhead movement during playback into caption start and end signals, tones and speech. On
 * each time change while playing with a cue on, the captions spanning the time are compared with
 * m_playing. The difference is emitted as ended captions, then started ones, each in index order,
 * and it drives at most one tone and one spoken line. A change of playing state reseeds m_playing
 * from what spans the playhead, and a project change empties it. The mpv player and its two WAV
 * tones are made at the first sound, and the speech engine at the first spoken caption.
 */
#include "host/window/playbackcues.h"

#include "host/edit/editor.h"
#include "host/transport/transport.h"
#include "host/window/objectnames.h"

#include <QAction>
#include <QDataStream>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QtMath>
#include <clocale>
#include <mpv/client.h>
#ifdef TEXTITEM_HAVE_SPEECH
#include <QTextToSpeech>
#endif

namespace {

const QString SoundsKey = QStringLiteral("cues/sounds");
const QString SpeechKey = QStringLiteral("cues/speech");

// A short sine tone as a 16-bit mono WAV file, faded in and out so that it does not click.
bool writeTone(const QString &path, double frequency)
{
    constexpr int Rate = 44100;
    // The tone lasts 90 ms, which is 3969 samples at 44100 Hz. Each end fades over 10 ms, which is
    // 441 samples.
    constexpr int Samples = Rate * 90 / 1000;
    constexpr int Fade = Rate * 10 / 1000;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataSize = Samples * 2;
    out.writeRawData("RIFF", 4);
    // The RIFF size counts what follows this field: the 36 header bytes still to come plus the
    // samples. For this tone that is 36 + 7938.
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    // The fmt chunk holds its size of 16, PCM format 1, one channel, the rate, bytes per second
    // (rate × 2), a block align of 2 and 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(Rate) << quint32(Rate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataSize;
    for (int i = 0; i < Samples; ++i) {
        // The envelope rises linearly over the first Fade samples and falls over the last. Sample
        // 0 and the final sample get 0, sample 220 gets about 0.5, and the middle stays at 1.
        const double envelope = qMin(1.0, qMin(i, Samples - 1 - i) / double(Fade));
        out << qint16(qRound(9000 * envelope * qSin(2 * M_PI * frequency * i / Rate)));
    }
    return out.status() == QDataStream::Ok && file.flush();
}

} // namespace

PlaybackCues::PlaybackCues(Editor *editor, Transport *transport, QMenu *playback, QObject *parent)
    : QObject(parent), m_editor(editor), m_transport(transport)
{
    setObjectName(QLatin1String(ObjectName::PlaybackCues));
    playback->addSeparator();
    m_soundAction = playback->addAction(tr("Sound at Caption Start and End"));
    m_soundAction->setObjectName(QLatin1String(ObjectName::SoundCuesAction));
    m_soundAction->setCheckable(true);
    connect(m_soundAction, &QAction::toggled, this, &PlaybackCues::setSounds);
    m_speechAction = playback->addAction(tr("Speak Captions"));
    m_speechAction->setObjectName(QLatin1String(ObjectName::SpeechCuesAction));
    m_speechAction->setCheckable(true);
    connect(m_speechAction, &QAction::toggled, this, &PlaybackCues::setSpeech);
    const QSettings settings;
    // Only a stored true changes an action's state, so only then does toggled reach setSounds or
    // setSpeech. A stored false leaves the defaults as they are.
    m_soundAction->setChecked(settings.value(SoundsKey, false).toBool());
    m_speechAction->setChecked(settings.value(SpeechKey, false).toBool());

    connect(editor->playhead(), &Playhead::timeChanged, this, &PlaybackCues::timeChanged);
    // What plays where playback starts is already heard; only what comes next is cued.
    connect(transport, &Transport::playingChanged, this, [this](bool) {
        m_playing.clear();
        const int now = m_editor->currentTime();
        // With both cues off the set stays empty.
        if (m_sounds || m_speech)
            for (int i = 0; i < m_editor->captionCount(); ++i) {
                const kxa::Span span = m_editor->span(i);
                if (span.start <= now && now < span.end())
                    m_playing.insert(i);
            }
    });
    connect(editor, &Editor::projectChanged, this, [this] { m_playing.clear(); });
}

PlaybackCues::~PlaybackCues()
{
    if (m_mpv)
        mpv_terminate_destroy(m_mpv);
}

void PlaybackCues::setSounds(bool on)
{
    m_sounds = on;
    // When called from code, this checks the menu item and re-enters once through toggled. It
    // stops there because the item is then already checked.
    m_soundAction->setChecked(on);
    QSettings().setValue(SoundsKey, on);
}

void PlaybackCues::setSpeech(bool on)
{
    m_speech = on;
    m_speechAction->setChecked(on);
    QSettings().setValue(SpeechKey, on);
}

void PlaybackCues::timeChanged(int time)
{
    // Nothing is tracked while stopped or with both cues off. The playingChanged handler reseeds
    // m_playing when play starts.
    if (!m_transport->isPlaying() || (!m_sounds && !m_speech))
        return;
    QSet<int> now;
    for (int i = 0; i < m_editor->captionCount(); ++i) {
        const kxa::Span span = m_editor->span(i);
        if (span.start <= time && time < span.end())
            now.insert(i);
    }
    if (now == m_playing)
        return;
    // For example, m_playing {2,3} and now {3,4}: caption 2 ends and caption 4 starts. One start
    // tone plays and caption 4's text is spoken.
    QList<int> ended = (m_playing - now).values();
    QList<int> started = (now - m_playing).values();
    std::sort(ended.begin(), ended.end());
    std::sort(started.begin(), started.end());
    m_playing = now;
    for (int i : ended)
        emit captionEnded(i);
    for (int i : started)
        emit captionStarted(i);
    // One tone plays per change. The start tone wins whenever anything started, even if another
    // caption ended at the same moment.
    if (m_sounds && (!started.isEmpty() || !ended.isEmpty()))
        playSound(!started.isEmpty());
    if (m_speech && !started.isEmpty()) {
        QStringList texts;
        for (int i : started)
            texts << m_editor->text(i).simplified();
        // Captions that start together are spoken as one text joined by ". ".
        speak(texts.join(QStringLiteral(". ")));
    }
}

void PlaybackCues::playSound(bool start)
{
    if (!m_mpv) {
        m_tones = std::make_unique<QTemporaryDir>();
        // If the folder or either tone cannot be written, nothing plays and m_mpv stays null. The
        // next cue then tries again with a fresh folder.
        if (!m_tones->isValid() ||
            !writeTone(m_tones->filePath(QStringLiteral("start.wav")), 880) ||
            !writeTone(m_tones->filePath(QStringLiteral("end.wav")), 520))
            return;
        // libmpv parses numbers in the C locale and refuses to start in any other.
        std::setlocale(LC_NUMERIC, "C");
        m_mpv = mpv_create();
        if (!m_mpv)
            return;
        // These options stop mpv from reading config files, writing to the terminal, showing
        // video, loading scripts or binding keys. They keep it idle between files and let it play
        // to a null output when there is no audio device.
        for (const auto &option :
             {std::make_pair("config", "no"), std::make_pair("terminal", "no"),
              std::make_pair("msg-level", "all=no"), std::make_pair("vid", "no"),
              std::make_pair("idle", "yes"), std::make_pair("audio-fallback-to-null", "yes"),
              std::make_pair("load-scripts", "no"), std::make_pair("input-default-bindings", "no")})
            mpv_set_option_string(m_mpv, option.first, option.second);
        // On failure the handle is destroyed and m_mpv stays null, so every later cue tries again.
        // The message goes out once, and that flag is shared with speech.
        if (mpv_initialize(m_mpv) < 0) {
            mpv_terminate_destroy(m_mpv);
            m_mpv = nullptr;
            if (!m_complained)
                emit message(tr("Cue sounds cannot play here."));
            m_complained = true;
            return;
        }
    }
    const QByteArray path = QFile::encodeName(
        m_tones->filePath(start ? QStringLiteral("start.wav") : QStringLiteral("end.wav")));
    const char *command[] = {"loadfile", path.constData(), nullptr};
    // The call returns at once, and loading a new file replaces a tone still playing.
    mpv_command_async(m_mpv, 0, command);
}

void PlaybackCues::speak(const QString &text)
{
#ifdef TEXTITEM_HAVE_SPEECH
    if (!m_voice)
        m_voice = new QTextToSpeech(this);
    // m_complained is shared with the sound cues, so only the first failure of either kind is
    // reported.
    if (m_voice->state() == QTextToSpeech::BackendError) {
        if (!m_complained)
            emit message(tr("No speech here: install speech-dispatcher and espeak-ng."));
        m_complained = true;
        return;
    }
    // The newest caption is what plays: it interrupts the one before.
    m_voice->stop();
    m_voice->say(text);
#else
    Q_UNUSED(text)
    if (!m_complained)
        emit message(tr("This build speaks no captions."));
    m_complained = true;
#endif
}
