#pragma once

#include "host/project/projectfile.h"
#include "kxalib/scenemodel.h"

#include <QGraphicsScene>
#include <QObject>
#include <memory>
#include <vector>

class ModuleLoader;
class QGraphicsLineItem;
class QGraphicsRectItem;

namespace kxa {
class DObject;
class KXObjectItem;
} // namespace kxa

// The open project: its captions on the canvas with their clips on the timeline, the library's
// templates, the undo history and the play position. Times count frames at 25 per second.
class Editor final : public QObject
{
    Q_OBJECT
public:
    static constexpr int FramesPerSecond = 25;
    static constexpr qreal PixelsPerFrame = 2.0;
    static constexpr qreal TrackHeight = 30.0;
    static constexpr QSize CanvasSize{1280, 720};

    explicit Editor(const ModuleLoader &module, QObject *parent = nullptr);
    ~Editor() override;

    kxa::SceneModel *model() { return &m_model; }
    QUndoStack *undoStack() { return m_model.undoStack(); }
    QGraphicsScene *canvasScene() { return &m_canvasScene; }
    QGraphicsScene *timelineScene() { return &m_timelineScene; }
    QGraphicsScene *libraryScene() { return &m_libraryScene; }
    QGraphicsRectItem *canvasItem() const { return m_canvas; }

    void newProject();
    bool open(const QString &path, QString *error);
    bool openBytes(const QByteArray &bytes, QString *error);
    bool save(const QString &path, QString *error);
    ProjectData projectData() const;

    int captionCount() const { return int(m_captions.size()); }
    // The caption's canvas item, made on first use.
    kxa::KXObjectItem *caption(int i);
    const kxa::DObject *captionObject(int i) const;
    kxa::KXObjectItem *clip(int i) const;
    // The caption whose canvas item or clip this is, else -1.
    int indexOf(const QGraphicsItem *canvasOrClip) const;
    int templateCount() const { return int(m_templates.size()); }
    kxa::KXObjectItem *templateTile(int i) const;

    // A caption made from a library tile, dropped at a canvas position: it starts now and lasts
    // as long as the tile's drag payload says. Undoable; returns the canvas item.
    kxa::KXObjectItem *addFromTemplate(int templateIndex, const QPointF &canvasPos);
    void removeCaption(kxa::KXObjectItem *canvasItem);

    int currentTime() const { return m_time; }
    int endTime() const;
    void seek(int time);
    // Plays the frame at the current time on every canvas item.
    void playFrame();

signals:
    void timeChanged(int time);
    void projectChanged();

private:
    struct Caption;
    struct Template;
    class CaptionCommand;
    class AddCaption;
    class RemoveCaption;

    void insertCaption(int at, std::unique_ptr<Caption> caption);
    kxa::KXObjectItem *itemOf(Caption &c);
    void playFrame(Caption &c);
    void show(Caption &c, bool shown);
    std::unique_ptr<Caption> takeCaption(int at);
    std::unique_ptr<Caption> bind(std::unique_ptr<kxa::DObject> object);
    void addTemplate(std::unique_ptr<kxa::DObject> object);
    void adopt(ProjectData data);
    void clearProject();
    void layoutClips();
    void placeCursor();
    void scheduleLayout();

    const ModuleLoader &m_module;
    kxa::SceneModel m_model;
    QGraphicsScene m_canvasScene;
    QGraphicsScene m_timelineScene;
    QGraphicsScene m_libraryScene;
    QGraphicsRectItem *m_canvas = nullptr;
    QGraphicsLineItem *m_cursor = nullptr;
    std::unique_ptr<kxa::KXObjectItem> m_canvasPrototype;
    std::unique_ptr<kxa::DObject> m_canvasPrototypeObject;
    std::unique_ptr<kxa::KXObjectItem> m_clipPrototype;
    std::unique_ptr<kxa::DObject> m_clipPrototypeObject;
    std::unique_ptr<kxa::KXObjectItem> m_tilePrototype;
    std::unique_ptr<kxa::DObject> m_tilePrototypeObject;
    std::vector<std::unique_ptr<Caption>> m_captions;
    std::vector<std::unique_ptr<Template>> m_templates;
    int m_time = 0;
    bool m_layoutPending = false;
};
