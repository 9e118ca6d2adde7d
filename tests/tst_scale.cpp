// A film's worth of captions: what plays at a time, the next and previous starts and a caption's
// place are found without walking the project, and stay right through edits, undo and redo; the
// timeline's warning marks are drawn, not made items; closing a project keeps what else the
// timeline shows; canvas items exist only for what the playhead shows, and undo reaches
// captions whose items were let go.
#include "host/timeline/checkmarks.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/window/objectnames.h"
#include "hostwindow.h"

#include <QAction>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QUndoStack>
#include <QtTest>
#include <climits>

Q_DECLARE_METATYPE(kxa::Span)

namespace {

// A project of captions from the sample's first caption, one per span.
QByteArray projectOf(const QVector<kxa::Span> &spans)
{
    const ModuleLoader &module = loadedModule();
    QFile sample(QStringLiteral(":/sample/sample.textitem"));
    if (!sample.open(QIODevice::ReadOnly))
        return {};
    std::unique_ptr<kxa::KXObjectItem> prototype(module.newCanvasPrototype());
    std::unique_ptr<kxa::DObject> prototypeObject(prototype->dataObject());
    ProjectData data;
    QString error;
    if (!projectfile::read(sample.readAll(), prototypeObject->user, &data, &error))
        return {};
    ProjectData project;
    project.templates = std::move(data.templates);
    for (int i = 0; i < spans.size(); ++i) {
        auto o = std::make_unique<kxa::DObject>(*data.captions.front());
        o->id = QUuid::createUuid();
        o->name = QStringLiteral("c%1").arg(i);
        kxa::setSpanOf(*o, spans[i]);
        project.captions.push_back(std::move(o));
    }
    return projectfile::write(project);
}

// What walking every caption finds: starts, the end of the last and the captions a time shows.
struct Walked
{
    int previous;
    int next;
    int end;
    QList<int> shown;
};

Walked walk(const Editor &editor, int time)
{
    Walked w{time, time, int(editor.frameRate().frameAtMs(10000)), {}};
    qint64 previous = LLONG_MIN, next = LLONG_MAX, end = w.end;
    for (int i = 0; i < editor.captionCount(); ++i) {
        const kxa::Span s = editor.span(i);
        if (s.start < time)
            previous = qMax<qint64>(previous, s.start);
        if (s.start > time)
            next = qMin<qint64>(next, s.start);
        end = qMax(end, s.end());
        if (s.start <= time && time < s.end())
            w.shown << i;
    }
    w.previous = previous == LLONG_MIN ? time : int(previous);
    w.next = next == LLONG_MAX ? time : int(next);
    w.end = int(qMin<qint64>(end, INT_MAX));
    return w;
}

QList<int> shownNow(const Editor &editor)
{
    QList<int> shown;
    for (int i = 0; i < editor.captionCount(); ++i)
        if (kxa::KXObjectItem *item = editor.shownCaption(i); item && item->isVisible())
            shown << i;
    return shown;
}

} // namespace

class TestScale : public QObject
{
    Q_OBJECT
private slots:
    void timesFollowEdits_data();
    void timesFollowEdits();
    void placesFollowEdits();
    void marksAreDrawn_data();
    void marksAreDrawn();
    void closingKeepsOtherItems();
    void clipsFollowTheView_data();
    void clipsFollowTheView();
    void itemsFollowThePlayhead_data();
    void itemsFollowThePlayhead();
    void undoAcrossRelease_data();
    void undoAcrossRelease();
    void selectAllMakesNoItems_data();
    void selectAllMakesNoItems();
};

void TestScale::timesFollowEdits_data()
{
    QTest::addColumn<QVector<kxa::Span>>("spans");
    QTest::newRow("one after another") << QVector<kxa::Span>{{0, 50, 0}, {60, 40, 0}, {100, 30, 0}};
    // The long one is shown at times far past the starts of the ones after it.
    QTest::newRow("one long over many")
        << QVector<kxa::Span>{{10, 20, 0}, {0, 1000, 1}, {40, 10, 0}, {900, 5, 0}, {995, 30, 0}};
    QTest::newRow("same starts") << QVector<kxa::Span>{{30, 10, 0}, {30, 40, 1}, {30, 1, 2}};
    QTest::newRow("none") << QVector<kxa::Span>{};
    QVector<kxa::Span> random;
    QRandomGenerator generator(30);
    for (int i = 0; i < 300; ++i)
        random.append({int(generator.bounded(5000)), int(1 + generator.bounded(200)), 0});
    QTest::newRow("random") << random;
}

