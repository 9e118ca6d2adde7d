#pragma once

#include <QObject>
#include <QSet>
#include <QTemporaryDir>
#include <memory>

class Editor;
class QAction;
class QMenu;
class QTextToSpeech;
class Transport;
struct mpv_handle;

// What a captioner who cannot see the canvas hears while the project plays, each turned on in
// the Playback menu and kept for the next session: a short high tone where a caption starts and
// a lower one where it ends, and the caption's text spoken as it starts. Both are off until
// chosen; a system without sound or speech plays nothing and says so once.
class PlaybackCues final : public QObject
{
    Q_OBJECT
public:
    PlaybackCues(Editor *editor, Transport *transport, QMenu *playback, QObject *parent = nullptr);
    ~PlaybackCues() override;

    bool sounds() const { return m_sounds; }
    bool speech() const { return m_speech; }
    void setSounds(bool on);
    void setSpeech(bool on);

signals:
    // A caption starts or ends under the playing playhead, while a cue is on.
    void captionStarted(int caption);
    void captionEnded(int caption);
    void message(const QString &text);

private:
    void timeChanged(int time);
    void playSound(bool start);
    void speak(const QString &text);

    Editor *m_editor;
    Transport *m_transport;
    QAction *m_soundAction = nullptr;
    QAction *m_speechAction = nullptr;
    bool m_sounds = false;
    bool m_speech = false;
    QSet<int> m_playing;
    mpv_handle *m_mpv = nullptr;
    std::unique_ptr<QTemporaryDir> m_tones;
    QTextToSpeech *m_voice = nullptr;
    bool m_complained = false;
};
