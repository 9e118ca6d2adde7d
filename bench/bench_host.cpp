// The editor at a feature film's scale and beyond: opening a project against parsing it alone,
// and a canvas frame while most captions lie outside the play position.
#include "bench/hostmodule.h"
#include "bench/program.h"
#include "bench/counted.h"
#include "host/edit/editor.h"
#include "host/project/moduleloader.h"
#include "host/project/projectfile.h"
#include "host/timeline/checkmarks.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/window/checksdock.h"
#include "host/window/mainwindow.h"
#include "host/window/objectnames.h"
#include "host/window/spellingsupport.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>

using benchmark::State;

namespace {

// A project of count captions, three seconds each one after another, as a film's are; the
// first shown of them all span the start, in a grid over the canvas. Stacked, the others all
// share one span after the start instead, each on a track of its own.
QByteArray project(int count, int shown, bool stacked = false)
{
    std::unique_ptr<kxa::KXObjectItem> prototype(bench::hostModule().newCanvasPrototype());
    std::unique_ptr<kxa::DObject> prototypeObject(prototype->dataObject());
    const QByteArray font = QFont(QStringLiteral("DejaVu Sans"), 22).toString().toUtf8();
    ProjectData data;
    for (int i = 0; i < count; ++i) {
        auto o = std::make_unique<kxa::DObject>(*prototypeObject);
        o->id = QUuid::createUuid();
        o->name = QStringLiteral("Caption %1").arg(i);
        o->rect = QRectF(0, 0, 150, 26);
        o->position =
            i < shown ? QPointF(80 + (i % 8) * 160, 20 + (i / 8) * 28) : QPointF(640, 620);
        o->properties.insert_data(
            "content", kxa::Value::text(QStringLiteral("Caption number %1").arg(i).toUtf8()), true);
        o->properties.insert_data("font", kxa::Value::text(font, kxa::Value::Font), true);
        o->user = prototypeObject->user->clone();
        o->user->startPts = i < shown ? 0 : stacked ? 100 : 100 + i * 75;
        o->user->duration = i < shown ? 100 : 60;
        data.captions.push_back(std::move(o));
    }
    return projectfile::write(data);
}

// B9: opening a project, against reading the same file into records.
void B9_open_ours(State &state)
{
    const int count = int(state.range(0));
    const QByteArray bytes = project(count, 1);
    Editor editor(bench::hostModule());
    // The editor with its timeline, as the window has it.
    TimelineScene::of(&editor);
    QString error;
    // The heap the open project holds, per caption, as glibc counts it.
    const auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return double(m.uordblks + m.hblkhd);
    };
    const double empty = heap();
    // From the second opening on, each also closes the project before.
    editor.openBytes(bytes, &error);
    state.counters["bytes_per_caption"] = (heap() - empty) / count;
    for (auto _ : bench::counted(state, "B9_open_ours/" + std::to_string(count)))
        if (!editor.openBytes(bytes, &error))
            state.SkipWithError("the project did not open");
    if (editor.captionCount() != count)
        state.SkipWithError("the project lost captions");
}
BENCHMARK(B9_open_ours)->Arg(1000)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// B9 with every caption at one place: opening lays out a track for each.
void B9_open_stacked(State &state)
{
    const int count = int(state.range(0));
    const QByteArray bytes = project(count, 0, true);
    Editor editor(bench::hostModule());
    TimelineScene::of(&editor);
    QString error;
    for (auto _ : bench::counted(state, "B9_open_stacked/" + std::to_string(count)))
        if (!editor.openBytes(bytes, &error))
            state.SkipWithError("the project did not open");
    if (editor.trackCount() != count)
        state.SkipWithError("the captions did not get a track each");
}
BENCHMARK(B9_open_stacked)->Arg(40000)->Unit(benchmark::kMillisecond);