// After every edit, undo and redo, the captions shown at a time, the starts around it and the
// end are what a walk over every caption finds.
void TestScale::timesFollowEdits()
{
    QFETCH(QVector<kxa::Span>, spans);
    Editor editor(loadedModule());
    QString error;
    QVERIFY2(editor.openBytes(projectOf(spans), &error), qPrintable(error));
    QRandomGenerator generator(7);
    auto check = [&](const QString &step) {
        const int last = walk(editor, 0).end;
        QCOMPARE(editor.endTime(), last);
        for (int n = 0; n < 40; ++n) {
            const int time = n < 3 ? QVector<int>{0, last, last + 5}[n] : generator.bounded(last);
            const Walked w = walk(editor, time);
            QVERIFY2(editor.previousStart(time) == w.previous, qPrintable(step));
            QVERIFY2(editor.nextStart(time) == w.next, qPrintable(step));
            editor.playhead()->seek(time);
            editor.playFrame();
            QVERIFY2(shownNow(editor) == walk(editor, editor.currentTime()).shown,
                     qPrintable(QStringLiteral("%1 at %2").arg(step).arg(time)));
        }
    };
    check(QStringLiteral("opened"));
    for (int e = 0; e < 12 && editor.captionCount() > 0; ++e) {
        const int i = generator.bounded(editor.captionCount());
        kxa::Span s = editor.span(i);
        switch (e % 4) {
        case 0:
            s.start = generator.bounded(3000);
            s.duration = 1 + generator.bounded(2000);
            editor.setSpan(i, s, QStringLiteral("Move"));
            break;
        case 1:
            editor.undoStack()->undo();
            break;
        case 2:
            editor.undoStack()->redo();
            break;
        default:
            editor.playhead()->seek(generator.bounded(editor.endTime()));
            editor.insertAtPlayhead(0);
            break;
        }
        check(QStringLiteral("edit %1").arg(e));
    }
}

// A caption's place, by its canvas item or its clip, through removals, inserts and their undo;
// a caption out of the project has none.
void TestScale::placesFollowEdits()
{
    QVector<kxa::Span> spans;
    for (int i = 0; i < 40; ++i)
        spans.append({i * 30, 25, 0});
    Editor editor(loadedModule());
    QString error;
    QVERIFY2(editor.openBytes(projectOf(spans), &error), qPrintable(error));
    auto placed = [&](const QString &step) {
        for (int i = 0; i < editor.captionCount(); ++i) {
            QVERIFY2(editor.indexOf(TimelineScene::of(&editor)->clip(i)) == i, qPrintable(step));
            QVERIFY2(editor.indexOf(editor.caption(i)) == i, qPrintable(step));
        }
    };
    placed(QStringLiteral("opened"));
    kxa::KXObjectItem *removed = editor.caption(5);
    kxa::KXObjectItem *removedClip = TimelineScene::of(&editor)->clip(5);
    editor.removeCaptions({removed, editor.caption(20)});
    QCOMPARE(editor.indexOf(removed), -1);
    QCOMPARE(editor.indexOf(removedClip), -1);
    placed(QStringLiteral("removed"));
    editor.playhead()->seek(100);
    editor.insertAtPlayhead(0);
    placed(QStringLiteral("inserted"));
    editor.undoStack()->undo();
    editor.undoStack()->undo();
    QCOMPARE(editor.indexOf(removed), 5);
    placed(QStringLiteral("undone"));
    QCOMPARE(editor.indexOf(editor.canvasItem()), -1);
    QCOMPARE(editor.indexOf(nullptr), -1);
}

void TestScale::marksAreDrawn_data()
{
    QTest::addColumn<int>("zoomLevel");
    QTest::newRow("as opened") << 0;
    QTest::newRow("zoomed out") << -10;
    QTest::newRow("zoomed in") << 20;
}

