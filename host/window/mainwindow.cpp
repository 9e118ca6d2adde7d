/*
 * Builds the editor's main window around a central canvas view. Docks hold the library, the
 * timeline with its transport controls, and tabbed properties, checks and caption list. The
 * constructor creates the session, the docks, the menus with their actions and then the keyboard
 * model, and wires the playhead, slider, time field and frame-rate box so that each shows the
 * others' changes. Selection is mirrored between the canvas scene and the timeline scene by
 * selectionChanged and timelineSelectionChanged, which share m_syncingSelection so that each
 * change echoes only once. showProperties then fills the panel, timing fields and caption list
 * from the selection. closeEvent writes the layout and zooms to QSettings, and restoreLayout reads
 * them back.
 */
#include "host/window/mainwindow.h"

#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/edit/templatelibrary.h"
#include "host/project/timecode.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/timeline/timeruler.h"
#include "host/transport/transport.h"
#include "host/video/videopreview.h"
#include "host/window/audiotiming.h"
#include "host/window/accessibleviews.h"
#include "host/window/canvasmenus.h"
#include "host/window/captionlist.h"
#include "host/window/checksdock.h"
#include "host/window/importsubtitlesdialog.h"
#include "host/window/keyboardmodel.h"
#include "host/window/libraryview.h"
#include "host/window/multiedit.h"
#include "host/window/objectnames.h"
#include "host/window/playbackcues.h"
#include "host/window/panelhost.h"
#include "host/window/projectsession.h"
#include "host/window/qualityactions.h"
#include "host/window/spellingsupport.h"
#include "host/window/subtitlefiles.h"
#include "host/window/videoactions.h"
#include "host/window/timingdialog.h"
#include "host/window/timingfields.h"
#include "host/window/undokeys.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// The template used last, kept for the next session.
const QString LastTemplateKey = QStringLiteral("library/lastTemplate");
// The window as it was closed: its place and size, its docks, the timeline's and the canvas's
// zoom (0 for a canvas fitted into the view, which refits to whatever size the window has now).
const QString GeometryKey = QStringLiteral("window/geometry");
const QString StateKey = QStringLiteral("window/state");
const QString TimelineZoomKey = QStringLiteral("window/timelineZoom");
const QString CanvasZoomKey = QStringLiteral("window/canvasZoom");

// Captions on the clipboard: a project file holding just them.
const QString CaptionMimeType = QStringLiteral("application/x-textitem-captions");

// The platform's keys, and the one most editors use on every platform.
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QKeySequence &common)
{
    // The platform's list may lack the common key, or hold no keys at all; the common key is then
    // appended, and it is never added twice.
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (!keys.contains(common))
        keys << common;
    return keys;
}

QAction *menuAction(QMenu *menu, const QString &name, const QString &text,
                    const QList<QKeySequence> &keys)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(name);
    action->setShortcuts(keys);
    return action;
}

} // namespace

MainWindow::MainWindow(Editor *editor, QWidget *parent)
    : QMainWindow(parent), m_editor(editor), m_transport(new Transport(editor, this))
{
    setObjectName(QLatin1String(ObjectName::MainWindow));
    accessibleviews::installFactory();
    m_session = new ProjectSession(editor, this);
    m_canvasView = new CanvasView(editor, this);
    setCentralWidget(m_canvasView);
    // The docks come before the actions, which connect to their widgets (m_position,
    // m_timelineView, m_captionList, m_checksDock). The keyboard model comes last because it looks
    // the docks up by object name.
    createDocks();
    createActions();
    new UndoKeys(this, editor->model());
    createKeyboardModel();

    // clicked carries the button's checked state, so checking the button starts playback and
    // unchecking it pauses.
    connect(m_play, &QToolButton::clicked, m_transport, &Transport::setPlaying);
    // Playback changed by a key or by the transport itself updates the button's check mark and
    // text too.
    connect(m_transport, &Transport::playingChanged, this, [this](bool playing) {
        m_play->setChecked(playing);
        m_play->setText(playing ? tr("Pause") : tr("Play"));
    });
    // This seeks and plays a frame only when the slider names a time other than the playhead's.
    // showTime sets the slider under a signal blocker, so mostly the user's moves arrive here.
    connect(m_position, &QSlider::valueChanged, this, [this](int t) {
        if (t != m_editor->currentTime()) {
            m_editor->playhead()->seek(t);
            m_editor->playFrame();
        }
    });
    connect(m_timeEdit, &QLineEdit::returnPressed, this, &MainWindow::goToTypedTime);
    // editingFinished also fires when the field loses the focus, so unconfirmed typing is replaced
    // by the playhead's time.
    connect(m_timeEdit, &QLineEdit::editingFinished, this,
            [this] { showTime(m_editor->currentTime()); });
    // Slider and timeline zoom follow each other both ways. QSlider::setValue emits nothing for
    // the value it already has, which ends the round trip.
    connect(m_zoom, &QSlider::valueChanged, m_timelineView, &TimelineView::setZoomLevel);
    connect(m_timelineView, &TimelineView::zoomLevelChanged, m_zoom, &QSlider::setValue);
    // The item data is either a whole number or a fraction string (see showFrameRate). Both
    // convert to text that FrameRate::fromString is given.
    connect(m_frameRate, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        m_editor->setFrameRate(FrameRate::fromString(m_frameRate->itemData(i).toString()));
    });
    connect(editor, &Editor::frameRateChanged, this, &MainWindow::showFrameRate);
    connect(editor, &Editor::timeFormatChanged, this,
            [this] { showTime(m_editor->currentTime()); });
    // Fills the box once before any frame-rate change arrives.
    showFrameRate();
    connect(editor->playhead(), &Playhead::timeChanged, this, &MainWindow::showTime);
    connect(editor, &Editor::projectChanged, this, &MainWindow::projectChanged);
    connect(editor->canvasScene(), &QGraphicsScene::selectionChanged, this,
            &MainWindow::selectionChanged);
    connect(TimelineScene::of(editor)->scene(), &QGraphicsScene::selectionChanged, this,
            &MainWindow::timelineSelectionChanged);
    connect(m_timelineView, &TimelineView::clipClicked, this, &MainWindow::clipClicked);
    connect(m_canvasView, &CanvasView::pressed, this, &MainWindow::canvasPressed);
    connect(editor->libraryScene(), &QGraphicsScene::selectionChanged, this,
            &MainWindow::templateSelectionChanged);
    connect(editor, &Editor::framePlayed, this, &MainWindow::framePlayed);
    // Drives the [*] placeholder in the title set by showFilePath: the mark shows while the stack
    // is not at its clean index.
    connect(editor->undoStack(), &QUndoStack::cleanChanged, this,
            [this](bool clean) { setWindowModified(!clean); });
    // A caption that comes back by undo or redo keeps its clip's selection without the scene
    // saying so: the canvas and the panel follow it once the step is done.
    connect(editor->undoStack(), &QUndoStack::indexChanged, this, [this] {
        // After the step, the first shown caption whose selection differs from its clip's makes
        // the clip's state win. Otherwise, a single selected caption without a panel gets one.
        QTimer::singleShot(0, this, [this] {
            for (const int i : shownIndexes())
                if (m_editor->shownCaption(i)->isSelected() !=
                    TimelineScene::of(m_editor)->clip(i)->isSelected()) {
                    timelineSelectionChanged();
                    return;
                }
            if (!m_panelHost->panel() && selectedIndexes().size() == 1)
                showProperties();
        });
    });

    // Playback stops before the session puts another project in place.
    connect(m_session, &ProjectSession::aboutToReplace, m_transport, &Transport::pause);
    connect(m_session, &ProjectSession::filePathChanged, this, &MainWindow::showFilePath);
    connect(m_session, &ProjectSession::message, this,
            [this](const QString &text) { statusBar()->showMessage(text); });

    statusBar()->showMessage(tr("Drag a template from the library onto the canvas, or press "
                                "Insert, to add a caption at the playhead."));
    // Brings the slider range, time field, selection mirror and title in line with the project
    // already loaded.
    projectChanged();
    selectionChanged();
    showFilePath(QString());
}

