/*
 * Builds the View and Arrange menus on the main window's menu bar and a zoom label in its status
 * bar, all for one canvas view. Zoom, fit and safe-frame actions call the view directly. The align
 * and distribute actions pass the canvas's selected captions and the canvas item's scene rectangle
 * to the align functions when triggered. Their enabled state is recomputed on every scene
 * selection change.
 */
#include "host/window/canvasmenus.h"

#include "host/edit/align.h"
#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/window/objectnames.h"
#include "host/window/translate.h"
#include "kxalib/kxobjectitem.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace {

using windowroom::tr;

// Only actions given keys are added to the window, with Qt::WindowShortcut, so their shortcuts
// work anywhere in it.
QAction *addAction(QMainWindow *window, QMenu *menu, const char *name, const QString &text,
                   const QList<QKeySequence> &keys = {})
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    if (!keys.isEmpty()) {
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    return action;
}

// Turns the view's selected captions into the base-class list that the align functions take.
QList<kxa::ObjectItem *> selection(CanvasView *view)
{
    QList<kxa::ObjectItem *> items;
    for (kxa::KXObjectItem *caption : view->selectedCaptions())
        items.append(caption);
    return items;
}

} // namespace

void addCanvasMenus(QMainWindow *window, Editor *editor, CanvasView *view)
{
    QMenu *viewMenu = window->menuBar()->addMenu(tr("&View"));
    viewMenu->setObjectName(QLatin1String(ObjectName::ViewMenu));
    // Ctrl+= is appended to the platform's zoom-in bindings only when they lack it, so it is never
    // listed twice.
    QList<QKeySequence> zoomInKeys = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    if (!zoomInKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)))
        zoomInKeys << QKeySequence(Qt::CTRL | Qt::Key_Equal);
    QObject::connect(
        addAction(window, viewMenu, ObjectName::ZoomInAction, tr("Zoom &In"), zoomInKeys),
        &QAction::triggered, view, &CanvasView::zoomIn);
    QObject::connect(addAction(window, viewMenu, ObjectName::ZoomOutAction, tr("Zoom &Out"),
                               QKeySequence::keyBindings(QKeySequence::ZoomOut)),
                     &QAction::triggered, view, &CanvasView::zoomOut);
    QObject::connect(addAction(window, viewMenu, ObjectName::ZoomFitAction,
                               tr("&Fit Canvas to View"), {QKeySequence(Qt::CTRL | Qt::Key_0)}),
                     &QAction::triggered, view, &CanvasView::fitToView);
    QObject::connect(addAction(window, viewMenu, ObjectName::ActualSizeAction,
                               tr("&Actual Size (100 %)"), {QKeySequence(Qt::CTRL | Qt::Key_1)}),
                     &QAction::triggered, view, &CanvasView::showActualSize);
    viewMenu->addSeparator();
    QAction *actionSafe =
        addAction(window, viewMenu, ObjectName::ActionSafeAction, tr("A&ction-Safe Frame"));
    actionSafe->setCheckable(true);
    // Starts from the view's current state; from then on, toggling drives the view.
    actionSafe->setChecked(view->showsActionSafe());
    QObject::connect(actionSafe, &QAction::toggled, view, &CanvasView::setShowActionSafe);
    QAction *titleSafe =
        addAction(window, viewMenu, ObjectName::TitleSafeAction, tr("&Title-Safe Frame"));
    titleSafe->setCheckable(true);
    titleSafe->setChecked(view->showsTitleSafe());
    QObject::connect(titleSafe, &QAction::toggled, view, &CanvasView::setShowTitleSafe);

    QMenu *arrange = window->menuBar()->addMenu(tr("&Arrange"));
    arrange->setObjectName(QLatin1String(ObjectName::ArrangeMenu));
    QList<QAction *> aligners;
    const std::pair<const char *, align::Edge> edges[] = {
        {ObjectName::AlignLeftAction, align::Edge::Left},
        {ObjectName::AlignCenterAction, align::Edge::HCenter},
        {ObjectName::AlignRightAction, align::Edge::Right},
        {ObjectName::AlignTopAction, align::Edge::Top},
        {ObjectName::AlignMiddleAction, align::Edge::VCenter},
        {ObjectName::AlignBottomAction, align::Edge::Bottom}};
    for (const auto &[name, edge] : edges) {
        // The separator splits the horizontal edges from the vertical ones.
        if (edge == align::Edge::Top)
            arrange->addSeparator();
        QAction *a = addAction(window, arrange, name, align::stepName(edge));
        // edge = edge copies the binding, because C++17 lambdas cannot capture structured
        // bindings. The selection is read when the action fires, not when the menu is built.
        QObject::connect(a, &QAction::triggered, view, [editor, view, edge = edge] {
            align::alignItems(editor->model(), selection(view), edge,
                              editor->canvasItem()->mapRectToScene(editor->canvasItem()->rect()));
        });
        aligners << a;
    }
    arrange->addSeparator();
    QList<QAction *> distributors;
    const std::pair<const char *, align::Axis> axes[] = {
        {ObjectName::DistributeHorizontallyAction, align::Axis::Horizontal},
        {ObjectName::DistributeVerticallyAction, align::Axis::Vertical}};
    for (const auto &[name, axis] : axes) {
        QAction *a = addAction(window, arrange, name, align::stepName(axis));
        QObject::connect(a, &QAction::triggered, view, [editor, view, axis = axis] {
            align::distribute(editor->model(), selection(view), axis,
                              editor->canvasItem()->mapRectToScene(editor->canvasItem()->rect()));
        });
        distributors << a;
    }
    // Aligning needs at least one selected caption, distributing at least three. The lambda runs
    // once now and again on every scene selection change.
    auto enable = [view, aligners, distributors] {
        const int selected = view->selectedCaptions().size();
        for (QAction *a : aligners)
            a->setEnabled(selected >= 1);
        for (QAction *a : distributors)
            a->setEnabled(selected >= 3);
    };
    // The view is the context object, so the connection ends when the view is destroyed.
    QObject::connect(editor->canvasScene(), &QGraphicsScene::selectionChanged, view, enable);
    enable();

    auto *zoomLabel = new QLabel(window);
    zoomLabel->setObjectName(QLatin1String(ObjectName::ZoomLabel));
    zoomLabel->setToolTip(tr("Canvas zoom: Ctrl + wheel, Ctrl+0 fits, Ctrl+1 shows 100 %"));
    // The factor is shown as a rounded percent: 1.0 shows "Zoom 100 %", and 1.255 gives
    // qRound(125.5) = 126.
    auto showZoom = [zoomLabel](qreal factor) {
        zoomLabel->setText(tr("Zoom %1 %").arg(qRound(factor * 100)));
    };
    QObject::connect(view, &CanvasView::zoomChanged, zoomLabel, showZoom);
    // Shows the zoom level the view starts with.
    showZoom(view->zoom());
    window->statusBar()->addPermanentWidget(zoomLabel);
}