// A marked clip shows the warning sign in its corner at any zoom, with no item of its own on the
// timeline; the sign goes with the last reason.
void TestScale::marksAreDrawn()
{
    QFETCH(int, zoomLevel);
    Editor editor(loadedModule());
    QString error;
    QVERIFY2(editor.openBytes(projectOf({{0, 100, 0}, {150, 100, 0}}), &error), qPrintable(error));
    TimelineView view(&editor);
    view.resize(900, 200);
    view.setZoomLevel(zoomLevel);
    // The clip's start in the middle of the view.
    view.centerOn(TimelineScene::of(&editor)->clip(1)->sceneBoundingRect().topLeft());
    CheckMarks marks(&editor);
    const int items = TimelineScene::of(&editor)->scene()->items().size();
    marks.show({{1, {QStringLiteral("too fast")}}});
    QCOMPARE(TimelineScene::of(&editor)->scene()->items().size(), items);
    QVERIFY(CheckMarks::isMarked(TimelineScene::of(&editor)->clip(1)));
    QCOMPARE(TimelineScene::of(&editor)->clip(1)->toolTip(), QStringLiteral("too fast"));

    // Sign-yellow pixels inside the corner of a clip, in the view.
    auto yellowIn = [&](int i) {
        QImage image(view.viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        view.render(&painter);
        painter.end();
        const QRect box =
            view.mapFromScene(TimelineScene::of(&editor)->clip(i)->sceneBoundingRect())
                .boundingRect() &
            image.rect();
        const QRect corner =
            QRect(box.topLeft(), QSize(CheckMarks::Size + 2, CheckMarks::Size + 2)) & box;
        int found = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                found += c.red() > 230 && c.green() > 160 && c.green() < 215 && c.blue() < 80;
            }
        return found;
    };
    QCOMPARE(yellowIn(0), 0);
    QVERIFY(yellowIn(1) > 10);
    marks.show(1, {});
    QVERIFY(!CheckMarks::isMarked(TimelineScene::of(&editor)->clip(1)));
    QVERIFY(TimelineScene::of(&editor)->clip(1)->toolTip().isEmpty());
    QCOMPARE(yellowIn(1), 0);
}

// Opening another project or a new one frees every clip at once, selected ones too, and leaves
// what else the timeline shows (its playhead, anything another part put there) in place.
void TestScale::closingKeepsOtherItems()
{
    QVector<kxa::Span> spans;
    for (int i = 0; i < 500; ++i)
        spans.append({i * 10, 8, 0});
    Editor editor(loadedModule());
    QString error;
    QVERIFY2(editor.openBytes(projectOf(spans), &error), qPrintable(error));
    auto *other = TimelineScene::of(&editor)->scene()->addRect(0, 0, 10, 10);
    // Every clip made, as a view over the whole film makes them.
    for (int i = 0; i < editor.captionCount(); ++i)
        QVERIFY(TimelineScene::of(&editor)->clip(i));
    const int extra = TimelineScene::of(&editor)->scene()->items().size() - 500;
    TimelineScene::of(&editor)->clip(3)->setSelected(true);
    editor.playhead()->seek(35);
    editor.playFrame();
    editor.caption(3)->setSelected(true);
    QVERIFY2(editor.openBytes(projectOf(spans.mid(0, 7)), &error), qPrintable(error));
    QCOMPARE(other->scene(), TimelineScene::of(&editor)->scene());
    // No view asks for clips: none is made until one is looked at.
    QCOMPARE(TimelineScene::of(&editor)->scene()->items().size(), extra);
    QVERIFY(TimelineScene::of(&editor)->scene()->selectedItems().isEmpty());
    for (int i = 0; i < 7; ++i)
        QCOMPARE(editor.indexOf(TimelineScene::of(&editor)->clip(i)), i);
    QCOMPARE(TimelineScene::of(&editor)->scene()->items().size(), extra + 7);
    editor.newProject();
    QCOMPARE(editor.captionCount(), 0);
    QCOMPARE(TimelineScene::of(&editor)->scene()->items().size(), extra);
    QCOMPARE(editor.canvasScene()->items().size(), 1);
}

void TestScale::clipsFollowTheView_data()
{
    QTest::addColumn<int>("zoomLevel");
    QTest::newRow("as opened") << 0;
    QTest::newRow("zoomed out") << -40;
    QTest::newRow("zoomed in") << 30;
}