void B9_open_floor(State &state)
{
    const int count = int(state.range(0));
    const QByteArray bytes = project(count, 1);
    std::unique_ptr<kxa::KXObjectItem> prototype(bench::hostModule().newCanvasPrototype());
    std::unique_ptr<kxa::DObject> prototypeObject(prototype->dataObject());
    QString error;
    for (auto _ : bench::counted(state, "B9_open_floor/" + std::to_string(count))) {
        ProjectData data;
        if (!projectfile::read(bytes, prototypeObject->user, &data, &error))
            state.SkipWithError("the project did not parse");
        benchmark::DoNotOptimize(data.captions.data());
    }
}
BENCHMARK(B9_open_floor)->Arg(1000)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Every caption with a readability warning, as a film that breaks the guide's rules has.
void flagEvery(Editor &editor, CheckMarks &marks)
{
    QHash<int, QStringList> reasons;
    for (int i = 0; i < editor.captionCount(); ++i)
        reasons.insert(i, {QStringLiteral("too fast")});
    marks.show(reasons);
}

// B7 at scale: a canvas frame with 200 captions playing, among 200, 2,000 or 20,000, each
// flagged.
void B7_canvasScale(State &state)
{
    const int count = int(state.range(0));
    Editor editor(bench::hostModule());
    CheckMarks marks(&editor);
    QString error;
    if (!editor.openBytes(project(count, 200), &error)) {
        state.SkipWithError("the project did not open");
        return;
    }
    flagEvery(editor, marks);
    editor.playhead()->seek(50);
    editor.playFrame();
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    const QRectF canvas = editor.canvasItem()->sceneBoundingRect();
    auto paint = [&] {
        QPainter painter(&frame);
        editor.canvasScene()->render(&painter, QRectF(frame.rect()), canvas);
    };
    paint();
    for (auto _ : bench::counted(state, "B7_canvasScale/" + std::to_string(count)))
        paint();
}
BENCHMARK(B7_canvasScale)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A film of count captions, each flagged, with its timeline in a view: what a played frame, a
// zoom or scroll, and paging through the starts cost with the rest of the film out of sight.
struct Film
{
    explicit Film(int count) : editor(bench::hostModule()), marks(&editor), timeline(&editor)
    {
        QString error;
        opened = editor.openBytes(project(count, 1), &error);
        flagEvery(editor, marks);
        timeline.resize(1280, 200);
        // Shown, as in the window: the view tells the editor which clips are in sight.
        timeline.show();
        canvasImage.fill(Qt::black);
        timelineImage.fill(Qt::black);
        // The scenes index their items once, on the first frame: not what a frame costs.
        QCoreApplication::processEvents();
        paint();
    }
    void paint()
    {
        QPainter canvas(&canvasImage);
        editor.canvasScene()->render(&canvas, QRectF(canvasImage.rect()),
                                     editor.canvasItem()->sceneBoundingRect());
        QPainter clips(&timelineImage);
        timeline.render(&clips);
    }

    Editor editor;
    CheckMarks marks;
    TimelineView timeline;
    QImage canvasImage{1280, 720, QImage::Format_ARGB32_Premultiplied};
    QImage timelineImage{1280, 200, QImage::Format_ARGB32_Premultiplied};
    bool opened = false;
};

// P1: one frame of playback: the play position moves on, the canvas and the timeline show it.
void P1_playback(State &state)
{
    const int count = int(state.range(0));
    Film film(count);
    if (!film.opened) {
        state.SkipWithError("the project did not open");
        return;
    }
    // Through the first minute, where the first captions play.
    int time = 0;
    for (auto _ : bench::counted(state, "P1_playback/" + std::to_string(count))) {
        time = (time + 1) % 1500;
        film.editor.playhead()->seek(time);
        film.editor.playFrame();
        film.timeline.followTime(time);
        QCoreApplication::processEvents();
        film.paint();
    }
}
BENCHMARK(P1_playback)->Arg(200)->Arg(50000)->Unit(benchmark::kMillisecond);

// P2: the timeline zoomed in or out a step and scrolled, then repainted.
void P2_timeline(State &state)
{
    const int count = int(state.range(0));
    Film film(count);
    if (!film.opened) {
        state.SkipWithError("the project did not open");
        return;
    }
    int step = 0;
    for (auto _ : bench::counted(state, "P2_timeline/" + std::to_string(count))) {
        ++step;
        film.timeline.setZoomLevel(step % 2 ? -10 : 0);
        film.timeline.horizontalScrollBar()->setValue((step * 97) % 3000);
        QCoreApplication::processEvents();
        QPainter clips(&film.timelineImage);
        film.timeline.render(&clips);
    }
}
BENCHMARK(P2_timeline)->Arg(200)->Arg(50000)->Unit(benchmark::kMillisecond);

