/*
 * Adds keyboard control to three views: the canvas, the timeline and the library. It filters their
 * key presses, so arrows move the selection and Enter edits a caption or inserts a template, and
 * it draws a ring on the view that has the focus. F6 and Shift+F6 move the focus between the areas
 * given to setAreas(). applyTabOrder() chains the Tab stops of the blocks given to setTabBlocks()
 * in their order. Caption steps use a cached order by start and track, which projectChanged and
 * spanChanged mark as stale.
 */
#include "host/window/keyboardmodel.h"

#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/window/libraryview.h"
#include "host/window/objectnames.h"
#include "kxalib/kxobjectitem.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <algorithm>
#include <tuple>

namespace {

// A frame in the highlight colour over the edge of a view while it has the focus; the views
// draw nothing of their own to show it.
class FocusRing final : public QWidget
{
public:
    // The ring is a child laid over the view and watches the view's events. It lets mouse events
    // through, so clicks still reach the view.
    explicit FocusRing(QWidget *view) : QWidget(view), m_view(view)
    {
        setObjectName(QLatin1String(ObjectName::FocusRing));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
        case QEvent::Show:
            // Each focus, size or show event fits the ring to the view again. Raising it keeps it
            // above the view's other children.
            setGeometry(m_view->rect());
            setVisible(m_view->hasFocus());
            raise();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Highlight), Width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // A pen is centred on the line it draws, so the rectangle is inset by half the width to
        // keep all 3 pixels inside. On a 100 by 50 ring, it runs from 1.5,1.5 to 98.5,48.5.
        painter.drawRect(
            QRectF(rect()).adjusted(Width / 2.0, Width / 2.0, -Width / 2.0, -Width / 2.0));
    }

private:
    static constexpr int Width = 3;
    QWidget *m_view;
};

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Left and Up go back, Right and Down forward; 0 for any other key.
int direction(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return -1;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return 1;
    default:
        return 0;
    }
}

// The widgets Tab stops at inside block, in the window's present order.
QVector<QWidget *> tabStops(QWidget *block)
{
    QVector<QWidget *> stops;
    if (!block)
        return stops;
    auto takesTab = [](QWidget *w) {
        // A widget with a focus proxy passes its focus on, so only the widget without one counts
        // as a stop.
        return !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    };
    if (takesTab(block))
        stops << block;
    // Walks the focus chain once round from the block, keeping only its descendants; the contains
    // check keeps each widget once.
    for (QWidget *w = block->nextInFocusChain(); w && w != block; w = w->nextInFocusChain())
        if (block->isAncestorOf(w) && takesTab(w) && !stops.contains(w))
            stops << w;
    return stops;
}

} // namespace

KeyboardModel::KeyboardModel(Editor *editor, QMainWindow *window, CanvasView *canvas,
                             TimelineView *timeline, LibraryView *library)
    : QObject(window), m_editor(editor), m_window(window), m_canvas(canvas), m_timeline(timeline),
      m_library(library)
{
    setObjectName(QLatin1String(ObjectName::KeyboardModel));
    // StrongFocus lets a click or Tab give these views the focus, which their key presses need in
    // order to reach this filter.
    for (QWidget *view : {static_cast<QWidget *>(canvas), static_cast<QWidget *>(timeline),
                          static_cast<QWidget *>(library)}) {
        view->installEventFilter(this);
        view->setFocusPolicy(Qt::StrongFocus);
        new FocusRing(view);
    }
    auto invalidate = [this] { m_timeOrderValid = false; };
    connect(editor, &Editor::projectChanged, this, invalidate);
    connect(editor, &Editor::spanChanged, this, invalidate);

    auto *next = new QAction(tr("Next Area"), window);
    next->setObjectName(QLatin1String(ObjectName::NextAreaAction));
    next->setShortcut(Qt::Key_F6);
    next->setShortcutContext(Qt::WindowShortcut);
    connect(next, &QAction::triggered, this, [this] { cycleAreas(true); });
    window->addAction(next);
    auto *previous = new QAction(tr("Previous Area"), window);
    previous->setObjectName(QLatin1String(ObjectName::PreviousAreaAction));
    previous->setShortcut(Qt::SHIFT | Qt::Key_F6);
    previous->setShortcutContext(Qt::WindowShortcut);
    connect(previous, &QAction::triggered, this, [this] { cycleAreas(false); });
    window->addAction(previous);
}