MainWindow::~MainWindow()
{
    // The time field loses its focus while the widgets go, after this window is gone.
    m_timeEdit->disconnect(this);
}

void MainWindow::createDocks()
{
    // Timeline with the transport above it. The transport's widgets take the focus from Tab
    // only, so a click on them leaves it where the playback keys reach the window.
    auto *timelinePane = new QWidget(this);
    auto *timelineLayout = new QVBoxLayout(timelinePane);
    timelineLayout->setContentsMargins(4, 4, 4, 4);
    auto *transport = new QHBoxLayout;
    m_play = new QToolButton(timelinePane);
    m_play->setObjectName(QLatin1String(ObjectName::PlayButton));
    m_play->setCheckable(true);
    m_play->setText(tr("Play"));
    // Its text says what a click does; a screen reader says "Play" and whether it is pressed.
    m_play->setAccessibleName(tr("Play"));
    m_play->setAccessibleDescription(tr("Plays or pauses (Space)"));
    m_play->setFocusPolicy(Qt::TabFocus);
    m_position = new QSlider(Qt::Horizontal, timelinePane);
    m_position->setObjectName(QLatin1String(ObjectName::PositionSlider));
    m_position->setAccessibleName(tr("Play position"));
    m_position->setFocusPolicy(Qt::TabFocus);
    // The play position; type a time (or a number of frames) and Enter goes there.
    m_timeEdit = new QLineEdit(timelinePane);
    m_timeEdit->setObjectName(QLatin1String(ObjectName::TimeEdit));
    m_timeEdit->setToolTip(tr(
        "Go to time: hh:mm:ss:ff (hh:mm:ss;ff drop-frame), hh:mm:ss.mmm, or a number of frames"));
    m_timeEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_timeEdit->setAccessibleName(tr("Time"));
    m_timeEdit->setAccessibleDescription(m_timeEdit->toolTip());
    // Room for the widest time text plus 12 pixels of frame; the field may grow by at most 20
    // more.
    m_timeEdit->setMinimumWidth(
        m_timeEdit->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00.000")) + 12);
    m_timeEdit->setMaximumWidth(m_timeEdit->minimumWidth() + 20);
    m_frameRate = new QComboBox(timelinePane);
    m_frameRate->setObjectName(QLatin1String(ObjectName::FrameRateBox));
    m_frameRate->setToolTip(tr("Frames per second of the project"));
    m_frameRate->setAccessibleName(tr("Frame rate"));
    m_frameRate->setFocusPolicy(Qt::TabFocus);
    m_zoom = new QSlider(Qt::Horizontal, timelinePane);
    m_zoom->setObjectName(QLatin1String(ObjectName::ZoomSlider));
    m_zoom->setRange(TimelineView::MinZoomLevel, TimelineView::MaxZoomLevel);
    m_zoom->setMaximumWidth(140);
    m_zoom->setToolTip(tr("Timeline zoom (Ctrl + wheel)"));
    m_zoom->setAccessibleName(tr("Timeline zoom"));
    m_zoom->setFocusPolicy(Qt::TabFocus);
    transport->addWidget(m_play);
    transport->addWidget(m_position, 1);
    transport->addWidget(m_timeEdit);
    transport->addWidget(m_frameRate);
    auto *zoomLabel = new QLabel(tr("Zoom"), timelinePane);
    zoomLabel->setBuddy(m_zoom);
    transport->addWidget(zoomLabel);
    transport->addWidget(m_zoom);
    timelineLayout->addLayout(transport);
    m_timelineView = new TimelineView(m_editor, timelinePane);
    auto *ruler = new TimeRuler(m_editor, m_timelineView, timelinePane);
    // The ruler repaints on each zoom change so that its marks follow the timeline's scale.
    connect(m_timelineView, &TimelineView::zoomLevelChanged, ruler, [ruler] { ruler->update(); });
    timelineLayout->addWidget(ruler);
    timelineLayout->addWidget(m_timelineView);
    auto *timelineDock = new QDockWidget(tr("Timeline"), this);
    timelineDock->setObjectName(QLatin1String(ObjectName::TimelineDock));
    timelineDock->setWidget(timelinePane);
    addDockWidget(Qt::BottomDockWidgetArea, timelineDock);

    m_libraryView = new LibraryView(m_editor, this);
    auto *libraryDock = new QDockWidget(tr("Library"), this);
    libraryDock->setObjectName(QLatin1String(ObjectName::LibraryDock));
    libraryDock->setWidget(m_libraryView);
    libraryDock->setMinimumWidth(150);
    addDockWidget(Qt::LeftDockWidgetArea, libraryDock);

    // The module's panel on top, the caption's timing under it. The dock keeps its width
    // whatever panel it shows, so selecting a caption never reflows the canvas; a panel wider
    // than the dock scrolls.
    auto *propertiesDock = new QDockWidget(tr("Properties"), this);
    propertiesDock->setObjectName(QLatin1String(ObjectName::PropertiesDock));
    // With this minimum and the 500-pixel start width set below, the dock stays as wide whichever
    // panel it holds.
    propertiesDock->setMinimumWidth(420);
    auto *scroll = new QScrollArea(propertiesDock);
    scroll->setObjectName(QLatin1String(ObjectName::PropertiesScroll));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Its controls take the focus; the area itself would hold it unseen.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *properties = new QWidget(scroll);
    auto *propertiesLayout = new QVBoxLayout(properties);
    propertiesLayout->setContentsMargins(0, 0, 0, 0);
    propertiesLayout->setSpacing(0);
    m_panelHost = new PanelHost(properties);
    m_multiEdit = new MultiEdit(m_editor, m_panelHost, this);
    propertiesLayout->addWidget(m_panelHost);
    m_timing = new TimingFields(m_editor, properties);
    m_timing->hide();
    propertiesLayout->addWidget(m_timing);
    propertiesLayout->addStretch(1);
    scroll->setWidget(properties);
    propertiesDock->setWidget(scroll);
    addDockWidget(Qt::RightDockWidgetArea, propertiesDock);
    resizeDocks({propertiesDock}, {500}, Qt::Horizontal);

    m_checksDock = new ChecksDock(m_editor, this);
    // A tab beside the properties: the timeline keeps its width and the panel its height.
    addDockWidget(Qt::RightDockWidgetArea, m_checksDock);
    // Checks and the caption list become tabs beside the properties, and raise keeps the
    // properties tab in front at start.
    tabifyDockWidget(propertiesDock, m_checksDock);
    m_captionList = new CaptionListDock(m_editor, this);
    addDockWidget(Qt::RightDockWidgetArea, m_captionList);
    tabifyDockWidget(m_checksDock, m_captionList);
    propertiesDock->raise();
    connect(m_checksDock, &ChecksDock::captionActivated, this, &MainWindow::goToCaption);
    m_spelling = new SpellingSupport(m_editor, this);
    m_checksDock->setSpelling(m_spelling);
    // The chosen tile becomes the library's only selection, so selectedTemplate returns it when
    // insertCaption asks.
    connect(m_libraryView, &LibraryView::insertRequested, this, [this](int i) {
        m_editor->libraryScene()->clearSelection();
        if (kxa::KXObjectItem *tile = m_editor->templateTile(i))
            tile->setSelected(true);
        insertCaption();
    });
    connect(m_checksDock, &ChecksDock::warningsChanged, m_captionList,
            &CaptionListDock::setWarnings);
    connect(m_captionList, &CaptionListDock::captionsSelected, this,
            &MainWindow::listSelectionChanged);
}

void MainWindow::createActions()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    connect(menuAction(file, QLatin1String(ObjectName::NewAction), tr("&New"),
                       QKeySequence::keyBindings(QKeySequence::New)),
            &QAction::triggered, m_session, &ProjectSession::newProject);
    connect(menuAction(file, QLatin1String(ObjectName::OpenAction), tr("&Open..."),
                       QKeySequence::keyBindings(QKeySequence::Open)),
            &QAction::triggered, m_session, &ProjectSession::openWithDialog);
    QMenu *recent = file->addMenu(tr("Open &Recent"));
    recent->setObjectName(QLatin1String(ObjectName::RecentMenu));
    connect(recent, &QMenu::aboutToShow, this,
            [this, recent] { m_session->fillRecentMenu(recent); });
    // The recent menu is filled now and again before each showing, so files opened since then
    // appear.
    m_session->fillRecentMenu(recent);
    connect(menuAction(file, QLatin1String(ObjectName::SaveAction), tr("&Save"),
                       QKeySequence::keyBindings(QKeySequence::Save)),
            &QAction::triggered, m_session, &ProjectSession::save);
    // standardKeys keeps the platform's Save As keys and adds Ctrl+Shift+S where they lack it.
    connect(menuAction(file, QLatin1String(ObjectName::SaveAsAction), tr("Save &As..."),
                       standardKeys(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
            &QAction::triggered, m_session, &ProjectSession::saveAsWithDialog);
    file->addSeparator();
    file->addAction(tr("&Import Subtitles..."), this, &MainWindow::importSubtitles)
        ->setObjectName(QLatin1String(ObjectName::ImportSubtitlesAction));
    file->addAction(tr("&Export Subtitles..."), this, &MainWindow::exportSubtitles)
        ->setObjectName(QLatin1String(ObjectName::ExportSubtitlesAction));
    file->addSeparator();
    m_video = new VideoActions(m_editor, m_transport, file, this);
    connect(m_video, &VideoActions::message, this,
            [this](const QString &text) { statusBar()->showMessage(text); });
    // Dragging the position slider shows keyframes at once, then the exact frame on release.
    connect(m_position, &QSlider::sliderPressed, m_video,
            [this] { m_video->preview()->setScrubbing(true); });
    connect(m_position, &QSlider::sliderReleased, m_video,
            [this] { m_video->preview()->setScrubbing(false); });
    file->addSeparator();
    connect(menuAction(file, QLatin1String(ObjectName::QuitAction), tr("&Quit"),
                       standardKeys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, &QWidget::close);

    // Undo and redo go through the model, which settles the edit in progress first.
    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    QUndoStack *stack = m_editor->undoStack();
    QAction *undo =
        menuAction(edit, QLatin1String(ObjectName::UndoAction), tr("&Undo"), UndoKeys::undoKeys());
    QAction *redo =
        menuAction(edit, QLatin1String(ObjectName::RedoAction), tr("&Redo"), UndoKeys::redoKeys());
    connect(undo, &QAction::triggered, m_editor->model(), &kxa::SceneModel::undo);
    connect(redo, &QAction::triggered, m_editor->model(), &kxa::SceneModel::redo);
    // The labels name the step that would be undone or redone. With nothing to undo or redo, the
    // action shows a bare "&Undo" or "&Redo" and is disabled.
    auto showSteps = [this, undo, redo, stack] {
        undo->setEnabled(stack->canUndo());
        undo->setText(stack->canUndo() ? tr("&Undo %1").arg(stack->undoText()) : tr("&Undo"));
        redo->setEnabled(stack->canRedo());
        redo->setText(stack->canRedo() ? tr("&Redo %1").arg(stack->redoText()) : tr("&Redo"));
    };
    connect(stack, &QUndoStack::indexChanged, this, showSteps);
    connect(stack, &QUndoStack::undoTextChanged, this, showSteps);
    showSteps();
    edit->addSeparator();
    connect(menuAction(edit, QLatin1String(ObjectName::SelectAllAction), tr("Select &All"),
                       QKeySequence::keyBindings(QKeySequence::SelectAll)),
            &QAction::triggered, this, &MainWindow::selectAll);
    connect(menuAction(edit, QLatin1String(ObjectName::DeselectAction), tr("Select &None"),
                       standardKeys(QKeySequence::Deselect, Qt::CTRL | Qt::SHIFT | Qt::Key_A)),
            &QAction::triggered, this, &MainWindow::selectNone);
    // X11's Delete keys include the emacs Ctrl+D of text boxes; here Ctrl+D duplicates.
    QList<QKeySequence> deleteKeys = QKeySequence::keyBindings(QKeySequence::Delete);
    deleteKeys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_D));
    QAction *remove =
        menuAction(edit, QLatin1String(ObjectName::DeleteAction), tr("&Delete"), deleteKeys);
    connect(remove, &QAction::triggered, this, &MainWindow::deleteSelection);
    // Only where captions are selected: in a text box Delete deletes text.
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Added to each view that holds captions, so the Delete shortcut works while the focus is
    // inside one of them.
    m_canvasView->addAction(remove);
    m_timelineView->addAction(remove);
    m_captionList->view()->addAction(remove);
    edit->addSeparator();
    m_saveAsTemplate =
        edit->addAction(tr("Save Caption as &Template"), this, &MainWindow::saveAsTemplate);
    m_saveAsTemplate->setObjectName(QLatin1String(ObjectName::SaveAsTemplateAction));
    createQuickEntryActions(edit);
    // AudioTiming gets callbacks instead of the window: the template to use, the selected
    // captions, and a way to select captions.
    m_audio = new AudioTiming(m_editor, m_transport, m_timelineView,
                              {this, [this] { return selectedTemplate(); },
                               [this] { return selectedIndexes(); },
                               [this](const QList<int> &captions) { select(captions); }});
    m_audio->addActions(edit);
    connect(m_audio, &AudioTiming::message, this,
            [this](const QString &text) { statusBar()->showMessage(text); });
    connect(m_audio, &AudioTiming::cutsChanged, m_checksDock, &ChecksDock::setCuts);
    m_quality = new QualityActions(m_editor, m_checksDock, edit, this,
                                   [this] { return selectedIndexes(); });
    connect(m_quality, &QualityActions::captionActivated, this, &MainWindow::goToCaption);
    connect(m_quality, &QualityActions::message, this,
            [this](const QString &text) { statusBar()->showMessage(text); });
    createPlaybackActions();
    addCanvasMenus(this, m_editor, m_canvasView);
    // findChild returns null when no menu has this name, and that null is what AudioTiming and
    // addTimingActions then receive.
    m_audio->addViewActions(menuBar()->findChild<QMenu *>(QLatin1String(ObjectName::ViewMenu)));
    addTimingActions(m_editor, edit,
                     menuBar()->findChild<QMenu *>(QLatin1String(ObjectName::ViewMenu)), this,
                     [this] { return selectedIndexes(); });

    // Right-clicked captions and clips offer what Edit does with them.
    for (QWidget *view :
         {static_cast<QWidget *>(m_canvasView), static_cast<QWidget *>(m_timelineView)}) {
        // The views report right-clicks as customContextMenuRequested instead of handling them
        // themselves.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &at) { showCaptionMenu(view, at); });
    }

    QToolBar *tools = addToolBar(tr("Edit"));
    tools->setObjectName(QLatin1String(ObjectName::EditToolBar));
    tools->addAction(undo);
    tools->addAction(redo);
}

void MainWindow::createPlaybackActions()
{
    QMenu *playback = menuBar()->addMenu(tr("&Playback"));
    auto add = [&](const char *name, const QString &text, const QKeySequence &key,
                   void (Transport::*slot)()) {
        QAction *a = playback->addAction(text, m_transport, slot);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        // Window-wide, but a text box that takes the key as typing keeps it.
        a->setShortcutContext(Qt::WindowShortcut);
        // Each action also belongs to the window, so its window-wide shortcut is registered with
        // the window.
        addAction(a);
        return a;
    };
    add(ObjectName::PlayPauseAction, tr("Play/Pause"), Qt::Key_Space, &Transport::togglePlay);
    add(ObjectName::PlayBackwardAction, tr("Play Backward"), Qt::Key_J, &Transport::playBackward);
    add(ObjectName::PauseAction, tr("Pause"), Qt::Key_K, &Transport::pause);
    add(ObjectName::PlayForwardAction, tr("Play Forward (again: faster)"), Qt::Key_L,
        &Transport::playForward);
    playback->addSeparator();
    add(ObjectName::PreviousFrameAction, tr("Previous Frame"), Qt::Key_Comma,
        &Transport::stepBackward);
    add(ObjectName::NextFrameAction, tr("Next Frame"), Qt::Key_Period, &Transport::stepForward);
    add(ObjectName::PreviousCaptionAction, tr("Previous Caption Start"), Qt::Key_PageUp,
        &Transport::toPreviousCaption);
    add(ObjectName::NextCaptionAction, tr("Next Caption Start"), Qt::Key_PageDown,
        &Transport::toNextCaption);
    add(ObjectName::StartAction, tr("Go to Start"), Qt::Key_Home, &Transport::toStart);
    add(ObjectName::EndAction, tr("Go to End"), Qt::Key_End, &Transport::toEnd);
    playback->addSeparator();
    // Typing a caption's text ends with Escape, and the keys above work again.
    QAction *leave = playback->addAction(tr("Back to the Timeline"), this, [this] {
        // A drag in progress on the timeline is dropped before the focus moves there.
        m_timelineView->cancelDrag();
        m_timelineView->setFocus(Qt::ShortcutFocusReason);
    });
    leave->setObjectName(QLatin1String(ObjectName::TimelineFocusAction));
    leave->setShortcut(Qt::Key_Escape);
    leave->setShortcutContext(Qt::WindowShortcut);
    addAction(leave);
    auto *cues = new PlaybackCues(m_editor, m_transport, playback, this);
    connect(cues, &PlaybackCues::message, this,
            [this](const QString &text) { statusBar()->showMessage(text); });

    // Only during playback does the timeline scroll along with the playhead; a seek while paused
    // leaves the view where it is.
    connect(m_editor->playhead(), &Playhead::timeChanged, this, [this](int time) {
        if (m_transport->isPlaying())
            m_timelineView->followTime(time);
    });
}

void MainWindow::createQuickEntryActions(QMenu *edit)
{
    edit->addSeparator();
    auto add = [&](const char *name, const QString &text, const QKeySequence &key,
                   void (MainWindow::*slot)()) {
        QAction *a = edit->addAction(text, this, slot);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    add(ObjectName::InsertCaptionAction, tr("&Insert Caption at Playhead"), Qt::Key_Insert,
        &MainWindow::insertCaption);
    add(ObjectName::DuplicateAction, tr("D&uplicate"), QKeySequence(Qt::CTRL | Qt::Key_D),
        &MainWindow::duplicateCaptions);
    // Split uses plain S with a window-wide context, like the playback keys.
    add(ObjectName::SplitAction, tr("S&plit at Playhead"), Qt::Key_S, &MainWindow::splitCaptions);
    edit->addSeparator();
    add(ObjectName::CutAction, tr("Cu&t"), QKeySequence::Cut, &MainWindow::cutCaptions);
    add(ObjectName::CopyAction, tr("&Copy"), QKeySequence::Copy, &MainWindow::copyCaptions);
    add(ObjectName::PasteAction, tr("&Paste"), QKeySequence::Paste, &MainWindow::pasteCaptions);
}

void MainWindow::createKeyboardModel()
{
    m_canvasView->setAccessibleName(tr("Canvas"));
    m_canvasView->setAccessibleDescription(
        tr("Captions shown at the playhead; Ctrl+arrow keys choose one, Enter edits its text"));
    m_timelineView->setAccessibleName(tr("Timeline"));
    m_timelineView->setAccessibleDescription(
        tr("Every caption in the order it plays; arrow keys choose one, Enter edits its text"));
    m_libraryView->setAccessibleName(tr("Library"));
    m_libraryView->setAccessibleDescription(
        tr("Templates; arrow keys choose one for Insert, Enter inserts a caption from it"));
    m_keys = new KeyboardModel(m_editor, this, m_canvasView, m_timelineView, m_libraryView);
    accessibleviews::install(m_keys);
    auto dock = [this](const char *name) { return findChild<QDockWidget *>(QLatin1String(name)); };
    // F6 order runs library, canvas, the three right docks, timeline. The right docks have no
    // target, so F6 puts the focus on their first control.
    m_keys->setAreas({{dock(ObjectName::LibraryDock), m_libraryView},
                      {m_canvasView, m_canvasView},
                      {dock(ObjectName::PropertiesDock), nullptr},
                      {m_checksDock, nullptr},
                      {m_captionList, nullptr},
                      {dock(ObjectName::TimelineDock), m_timelineView}});
    // Tab blocks follow the same left-to-right, top-to-bottom order as the F6 areas.
    m_keys->setTabBlocks({m_libraryView, m_canvasView, dock(ObjectName::PropertiesDock),
                          m_checksDock, m_captionList, dock(ObjectName::TimelineDock)});
    m_keys->applyTabOrder();
    // listSelectionChanged drops indexes out of range and moves the playhead into the caption's
    // span before selecting it.
    connect(m_keys, &KeyboardModel::selectRequested, this,
            [this](int i) { listSelectionChanged({i}); });
    connect(m_keys, &KeyboardModel::editRequested, this, [this](int i) {
        listSelectionChanged({i});
        editText();
    });
    // The caption is selected first, then the playhead goes to its start and playback begins
    // there.
    connect(m_keys, &KeyboardModel::playRequested, this, [this](int i) {
        listSelectionChanged({i});
        m_editor->playhead()->seek(m_editor->span(i).start);
        m_transport->setPlaying(true);
    });
    // The keyboard's insert goes through the same library signal as the context menu, and the
    // handler in createDocks selects the tile before inserting.
    connect(m_keys, &KeyboardModel::insertRequested, m_libraryView, &LibraryView::insertRequested);
    // The canvas has the focus at start.
    m_canvasView->setFocus(Qt::OtherFocusReason);
}

void MainWindow::showCaptionMenu(QWidget *view, const QPoint &at)
{
    QMenu menu(this);
    menu.setObjectName(QLatin1String(ObjectName::CaptionMenu));
    // With nothing selected only Paste is added. Cut, Copy, Duplicate, Split, Delete and Save as
    // Template need a selection.
    const bool any = !selectedIndexes().isEmpty();
    const char *const names[] = {
        ObjectName::CutAction,           ObjectName::CopyAction,  ObjectName::PasteAction,  nullptr,
        ObjectName::DuplicateAction,     ObjectName::SplitAction, ObjectName::DeleteAction, nullptr,
        ObjectName::SaveAsTemplateAction};
    for (const char *name : names) {
        if (!name) {
            menu.addSeparator();
            continue;
        }
        // Actions are found by object name among the window's children; a name with no action is
        // passed over.
        QAction *action = findChild<QAction *>(QLatin1String(name));
        if (action && (any || qstrcmp(name, ObjectName::PasteAction) == 0))
            menu.addAction(action);
    }
    // While the menu is open, deleteSelection reads m_menuView to act on the view that was
    // right-clicked. exec returns only when the menu closes, and the pointer is cleared then.
    m_menuView = view;
    // Both callers pass QGraphicsViews, whose QAbstractScrollArea base provides the viewport that
    // at is relative to.
    menu.exec(static_cast<QAbstractScrollArea *>(view)->viewport()->mapToGlobal(at));
    m_menuView = nullptr;
}

void MainWindow::setFilePath(const QString &path)
{
    m_session->setFilePath(path);
}

void MainWindow::showFilePath(const QString &path)
{
    // Without a path the title uses "untitled.textitem"; the [*] shows the modified mark.
    setWindowFilePath(path.isEmpty() ? tr("untitled.textitem") : path);
    setWindowTitle(tr("%1[*] - TextItem").arg(QFileInfo(windowFilePath()).fileName()));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A refused or cancelled save leaves the window open and keeps the recovery data.
    if (!m_session->maybeSave()) {
        event->ignore();
        return;
    }
    m_session->recovery()->discard();
    QSettings settings;
    settings.setValue(GeometryKey, saveGeometry());
    settings.setValue(StateKey, saveState());
    settings.setValue(TimelineZoomKey, m_timelineView->zoomLevel());
    // A canvas fitted to the view is stored as zoom 0, which restoreLayout turns back into a fit.
    settings.setValue(CanvasZoomKey, m_canvasView->fitsView() ? 0.0 : m_canvasView->zoom());
    event->accept();
}

bool MainWindow::restoreLayout()
{
    const QSettings settings;
    // Before the first close there is no stored geometry: nothing is restored and false is
    // returned.
    if (!settings.contains(GeometryKey))
        return false;
    restoreGeometry(settings.value(GeometryKey).toByteArray());
    restoreState(settings.value(StateKey).toByteArray());
    // Missing zoom values read as 0; a canvas zoom of 0 means fit to the view.
    m_timelineView->setZoomLevel(settings.value(TimelineZoomKey, 0).toInt());
    const qreal canvasZoom = settings.value(CanvasZoomKey, 0.0).toReal();
    if (canvasZoom > 0)
        m_canvasView->setZoom(canvasZoom);
    else
        m_canvasView->fitToView();
    return true;
}

// Selects only canvas items that are captions, and moves the focus to the canvas for Delete.
void MainWindow::selectAll()
{
    // What plays now is on the canvas; the rest is not there to select.
    for (QGraphicsItem *item : m_editor->canvasScene()->items())
        if (m_editor->indexOf(item) >= 0)
            item->setSelected(true);
    // So that Delete, which acts where captions are selected, works next.
    m_canvasView->setFocus();
}

// The template selected in the library, else the one used last (in this session or before),
// else the first that fits its captions to the canvas.
int MainWindow::selectedTemplate() const
{
    // Among selected tiles, the one with the lowest template index wins.
    const auto selected = m_editor->libraryScene()->selectedItems();
    for (int i = 0; i < m_editor->templateCount(); ++i)
        if (selected.contains(m_editor->templateTile(i)))
            return i;
    const QUuid last(QSettings().value(LastTemplateKey).toString());
    if (const int i = m_editor->library()->indexOf(last); i >= 0)
        return i;
    for (int i = 0; i < m_editor->templateCount(); ++i)
        if (m_editor->fitsCanvas(i))
            return i;
    // When no template fits the canvas, index 0 is returned, even for an empty library.
    return 0;
}

void MainWindow::templateSelectionChanged()
{
    // With several tiles selected, the one with the highest index is written last and is kept.
    const auto selected = m_editor->libraryScene()->selectedItems();
    for (int i = 0; i < m_editor->templateCount(); ++i)
        if (selected.contains(m_editor->templateTile(i)))
            QSettings().setValue(LastTemplateKey, m_editor->library()->id(i).toString());
}

// A library built anew (another project, a saved template) shows which template is in use.
void MainWindow::showTemplateInUse()
{
    // A selection the user already has in the library is left alone.
    if (!m_editor->libraryScene()->selectedItems().isEmpty())
        return;
    if (kxa::KXObjectItem *tile = m_editor->templateTile(selectedTemplate()))
        tile->setSelected(true);
}

void MainWindow::importSubtitles()
{
    ImportSubtitlesDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    subtitlefiles::ImportReport report;
    QString error;
    // Imported captions take the template selectedTemplate picks.
    if (!subtitlefiles::importFile(m_editor, dialog.path(), dialog.characterEncoding(),
                                   selectedTemplate(), this, &report, &error)) {
        QMessageBox::critical(this, tr("Import Subtitles"), error);
        return;
    }
    // The encoding is named only when the import reports one.
    statusBar()->showMessage(report.characterEncoding.isEmpty()
                                 ? tr("Imported %n caption(s).", nullptr, report.added)
                                 : tr("Imported %n caption(s), read as %1.", nullptr, report.added)
                                       .arg(report.characterEncoding));
    // Cues that were left out get a warning with the list in its details.
    if (!report.skipped.empty()) {
        QMessageBox box(QMessageBox::Warning, tr("Import Subtitles"),
                        tr("Imported %n caption(s); ", nullptr, report.added) +
                            tr("%n cue(s) could not be read and were left out.", nullptr,
                               int(report.skipped.size())),
                        QMessageBox::Ok, this);
        box.setObjectName(QLatin1String(ObjectName::SkippedCuesBox));
        box.setDetailedText(subtitlefiles::describe(report.skipped));
        box.exec();
    }
    // Cues imported with changes get a separate notice.
    if (!report.notes.empty()) {
        QMessageBox box(
            QMessageBox::Information, tr("Import Subtitles"),
            tr("%n cue(s) were imported with changes (times, or effects a caption cannot show).",
               nullptr, int(report.notes.size())),
            QMessageBox::Ok, this);
        box.setObjectName(QLatin1String(ObjectName::ChangedCuesBox));
        box.setDetailedText(subtitlefiles::describe(report.notes));
        box.exec();
    }
}

void MainWindow::exportSubtitles()
{
    const QString subRip = tr("SubRip (*.srt)");
    const QString webVtt = tr("WebVTT (*.vtt)");
    const QString ass = tr("Advanced SubStation Alpha (*.ass)");
    QString filter = subRip;
    QString path =
        QFileDialog::getSaveFileName(this, tr("Export Subtitles"), QString(),
                                     QStringList{subRip, webVtt, ass}.join(";;"), &filter);
    if (path.isEmpty())
        return;
    // A name without a suffix gets the chosen filter's: "subs" saved as WebVTT becomes "subs.vtt",
    // while "subs.txt" keeps its suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter == webVtt ? QStringLiteral(".vtt")
                : filter == ass  ? QStringLiteral(".ass")
                                 : QStringLiteral(".srt");
    QString error;
    std::vector<subtitles::Skipped> altered;
    if (!subtitlefiles::exportFile(m_editor, path, this, &error, &altered)) {
        QMessageBox::critical(this, tr("Export Subtitles"), error);
        return;
    }
    // Captions whose text was written in a nearer form are listed in the warning's details.
    if (!altered.empty()) {
        QMessageBox box(QMessageBox::Warning, tr("Export Subtitles"),
                        tr("%n caption(s) could not keep their text exactly in this format; "
                           "the file holds the nearest harmless form.",
                           nullptr, int(altered.size())),
                        QMessageBox::Ok, this);
        box.setObjectName(QLatin1String(ObjectName::AlteredCuesBox));
        box.setDetailedText(subtitlefiles::describe(altered, true));
        box.exec();
    }
    statusBar()->showMessage(tr("Exported %1.").arg(QDir::toNativeSeparators(path)));
}

void MainWindow::goToCaption(int index)
{
    // An index with no caption does nothing.
    kxa::KXObjectItem *caption = m_editor->caption(index);
    if (!caption)
        return;
    m_editor->playhead()->seek(m_editor->span(index).start);
    m_editor->playFrame();
    select({caption});
    // Scrolls the timeline so the clip shows with margins of 40 by 10 pixels.
    m_timelineView->ensureVisible(TimelineScene::of(m_editor)->clip(index), 40, 10);
}

void MainWindow::selectNone()
{
    TimelineScene::of(m_editor)->scene()->clearSelection();
    m_editor->canvasScene()->clearSelection();
}

// A press on the canvas without Ctrl starts a new selection there: whatever was selected and is
// no longer shown is dropped, so the selection is what the user sees.
void MainWindow::canvasPressed(Qt::KeyboardModifiers modifiers)
{
    // A Ctrl press adds to the selection, so clips of hidden captions stay selected.
    if (modifiers & Qt::ControlModifier)
        return;
    // One change of the selection for the panels, however many clips leave it.
    const bool syncing = std::exchange(m_syncingSelection, true);
    bool changed = false;
    for (QGraphicsItem *clip : TimelineScene::of(m_editor)->scene()->selectedItems()) {
        kxa::KXObjectItem *shown = m_editor->shownCaption(m_editor->indexOf(clip));
        // A selected clip whose caption has no canvas item, or a hidden one, loses the selection.
        if (!shown || !shown->isVisible()) {
            clip->setSelected(false);
            changed = true;
        }
    }
    m_syncingSelection = syncing;
    // Only the outermost call, and only when a clip changed, mirrors the timeline onto the canvas.
    if (changed && !syncing)
        timelineSelectionChanged();
}

// Delete acts where the user looks: on the canvas the captions shown selected there, on the
// timeline the selected clips, elsewhere both.
void MainWindow::deleteSelection()
{
    QList<int> captions;
    // From a context menu: where it was opened.
    QWidget *focus = m_menuView ? m_menuView.data() : QApplication::focusWidget();
    if (focus && (focus == m_canvasView || m_canvasView->isAncestorOf(focus)))
        captions = selectedIn(m_editor->canvasScene());
    else if (focus && (focus == m_timelineView || m_timelineView->isAncestorOf(focus)))
        captions = selectedIn(TimelineScene::of(m_editor)->scene());
    else if (focus && m_captionList->isAncestorOf(focus))
        captions = m_captionList->selectedCaptions();
    else
        captions = selectedIndexes();
    // The message counts the captions actually removed, the difference between the caption counts
    // before and after.
    const int before = m_editor->captionCount();
    m_editor->removeCaptionsAt(captions);
    const int removed = before - m_editor->captionCount();
    if (removed > 0)
        statusBar()->showMessage(tr("Deleted %n caption(s).", nullptr, removed));
}

void MainWindow::saveAsTemplate()
{
    const QList<int> selected = selectedIndexes();
    // Only a single selected caption can become a template.
    kxa::KXObjectItem *caption =
        selected.size() == 1 ? m_editor->caption(selected.first()) : nullptr;
    if (!caption)
        return;
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("Save Caption as Template"), tr("Name of the template:"),
                              QLineEdit::Normal, caption->dataObject()->name, &ok)
            .trimmed();
    if (!ok || name.isEmpty())
        return;
    QString error;
    if (!m_editor->library()->saveAsTemplate(*caption->dataObject(), name, &error))
        QMessageBox::critical(this, tr("Save Caption as Template"),
                              tr("The template cannot be saved:\n%1").arg(error));
    else
        statusBar()->showMessage(tr("The caption's look is a template in the library now."));
}

void MainWindow::showTime(int time)
{
    // The blocker keeps the slider's valueChanged from seeking back to the time it already shows.
    const QSignalBlocker blocker(m_position);
    m_position->setValue(time);
    // Not while a time is being typed.
    if (!m_timeEdit->hasFocus())
        m_timeEdit->setText(m_editor->timecode(time));
}

void MainWindow::goToTypedTime()
{
    const std::optional<qint32> time = m_editor->parseTime(m_timeEdit->text());
    // Unreadable text leaves the playhead and the focus where they are and names the text in the
    // status bar.
    if (!time) {
        statusBar()->showMessage(
            tr("\"%1\" is no time: hh:mm:ss:ff, hh:mm:ss;ff, hh:mm:ss.mmm, or a number of frames.")
                .arg(m_timeEdit->text()));
        return;
    }
    // The playback keys work again at once.
    m_timelineView->setFocus(Qt::ShortcutFocusReason);
    m_editor->playhead()->seek(*time);
    m_editor->playFrame();
    m_timelineView->followTime(m_editor->currentTime());
}

void MainWindow::showFrameRate()
{
    // A rate missing from the common list is added and sorted by frames per second among them, so
    // the box always holds the current one.
    const FrameRate current = m_editor->frameRate().fraction();
    m_frameRate->clear();
    QList<FrameRate> rates = FrameRate::common();
    if (!rates.contains(current))
        rates.append(current);
    std::sort(rates.begin(), rates.end(),
              [](const FrameRate &a, const FrameRate &b) { return a.fps() < b.fps(); });
    // Whole rates as numbers, the others as their fractions ("30000/1001").
    for (const FrameRate &rate : rates)
        m_frameRate->addItem(rate.label(),
                             rate.isWhole() ? QVariant(rate.num()) : QVariant(rate.toString()));
    // The index is looked up after sorting, so it points at the current rate's entry.
    m_frameRate->setCurrentIndex(rates.indexOf(current));
    showTime(m_editor->currentTime());
}

void MainWindow::projectChanged()
{
    showTemplateInUse();
    // The slider spans 0 to the project's end time.
    m_position->setRange(0, m_editor->endTime());
    showTime(m_editor->currentTime());
}

// The canvas and the timeline select the same captions. A caption the playhead is outside of
// is hidden on the canvas and cannot be selected there; its clip keeps the selection, and the
// caption takes it again when it shows.
void MainWindow::selectionChanged()
{
    // Skips the mirroring when this change is the echo of timelineSelectionChanged; the panel is
    // still refreshed.
    if (!m_syncingSelection) {
        m_syncingSelection = true;
        int first = -1;
        // A caption on its way off the canvas is hidden first.
        for (const int i : shownIndexes()) {
            const bool selected = m_editor->shownCaption(i)->isSelected();
            TimelineScene::of(m_editor)->clip(i)->setSelected(selected);
            // first is the lowest selected index, and the timeline scrolls to its clip.
            if (selected && (first < 0 || i < first))
                first = i;
        }
        if (first >= 0)
            m_timelineView->ensureVisible(TimelineScene::of(m_editor)->clip(first), 8, 0);
        m_syncingSelection = false;
    }
    showProperties();
}

void MainWindow::timelineSelectionChanged()
{
    if (m_syncingSelection)
        return;
    m_syncingSelection = true;
    for (const int i : shownIndexes())
        m_editor->shownCaption(i)->setSelected(TimelineScene::of(m_editor)->clip(i)->isSelected());
    m_syncingSelection = false;
    showProperties();
}

void MainWindow::framePlayed()
{
    // A selected clip whose caption has just come onto the canvas unselected gives the canvas its
    // selection.
    for (const int i : shownIndexes())
        if (TimelineScene::of(m_editor)->clip(i)->isSelected() &&
            !m_editor->shownCaption(i)->isSelected()) {
            timelineSelectionChanged();
            return;
        }
}

void MainWindow::showProperties()
{
    const QList<int> selected = selectedIndexes();
    QList<int> indexes = selected;
    std::sort(indexes.begin(), indexes.end());
    m_captionList->showSelection(indexes);
    // Several selected: the panel shows the first, and its changes reach them all. The first is
    // the one caption selected off the canvas that gets a canvas item, for its panel; it keeps
    // it while the panel shows it.
    kxa::KXObjectItem *first = m_editor->keepCaption(selected.isEmpty() ? -1 : selected.first());
    kxa::KXObjectItem *only = selected.size() == 1 ? first : nullptr;
    m_panelHost->setPanel(first ? first->menuForEdit() : nullptr);
    m_multiEdit->setCaptions(selected);
    if (QWidget *panel = m_panelHost->panel()) {
        // The QPointer makes the spelling callback answer false once the caption item is gone.
        const QPointer<kxa::KXObjectItem> shown(first);
        m_spelling->attach(
            panel->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit")), [shown] {
                // A caption is treated as markup only when its data holds the flag, which defaults
                // to false.
                return shown && shown->dataObject() &&
                       shown->dataObject()
                           ->get_data(kxa::Key::Markup, kxa::Value::boolean(false), false)
                           .toBool();
            });
    }
    // Timing fields and Save as Template are available only for a single caption.
    m_timing->setCaption(only);
    m_timing->setVisible(only != nullptr);
    m_saveAsTemplate->setEnabled(only != nullptr);
    // A panel shown anew joins the window's Tab order at its end.
    if (m_keys)
        m_keys->applyTabOrder();
}