// P3: Page Down from the start through every caption's start, each step a played frame with the
// timeline following it; Page Up back from the end. Every caption is flagged.
void pageThrough(State &state, bool down, const char *row)
{
    const int count = int(state.range(0));
    Film film(count);
    if (!film.opened) {
        state.SkipWithError("the project did not open");
        return;
    }
    Editor &editor = film.editor;
    auto walk = [&] {
        editor.playhead()->seek(down ? 0 : editor.endTime());
        auto step = [&](int time) {
            return down ? editor.nextStart(time) : editor.previousStart(time);
        };
        for (int next = step(editor.currentTime()); next != editor.currentTime();
             next = step(editor.currentTime())) {
            editor.playhead()->seek(next);
            editor.playFrame();
            film.timeline.followTime(next);
            // Each key press is a pass of the event loop.
            QCoreApplication::processEvents();
        }
    };
    // The first walk makes every caption's canvas item; the ones after it are what paging costs.
    walk();
    for (auto _ : bench::counted(state, row + std::to_string(count)))
        walk();
}

void P3_pageDown(State &state)
{
    pageThrough(state, true, "P3_pageDown/");
}
BENCHMARK(P3_pageDown)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void P3_pageUp(State &state)
{
    pageThrough(state, false, "P3_pageUp/");
}
BENCHMARK(P3_pageUp)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// P4: every clip of a film selected at once (a rubber band over the timeline) while the playhead
// is outside them all, then none: the window's panels follow each time.
void P4_selectClips(State &state)
{
    const int count = int(state.range(0));
    Editor editor(bench::hostModule());
    QString error;
    if (!editor.openBytes(project(count, 0), &error)) {
        state.SkipWithError("the project did not open");
        return;
    }
    MainWindow window(&editor);
    QPainterPath all;
    all.addRect(TimelineScene::of(&editor)->scene()->itemsBoundingRect());
    for (auto _ : bench::counted(state, "P4_selectClips/" + std::to_string(count))) {
        TimelineScene::of(&editor)->scene()->setSelectionArea(all);
        TimelineScene::of(&editor)->scene()->clearSelection();
    }
}
BENCHMARK(P4_selectClips)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// P5: a clip pressed on the timeline and dragged a little, then put back: what it snaps to is
// looked up near it, so the press costs what the clips near it cost, not the film's.
void P5_pressClip(State &state)
{
    const int count = int(state.range(0));
    Film film(count);
    if (!film.opened) {
        state.SkipWithError("the project did not open");
        return;
    }
    QWidget *viewport = film.timeline.viewport();
    const QPoint at = film.timeline.mapFromScene(TimelineScene::of(&film.editor)->clip(2)->sceneBoundingRect())
                          .boundingRect()
                          .center();
    auto send = [&](QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, viewport->mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    for (auto _ : bench::counted(state, "P5_pressClip/" + std::to_string(count))) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(QEvent::MouseMove, at + QPoint(24, 0), Qt::LeftButton);
        film.timeline.cancelDrag();
        send(QEvent::MouseButtonRelease, at + QPoint(24, 0), Qt::NoButton);
    }
}
BENCHMARK(P5_pressClip)->Arg(200)->Arg(50000)->Unit(benchmark::kMillisecond);

