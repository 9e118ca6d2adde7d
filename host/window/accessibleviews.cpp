/*
 * Presents the canvas, timeline and library views to assistive technology as lists of captions,
 * clips or templates. A factory, installed once, gives each of the three view classes a
 * ViewAccessible, whose children are ItemAccessible objects made on demand, one per place in the
 * list. An item stores only its place and resolves its caption or template index again on every
 * query through the KeyboardModel, so when the list shrinks the item becomes invalid. install
 * records each view's model in a shared table, removes the entry when the view is destroyed, and
 * ties scene selection changes and undo stack moves to Selection, Focus and NameChanged events.
 * Until install has run for a view, that view reports no children.
 */
#include "host/window/accessibleviews.h"

#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/project/timecode.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/window/keyboardmodel.h"
#include "host/window/libraryview.h"
#include "host/window/translate.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QHash>
#include <QPointer>
#include <QUndoStack>
#include <QWindow>

namespace {

// Which view an interface stands for; it decides the list, how an item is found in its scene, and
// which actions are offered.
enum class Kind { Canvas, Timeline, Library };

struct Entry
{
    // Becomes null if the model is destroyed, and lookups then behave as for a view never
    // installed.
    QPointer<KeyboardModel> model;
};

QHash<const QObject *, Entry> &views()
{
    // Keyed by the view widget; filled by install and emptied entry by entry as views are
    // destroyed.
    static QHash<const QObject *, Entry> entries;
    return entries;
}

QString translated(const char *text)
{
    return windowroom::tr(text);
}

// The captions (or templates) a view lists, in its order.
QVector<int> listed(const KeyboardModel *model, Kind kind)
{
    switch (kind) {
    case Kind::Canvas:
        return model->shownCaptions();
    case Kind::Timeline:
        return model->captionsInTimeOrder();
    case Kind::Library:
        break;
    }
    // The library lists every template in index order: with three templates, [0, 1, 2].
    QVector<int> all(model->editor()->templateCount());
    for (int i = 0; i < all.size(); ++i)
        all[i] = i;
    return all;
}

// One caption, clip or template of a view, by its place in the view's list.
class ItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // position is a place in the view's list, not a caption index.
    ItemAccessible(QWidget *view, KeyboardModel *model, Kind kind, int position)
        : m_view(view), m_model(model), m_kind(kind), m_position(position)
    {
    }

