#pragma once

#include <QMainWindow>
#include <QPointer>

class CanvasView;
class Editor;
class LibraryView;
class QComboBox;
class QDockWidget;
class QLabel;
class QSlider;
class QToolButton;
class QVBoxLayout;
class TimelineView;
class TimingFields;
class Transport;
namespace kxa {
class KXObjectItem;
}

// The smallest editor around the caption module: canvas, timeline, library, property dock,
// transport, undo and project files.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(Editor *editor, QWidget *parent = nullptr);
    ~MainWindow() override;

    void setFilePath(const QString &path);
    TimelineView *timeline() const { return m_timelineView; }
    Transport *transport() const { return m_transport; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void newProject();
    void openProject();
    bool saveProject();
    bool saveProjectAs();
    void deleteSelection();
    void showTime(int time);
    void showFrameRate(int framesPerSecond);
    void selectionChanged();
    void timelineSelectionChanged();
    void showProperties();
    void framePlayed();
    void clipClicked(int caption);
    void projectChanged();
    bool maybeSave();
    void createPlaybackActions();
    void createQuickEntryActions(QMenu *edit);

    QList<kxa::KXObjectItem *> selectedOnCanvas() const;
    QList<kxa::KXObjectItem *> selectedCaptions() const;
    void select(const QList<kxa::KXObjectItem *> &captions);
    void insertCaption();
    void duplicateCaptions();
    void copyCaptions();
    void cutCaptions();
    void pasteCaptions();
    void splitCaptions();

    Editor *m_editor;
    Transport *m_transport = nullptr;
    CanvasView *m_canvasView = nullptr;
    TimelineView *m_timelineView = nullptr;
    LibraryView *m_libraryView = nullptr;
    QDockWidget *m_propertiesDock = nullptr;
    QVBoxLayout *m_propertiesLayout = nullptr;
    TimingFields *m_timing = nullptr;
    QPointer<QWidget> m_panel;
    QToolButton *m_play = nullptr;
    QSlider *m_position = nullptr;
    QSlider *m_zoom = nullptr;
    QLabel *m_timeLabel = nullptr;
    QComboBox *m_frameRate = nullptr;
    QString m_path;
    bool m_syncingSelection = false;
};
