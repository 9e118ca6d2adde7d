#include "host/window/mainwindow.h"

#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/timeline/timelineview.h"
#include "host/window/libraryview.h"
#include "kxalib/kxobjectitem.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {
const QString FileFilter = QObject::tr("Caption projects (*.textitem);;All files (*)");
}

MainWindow::MainWindow(Editor *editor, QWidget *parent) : QMainWindow(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("mainWindow"));
    m_canvasView = new CanvasView(editor, this);
    setCentralWidget(m_canvasView);

    // Timeline with the transport above it.
    auto *timelinePane = new QWidget(this);
    auto *timelineLayout = new QVBoxLayout(timelinePane);
    timelineLayout->setContentsMargins(4, 4, 4, 4);
    auto *transport = new QHBoxLayout;
    m_play = new QToolButton(timelinePane);
    m_play->setObjectName(QStringLiteral("playButton"));
    m_play->setCheckable(true);
    m_play->setText(tr("Play"));
    m_play->setShortcut(Qt::Key_Space);
    m_position = new QSlider(Qt::Horizontal, timelinePane);
    m_position->setObjectName(QStringLiteral("positionSlider"));
    m_timeLabel = new QLabel(timelinePane);
    m_timeLabel->setMinimumWidth(90);
    auto *zoom = new QSlider(Qt::Horizontal, timelinePane);
    zoom->setObjectName(QStringLiteral("zoomSlider"));
    zoom->setRange(-40, 60);
    zoom->setMaximumWidth(140);
    zoom->setToolTip(tr("Timeline zoom (Ctrl + wheel)"));
    transport->addWidget(m_play);
    transport->addWidget(m_position, 1);
    transport->addWidget(m_timeLabel);
    transport->addWidget(new QLabel(tr("Zoom"), timelinePane));
    transport->addWidget(zoom);
    timelineLayout->addLayout(transport);
    m_timelineView = new TimelineView(editor, timelinePane);
    timelineLayout->addWidget(m_timelineView);
    auto *timelineDock = new QDockWidget(tr("Timeline"), this);
    timelineDock->setObjectName(QStringLiteral("timelineDock"));
    timelineDock->setWidget(timelinePane);
    addDockWidget(Qt::BottomDockWidgetArea, timelineDock);

    m_libraryView = new LibraryView(editor, this);
    auto *libraryDock = new QDockWidget(tr("Library"), this);
    libraryDock->setObjectName(QStringLiteral("libraryDock"));
    libraryDock->setWidget(m_libraryView);
    libraryDock->setMinimumWidth(150);
    addDockWidget(Qt::LeftDockWidgetArea, libraryDock);

    m_propertiesDock = new QDockWidget(tr("Properties"), this);
    m_propertiesDock->setObjectName(QStringLiteral("propertiesDock"));
    m_propertiesDock->setMinimumWidth(420);
    addDockWidget(Qt::RightDockWidgetArea, m_propertiesDock);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    QAction *newAction =
        file->addAction(tr("&New"), this, &MainWindow::newProject, QKeySequence::New);
    newAction->setObjectName(QStringLiteral("newAction"));
    file->addAction(tr("&Open..."), this, &MainWindow::openProject, QKeySequence::Open);
    file->addAction(tr("&Save"), this, &MainWindow::saveProject, QKeySequence::Save);
    file->addAction(tr("Save &As..."), this, &MainWindow::saveProjectAs, QKeySequence::SaveAs);
    file->addSeparator();
    file->addAction(tr("&Quit"), this, &QWidget::close, QKeySequence::Quit);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    QAction *undo = editor->undoStack()->createUndoAction(this, tr("&Undo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = editor->undoStack()->createRedoAction(this, tr("&Redo"));
    redo->setShortcut(QKeySequence::Redo);
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    QAction *remove =
        edit->addAction(tr("&Delete"), this, &MainWindow::deleteSelection, QKeySequence::Delete);
    remove->setObjectName(QStringLiteral("deleteAction"));
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_canvasView->addAction(remove);
    m_timelineView->addAction(remove);

    QToolBar *tools = addToolBar(tr("Edit"));
    tools->setObjectName(QStringLiteral("editToolBar"));
    tools->addAction(undo);
    tools->addAction(redo);

    m_timer.setInterval(1000 / Editor::FramesPerSecond);
    connect(&m_timer, &QTimer::timeout, this, &MainWindow::tick);
    connect(m_play, &QToolButton::toggled, this, &MainWindow::setPlaying);
    connect(m_position, &QSlider::valueChanged, this, [this](int t) {
        if (t != m_editor->currentTime()) {
            m_editor->seek(t);
            m_editor->playFrame();
        }
    });
    connect(zoom, &QSlider::valueChanged, this,
            [this](int v) { m_timelineView->setZoom(std::pow(2.0, v / 10.0)); });
    connect(editor, &Editor::timeChanged, this, &MainWindow::showTime);
    connect(editor, &Editor::projectChanged, this, &MainWindow::projectChanged);
    connect(editor->canvasScene(), &QGraphicsScene::selectionChanged, this,
            &MainWindow::selectionChanged);
    connect(editor->timelineScene(), &QGraphicsScene::selectionChanged, this, [this] {
        const auto selected = m_editor->timelineScene()->selectedItems();
        if (selected.size() != 1)
            return;
        if (kxa::KXObjectItem *caption = m_editor->caption(m_editor->indexOf(selected.first()))) {
            m_editor->canvasScene()->clearSelection();
            caption->setSelected(true);
        }
    });
    connect(editor->undoStack(), &QUndoStack::cleanChanged, this,
            [this](bool clean) { setWindowModified(!clean); });

    statusBar()->showMessage(
        tr("Drag a template from the library onto the canvas to add a caption."));
    projectChanged();
    setFilePath(QString());
}

MainWindow::~MainWindow()
{
    // The property panel belongs to the module and lives on after this window.
    if (m_panel) {
        m_panel->hide();
        m_panel->setParent(nullptr);
    }
}

void MainWindow::setFilePath(const QString &path)
{
    m_path = path;
    setWindowFilePath(path.isEmpty() ? tr("untitled.textitem") : path);
    setWindowTitle(tr("%1[*] - TextItem").arg(QFileInfo(windowFilePath()).fileName()));
}

void MainWindow::setPlaying(bool on)
{
    if (on == m_timer.isActive())
        return;
    if (on) {
        if (m_editor->currentTime() >= m_editor->endTime())
            m_editor->seek(0);
        m_timer.start();
    } else {
        m_timer.stop();
    }
    m_play->setChecked(on);
    m_play->setText(on ? tr("Pause") : tr("Play"));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

void MainWindow::newProject()
{
    if (!maybeSave())
        return;
    m_editor->newProject();
    setFilePath(QString());
}

void MainWindow::openProject()
{
    if (!maybeSave())
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open project"), QString(), FileFilter);
    if (path.isEmpty())
        return;
    QString error;
    if (!m_editor->open(path, &error)) {
        QMessageBox::critical(this, tr("Open project"),
                              tr("%1 is not a caption project this editor can open.\n\n%2")
                                  .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    setFilePath(path);
}

bool MainWindow::saveProject()
{
    if (m_path.isEmpty())
        return saveProjectAs();
    QString error;
    if (!m_editor->save(m_path, &error)) {
        QMessageBox::critical(
            this, tr("Save project"),
            tr("Cannot save %1:\n%2").arg(QDir::toNativeSeparators(m_path), error));
        return false;
    }
    m_editor->undoStack()->setClean();
    return true;
}

bool MainWindow::saveProjectAs()
{
    QString path = QFileDialog::getSaveFileName(this, tr("Save project"), m_path, FileFilter);
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".textitem");
    setFilePath(path);
    return saveProject();
}

bool MainWindow::maybeSave()
{
    if (m_editor->undoStack()->isClean())
        return true;
    const auto answer = QMessageBox::question(
        this, tr("Unsaved changes"), tr("Save the changes to this project first?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Save)
        return saveProject();
    return answer == QMessageBox::Discard;
}

void MainWindow::deleteSelection()
{
    const auto selected = m_editor->canvasScene()->selectedItems();
    // Only the editor's own captions are typed items; anything else selected is left alone.
    for (QGraphicsItem *item : selected)
        if (kxa::KXObjectItem *caption = m_editor->caption(m_editor->indexOf(item)))
            m_editor->removeCaption(caption);
}

void MainWindow::tick()
{
    if (m_editor->currentTime() >= m_editor->endTime()) {
        setPlaying(false);
        return;
    }
    m_editor->seek(m_editor->currentTime() + 1);
    m_editor->playFrame();
}

void MainWindow::showTime(int time)
{
    const QSignalBlocker blocker(m_position);
    m_position->setValue(time);
    const int fps = Editor::FramesPerSecond;
    m_timeLabel->setText(QStringLiteral("%1:%2.%3")
                             .arg(time / fps / 60)
                             .arg(time / fps % 60, 2, 10, QLatin1Char('0'))
                             .arg(time % fps, 2, 10, QLatin1Char('0')));
}

void MainWindow::projectChanged()
{
    m_position->setRange(0, m_editor->endTime());
    showTime(m_editor->currentTime());
}

void MainWindow::selectionChanged()
{
    const auto selected = m_editor->canvasScene()->selectedItems();
    kxa::KXObjectItem *caption =
        selected.size() == 1 ? m_editor->caption(m_editor->indexOf(selected.first())) : nullptr;
    QWidget *panel = caption ? caption->menuForEdit() : nullptr;
    if (panel && panel != m_propertiesDock->widget()) {
        m_propertiesDock->setWidget(panel);
        m_panel = panel;
    }
    if (m_panel)
        m_panel->setVisible(panel != nullptr);
}
