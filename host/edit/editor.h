#pragma once

#include "host/project/projectfile.h"
#include "host/project/timecode.h"
#include "host/transport/playhead.h"
#include "host/video/projectvideo.h"
#include "kxalib/scenemodel.h"
#include "kxalib/span.h"

#include <QGraphicsScene>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

class ModuleLoader;
class TemplateLibrary;
class QGraphicsRectItem;

namespace kxa {
class DObject;
class KXObjectItem;
} // namespace kxa

// The open project: its captions, their items on the canvas and their tracks (a clip view such as
// the timeline draws them), the library's templates, the undo history and the play position. Times count frames at the project's frame
// rate.
class Editor final : public QObject, private kxa::RecordKeeper
{
    Q_OBJECT
public:
    // Where a caption's canvas item and clip keep their caption.
    static constexpr int CaptionKey = 0x5459;

    // A caption made at the playhead lasts this many seconds.
    static constexpr int QuickCaptionSeconds = 2;

    explicit Editor(const ModuleLoader &module, QObject *parent = nullptr);
    ~Editor() override;

    kxa::SceneModel *model() { return &m_model; }
    QUndoStack *undoStack() { return m_model.undoStack(); }
    QGraphicsScene *canvasScene() { return &m_canvasScene; }
    QGraphicsScene *libraryScene();
    TemplateLibrary *library() const { return m_library.get(); }
    QGraphicsRectItem *canvasItem() const { return m_canvas; }

    void newProject();
    bool open(const QString &path, QString *error);
    bool openBytes(const QByteArray &bytes, QString *error);
    bool save(const QString &path, QString *error);
    ProjectData projectData() const;

    int captionCount() const { return int(m_captions.size()); }
    // The caption's canvas item. Items exist for the captions the canvas shows and the one kept
    // for the panels; one made for any other is let go when control returns to the event loop.
    kxa::KXObjectItem *caption(int i);
    // Caption i's canvas item, kept while no other is kept: the one the panels edit. -1 keeps
    // none.
    kxa::KXObjectItem *keepCaption(int i);
    // How many captions of the project have a canvas item now.
    int canvasItemCount() const;
    // A caption's identity while it lives, in the project or in the undo history: what the
    // history and the panels name it by, as its canvas item comes and goes.
    using CaptionId = quintptr;
    CaptionId captionId(int i) const;
    // Where the caption is in the project now; -1 when it is not there.
    int indexOfId(CaptionId id) const;
    const kxa::DObject *captionObject(int i) const;
    // The record to edit in place; show the edit with recordChanged.
    kxa::DObject *captionObject(int i);
    // Shows an edit made straight into caption i's record: its canvas item, if it has one,
    // applies it.
    void recordChanged(int i);
    // The caption's canvas item while the canvas shows it, else null.
    kxa::KXObjectItem *shownCaption(int i) const;
    // The caption whose canvas item or clip this is, else -1.
    int indexOf(const QGraphicsItem *canvasOrClip) const;
    int templateCount() const;
    kxa::KXObjectItem *templateTile(int i) const;

    // A caption made from a library tile, dropped at a canvas position: it starts now and lasts
    // as long as the tile's drag payload says. Undoable; returns the canvas item.
    kxa::KXObjectItem *addFromTemplate(int templateIndex, const QPointF &canvasPos);
    void removeCaption(kxa::KXObjectItem *canvasItem);
    // Removes the captions among items in one undoable step, named stepName when given.
    void removeCaptions(const QList<kxa::KXObjectItem *> &items,
                        const QString &stepName = QString());
    // The same by caption index, for captions that have no canvas item.
    void removeCaptionsAt(QList<int> indexes, const QString &stepName = QString());

    // Quick entry; each is one undo step and returns the captions it made (canvas items).
    // A caption from the template (the first when the index is out of range), centred on the
    // canvas's lower third (or where the template fits it), starting at the playhead and lasting
    // QuickCaptionSeconds, but never past the end of the video.
    kxa::KXObjectItem *insertAtPlayhead(int templateIndex);
    // Copies that start where their originals end.
    QList<kxa::KXObjectItem *> duplicate(const QList<kxa::KXObjectItem *> &captions);
    QList<kxa::KXObjectItem *> duplicate(const QList<int> &captions);
    // Splits each caption that the playhead is inside into two; the text is divided at the word
    // nearest to where the playhead divides the span. Returns the second parts.
    QList<kxa::KXObjectItem *> split(const QList<kxa::KXObjectItem *> &captions);
    QList<kxa::KXObjectItem *> split(const QList<int> &captions);
    // The captions as clipboard bytes (a project file of them), and such bytes pasted with the
    // earliest caption at the playhead. Bytes that are no project paste nothing.
    QByteArray copy(const QList<kxa::KXObjectItem *> &captions) const;
    QByteArray copy(const QList<int> &captions) const;
    QList<kxa::KXObjectItem *> paste(const QByteArray &bytes);