// P6: Select All in the caption list of a film that shows its first three captions at the play
// position and none of the rest, then Select None; the window's panels follow each time. The
// counters say how much more heap the selection held and how many canvas items there were at
// most (the captions shown, as nothing else needs one). Before, selecting 5,000 clips cost 1 s
// of CPU and 70 MB, as each selected clip made its caption's canvas item.
void P6_selectAll(State &state)
{
    const int count = int(state.range(0));
    Editor editor(bench::hostModule());
    QString error;
    if (!editor.openBytes(project(count, 3), &error)) {
        state.SkipWithError("the project did not open");
        return;
    }
    MainWindow window(&editor);
    auto *list = window.findChild<QTableView *>(QLatin1String(ObjectName::CaptionList));
    if (!list) {
        state.SkipWithError("no caption list");
        return;
    }
    const auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return double(m.uordblks + m.hblkhd);
    };
    QCoreApplication::processEvents();
    const double before = heap();
    double held = 0;
    int items = 0;
    bool all = true;
    for (auto _ : bench::counted(state, "P6_selectAll/" + std::to_string(count))) {
        list->selectAll();
        QCoreApplication::processEvents();
        state.PauseTiming();
        held = std::max(held, heap() - before);
        items = std::max(items, editor.canvasItemCount());
        all = all && list->selectionModel()->selectedRows().size() == count;
        state.ResumeTiming();
        list->clearSelection();
        QCoreApplication::processEvents();
    }
    if (!all)
        state.SkipWithError("not every caption was selected");
    state.counters["held_MB"] = held / 1e6;
    state.counters["canvas_items"] = items;
}
BENCHMARK(P6_selectAll)->Arg(200)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Q1: the Checks tab over a film: every rule and the spelling of every word, first with no word
// looked up yet, then again after one caption's text or span changed (what an edit costs: only
// that caption and the timing around it are checked again).
QByteArray film(int count)
{
    static const char *const lines[] = {
        "I told you already, I can't come tonight.",
        "Where were you when the lights went out?",
        "We have been waiting here\nfor more than two hours now.",
        "Nobody recieved the letter.",
        "Give it to the representatives\nbefore the meeting starts.",
        "Thank you, Doctor Lopez."};
    std::unique_ptr<kxa::KXObjectItem> prototype(bench::hostModule().newCanvasPrototype());
    std::unique_ptr<kxa::DObject> prototypeObject(prototype->dataObject());
    ProjectData data;
    data.spellingLanguage = QStringLiteral("en_US");
    for (int i = 0; i < count; ++i) {
        auto o = std::make_unique<kxa::DObject>(*prototypeObject);
        o->id = QUuid::createUuid();
        const QString text = QString::fromUtf8(lines[i % 6]) +
                             (i % 7 == 0 ? QStringLiteral(" Line %1.").arg(i) : QString());
        o->properties.insert_data("content", kxa::Value::text(text.toUtf8()), true);
        o->user = prototypeObject->user->clone();
        o->user->startPts = 100 + i * 75;
        o->user->duration = 60;
        data.captions.push_back(std::move(o));
    }
    return projectfile::write(data);
}

void Q1_checks(State &state, bool afterEdit)
{
    const int count = int(state.range(0));
    Editor editor(bench::hostModule());
    QString error;
    if (!editor.openBytes(film(count), &error)) {
        state.SkipWithError("the project did not open");
        return;
    }
    ChecksDock dock(&editor);
    SpellingSupport spelling(&editor);
    dock.setSpelling(&spelling);
    if (!spelling.checker().isValid()) {
        state.SkipWithError("no en_US dictionary (hunspell-en-us)");
        return;
    }
    dock.recheck();
    int edit = 0;
    const std::string name =
        std::string(afterEdit ? "Q1_checks_edit/" : "Q1_checks_cold/") + std::to_string(count);
    for (auto _ : bench::counted(state, name)) {
        state.PauseTiming();
        if (afterEdit) {
            // A text edit, then a caption moved past the one after it, and so on.
            const int i = (edit * 37) % count;
            if (edit++ % 2 == 0) {
                editor.setTexts({{i, editor.text(i) + QStringLiteral(" Agian.")}},
                                QStringLiteral("Edit"));
            } else {
                kxa::Span span = editor.span(i);
                span.start += 80;
                editor.setSpan(i, span, QStringLiteral("Move"));
            }
        } else {
            // Forgets every word looked up.
            spelling.ignore(QStringLiteral("Agian"));
        }
        state.ResumeTiming();
        dock.recheck();
    }
    if (dock.problemCount() == 0)
        state.SkipWithError("the misspelt words were not found");
}

void Q1_checks_cold(State &state)
{
    Q1_checks(state, false);
}
BENCHMARK(Q1_checks_cold)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void Q1_checks_edit(State &state)
{
    Q1_checks(state, true);
}
BENCHMARK(Q1_checks_edit)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

bench::Program bench::program()
{
    return {};
}