// A clicked clip brings the playhead into its span, so that the canvas and the panel show it.
void MainWindow::clipClicked(int caption)
{
    const kxa::Span span = m_editor->span(caption);
    const int now = m_editor->currentTime();
    // The span ends before end(): with start 100 and end 150, a time of 150 seeks back to 100,
    // while 149 leaves the playhead.
    if (now < span.start || now >= span.end()) {
        m_editor->playhead()->seek(span.start);
        m_editor->playFrame();
    }
}

// Rows selected in the list select their captions; the playhead goes into the first one's span
// so that the canvas and the panel show it.
void MainWindow::listSelectionChanged(const QList<int> &captions)
{
    QList<int> rows;
    // Out-of-range indexes are dropped. With 2 captions, {-1, 3} gives no rows: the selection is
    // cleared and the playhead stays.
    for (int i : captions)
        if (i >= 0 && i < m_editor->captionCount())
            rows << i;
    if (!rows.isEmpty())
        clipClicked(rows.first());
    select(rows);
    if (!rows.isEmpty())
        m_timelineView->ensureVisible(TimelineScene::of(m_editor)->clip(rows.first()), 40, 10);
}

// The captions whose canvas items or clips are selected in scene, in the scene's order.
QList<int> MainWindow::selectedIn(QGraphicsScene *scene) const
{
    QList<int> captions;
    // Items that are not captions have no index and are left out.
    for (QGraphicsItem *item : scene->selectedItems())
        if (const int i = m_editor->indexOf(item); i >= 0)
            captions.append(i);
    return captions;
}

