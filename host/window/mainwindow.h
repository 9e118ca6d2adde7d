/*
 * Declares the top-level editor window, a QMainWindow built around an Editor given at
 * construction, with the views, docks and helper objects it keeps as members. Every member pointer
 * except the editor starts as null, and the inline getters return them as they stand, so a caller
 * that asks before they are set gets null. Captions are addressed by integer index throughout: the
 * selection helpers return index lists, and goToCaption, clipClicked and one select overload take
 * indexes.
 */
#pragma once

#include <QMainWindow>
#include <QPointer>

class AudioTiming;
class CanvasView;
class CaptionListDock;
class ChecksDock;
class Editor;
class KeyboardModel;
class LibraryView;
class MultiEdit;
class PanelHost;
class ProjectSession;
class QualityActions;
class SpellingSupport;
class QComboBox;
class QGraphicsScene;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class TimelineView;
class TimingFields;
class VideoActions;
class Transport;
namespace kxa {
// Forward-declared inside its namespace so the select overload taking scene items can name it
// without this header including its definition.
class KXObjectItem;
}

// The smallest editor around the caption module: canvas, timeline, library, property dock,
// transport, undo and project files.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    // Explicit, so an Editor pointer never converts into a window by accident; with no parent
    // given the window is top-level.
    explicit MainWindow(Editor *editor, QWidget *parent = nullptr);
    ~MainWindow() override;

    ProjectSession *session() const { return m_session; }
    void setFilePath(const QString &path);
    TimelineView *timeline() const { return m_timelineView; }
    Transport *transport() const { return m_transport; }
    ChecksDock *checksDock() const { return m_checksDock; }
    QualityActions *quality() const { return m_quality; }
    SpellingSupport *spelling() const { return m_spelling; }
    CaptionListDock *captionList() const { return m_captionList; }
    AudioTiming *audio() const { return m_audio; }
    // Selects the caption and puts the playhead at its start.
    void goToCaption(int index);
    // The window, its docks and the timeline's zoom as they were when it was last closed;
    // false when it never was.
    bool restoreLayout();

protected:
    // Qt calls this when the window is asked to close; the event can be accepted or ignored there.
    void closeEvent(QCloseEvent *event) override;

private:
    void createDocks();
    void createActions();
    void createPlaybackActions();
    void createQuickEntryActions(QMenu *edit);
    void createKeyboardModel();
    void showCaptionMenu(QWidget *view, const QPoint &at);
    void selectAll();
    void selectNone();
    void canvasPressed(Qt::KeyboardModifiers modifiers);
    void deleteSelection();
    void saveAsTemplate();
    void importSubtitles();
    void exportSubtitles();
    int selectedTemplate() const;
    void templateSelectionChanged();
    void showTemplateInUse();
    void showTime(int time);
    void goToTypedTime();
    void showFrameRate();
    void selectionChanged();
    void timelineSelectionChanged();
    void showProperties();
    void framePlayed();
    void clipClicked(int caption);
    void listSelectionChanged(const QList<int> &captions);
    void projectChanged();
    void showFilePath(const QString &path);

    QList<int> selectedIn(QGraphicsScene *scene) const;
    QList<int> selectedIndexes() const;
    QList<int> shownIndexes() const;
    // One overload takes caption items from a scene, the other caption indexes of the kind that
    // selectedIn and selectedIndexes return.
    void select(const QList<kxa::KXObjectItem *> &captions);
    void select(const QList<int> &captions);
    void insertCaption();
    // Puts the focus into the shown caption's text, all of it selected.
    void editText();
    void duplicateCaptions();
    void copyCaptions();
    void cutCaptions();
    void pasteCaptions();
    void splitCaptions();

    // Unlike the other pointers it has no default initializer, so its value is indeterminate until
    // the constructor assigns it.
    Editor *m_editor;
    Transport *m_transport = nullptr;
    ProjectSession *m_session = nullptr;
    CanvasView *m_canvasView = nullptr;
    TimelineView *m_timelineView = nullptr;
    LibraryView *m_libraryView = nullptr;
    PanelHost *m_panelHost = nullptr;
    TimingFields *m_timing = nullptr;
    VideoActions *m_video = nullptr;
    AudioTiming *m_audio = nullptr;
    QAction *m_saveAsTemplate = nullptr;
    ChecksDock *m_checksDock = nullptr;
    QualityActions *m_quality = nullptr;
    SpellingSupport *m_spelling = nullptr;
    CaptionListDock *m_captionList = nullptr;
    MultiEdit *m_multiEdit = nullptr;
    KeyboardModel *m_keys = nullptr;
    QToolButton *m_play = nullptr;
    QSlider *m_position = nullptr;
    QSlider *m_zoom = nullptr;
    QLineEdit *m_timeEdit = nullptr;
    QComboBox *m_frameRate = nullptr;
    bool m_syncingSelection = false;
    // A QPointer clears itself when its widget is destroyed, so a view that is gone reads as null
    // here rather than as a dangling pointer.
    QPointer<QWidget> m_menuView;
};