// The timeline holds clips for what is in sight: every caption in view has its clip, those far
// out of it have none; a selected clip and a caption's warning mark outlive scrolling away.
void TestScale::clipsFollowTheView()
{
    QFETCH(int, zoomLevel);
    constexpr int Count = 3000;
    QVector<kxa::Span> spans;
    for (int i = 0; i < Count; ++i)
        spans.append({i * 50, 40, quint32(i % 2)});
    Editor editor(loadedModule());
    QString error;
    QVERIFY2(editor.openBytes(projectOf(spans), &error), qPrintable(error));
    QCOMPARE(TimelineScene::of(&editor)->clipCount(), 0);
    TimelineView view(&editor);
    view.resize(800, 200);
    view.setZoomLevel(zoomLevel);
    view.show();
    CheckMarks marks(&editor);
    marks.show({{Count - 2, {QStringLiteral("too fast")}}});

    // Every caption whose clip the view shows has it there, and the rest of the film has none.
    auto checkInSight = [&](const char *where) {
        const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
        int inSight = 0;
        for (int i = 0; i < Count; ++i) {
            const kxa::Span s = editor.span(i);
            const QRectF box(s.start * TimelineScene::PixelsPerFrame,
                             editor.trackOf(i) * TimelineScene::TrackHeight,
                             s.duration * TimelineScene::PixelsPerFrame,
                             TimelineScene::TrackHeight);
            if (!box.intersects(shown))
                continue;
            ++inSight;
            bool found = false;
            for (QGraphicsItem *item : TimelineScene::of(&editor)->scene()->items(box))
                found = found || editor.indexOf(item) == i;
            QVERIFY2(found, qPrintable(QStringLiteral("%1: caption %2").arg(where).arg(i)));
        }
        QVERIFY2(inSight > 0, where);
        QVERIFY2(TimelineScene::of(&editor)->clipCount() < Count / 2, where);
    };
    checkInSight("at the start");
    QVERIFY(TimelineScene::of(&editor)->clip(3));
    TimelineScene::of(&editor)->clip(3)->setSelected(true);
    const QPointer<kxa::KXObjectItem> early = TimelineScene::of(&editor)->clip(10);
    QVERIFY(early);

    view.centerOn(QPointF(editor.span(Count - 1).start * TimelineScene::PixelsPerFrame, 0));
    checkInSight("at the end");
    QVERIFY(!early);
    QVERIFY(TimelineScene::of(&editor)->clip(3)->isSelected());
    QVERIFY(CheckMarks::isMarked(TimelineScene::of(&editor)->clip(Count - 2)));
    QCOMPARE(TimelineScene::of(&editor)->clip(Count - 2)->toolTip(), QStringLiteral("too fast"));
    QVERIFY(!CheckMarks::isMarked(TimelineScene::of(&editor)->clip(Count - 3)));
    QCOMPARE(view.clipToolTip(Count - 2).section(QLatin1Char('\n'), -1),
             QStringLiteral("too fast"));

    // Deleted out of sight and brought back, the selected caption is selected again.
    editor.removeCaptionsAt({3});
    QCOMPARE(editor.captionCount(), Count - 1);
    editor.undoStack()->undo();
    QVERIFY(TimelineScene::of(&editor)->clip(3)->isSelected());
    QCOMPARE(editor.indexOf(TimelineScene::of(&editor)->clip(3)), 3);

    view.horizontalScrollBar()->setValue(0);
    checkInSight("back at the start");
}

// The captions' canvas items in the canvas scene.
int captionItemsOnCanvas(Editor &editor)
{
    int n = 0;
    for (QGraphicsItem *item : editor.canvasScene()->items())
        n += editor.indexOf(item) >= 0 ? 1 : 0;
    return n;
}

void TestScale::itemsFollowThePlayhead_data()
{
    QTest::addColumn<QVector<kxa::Span>>("spans");
    QTest::addColumn<QVector<int>>("times");
    QTest::newRow("one after another") << QVector<kxa::Span>{{0, 50, 0}, {60, 40, 0}, {100, 30, 0}}
                                       << QVector<int>{0, 70, 110, 200, 10, 65};
    QTest::newRow("overlapping") << QVector<kxa::Span>{{0, 100, 0}, {20, 30, 1}, {40, 100, 2}}
                                 << QVector<int>{25, 45, 120, 0, 300, 45};
    QVector<kxa::Span> film;
    for (int i = 0; i < 2000; ++i)
        film.append({i * 50, 40, 0});
    QTest::newRow("film") << film << QVector<int>{0, 5000, 99990, 25, 45, 0};
}