// The captions selected on the canvas or, hidden there, by their clips; no canvas item is made
// for them.
QList<int> MainWindow::selectedIndexes() const
{
    // Canvas captions come first, then timeline ones not yet listed: canvas {2} and timeline {5,
    // 2} give {2, 5}.
    QList<int> captions = selectedIn(m_editor->canvasScene());
    QSet<int> seen(captions.begin(), captions.end());
    for (const int i : selectedIn(TimelineScene::of(m_editor)->scene()))
        if (!seen.contains(i)) {
            seen.insert(i);
            captions.append(i);
        }
    return captions;
}

// The captions shown on the canvas now, by index: hidden ones on their way off it are not.
QList<int> MainWindow::shownIndexes() const
{
    QList<int> shown;
    // Hidden items on the canvas do not count as shown.
    for (QGraphicsItem *item : m_editor->canvasScene()->items())
        if (const int i = m_editor->indexOf(item); i >= 0 && item->isVisible())
            shown.append(i);
    return shown;
}

void MainWindow::select(const QList<kxa::KXObjectItem *> &captions)
{
    QList<int> indexes;
    for (kxa::KXObjectItem *caption : captions)
        indexes.append(m_editor->indexOf(caption));
    select(indexes);
}

void MainWindow::select(const QList<int> &captions)
{
    // The canvas and the panels follow once, not once per clip.
    const bool syncing = std::exchange(m_syncingSelection, true);
    TimelineScene::of(m_editor)->scene()->clearSelection();
    for (const int i : captions)
        if (kxa::KXObjectItem *clip = TimelineScene::of(m_editor)->clip(i))
            clip->setSelected(true);
    m_syncingSelection = syncing;
    if (!syncing)
        timelineSelectionChanged();
}