    // Timing. A caption's span is its user data's start and duration plus its clip's track.
    kxa::Span span(int i) const;
    // The track caption i's clip is laid out on; clips overlap on no track.
    int trackOf(int i) const;
    int trackCount() const { return m_trackCount; }
    // The track nearest to wanted on which [start, start + duration) overlaps no clip other
    // than caption except's; at most one past the last track.
    int freeTrack(qint64 start, qint64 duration, int wanted, int except = -1) const;
    // Caption i gets the span as one undo step called stepName (no step when nothing changes);
    // a span that would overlap another clip on its track goes to the nearest free track.
    void setSpan(int i, kxa::Span span, const QString &stepName);
    // The times between which caption i's clip can grow on its track: the end of the clip
    // before it and the start of the clip after it (0 and INT_MAX when there are none).
    std::pair<qint64, qint64> room(int i) const;
    // The caption start nearest before or after time (time itself when there is none).
    int previousStart(int time) const;
    int nextStart(int time) const;
    // The starts and ends of the captions other than except that fall within [from, to]: what
    // near a time can be snapped to, found without looking at the captions far from it.
    std::vector<qint64> edgesBetween(qint64 from, qint64 to, int except = -1) const;

    const ProjectVideo &video() const { return m_video; }
    QSize canvasSize() const { return m_video.size; }
    // Undoable as one step called stepName. Captions keep their canvas coordinates.
    void setVideo(const ProjectVideo &video, const QString &stepName);
    // The picture size and length of the video file, once read from it: no edit.
    void setVideoFormat(QSize size, int frames);

    // The guide the readability checks hold the captions to, when the project chose one.
    const std::optional<readability::Guidelines> &guidelines() const { return m_guidelines; }
    // Undoable as one step called stepName.
    // Undoable as one step called stepName; none are the user's own limits.
    void setGuidelines(const std::optional<readability::Guidelines> &guidelines,
                       const QString &stepName);
    // The language the captions are spelt in (empty: the user interface's) and the project's
    // own words. Undoable as one step called stepName.
    QString spellingLanguage() const { return m_spellingLanguage; }
    const QStringList &words() const { return m_words; }
    void setSpelling(const QString &language, const QStringList &words, const QString &stepName);

    // Sets the captions' texts (caption index, text) as one undo step called stepName; no step
    // when nothing changes. Returns how many captions changed.
    int setTexts(const QList<QPair<int, QString>> &texts, const QString &stepName);
    QString text(int i) const;

    const FrameRate &frameRate() const { return m_frameRate; }
    // Undoable. The captions keep their frames; only the time a frame lasts changes.
    void setFrameRate(const FrameRate &rate);
    // The frame times found in the video at videoPath, counted at its rate (null when its frames
    // keep to it). While that video is the project's and the project counts at that rate, the
    // frames stand at those times.
    void setFrameTimes(const QString &videoPath, const FrameRate &rate,
                       std::shared_ptr<const FrameTimes> times);

    // How times are shown and typed: frames (drop-frame where the rate has it), frames counted
    // straight through, or milliseconds. A view setting, not part of the project.
    timecode::Style timecodeStyle() const { return m_timecodeStyle; }
    void setTimecodeStyle(timecode::Style style);
    // A time or length in frames as the editor shows it, and typed text read back (every form).
    QString timecode(qint64 frames) const;
    std::optional<qint32> parseTime(const QString &text) const;
    // A caption's length from start: in milliseconds where frames do not last alike (or the
    // style is milliseconds), else as timecode; typed text read back into frames from start.
    QString durationText(qint64 start, qint64 frames) const;
    std::optional<qint32> parseDuration(qint64 start, const QString &text) const;

    // A new caption in the template's style (its properties, name and box), not yet added; the
    // module's default caption when there is no such template.
    std::unique_ptr<kxa::DObject> captionFromTemplate(int templateIndex) const;
    // Whether the template fits its captions to the canvas: one that wraps and brings no box.
    bool fitsCanvas(int templateIndex) const;
    // Adds the captions at the end as one undo step called stepName, laying clips out once.
    // Returns how many were added.
    int addCaptions(std::vector<std::unique_ptr<kxa::DObject>> objects, const QString &stepName);

    // The play position; seek it there.
    Playhead *playhead() { return &m_playhead; }
    int currentTime() const { return m_playhead.time(); }
    int endTime() const;
    // Plays the frame at the current time on every canvas item.
    void playFrame();

    // One caption of the project: its data, its canvas item, and the clip its clip view keeps in
    // it.
    struct Caption;
    // The record of caption i, null out of range.
    Caption *record(int i) const;
    // The captions by start, and the longest span among them; rebuilt on first use after any
    // change.
    struct TimeEntry
    {
        qint32 start;
        Caption *caption;
    };
    const std::vector<TimeEntry> &byStart() const;
    qint64 longestSpan() const
    {
        byStart();
        return m_longestSpan;
    }