    // Valid only while the view and the model live and the position still falls inside the list.
    bool isValid() const override { return m_view && m_model && index() >= 0; }
    // No QObject stands behind an item; it is reached through its parent view.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    // Items are leaves of the tree.
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        const int i = index();
        if (i < 0)
            return QString();
        Editor *editor = m_model->editor();
        // A template answers only its name and description.
        if (m_kind == Kind::Library) {
            if (t == QAccessible::Name)
                return editor->templateTile(i)->dataObject()->name;
            if (t == QAccessible::Description)
                return translated("Template: Enter inserts a caption from it at the playhead");
            return QString();
        }
        const kxa::Span span = editor->span(i);
        const FrameRate &fps = editor->frameRate();
        switch (t) {
        case QAccessible::Name:
            // Read as one line: the caption's lines joined, then when it plays.
            return translated("%1, %2 to %3")
                .arg(editor->text(i).simplified(),
                     timecode::format(span.start, fps, editor->timecodeStyle()),
                     timecode::format(span.end(), fps, editor->timecodeStyle()));
        case QAccessible::Description:
            // Places and tracks are shown from 1: position 0 of a five-caption list on track 0
            // reads "Caption 1 of 5, track 1".
            return translated("Caption %1 of %2, track %3")
                .arg(m_position + 1)
                .arg(listed(m_model, m_kind).size())
                .arg(span.track + 1);
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        const QGraphicsItem *item = graphicsItem();
        auto *view = qobject_cast<QGraphicsView *>(m_view.data());
        if (!item || !view)
            return QRect();
        // The item's scene bounds are mapped to view and then to global screen coordinates through
        // the viewport; a missing item or a widget that is not a graphics view gives an empty
        // rectangle.
        const QRect inView = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
        return QRect(view->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        const QGraphicsItem *item = graphicsItem();
        if (!item)
            return s;
        s.selected = item->isSelected();
        const int current =
            m_kind == Kind::Library ? m_model->currentTemplate() : m_model->currentCaption(m_view);
        // Focused only when the view has keyboard focus and the model's current caption or
        // template is this item's.
        s.focused = m_view->hasFocus() && current == index();
        auto *view = qobject_cast<QGraphicsView *>(m_view.data());
        // Marked offscreen when the item's mapped bounds miss the viewport entirely, such as a
        // clip scrolled out of the timeline.
        if (view && !view->viewport()->rect().intersects(
                        view->mapFromScene(item->sceneBoundingRect()).boundingRect()))
            s.offscreen = true;
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered; any other type gives null.
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override
    {
        // Templates offer select and insert; captions and clips offer select, edit and play.
        if (m_kind == Kind::Library)
            return {SelectAction(), InsertAction()};
        return {SelectAction(), EditAction(), PlayAction()};
    }
    QString localizedActionName(const QString &name) const override
    {
        if (name == SelectAction())
            return translated("Select");
        if (name == EditAction())
            return translated("Edit Text");
        if (name == PlayAction())
            return translated("Play from Here");
        if (name == InsertAction())
            return translated("Insert Caption at Playhead");
        return QString();
    }
    QString localizedActionDescription(const QString &name) const override
    {
        // The description is the same text as the localized name.
        return localizedActionName(name);
    }
    void doAction(const QString &name) override
    {
        // The index is resolved again, so an item whose place has left the list does nothing.
        const int i = index();
        if (i < 0)
            return;
        if (m_kind == Kind::Library) {
            if (name == SelectAction())
                m_model->chooseTemplate(i);
            else if (name == InsertAction())
                m_model->insertFrom(i);
            return;
        }
        if (name == SelectAction())
            m_model->select(i);
        else if (name == EditAction())
            m_model->edit(i);
        else if (name == PlayAction())
            m_model->playFrom(i);
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        // Return is reported for edit and insert only; the other actions list no key.
        if (name == EditAction() || name == InsertAction())
            return {QStringLiteral("Return")};
        return {};
    }

    // These fixed identifiers are what doAction compares against; localizedActionName turns them
    // into shown text.
    static QString SelectAction() { return QStringLiteral("select"); }
    static QString EditAction() { return QStringLiteral("edit"); }
    static QString PlayAction() { return QStringLiteral("play from here"); }
    static QString InsertAction() { return QStringLiteral("insert"); }

private:
    // The caption's or template's index; -1 when the view lists fewer now.
    int index() const
    {
        if (!m_model)
            return -1;
        const QVector<int> list = listed(m_model, m_kind);
        // With a three-entry list, position 3 gives -1.
        return m_position < list.size() ? list[m_position] : -1;
    }
    QGraphicsItem *graphicsItem() const
    {
        const int i = index();
        if (i < 0)
            return nullptr;
        Editor *editor = m_model->editor();
        switch (m_kind) {
        case Kind::Canvas:
            return editor->shownCaption(i);
        case Kind::Timeline:
            // Timeline items are the clips of the editor's TimelineScene.
            return TimelineScene::of(editor)->clip(i);
        case Kind::Library:
            return editor->templateTile(i);
        }
        return nullptr;
    }

    QPointer<QWidget> m_view;
    QPointer<KeyboardModel> m_model;
    Kind m_kind;
    int m_position;
};

// A view as a list of its captions, clips or templates.
class ViewAccessible final : public QAccessibleWidget
{
public:
    ViewAccessible(QWidget *view, Kind kind)
        : QAccessibleWidget(view, QAccessible::List), m_kind(kind)
    {
    }
    ~ViewAccessible() override
    {
        // Unregisters and deletes every item interface this view created.
        for (QAccessible::Id id : qAsConst(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        KeyboardModel *model = this->model();
        return model ? listed(model, m_kind).size() : 0;
    }
    QAccessibleInterface *child(int position) const override
    {
        // Checked against the list as it is now, which may have shrunk since the item was first
        // made.
        if (position < 0 || position >= childCount())
            return nullptr;
        // One registered id is cached per position, so repeated queries return the same interface;
        // an absent position yields a zero id, taken as none.
        if (QAccessible::Id id = m_children.value(position))
            return QAccessible::accessibleInterface(id);
        auto *item = new ItemAccessible(widget(), model(), m_kind, position);
        // The new item is registered with Qt's accessibility cache for its id, and stays until
        // this view's destructor deletes it.
        m_children.insert(position, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Only positions already asked for are in the cache; any other interface gives -1.
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const int n = childCount();
        // Tests every item in list order, creating interfaces as it goes, and returns the first
        // whose screen rectangle holds the point.
        for (int i = 0; i < n; ++i)
            if (QAccessibleInterface *c = child(i); c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        // No focused child unless the view is installed and has keyboard focus.
        if (!model() || !widget()->hasFocus())
            return nullptr;
        const int position = currentPosition();
        return position >= 0 ? child(position) : nullptr;
    }

    // The place in the list of the caption or template the view's keys act on.
    int currentPosition() const
    {
        KeyboardModel *model = this->model();
        if (!model)
            return -1;
        const int current =
            m_kind == Kind::Library ? model->currentTemplate() : model->currentCaption(widget());
        // Turns the model's current index into its place in this list; -1 when nothing is current
        // or the current caption is not listed here, such as one not shown on the canvas.
        return current < 0 ? -1 : listed(model, m_kind).indexOf(current);
    }

private:
    // The view is asked about from its birth; it knows its captions once installed.
    KeyboardModel *model() const { return views().value(widget()).model; }

    Kind m_kind;
    // Mutable because child is const yet fills the cache.
    mutable QHash<int, QAccessible::Id> m_children;
};

// Matches by class name; for any other class it returns null, so Qt builds its usual interface.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("CanvasView"))
        return new ViewAccessible(static_cast<QWidget *>(object), Kind::Canvas);
    if (className == QLatin1String("TimelineView"))
        return new ViewAccessible(static_cast<QWidget *>(object), Kind::Timeline);
    if (className == QLatin1String("LibraryView"))
        return new ViewAccessible(static_cast<QWidget *>(object), Kind::Library);
    return nullptr;
}

// Tells assistive technology that the current item of view changed: selected, and focused
// while the view has the focus.
void selectionChanged(QWidget *view)
{
    // Nothing is built or sent while no assistive technology is listening.
    if (!QAccessible::isActive())
        return;
    // The view is one of the three classes the factory serves, so its interface is a
    // ViewAccessible.
    auto *iface = static_cast<ViewAccessible *>(QAccessible::queryAccessibleInterface(view));
    const int position = iface ? iface->currentPosition() : -1;
    // Without a current item the selection event names the view as a whole.
    if (position < 0) {
        QAccessibleEvent event(view, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
        return;
    }
    QAccessibleEvent selection(view, QAccessible::Selection);
    selection.setChild(position);
    QAccessible::updateAccessibility(&selection);
    // A focus event follows only while the view holds keyboard focus.
    if (view->hasFocus()) {
        QAccessibleEvent focus(view, QAccessible::Focus);
        focus.setChild(position);
        QAccessible::updateAccessibility(&focus);
    }
}

// A caption's text or time may have changed: its name did.
void namesChanged(QWidget *view)
{
    if (!QAccessible::isActive())
        return;
    auto *iface = static_cast<ViewAccessible *>(QAccessible::queryAccessibleInterface(view));
    const int position = iface ? iface->currentPosition() : -1;
    QAccessibleEvent event(view, QAccessible::NameChanged);
    // The event names the current item when there is one, otherwise the view.
    if (position >= 0)
        event.setChild(position);
    QAccessible::updateAccessibility(&event);
}

} // namespace

namespace accessibleviews {

void installFactory()
{
    // A static local's initializer runs once, so repeated install calls register the factory once.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed)
}

void install(KeyboardModel *model)
{
    installFactory();
    Editor *editor = model->editor();
    for (QWidget *view :
         {static_cast<QWidget *>(model->canvas()), static_cast<QWidget *>(model->timeline()),
          static_cast<QWidget *>(model->library())}) {
        // Each of the three views maps to this model until the widget is destroyed.
        views().insert(view, Entry{model});
        QObject::connect(view, &QObject::destroyed,
                         [view = static_cast<QObject *>(view)] { views().remove(view); });
    }
    QWidget *canvas = model->canvas();
    QWidget *timeline = model->timeline();
    QWidget *library = model->library();
    // The view is the connection's context object, so the connection ends when the view is
    // destroyed.
    QObject::connect(editor->canvasScene(), &QGraphicsScene::selectionChanged, canvas,
                     [canvas] { selectionChanged(canvas); });
    QObject::connect(TimelineScene::of(editor)->scene(), &QGraphicsScene::selectionChanged,
                     timeline, [timeline] { selectionChanged(timeline); });
    QObject::connect(editor->libraryScene(), &QGraphicsScene::selectionChanged, library,
                     [library] { selectionChanged(library); });
    // Any move of the undo stack, by a new command, undo or redo, may change a caption's text or
    // times, so canvas and timeline announce a name change; the library is left alone.
    QObject::connect(editor->undoStack(), &QUndoStack::indexChanged, timeline, [canvas, timeline] {
        namesChanged(canvas);
        namesChanged(timeline);
    });
}

} // namespace accessibleviews
