#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class CanvasView;
class Editor;
class LibraryView;
class QDockWidget;
class QLabel;
class QSlider;
class QToolButton;
class TimelineView;

// The smallest editor around the caption module: canvas, timeline, library, property dock,
// transport, undo and project files.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(Editor *editor, QWidget *parent = nullptr);
    ~MainWindow() override;

    void setFilePath(const QString &path);
    bool isPlaying() const { return m_timer.isActive(); }
    TimelineView *timeline() const { return m_timelineView; }

public slots:
    void setPlaying(bool on);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void newProject();
    void openProject();
    bool saveProject();
    bool saveProjectAs();
    void deleteSelection();
    void tick();
    void showTime(int time);
    void selectionChanged();
    void projectChanged();
    bool maybeSave();

    Editor *m_editor;
    CanvasView *m_canvasView = nullptr;
    TimelineView *m_timelineView = nullptr;
    LibraryView *m_libraryView = nullptr;
    QDockWidget *m_propertiesDock = nullptr;
    QPointer<QWidget> m_panel;
    QToolButton *m_play = nullptr;
    QSlider *m_position = nullptr;
    QLabel *m_timeLabel = nullptr;
    QTimer m_timer;
    QString m_path;
};