void MainWindow::insertCaption()
{
    // Over a stretch selected on the waveform the caption takes exactly that stretch.
    kxa::KXObjectItem *caption = m_audio->insertOverRange(selectedTemplate());
    if (!caption)
        caption = m_editor->insertAtPlayhead(selectedTemplate());
    if (!caption)
        return;
    select({caption});
    // Type the caption's text at once.
    editText();
}

void MainWindow::editText()
{
    if (QWidget *panel = m_panelHost->panel())
        if (auto *text = panel->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"))) {
            // The caption's text box gets the focus with all its text selected, so typing replaces
            // it.
            text->setFocus(Qt::ShortcutFocusReason);
            text->selectAll();
        }
}

void MainWindow::duplicateCaptions()
{
    const QList<kxa::KXObjectItem *> copies = m_editor->duplicate(selectedIndexes());
    if (copies.isEmpty())
        return;
    // The copies start later; the playhead goes to the first so that they show.
    m_editor->playhead()->seek(m_editor->span(m_editor->indexOf(copies.first())).start);
    m_editor->playFrame();
    select(copies);
}

void MainWindow::copyCaptions()
{
    QList<int> captions = selectedIndexes();
    // An empty result means nothing to copy, and the clipboard is left as it was.
    const QByteArray bytes = m_editor->copy(captions);
    if (bytes.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setData(CaptionMimeType, bytes);
    // Other programs get the texts in the order they play.
    std::stable_sort(captions.begin(), captions.end(), [this](int a, int b) {
        return m_editor->span(a).start < m_editor->span(b).start;
    });
    QStringList texts;
    for (const int i : qAsConst(captions))
        texts.append(m_editor->text(i));
    // Plain text holds one caption per line, in play order.
    mime->setText(texts.join(QLatin1Char('\n')));
    QApplication::clipboard()->setMimeData(mime);
}

void MainWindow::cutCaptions()
{
    const QList<int> captions = selectedIndexes();
    if (captions.isEmpty())
        return;
    copyCaptions();
    m_editor->removeCaptionsAt(captions, tr("Cut"));
}

void MainWindow::pasteCaptions()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    // Only this program's caption data is pasted; plain text on the clipboard is ignored.
    if (!mime || !mime->hasFormat(CaptionMimeType))
        return;
    const QList<kxa::KXObjectItem *> pasted = m_editor->paste(mime->data(CaptionMimeType));
    // The frame is played before selecting, so pasted captions under the playhead are on the
    // canvas to take the selection.
    m_editor->playFrame();
    select(pasted);
}

void MainWindow::splitCaptions()
{
    // The captions split at the playhead become the new selection.
    select(m_editor->split(selectedIndexes()));
}