// At every play position the captions shown have canvas items and no other caption has one; an
// item let go is made again, showing its caption's record, when the caption shows again.
void TestScale::itemsFollowThePlayhead()
{
    QFETCH(QVector<kxa::Span>, spans);
    QFETCH(QVector<int>, times);
    Editor editor(loadedModule());
    QString error;
    QVERIFY2(editor.openBytes(projectOf(spans), &error), qPrintable(error));
    QList<QPointer<kxa::KXObjectItem>> before;
    for (const int time : times) {
        editor.playhead()->seek(time);
        editor.playFrame();
        QCoreApplication::processEvents();
        const QList<int> shown = walk(editor, time).shown;
        const QByteArray at = QByteArray::number(time);
        QCOMPARE(shownNow(editor), shown);
        QVERIFY2(editor.canvasItemCount() == shown.size(), at);
        QVERIFY2(captionItemsOnCanvas(editor) == shown.size(), at);
        for (const QPointer<kxa::KXObjectItem> &item : qAsConst(before))
            QVERIFY2(!item || shown.contains(editor.indexOf(item)), at);
        before.clear();
        for (const int i : shown) {
            kxa::KXObjectItem *item = editor.shownCaption(i);
            QVERIFY2(item && item->dataObject() == editor.captionObject(i), at);
            QVERIFY2(item->pos() == editor.captionObject(i)->position, at);
            before << item;
        }
    }
}

namespace {
enum class Edit { PanelText, Move, Span, Texts };
}
Q_DECLARE_METATYPE(Edit)

void TestScale::undoAcrossRelease_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::newRow("text in the panel") << Edit::PanelText;
    QTest::newRow("moved on the canvas") << Edit::Move;
    QTest::newRow("span") << Edit::Span;
    QTest::newRow("texts of several") << Edit::Texts;
}

