#pragma once

#include "host/edit/editor.h"
#include "kxalib/span.h"

#include <QGraphicsScene>
#include <QObject>
#include <QRectF>
#include <memory>
#include <unordered_set>
#include <vector>

class QGraphicsLineItem;

namespace kxa {
class DObject;
class KXObjectItem;
} // namespace kxa

// The timeline of an editor's project: a clip for each caption, laid out by its time across and
// its track down, and the play cursor. Clips are made for the captions near the part of the
// timeline a view shows (and for any asked for); far from it they are let go unless selected, so
// a film costs the timeline what the clips in sight cost. The editor keeps one, made on first use,
// and tells it as captions come, go and move.
class TimelineScene final : public QObject, public Editor::ClipView
{
    Q_OBJECT
public:
    static constexpr qreal PixelsPerFrame = 2.0;
    static constexpr qreal TrackHeight = 30.0;
    // Where a clip keeps whether its caption carries a warning mark.
    static constexpr int ClipMarkKey = 0x544d;

    // The editor's timeline, made on first use.
    static TimelineScene *of(Editor *editor);
    ~TimelineScene() override;

    Editor *editor() const { return m_editor; }
    QGraphicsScene *scene() { return &m_scene; }
    // The caption's clip, made on first use.
    kxa::KXObjectItem *clip(int i);
    // The part of the scene a view shows; empty while no view tells.
    void setClipWindow(const QRectF &sceneRect);
    // How many captions have a clip now.
    int clipCount() const { return int(m_withClip.size()); }
    // A warning mark and its reasons on caption i's clip, kept while the clip is not made.
    void setClipNote(int i, bool marked, const QString &note);
    QString clipNote(int i) const;
    // The text of the caption whose clip this is (empty for any other item); found from the
    // clip itself, so labelling the clips in sight costs nothing for those out of it.
    QString clipText(const QGraphicsItem *clip) const;
    // Shows a span on caption i's clip alone, without changing anything, while it is dragged.
    void previewClip(int i, const kxa::Span &span);

    // What the editor tells its clip view.
    void placeCursor() override;
    void rejoin(Editor::Caption &c) override;
    void detach(Editor::Caption &c) override;
    void clearSelection() override;
    void clear(std::vector<std::unique_ptr<Editor::Caption>> &captions) override;
    void layoutClips() override;
    kxa::KXObjectItem *clipOf(Editor::Caption &c) override;

private:
    explicit TimelineScene(Editor *editor);
    void releaseClip(Editor::Caption &c);
    void updateClips(bool release);
    void placeClip(kxa::DObject &clip, const kxa::Span &span, int track) const;

    Editor *m_editor;
    QGraphicsScene m_scene;
    QGraphicsLineItem *m_cursor = nullptr;
    std::unique_ptr<kxa::KXObjectItem> m_clipPrototype;
    std::unique_ptr<kxa::DObject> m_clipPrototypeObject;
    // The captions that have a clip, and what of the timeline a view shows.
    std::unordered_set<Editor::Caption *> m_withClip;
    QRectF m_clipWindow;
};