void KeyboardModel::setAreas(const QVector<Area> &areas)
{
    m_areas = areas;
    // A dock behind another's tab is only moved out of sight, and its controls would still
    // take the focus: they hide with their tab.
    for (const Area &a : areas)
        if (auto *dock = qobject_cast<QDockWidget *>(a.area.data()); dock && dock->widget()) {
            // The dock's inner widget follows the dock's visibility, so a dock behind a tab leaves
            // no focusable controls shown.
            connect(dock, &QDockWidget::visibilityChanged, dock->widget(), &QWidget::setVisible);
        }
}

void KeyboardModel::cycleAreas(bool forward)
{
    const int n = m_areas.size();
    if (n == 0)
        return;
    QWidget *focus = QApplication::focusWidget();
    int at = -1;
    // at becomes the last area that holds the focus, or stays -1 when none does.
    for (int i = 0; i < n && focus; ++i)
        if (m_areas[i].area && (m_areas[i].area == focus || m_areas[i].area->isAncestorOf(focus)))
            at = i;
    for (int k = 1; k <= n; ++k) {
        // Example: with 4 areas and at 2, going forward tries 3, then 0, 1 and 2. With no current
        // area, going forward starts at 0 and going back starts at the last area.
        const int i = ((at < 0 ? (forward ? -1 : 0) : at) + (forward ? k : -k) + n) % n;
        const Area &a = m_areas[i];
        auto *dock = qobject_cast<QDockWidget *>(a.area.data());
        // Hidden areas are passed over, and so are docks whose widget the connection in setAreas()
        // has hidden.
        if (!a.area || !a.area->isVisible() ||
            (dock && dock->widget() && !dock->widget()->isVisible()))
            continue;
        // The area's chosen target is used when it is shown; otherwise the first visible, enabled
        // Tab stop is used. An area with neither is passed over.
        QWidget *target = a.target && a.target->isVisible() ? a.target.data() : nullptr;
        if (!target)
            for (QWidget *w : tabStops(a.area))
                if (w->isVisible() && w->isEnabled()) {
                    target = w;
                    break;
                }
        if (!target)
            continue;
        target->setFocus(Qt::ShortcutFocusReason);
        return;
    }
}

void KeyboardModel::setTabBlocks(const QVector<QWidget *> &blocks)
{
    m_blocks.clear();
    for (QWidget *w : blocks)
        m_blocks << w;
}