// An edit of a shown caption, then the playhead moves away and its canvas item is let go: undo
// and redo still reach the caption, make no item for it, and the item made when it shows again
// shows what they left.
void TestScale::undoAcrossRelease()
{
    QFETCH(Edit, edit);
    Editor editor(loadedModule());
    QString error;
    QVERIFY2(editor.openBytes(projectOf({{0, 100, 0}, {200, 100, 0}, {400, 50, 0}}), &error),
             qPrintable(error));
    auto show = [&](int time) {
        editor.playhead()->seek(time);
        editor.playFrame();
        QCoreApplication::processEvents();
    };
    // What the edit changes, as the record holds it.
    auto value = [&]() -> QVariant {
        const kxa::DObject &o = *editor.captionObject(0);
        switch (edit) {
        case Edit::Move:
            return o.position;
        case Edit::Span:
            return editor.span(0).duration;
        default:
            return editor.text(0);
        }
    };
    show(10);
    QPointer<kxa::KXObjectItem> item = editor.shownCaption(0);
    QVERIFY(item);
    const QVariant original = value();
    switch (edit) {
    case Edit::PanelText:
        item->snapshot(kxa::Undo_Property, kxa::Undo_Text);
        item->dataObject()->properties.insert_data(kxa::Key::Content, kxa::Value::text("changed"),
                                                   true);
        item->update();
        break;
    case Edit::Move:
        item->snapshot(kxa::Undo_Geometry, kxa::Undo_NoCode);
        item->dataObject()->position += QPointF(40, 30);
        item->update();
        break;
    case Edit::Span:
        editor.setSpan(0, {0, 80, 0}, QStringLiteral("Duration"));
        break;
    case Edit::Texts:
        editor.setTexts({{0, QStringLiteral("changed")}, {2, QStringLiteral("also")}},
                        QStringLiteral("Replace"));
        break;
    }
    QCoreApplication::processEvents();
    const QVariant changed = value();
    QVERIFY(changed != original);
    QCOMPARE(editor.undoStack()->count(), 1);
    // Captions edited off the canvas got no item.
    QCOMPARE(editor.canvasItemCount(), 1);

    show(250);
    QVERIFY(!item);
    QCOMPARE(editor.canvasItemCount(), 1);
    editor.undoStack()->undo();
    QCOMPARE(value(), original);
    if (edit == Edit::Texts)
        QCOMPARE(editor.text(2), editor.text(1));
    QCOMPARE(editor.canvasItemCount(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(editor.canvasItemCount(), 1);

    show(10);
    item = editor.shownCaption(0);
    QVERIFY(item);
    QCOMPARE(item->pos(), editor.captionObject(0)->position);
    // Redo while shown reaches the new item.
    editor.undoStack()->redo();
    QCOMPARE(value(), changed);
    QCOMPARE(item->pos(), editor.captionObject(0)->position);

    // And once more across a release, the other way.
    show(250);
    QVERIFY(!item);
    editor.undoStack()->undo();
    editor.undoStack()->redo();
    QCOMPARE(value(), changed);
    editor.undoStack()->undo();
    show(10);
    QVERIFY(editor.shownCaption(0));
    QCOMPARE(value(), original);
    QCOMPARE(editor.shownCaption(0)->pos(), editor.captionObject(0)->position);
}

void TestScale::selectAllMakesNoItems_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("caption list") << QStringLiteral("list");
    QTest::newRow("edit menu") << QStringLiteral("menu");
}

// Selecting every caption of a project that shows three at the playhead makes canvas items for
// those three only, and a change of look made in the panel reaches every selected caption in
// one step, still without items; undo brings every one back.
void TestScale::selectAllMakesNoItems()
{
    QFETCH(QString, where);
    constexpr int Count = 600;
    constexpr int Shown = 3;
    QVector<kxa::Span> spans;
    for (int i = 0; i < Count; ++i)
        spans.append(i < Shown ? kxa::Span{0, 100, quint32(i)} : kxa::Span{200 + i * 50, 40, 0});
    auto host = showHost(sampleProject(spans), QSize(1200, 800));
    QVERIFY(host);
    Editor &editor = host->editor;
    editor.playhead()->seek(10);
    editor.playFrame();
    QCoreApplication::processEvents();
    QCOMPARE(editor.canvasItemCount(), Shown);

    const int selected = where == QLatin1String("list") ? Count : Shown;
    if (where == QLatin1String("list")) {
        auto *list = host->window.findChild<QTableView *>(QLatin1String(ObjectName::CaptionList));
        QVERIFY(list);
        list->setFocus();
        list->selectAll();
    } else {
        auto *all = host->window.findChild<QAction *>(QLatin1String(ObjectName::SelectAllAction));
        QVERIFY(all);
        all->trigger();
    }
    QCoreApplication::processEvents();
    int clipsSelected = 0;
    for (QGraphicsItem *item : TimelineScene::of(&editor)->scene()->selectedItems())
        clipsSelected += editor.indexOf(item) >= 0 ? 1 : 0;
    QCOMPARE(clipsSelected, selected);
    QCOMPARE(captionItemsOnCanvas(editor), Shown);
    QCOMPARE(editor.canvasItemCount(), Shown);

    auto *outline = host->window.findChild<QSpinBox *>(QStringLiteral("spinBox_outlineWidth"));
    QVERIFY(outline && outline->isVisible());
    outline->setFocus();
    QTRY_VERIFY(outline->hasFocus());
    const int width = outline->value() + 3;
    outline->setValue(width);
    auto widthOf = [&](int i) {
        return editor.captionObject(i)
            ->get_data(kxa::Key::OutlineWidth, kxa::Value::integer(0), false)
            .toInt();
    };
    // The panel's caption at once, the others once the panel's change is made.
    auto allChanged = [&](bool changed) {
        for (int i = 0; i < selected; ++i)
            if ((widthOf(i) == width) != changed)
                return false;
        return true;
    };
    QTRY_VERIFY(allChanged(true));
    if (selected < Count)
        QVERIFY(widthOf(Count - 1) != width);
    QCOMPARE(editor.undoStack()->count(), 1);
    QCOMPARE(editor.canvasItemCount(), Shown);

    editor.undoStack()->undo();
    QVERIFY(allChanged(false));
    QCoreApplication::processEvents();
    QCOMPARE(editor.canvasItemCount(), Shown);
}

QTEST_MAIN(TestScale)
#include "tst_scale.moc"
