#pragma once

#include "host/edit/timingkeys.h"
#include "host/timeline/waveformitem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class AudioAnalyzer;
class Editor;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QProgressBar;
class QToolButton;
class ShotDetector;
class TimelineView;
class Transport;
namespace kxa {
class KXObjectItem;
}

// Timing by ear: the film's sound read in the background (progress and Cancel in the status
// bar), drawn under the clips with its speech shaded; captions made from the speech or over a
// stretch selected on the waveform; and the keys that time the selected caption while it plays.
class AudioTiming final : public QObject
{
    Q_OBJECT
public:
    // What the window knows: the template in use, and the captions selected where the person
    // looks.
    struct Window
    {
        QMainWindow *window = nullptr;
        std::function<int()> templateIndex;
        // By caption index: a selection may hold captions the canvas does not show.
        std::function<QList<int>()> selected;
        std::function<void(const QList<int> &)> select;
    };

    AudioTiming(Editor *editor, Transport *transport, TimelineView *timeline, Window window);
    ~AudioTiming() override;

    // Adds the timing commands to the menu (and their keys to the window).
    void addActions(QMenu *menu);
    // Adds the spectrogram's toggle to the View menu.
    void addViewActions(QMenu *view);
    // Whether the spectrogram shows in the waveform's place (the user's setting), and a change
    // of it, which makes the spectrogram when the sound has none yet.
    static bool spectrogramShown();
    void setSpectrogramShown(bool shown);

    AudioAnalyzer *analyzer() const { return m_analyzer; }
    // Whether the sound or the shot changes are still being read.
    bool isBusy() const;
    ShotDetector *shots() const { return m_shots; }
    // The score over which the picture counts as cut (the user's setting), and a new one, which
    // finds the cuts again.
    static double shotThreshold();
    void setShotThreshold(double threshold);
    // The shot changes in frames of the project.
    std::vector<int> cuts() const;
    WaveformItem *waveform() const { return m_waveform; }

    // A caption from the template with exactly the span selected on the waveform, as one undo
    // step; null when no span is selected.
    kxa::KXObjectItem *insertOverRange(int templateIndex);
    // One empty caption per stretch of speech (split at pauses to fit the readability limits),
    // as one undo step. Returns how many were made.
    int createCaptionsFromSpeech();
    // Moves the selected captions (all when none is selected) onto or away from nearby cuts and
    // keeps the minimum gap, as one undo step; lists what it changed. Returns how many changed.
    int conformTiming();
    // Applies a timing key to the selected caption at the playhead.
    void applyKey(timing::Key key);
    // Plays the selected caption, from half a second before it when preroll, and stops at its
    // end.
    void playSelected(bool preroll);
    // The times clip edges snap to besides clips and the playhead: speech starts and ends and
    // shot changes, in frames.
    std::vector<qint64> snapTimes() const;

signals:
    void message(const QString &text);
    void cutsChanged(const std::vector<int> &cuts);

private:
    void videoChanged();
    void analysisFinished();
    void findShots();
    void showCuts();
    void showBusy(const QString &what, int percent);
    int selectedIndex() const;
    // The fewest frames between captions: the project's guide's, else the user's own limit.
    int minimumGap() const;

    Editor *m_editor;
    Transport *m_transport;
    Window m_window;
    AudioAnalyzer *m_analyzer;
    ShotDetector *m_shots;
    // In the editor's scene, which may go first.
    QPointer<WaveformItem> m_waveform;
    QLabel *m_progressLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QToolButton *m_cancel = nullptr;
    QAction *m_fromSpeech = nullptr;
    QAction *m_spectrogram = nullptr;
    // Whether the analysis running or last run was asked for the spectrogram.
    bool m_withSpectrogram = false;
    std::optional<int> m_playUntil;
};