void KeyboardModel::applyTabOrder()
{
    QVector<QWidget *> order;
    for (const QPointer<QWidget> &block : qAsConst(m_blocks))
        for (QWidget *w : tabStops(block))
            if (!order.contains(w))
                order << w;
    // Chaining each stop to the one before it makes Tab visit the blocks in their given order.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

const QVector<int> &KeyboardModel::captionsInTimeOrder() const
{
    // The order is also rebuilt when the caption count no longer matches, even if no signal marked
    // it stale.
    if (!m_timeOrderValid || m_timeOrder.size() != m_editor->captionCount()) {
        m_timeOrder.resize(m_editor->captionCount());
        std::vector<std::tuple<qint32, quint32, int>> keys;
        keys.reserve(size_t(m_timeOrder.size()));
        for (int i = 0; i < m_timeOrder.size(); ++i) {
            const kxa::Span span = m_editor->span(i);
            // Sorting these tuples orders the captions by start, then by track, then by index, so
            // equal starts always come out in the same order.
            keys.emplace_back(span.start, span.track, i);
        }
        std::sort(keys.begin(), keys.end());
        for (int i = 0; i < m_timeOrder.size(); ++i)
            m_timeOrder[i] = std::get<2>(keys[size_t(i)]);
        m_timeOrderValid = true;
    }
    return m_timeOrder;
}

QVector<int> KeyboardModel::shownCaptions() const
{
    QVector<int> shown;
    for (int i : captionsInTimeOrder())
        if (kxa::KXObjectItem *caption = m_editor->shownCaption(i); caption && caption->isVisible())
            shown << i;
    return shown;
}

int KeyboardModel::currentCaption(const QWidget *view) const
{
    QGraphicsScene *scene =
        view == m_canvas ? m_editor->canvasScene() : TimelineScene::of(m_editor)->scene();
    int best = -1;
    for (QGraphicsItem *item : scene->selectedItems()) {
        const int i = m_editor->indexOf(item);
        if (i < 0)
            continue;
        // With several captions selected, the current one is the earliest by start, then the
        // lowest track.
        if (best < 0 || std::make_pair(m_editor->span(i).start, m_editor->span(i).track) <
                            std::make_pair(m_editor->span(best).start, m_editor->span(best).track))
            best = i;
    }
    return best;
}

int KeyboardModel::currentTemplate() const
{
    const auto selected = m_editor->libraryScene()->selectedItems();
    for (int i = 0; i < m_editor->templateCount(); ++i)
        if (selected.contains(m_editor->templateTile(i)))
            return i;
    return -1;
}

void KeyboardModel::chooseTemplate(int i)
{
    kxa::KXObjectItem *tile = m_editor->templateTile(i);
    if (!tile)
        return;
    m_editor->libraryScene()->clearSelection();
    tile->setSelected(true);
    m_library->ensureVisible(tile, 4, 4);
}

int KeyboardModel::step(const QVector<int> &list, int current, bool forward)
{
    if (list.isEmpty())
        return -1;
    const int at = list.indexOf(current);
    // A current caption not in the list, including -1, gives the first caption going forward and
    // the last going back.
    if (at < 0)
        return forward ? list.first() : list.last();
    // Steps stop at the ends and do not wrap: from the last of 5, forward stays at index 4.
    return list[qBound(0, at + (forward ? 1 : -1), int(list.size()) - 1)];
}

bool KeyboardModel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is dropped, so keypad Enter and keypad arrows match the plain-key checks
    // below.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (watched == m_canvas)
        return canvasKey(key->key(), modifiers);
    if (watched == m_timeline)
        return timelineKey(key->key(), modifiers);
    if (watched == m_library)
        return libraryKey(key->key(), modifiers);
    return false;
}

bool KeyboardModel::canvasKey(int key, Qt::KeyboardModifiers modifiers)
{
    const int current = currentCaption(m_canvas);
    // Enter with nothing selected is not taken, so the view still receives it.
    if (isEnter(key) && modifiers == Qt::NoModifier) {
        if (current < 0)
            return false;
        edit(current);
        return true;
    }
    const int dir = direction(key);
    // Plain arrows nudge a selected caption.
    if (dir == 0 ||
        !(modifiers == Qt::ControlModifier || (modifiers == Qt::NoModifier && current < 0)))
        return false;
    const int to = step(shownCaptions(), current, dir > 0);
    if (to >= 0 && to != current)
        select(to);
    return true;
}

bool KeyboardModel::timelineKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::NoModifier)
        return false;
    const int current = currentCaption(m_timeline);
    if (isEnter(key)) {
        if (current < 0)
            return false;
        edit(current);
        return true;
    }
    const int dir = direction(key);
    if (dir == 0)
        return false;
    int to = -1;
    if (current < 0) {
        // Nothing selected: the first caption from the playhead on.
        for (int i : captionsInTimeOrder())
            if (m_editor->span(i).end() > m_editor->currentTime()) {
                to = i;
                break;
            }
        if (to < 0)
            to = step(captionsInTimeOrder(), -1, false);
    } else {
        to = step(captionsInTimeOrder(), current, dir > 0);
    }
    if (to >= 0 && to != current)
        select(to);
    return true;
}

bool KeyboardModel::libraryKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::NoModifier)
        return false;
    const int current = currentTemplate();
    if (isEnter(key)) {
        if (current < 0)
            return false;
        insertFrom(current);
        return true;
    }
    const int dir = direction(key);
    if (dir == 0)
        return false;
    const int n = m_editor->templateCount();
    // The arrow is still consumed when the library has no templates.
    if (n == 0)
        return true;
    // With nothing selected, either arrow picks the first template; otherwise the step is clamped,
    // so Left on template 0 changes nothing.
    const int to = current < 0 ? 0 : qBound(0, current + dir, n - 1);
    if (to != current)
        chooseTemplate(to);
    return true;
}