    // What shows the captions as clips (the timeline). The editor tells it as captions come back,
    // leave, go all at once and are laid out on their tracks, and keeps it while it lives.
    class ClipView
    {
    public:
        virtual ~ClipView() = default;
        // The play position moved.
        virtual void placeCursor() = 0;
        // A caption came back into the project, or is leaving it; out of it, a caption keeps its
        // clip, and comes back with it.
        virtual void rejoin(Caption &c) = 0;
        virtual void detach(Caption &c) = 0;
        virtual void clearSelection() = 0;
        // Every caption goes at once, and the clips with them.
        virtual void clear(std::vector<std::unique_ptr<Caption>> &captions) = 0;
        // The captions are on their tracks: the clips follow.
        virtual void layoutClips() = 0;
        // The caption's clip, made if need be.
        virtual kxa::KXObjectItem *clipOf(Caption &c) = 0;
    };
    ClipView *clipView() const { return m_clipView.get(); }
    // A view made after the captions were laid out catches up at once.
    void setClipView(std::unique_ptr<ClipView> view);
    const ModuleLoader &module() const { return m_module; }

signals:
    void projectChanged();
    void frameRateChanged();
    // Times read differently: the frame rate or the timecode style changed.
    void timeFormatChanged();
    // The canvas shows the frame at the current time.
    void framePlayed();
    // Caption i's span changed, by an edit, an undo or a redo.
    void spanChanged(int i);
    // The video file, the canvas size or the video's length changed.
    void videoChanged();
    void guidelinesChanged();
    void spellingChanged();

private:
    class CaptionCommand;
    class AddCaption;
    class RemoveCaptions;
    class SetFrameRate;
    class InsertCaptions;
    class SetVideo;
    class SetGuidelines;
    class SetSpelling;

    void insertCaption(int at, std::unique_ptr<Caption> caption);
    kxa::KXObjectItem *itemOf(Caption &c);
    void rejoin(Caption &c);
    void playFrame(Caption &c);
    void show(Caption &c, bool shown);
    std::unique_ptr<Caption> takeCaption(int at);
    std::unique_ptr<Caption> detach(std::unique_ptr<Caption> caption);
    std::unique_ptr<Caption> bind(std::unique_ptr<kxa::DObject> object);
    void adopt(ProjectData data);
    void clearProject();
    void layoutClips();
    void scheduleLayout();
    void applyFrameRate(const FrameRate &rate);
    void attachFrameTimes();
    void applyVideo(const ProjectVideo &video);
    void onSpanChanged(kxa::ObjectItem *item);
    void onRecordSpanChanged(quintptr key);
    void captionSpanChanged(int i);
    // The history names a caption's record by its Caption, which outlives every step naming it.
    quintptr keyOf(const kxa::ObjectItem *item) const override;
    kxa::DObject *record(quintptr key) const override;
    kxa::ObjectItem *itemOf(quintptr key) const override;
    void loosen(Caption &c);
    void releaseLoose();
    std::unique_ptr<kxa::DObject> newCaptionObject(int templateIndex) const;
    void shapeFromTemplate(kxa::DObject &object, int templateIndex) const;
    QList<kxa::KXObjectItem *> insertCaptions(std::vector<std::unique_ptr<kxa::DObject>> objects,
                                              const QString &stepName);
    void timesChanged() { m_timesValid = false; }
    void orderChanged() { m_numbersValid = false; }

    const ModuleLoader &m_module;
    kxa::SceneModel m_model;
    QGraphicsScene m_canvasScene;
    QGraphicsRectItem *m_canvas = nullptr;
    std::unique_ptr<kxa::KXObjectItem> m_canvasPrototype;
    std::unique_ptr<kxa::DObject> m_canvasPrototypeObject;
    std::unique_ptr<kxa::KXObjectItem> m_tilePrototype;
    std::unique_ptr<kxa::DObject> m_tilePrototypeObject;
    std::vector<std::unique_ptr<Caption>> m_captions;
    std::unique_ptr<TemplateLibrary> m_library;
    Playhead m_playhead{[this] { return endTime(); }};
    FrameRate m_frameRate = DefaultFrameRate;
    timecode::Style m_timecodeStyle = timecode::Style::Standard;
    ProjectVideo m_video;
    VideoFrameTimes m_frameTimes;
    std::optional<readability::Guidelines> m_guidelines;
    QString m_spellingLanguage;
    QStringList m_words;
    int m_trackCount = 0;
    bool m_layoutPending = false;
    bool m_laidOut = false;
    // Captions in start order, the longest span and the latest end among them.
    mutable std::vector<TimeEntry> m_byStart;
    mutable qint64 m_longestSpan = 0;
    mutable qint64 m_lastEnd = 0;
    mutable bool m_timesValid = false;
    // Whether every caption knows its place in m_captions.
    mutable bool m_numbersValid = false;
    // The captions whose canvas items are in the canvas scene.
    std::unordered_set<Caption *> m_onCanvas;
    std::unique_ptr<ClipView> m_clipView;
    // The captions in the project whose canvas items are off the canvas, let go at the next
    // turn of the event loop unless kept; and the one kept for the panels.
    std::unordered_set<Caption *> m_loose;
    Caption *m_kept = nullptr;
    QTimer m_releaseTimer;
};
