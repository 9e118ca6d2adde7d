// Timing captions in the host: timecode, frame rate, clip gestures on the timeline and the timing
// fields in the Properties dock.
#include "host/project/tracks.h"
#include "host/timeline/clipgesture.h"
#include "host/timeline/objectnames.h"
#include "host/project/timecode.h"
#include "host/timeline/timelinescene.h"
#include "host/timeline/timelineview.h"
#include "host/window/objectnames.h"
#include "host/window/timingfields.h"
#include "host/timeline/timeruler.h"
#include "hostwindow.h"
#include "kxalib/constants.h"
#include "tests/isolatedhome.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QSlider>
#include <QToolTip>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <climits>
#include <optional>

// Registers Span and Style with the meta-type system so they can be test-data columns and be
// fetched with QFETCH.
Q_DECLARE_METATYPE(kxa::Span)
Q_DECLARE_METATYPE(timecode::Style)

namespace kxa {
// Found by argument-dependent lookup when QCOMPARE fails on two Spans, so the failure message
// prints "[start, +duration) on track n". QTest::toString hands back a new[]-allocated string that
// the framework frees.
char *toString(const Span &s)
{
    return QTest::toString(
        QStringLiteral("[%1, +%2) on track %3").arg(s.start).arg(s.duration).arg(s.track));
}
} // namespace kxa

namespace {

const IsolatedHome home;

// Three captions: a at [100, 150) and b at [300, 400) on the first track, c at [160, 220) on
// the second; the playhead at 250. At zoom level 0 a frame is two pixels and an edge snaps
// within four frames.
const QVector<kxa::Span> Captions{{100, 50, 0}, {300, 100, 0}, {160, 60, 1}};
constexpr int PlayheadTime = 250;

// The point of caption i's clip in the timeline's viewport where a grip is taken.
QPoint gripPoint(HostWindow &host, int i, ClipGesture::Kind kind)
{
    // The clip's scene rect maps to a polygon in viewport pixels, and its bounding rect gives
    // integer edges to grip at.
    const QRect r =
        host.window.timeline()
            ->mapFromScene(TimelineScene::of(&host.editor)->clip(i)->sceneBoundingRect())
            .boundingRect();
    switch (kind) {
    case ClipGesture::Kind::TrimStart:
        // Trim grips sit two pixels inside the clip's left or right edge at its vertical middle; a
        // move grip is the centre.
        return QPoint(r.left() + 2, r.center().y());
    case ClipGesture::Kind::TrimEnd:
        return QPoint(r.right() - 2, r.center().y());
    case ClipGesture::Kind::Move:
        break;
    }
    return r.center();
}

} // namespace

class TestTiming : public QObject
{
    Q_OBJECT
private slots:
    void formatTimecode_data();
    void formatTimecode();
    void parseTimecode_data();
    void parseTimecode();
    void tracksKeepClipsApart();
    void tracksForCaptionsInOnePlace();
    void dragClips_data();
    void dragClips();
    void snapsFoundNearTheEdge_data();
    void snapsFoundNearTheEdge();
    void clipsFollowUndoAndFile();
    void timingFields_data();
    void timingFields();
    void frameRate();
    void timeRuler_data();
    void timeRuler();
    void clipsShowTheirText_data();
    void clipsShowTheirText();
    void clipToolTips_data();
    void clipToolTips();
};

void TestTiming::formatTimecode_data()
{
    // At 25 fps a second is 25 frames, a minute 1500 and an hour 90000, so the "every field" row,
    // 90000 + 1500 + 25 + 1, puts a one in each field.
    QTest::addColumn<int>("fps");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 25 << qint64(0) << "00:00:00:00";
    QTest::newRow("last frame of a second, 24") << 24 << qint64(23) << "00:00:00:23";
    QTest::newRow("last frame of a second, 25") << 25 << qint64(24) << "00:00:00:24";
    QTest::newRow("last frame of a second, 30") << 30 << qint64(29) << "00:00:00:29";
    QTest::newRow("one second, 24") << 24 << qint64(24) << "00:00:01:00";
    QTest::newRow("one second, 30") << 30 << qint64(30) << "00:00:01:00";
    QTest::newRow("one minute, 25") << 25 << qint64(1500) << "00:01:00:00";
    QTest::newRow("one hour, 24") << 24 << qint64(86400) << "01:00:00:00";
    QTest::newRow("one hour, 30") << 30 << qint64(108000) << "01:00:00:00";
    QTest::newRow("every field, 25") << 25 << qint64(90000 + 1500 + 25 + 1) << "01:01:01:01";
    // Hours don't wrap at 24 or stop at two digits: 100 × 90000 frames format as 100 hours.
    QTest::newRow("a day and more") << 25 << qint64(100 * 90000) << "100:00:00:00";
    // A negative count formats as a minus sign before the magnitude: 26 frames at 25 fps are 1 s
    // and 1 frame.
    QTest::newRow("before zero") << 25 << qint64(-26) << "-00:00:01:01";
    // INT_MIN is -2147483648. 2147483648 / 25 is 85899345 s remainder 23, and 85899345 s are 23860
    // h (85896000 s) plus 3345 s, which is 55 min 45 s.
    QTest::newRow("32-bit extremes") << 25 << qint64(INT_MIN) << "-23860:55:45:23";
}

void TestTiming::formatTimecode()
{
    QFETCH(int, fps);
    QFETCH(qint64, frames);
    QFETCH(QString, text);
    QCOMPARE(timecode::format(frames, fps), text);
    if (frames >= 0)
        QCOMPARE(timecode::parse(text, fps), std::optional<qint32>(qint32(frames)));
}

void TestTiming::parseTimecode_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("frames"); // -1: refused
    QTest::newRow("full, 25") << 25 << "00:00:01:00" << 25;
    QTest::newRow("full, 24") << 24 << "00:02:00:12" << 2 * 60 * 24 + 12;
    QTest::newRow("full, 30") << 30 << "10:00:00:29" << 10 * 3600 * 30 + 29;
    // Shorter forms fill fields from the right: three fields read as minutes, seconds and frames,
    // so 1:02:03 at 25 fps is 1500 + 50 + 3.
    QTest::newRow("minutes, seconds, frames") << 25 << "1:02:03" << 1500 + 50 + 3;
    QTest::newRow("seconds and frames") << 30 << "02:10" << 70;
    // A single field is a plain frame count, not limited by the rate.
    QTest::newRow("frames only") << 25 << "150" << 150;
    QTest::newRow("frames only, more than a second") << 24 << "100000" << 100000;
    QTest::newRow("spaces around") << 25 << "  00:00:02:00 " << 50;
    // INT_MAX, 2147483647, is 25 × 85899345 + 22, the same as 23860:55:45:22. One frame more, in
    // either form, no longer fits qint32 and is refused rather than wrapped.
    QTest::newRow("largest") << 25 << "2147483647" << INT_MAX;
    QTest::newRow("largest as timecode") << 25 << "23860:55:45:22" << INT_MAX;
    // The frame field must stay below the rate, and seconds and minutes below 60. Only hours are
    // unbounded, up to what fits 32 bits.
    QTest::newRow("frame field at the rate, 24") << 24 << "00:00:00:24" << -1;
    QTest::newRow("frame field at the rate, 25") << 25 << "00:00:00:25" << -1;
    QTest::newRow("frame field at the rate, 30") << 30 << "00:00:00:30" << -1;
    QTest::newRow("frame field fits 30, not 25") << 25 << "00:00:00:29" << -1;
    QTest::newRow("60 seconds") << 25 << "00:00:60:00" << -1;
    QTest::newRow("60 minutes") << 25 << "00:60:00:00" << -1;
    QTest::newRow("beyond 32 bits") << 25 << "2147483648" << -1;
    QTest::newRow("beyond 32 bits as timecode") << 25 << "23860:55:45:23" << -1;
    QTest::newRow("huge hours") << 25 << "999999999999:00:00:00" << -1;
    QTest::newRow("empty") << 25 << "" << -1;
    QTest::newRow("words") << 25 << "soon" << -1;
    QTest::newRow("five fields") << 25 << "1:00:00:00:00" << -1;
    QTest::newRow("empty field") << 25 << "00::01:00" << -1;
    QTest::newRow("negative") << 25 << "-5" << -1;
    QTest::newRow("plus sign") << 25 << "+5" << -1;
    QTest::newRow("decimal") << 25 << "1.5" << -1;
    QTest::newRow("letters in a field") << 25 << "00:00:0x:00" << -1;
    QTest::newRow("space inside") << 25 << "00:00 :01:00" << -1;
    QTest::newRow("other digits") << 25 << QString::fromUtf8("１２") << -1;
}

void TestTiming::parseTimecode()
{
    QFETCH(int, fps);
    QFETCH(QString, text);
    QFETCH(int, frames);
    const std::optional<qint32> parsed = timecode::parse(text, fps);
    if (frames < 0)
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
    else
        QCOMPARE(parsed, std::optional<qint32>(frames));
}

void TestTiming::tracksKeepClipsApart()
{
    // An old project keeps every caption on the first track; overlapping ones move down.
    auto host = openHost({{0, 100, 0}, {50, 100, 0}, {100, 100, 0}, {200, 10, 0}, {60, 10, 0}});
    QVERIFY(host);
    // Spans are half-open. [50, 150) overlaps the first and goes to track 1. [100, 200) only
    // touches the first's end at 100, so it stays on track 0, as does [200, 210). [60, 70)
    // overlaps the first two and takes track 2.
    const QVector<int> tracks{0, 1, 0, 0, 2};
    for (int i = 0; i < tracks.size(); ++i)
        QCOMPARE(host->editor.trackOf(i), tracks[i]);
    QCOMPARE(host->editor.trackCount(), 3);
    // A track number far past the others asks for the next free one.
    QCOMPARE(host->editor.freeTrack(60, 10, 1000), 3);
    QCOMPARE(host->editor.freeTrack(60, 10, 0), 3);
    // Track 2 holds only [60, 70), so it is free at [150, 160). Passing 4, the caption that holds
    // [60, 70) on track 2, makes track 2 come back for that span too.
    QCOMPARE(host->editor.freeTrack(150, 10, 2), 2);
    QCOMPARE(host->editor.freeTrack(60, 10, 2, 4), 2);
    // Caption 3 at [200, 210) follows caption 2's end at 200 and has nothing after it, so its end
    // bound is INT_MAX. Caption 2 sits between caption 0's end at 100 and caption 3's start at
    // 200.
    QCOMPARE(host->editor.room(3), std::make_pair(qint64(200), qint64(INT_MAX)));
    QCOMPARE(host->editor.room(2), std::make_pair(qint64(100), qint64(200)));
}

void TestTiming::tracksForCaptionsInOnePlace()
{
    // Every caption of a big project on the same span and track: one track each, in order.
    Tracks same;
    // With [100, 200) wanted on track 0 every time, the i-th placement gets track i, so no
    // negative track is handed out here.
    for (int i = 0; i < 20000; ++i)
        QCOMPARE(same.place(0, 100, 200), i);
    // Tracks 0 to 19999 are all busy on that span, so wanting 5 ends on 20000. A span starting at
    // 200, where the others end, is free on track 5 itself.
    QCOMPARE(same.place(5, 100, 200), 20000);
    QCOMPARE(same.place(5, 200, 300), 5);

    // Spans that repeat among others: each goes to the free track the search meets first
    // (wanted, one below, one above, two below...).
    Tracks tracks;
    QRandomGenerator random(32);
    for (int i = 0; i < 3000; ++i) {
        // Starts on a 50-frame grid and lengths of 40, 70 or 100 frames make spans repeat and
        // overlap often; the fixed seed makes the run repeat exactly.
        const qint64 start = random.bounded(6) * 50;
        const qint64 end = start + 40 + random.bounded(3) * 30;
        const int wanted = random.bounded(4);
        int expected = -1;
        // The reference search: k = 0 tries wanted, then d = (k + 1) / 2 alternates wanted - 1,
        // wanted + 1, wanted - 2, wanted + 2 and so on until a track is free.
        for (int k = 0; expected < 0; ++k) {
            const int d = (k + 1) / 2;
            const int track = k % 2 ? wanted - d : wanted + d;
            if (tracks.isFree(track, start, end))
                expected = track;
        }
        QCOMPARE(tracks.place(wanted, start, end), expected);
    }
}

void TestTiming::dragClips_data()
{
    using K = ClipGesture::Kind;
    QTest::addColumn<int>("grip");
    QTest::addColumn<int>("frames"); // dragged to the right
    QTest::addColumn<int>("tracks"); // dragged down
    QTest::addColumn<bool>("shift");
    QTest::addColumn<kxa::Span>("expected");
    QTest::addColumn<QString>("step"); // empty: no step
    QTest::addColumn<int>("playhead");
    // Rows default to the playhead staying at PlayheadTime. grip is stored as an int and cast back
    // to the gesture kind in dragClips.
    auto row = [](const char *name, K grip, int frames, int tracks, bool shift, kxa::Span span,
                  const char *step, int playhead = PlayheadTime) {
        QTest::newRow(name) << int(grip) << frames << tracks << shift << span
                            << QString::fromLatin1(step) << playhead;
    };
    const char *move = "Move Clip";
    const char *trimStart = "Trim Clip Start";
    const char *trimEnd = "Trim Clip End";
    // At two pixels a frame, a 20-frame drag is 40 pixels; a, at [100, 150), keeps its length.
    row("move", K::Move, 20, 0, false, {120, 50, 0}, move);
    row("move back", K::Move, -30, 0, false, {70, 50, 0}, move);
    row("trim start", K::TrimStart, -10, 0, false, {90, 60, 0}, trimStart);
    row("trim end", K::TrimEnd, 30, 0, false, {100, 80, 0}, trimEnd);
    // The end comes 3 frames short of the playhead at 250 and snaps to it.
    row("snap to playhead", K::Move, 97, 0, false, {200, 50, 0}, move);
    // c, on the other track, starts at 160 and ends at 220.
    row("snap to a neighbour", K::TrimEnd, 12, 0, false, {100, 60, 0}, trimEnd);
    // The moved start, 218, is two frames from c's end at 220 and snaps onto it. The end, 268, is
    // 18 frames from the playhead, beyond the four-frame snap.
    row("snap to a neighbour's end", K::Move, 118, 0, false, {220, 50, 0}, move);
    // With Shift held no snap applies: 100 + 97 = 197 and 150 + 12 = 162 stand as dragged.
    row("shift: no snap", K::Move, 97, 0, true, {197, 50, 0}, move);
    row("shift: no snap to a neighbour", K::TrimEnd, 12, 0, true, {100, 62, 0}, trimEnd);
    // Trims never leave a clip shorter than one frame: an end dragged 100 back gives [100, 101),
    // and a start dragged past the end stops at 149.
    row("trim end below one frame", K::TrimEnd, -100, 0, false, {100, 1, 0}, trimEnd);
    row("trim start below one frame", K::TrimStart, 100, 0, false, {149, 1, 0}, trimStart);
    // A trimmed start stops at frame 0 with the end still at 150. A trimmed end stops at b's
    // start, 300, and the clip stays on its track.
    row("trim start stops at zero", K::TrimStart, -300, 0, false, {0, 150, 0}, trimStart);
    row("trim end stops at the next clip", K::TrimEnd, 200, 0, false, {100, 200, 0}, trimEnd);
    row("move onto another track", K::Move, 0, 1, false, {100, 50, 1}, move);
    // [300, 350) overlaps b on the first track; the second is free there.
    row("overlap goes to a free track", K::Move, 200, 0, false, {300, 50, 1}, move);
    // Dragged down onto the second track, where c is in the way at [160, 220): back to the
    // first, which is free there.
    row("overlap on the track dragged to", K::Move, 80, 1, true, {180, 50, 0}, move);
    // Too short a way to be a drag: a click, which brings the playhead into the clip.
    row("click", K::Move, 2, 0, false, {100, 50, 0}, "", 100);
    // Zero distance selects the out-and-back drag in dragClips, which must leave no undo step and
    // an unchanged caption.
    row("dragged back to where it was", K::Move, 0, 0, false, {100, 50, 0}, "");
}

void TestTiming::dragClips()
{
    QFETCH(int, grip);
    QFETCH(int, frames);
    QFETCH(int, tracks);
    QFETCH(bool, shift);
    QFETCH(kxa::Span, expected);
    QFETCH(QString, step);
    QFETCH(int, playhead);
    auto host = openHost(Captions);
    QVERIFY(host);
    Editor &editor = host->editor;
    TimelineView *view = host->window.timeline();
    editor.playhead()->seek(PlayheadTime);
    // Zoom level 0 is assumed so that PixelsPerFrame alone converts frames to pixels. The next
    // check confirms the view shows b's right grip near frame 400, which lies right of every point
    // the rows drag to.
    QCOMPARE(view->zoomLevel(), 0);
    QVERIFY(view->viewport()->rect().contains(gripPoint(*host, 1, ClipGesture::Kind::TrimEnd)));
    const kxa::DObject before = *editor.caption(0)->dataObject();
    const int steps = editor.undoStack()->count();

    const QPoint from = gripPoint(*host, 0, ClipGesture::Kind(grip));
    QPoint to = from + QPoint(int(frames * TimelineScene::PixelsPerFrame),
                              tracks * int(TimelineScene::TrackHeight));
    // The comma operator chains four events into the single statement the if takes: press, 40
    // pixels out, back, release. The gesture is therefore a drag that ends where it began.
    if (frames == 0 && tracks == 0)
        // Out and back again: a real drag that ends where it began.
        sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton),
            sendMouse(view, QEvent::MouseMove, from + QPoint(40, 0), Qt::LeftButton),
            sendMouse(view, QEvent::MouseMove, from, Qt::LeftButton),
            sendMouse(view, QEvent::MouseButtonRelease, from, Qt::NoButton);
    else
        dragOnView(view, from, to, shift ? Qt::ShiftModifier : Qt::NoModifier);

    kxa::Span stored = kxa::spanOf(*editor.caption(0)->dataObject());
    QCOMPARE(stored, expected);
    QCOMPARE(editor.trackOf(0), int(expected.track));
    // The clip shows the span; the caption plays it.
    const QRectF clip = TimelineScene::of(&editor)->clip(0)->sceneBoundingRect();
    QCOMPARE(clip.left(), expected.start * TimelineScene::PixelsPerFrame);
    QCOMPARE(clip.width(), expected.duration * TimelineScene::PixelsPerFrame);
    // The caption plays its span half-open: its start frame is working and its end frame is not.
    QVERIFY(TimelineScene::of(&editor)->clip(0)->isWorkingPts(expected.start, true));
    QVERIFY(!TimelineScene::of(&editor)->clip(0)->isWorkingPts(int(expected.end()), true));
    QCOMPARE(editor.currentTime(), playhead);
    // A caption shows only while the playhead is inside its span. "snap to playhead" ends at
    // exactly 250, so that caption is hidden, while the click row brings the playhead to 100 and
    // shows it.
    QCOMPARE(editor.caption(0)->isVisible(),
             expected.start <= playhead && playhead < expected.end());
    if (step.isEmpty()) {
        QCOMPARE(editor.undoStack()->count(), steps);
        QVERIFY(kxa::sameState(*editor.caption(0)->dataObject(), before));
        return;
    }
    // Otherwise exactly one step is pushed, named after the gesture. Undo puts the clip back at
    // frame 100 on track 0, and redo restores the dragged state.
    QCOMPARE(editor.undoStack()->count(), steps + 1);
    QCOMPARE(editor.undoStack()->undoText(), step);
    const kxa::DObject after = *editor.caption(0)->dataObject();
    editor.undoStack()->undo();
    QVERIFY(kxa::sameState(*editor.caption(0)->dataObject(), before));
    QCOMPARE(TimelineScene::of(&editor)->clip(0)->sceneBoundingRect().left(),
             100 * TimelineScene::PixelsPerFrame);
    QCOMPARE(editor.trackOf(0), 0);
    editor.undoStack()->redo();
    QVERIFY(kxa::sameState(*editor.caption(0)->dataObject(), after));
}

void TestTiming::snapsFoundNearTheEdge_data()
{
    QTest::addColumn<int>("grip");
    QTest::addColumn<int>("tolerance");
    for (const auto &[name, kind] :
         {std::pair<const char *, ClipGesture::Kind>{"move", ClipGesture::Kind::Move},
          {"trim start", ClipGesture::Kind::TrimStart},
          {"trim end", ClipGesture::Kind::TrimEnd}})
        for (int tolerance : {0, 4, 40})
            QTest::addRow("%s, within %d", name, tolerance) << int(kind) << tolerance;
}

// Looked up near the dragged edge, the other clips' edges snap it exactly as the list of every
// clip's edges did: the nearest, the later of two as near, none beyond the tolerance.
void TestTiming::snapsFoundNearTheEdge()
{
    QFETCH(int, grip);
    QFETCH(int, tolerance);
    const ClipGesture::Kind kind = ClipGesture::Kind(grip);
    // Spans of every length, some sharing edges, some long enough to end far from their start.
    QVector<kxa::Span> spans;
    QRandomGenerator random(7);
    // 300 random spans below frame 20000. Most are up to 80 frames long, but every tenth is up to
    // 3000, so some end far from where they start.
    for (int i = 0; i < 300; ++i)
        spans.append(
            {qint32(random.bounded(20000)), qint32(1 + random.bounded(i % 10 ? 80 : 3000)), 0});
    // Two fixed spans that share the edge at 600 become captions 300 and 301.
    spans.append({500, 100, 0});
    spans.append({600, 50, 0});
    Editor editor(loadedModule());
    QString error;
    QVERIFY2(editor.openBytes(sampleProject(spans), &error), qPrintable(error));
    editor.playhead()->seek(700);
    for (int i : {0, 1, 7, 300, 301}) {
        // listed gets the playhead plus both edges of every other caption. nearby gets only the
        // playhead and asks the editor, through the callback given i, for edges between two times.
        std::vector<qint64> every{editor.currentTime()};
        for (int j = 0; j < editor.captionCount(); ++j)
            if (j != i) {
                every.push_back(editor.span(j).start);
                every.push_back(editor.span(j).end());
            }
        ClipGesture listed(kind, editor.span(i), editor.room(i), every);
        ClipGesture nearby(
            kind, editor.span(i), editor.room(i), {editor.currentTime()},
            [&editor, i](qint64 from, qint64 to) { return editor.edgesBetween(from, to, i); });
        // Every third offset from -700 to 700 must give the same span and the same snap target
        // from both gestures.
        for (qint64 offset = -700; offset <= 700; offset += 3) {
            const kxa::Span a = listed.spanAt(offset, tolerance, true);
            const kxa::Span b = nearby.spanAt(offset, tolerance, true);
            QVERIFY2(a == b && listed.snappedTo() == nearby.snappedTo(),
                     qPrintable(QStringLiteral("caption %1 by %2").arg(i).arg(offset)));
        }
    }
}

// Moves reach the saved file, and a project reopened lays its clips out the same way.
void TestTiming::clipsFollowUndoAndFile()
{
    auto host = openHost(Captions);
    QVERIFY(host);
    Editor &editor = host->editor;
    TimelineView *view = host->window.timeline();
    // 400 pixels is 200 frames at zoom 0, so a moves to [300, 350). b holds that stretch on the
    // first track, so a lands on the second.
    dragOnView(view, gripPoint(*host, 0, ClipGesture::Kind::Move),
               gripPoint(*host, 0, ClipGesture::Kind::Move) + QPoint(400, 0));
    QCOMPARE(kxa::spanOf(*editor.caption(0)->dataObject()), (kxa::Span{300, 50, 1}));
    // c, at [160, 220) on the second track, doesn't overlap a's new span and stays where it was.
    QCOMPARE(editor.trackOf(2), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("moved.textitem"));
    QString error;
    QVERIFY2(editor.save(path, &error), qPrintable(error));
    // Reopening the saved file keeps a's span and track, and every caption is laid out on the
    // track its stored span names.
    QVERIFY2(editor.open(path, &error), qPrintable(error));
    QCOMPARE(kxa::spanOf(*editor.caption(0)->dataObject()), (kxa::Span{300, 50, 1}));
    for (int i = 0; i < editor.captionCount(); ++i)
        QCOMPARE(editor.trackOf(i), int(kxa::spanOf(*editor.caption(i)->dataObject()).track));
}

void TestTiming::timingFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<kxa::Span>("expected"); // a's span afterwards
    QTest::addColumn<QString>("step");       // empty: refused
    const QString start = QStringLiteral("Start Time");
    const QString end = QStringLiteral("End Time");
    const QString duration = QStringLiteral("Duration");
    // At the default 25 fps a, at [100, 150), shows as start 4 s, end 6 s and duration 2 s.
    const kxa::Span unchanged{100, 50, 0};
    // Start 2 s is frame 50; the duration stays 50, so the end follows.
    QTest::newRow("start") << ObjectName::StartEdit << "00:00:02:00" << kxa::Span{50, 50, 0}
                           << start;
    QTest::newRow("start in frames")
        << ObjectName::StartEdit << "75" << kxa::Span{75, 50, 0} << start;
    QTest::newRow("end") << ObjectName::EndEdit << "00:00:07:00" << kxa::Span{100, 75, 0} << end;
    QTest::newRow("duration") << ObjectName::DurationEdit << "00:00:01:00" << kxa::Span{100, 25, 0}
                              << duration;
    QTest::newRow("duration in frames")
        << ObjectName::DurationEdit << "1" << kxa::Span{100, 1, 0} << duration;
    // Start 13 s is frame 325. [325, 375) overlaps b on the first track, so a moves to the second,
    // where c ends at 220.
    QTest::newRow("start onto b") << ObjectName::StartEdit << "00:00:13:00" << kxa::Span{325, 50, 1}
                                  << start;
    // [100, 400) overlaps b on the first track and c on the second, so a needs a third.
    QTest::newRow("duration over b")
        << ObjectName::DurationEdit << "300" << kxa::Span{100, 300, 2} << duration;
    QTest::newRow("garbage") << ObjectName::StartEdit << "soon" << unchanged << QString();
    // The rows below are refused by parse, by a span of no length or one past 32 bits, or because
    // the value is unchanged. Each must leave a alone and push no step.
    QTest::newRow("frame field too big")
        << ObjectName::StartEdit << "00:00:01:25" << unchanged << QString();
    QTest::newRow("end before start")
        << ObjectName::EndEdit << "00:00:04:00" << unchanged << QString();
    QTest::newRow("end at start") << ObjectName::EndEdit << "100" << unchanged << QString();
    QTest::newRow("no duration") << ObjectName::DurationEdit << "0" << unchanged << QString();
    QTest::newRow("past 32 bits") << ObjectName::DurationEdit << "2147483647" << unchanged
                                  << QString();
    QTest::newRow("same value") << ObjectName::StartEdit << "00:00:04:00" << unchanged << QString();
}

void TestTiming::timingFields()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(kxa::Span, expected);
    QFETCH(QString, step);
    auto host = openHost(Captions);
    QVERIFY(host);
    Editor &editor = host->editor;
    // With the playhead at 120, inside a, and a selected, the timing fields are expected to show
    // a.
    editor.playhead()->seek(120);
    editor.playFrame();
    editor.caption(0)->setSelected(true);
    auto *fields = host->window.findChild<TimingFields *>(QLatin1String(ObjectName::TimingFields));
    QVERIFY(fields && fields->isVisible());
    QCOMPARE(fields->caption(), editor.caption(0));
    auto *edit = fields->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    QCOMPARE(fields->findChild<QLineEdit *>(QLatin1String(ObjectName::StartEdit))->text(),
             QStringLiteral("00:00:04:00"));
    QCOMPARE(fields->findChild<QLineEdit *>(QLatin1String(ObjectName::EndEdit))->text(),
             QStringLiteral("00:00:06:00"));
    QCOMPARE(fields->findChild<QLineEdit *>(QLatin1String(ObjectName::DurationEdit))->text(),
             QStringLiteral("00:00:02:00"));
    const kxa::DObject before = *editor.caption(0)->dataObject();
    const QString shown = edit->text();
    const int steps = editor.undoStack()->count();

    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(kxa::spanOf(*editor.caption(0)->dataObject()), expected);
    if (step.isEmpty()) {
        QCOMPARE(edit->text(), shown);
        QCOMPARE(editor.undoStack()->count(), steps);
        return;
    }
    QCOMPARE(editor.undoStack()->count(), steps + 1);
    QCOMPARE(editor.undoStack()->undoText(), step);
    // An accepted entry is shown back formatted at 25 fps. The value comes from the field that was
    // edited: start, end or duration.
    QCOMPARE(edit->text(),
             timecode::format(field == QLatin1String(ObjectName::StartEdit) ? expected.start
                              : field == QLatin1String(ObjectName::EndEdit) ? expected.end()
                                                                            : expected.duration,
                              25));
    editor.undoStack()->undo();
    QVERIFY(kxa::sameState(*editor.caption(0)->dataObject(), before));
    QCOMPARE(edit->text(), shown);
}

void TestTiming::frameRate()
{
    auto host = openHost(Captions, 30);
    QVERIFY(host);
    Editor &editor = host->editor;
    QCOMPARE(editor.frameRate(), 30);
    auto *label = host->window.findChild<QLineEdit *>(QLatin1String(ObjectName::TimeEdit));
    auto *box = host->window.findChild<QComboBox *>(QLatin1String(ObjectName::FrameRateBox));
    QVERIFY(label && box);
    editor.playhead()->seek(95);
    // At 30 fps, frame 95 is 3 s and 5 frames.
    QCOMPARE(label->text(), QStringLiteral("00:00:03:05"));
    QCOMPARE(box->currentData().toInt(), 30);

    const int at24 = box->findData(24);
    QVERIFY(at24 >= 0);
    box->setCurrentIndex(at24);
    // QComboBox emits activated only for user choices, not for setCurrentIndex, so the test emits
    // it by hand.
    emit box->activated(at24);
    QCOMPARE(editor.frameRate(), 24);
    // The playhead keeps frame 95, which is 3 × 24 + 23 at 24 fps, and the rate change is an undo
    // step of its own.
    QCOMPARE(label->text(), QStringLiteral("00:00:03:23"));
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Frame Rate"));
    // A typed time is where the playhead goes; one that is no time leaves it.
    label->setFocus();
    label->selectAll();
    QTest::keyClicks(label, QStringLiteral("00:00:10:12"));
    QTest::keyClick(label, Qt::Key_Return);
    QCOMPARE(editor.currentTime(), 10 * 24 + 12);
    QCOMPARE(label->text(), QStringLiteral("00:00:10:12"));
    label->setFocus();
    label->selectAll();
    QTest::keyClicks(label, QStringLiteral("soon"));
    QTest::keyClick(label, Qt::Key_Return);
    QCOMPARE(editor.currentTime(), 10 * 24 + 12);
    // Captions keep their frames.
    QCOMPARE(kxa::spanOf(*editor.caption(1)->dataObject()), Captions[1]);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("24.textitem"));
    QString error;
    // The file is saved at 24 fps. Undoing the rate change returns to 30, and reopening the file
    // brings 24 back, so the rate goes with the file. A new project starts at DefaultFrameRate.
    QVERIFY(editor.save(path, &error));
    editor.undoStack()->undo();
    QCOMPARE(editor.frameRate(), 30);
    QCOMPARE(box->currentData().toInt(), 30);
    QVERIFY(editor.open(path, &error));
    QCOMPARE(editor.frameRate(), 24);
    editor.newProject();
    QCOMPARE(editor.frameRate(), DefaultFrameRate);
}

// The ruler's labels never crowd each other, at any zoom and frame rate, and a click on it moves
// the playhead there.
void TestTiming::timeRuler_data()
{
    QTest::addColumn<int>("zoomLevel");
    QTest::addColumn<int>("fps");
    for (int level : {TimelineView::MinZoomLevel, 0, TimelineView::MaxZoomLevel})
        for (int fps : {24, 30})
            QTest::addRow("zoom %d at %d fps", level, fps) << level << fps;
}

void TestTiming::timeRuler()
{
    QFETCH(int, zoomLevel);
    QFETCH(int, fps);
    auto host = openHost(Captions, fps);
    QVERIFY(host);
    auto *ruler = host->window.findChild<TimeRuler *>(QLatin1String(ObjectName::TimeRuler));
    QVERIFY(ruler && ruler->isVisible());
    TimelineView *timeline = host->window.timeline();
    timeline->setZoomLevel(zoomLevel);
    const int step = ruler->step();
    QVERIFY(step % fps == 0);
    // Tick spacing on screen is the step in frames times PixelsPerFrame times the view's
    // horizontal scale, m11. It must fit a full timecode label, and the step must be whole
    // seconds.
    const qreal apart = step * TimelineScene::PixelsPerFrame * timeline->transform().m11();
    QVERIFY(apart >= ruler->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00:00")));

    // A click where frame 40 is on the timeline.
    const int x =
        timeline
            ->mapTo(ruler->parentWidget(),
                    timeline->mapFromScene(QPointF(40 * TimelineScene::PixelsPerFrame, 0)))
            .x() -
        ruler->x() + timeline->viewport()->x();
    // x is frame 40's scene point mapped through the view into the ruler's parent, made relative
    // to the ruler, plus the viewport's offset inside the timeline.
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(x, ruler->height() / 2));
    // The click may land one frame off, or, at zoomed-out levels, as many frames as one pixel
    // covers, 1 / m11.
    QVERIFY2(qAbs(host->editor.currentTime() - 40) <= qMax(1.0, 1 / timeline->transform().m11()),
             qPrintable(QString::number(host->editor.currentTime())));
}

void TestTiming::clipsShowTheirText_data()
{
    QTest::addColumn<int>("zoomLevel");
    QTest::newRow("as opened") << 0;
    QTest::newRow("zoomed out") << -5;
    QTest::newRow("zoomed in") << 10;
}

// The second clip is labelled with its caption's text, cut to the clip, over the module's own
// label; the label follows an edit of the text and its undo.
void TestTiming::clipsShowTheirText()
{
    QFETCH(int, zoomLevel);
    auto host = openHost(Captions);
    QVERIFY(host);
    TimelineView *timeline = host->window.timeline();
    timeline->setZoomLevel(zoomLevel);
    timeline->centerOn(TimelineScene::of(&host->editor)->clip(1));
    const QString longText = QStringLiteral("Who would have thought the tide came in so fast\nW");
    // setTexts returns how many captions it changed. The text runs far past the clip, so it must
    // be cut.
    QCOMPARE(host->editor.setTexts({{1, longText}}, QStringLiteral("Edit Text")), 1);

    const QRect label = timeline->labelRect(TimelineScene::of(&host->editor)->clip(1));
    const QRect clipBox =
        timeline->mapFromScene(TimelineScene::of(&host->editor)->clip(1)->sceneBoundingRect())
            .boundingRect();
    QVERIFY(timeline->viewport()->rect().contains(clipBox));
    const QFontMetrics metrics(timeline->font());
    // A label wider than three of the widest characters leaves room to see the text cut at its
    // end.
    QVERIFY(label.width() > 3 * metrics.maxWidth());

    // The right-most column of light ink on the label's rows, -1 when there is none; and
    // whether any lies on the clip's rows to the right of the label.
    struct Ink
    {
        int right = -1;
        bool pastLabel = false;
    };
    // Renders the view onto black and scans the label's rows across the clip, counting pixels with
    // a gray level above 215 as light ink.
    auto ink = [&] {
        QImage image(timeline->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        timeline->render(&painter);
        painter.end();
        Ink found;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = clipBox.left(); x <= clipBox.right(); ++x)
                if (qGray(image.pixel(x, y)) > 215) {
                    found.right = qMax(found.right, x);
                    found.pastLabel = found.pastLabel || x > label.right();
                }
        return found;
    };

    Ink before = ink();
    QVERIFY(!before.pastLabel);
    // Cut to the clip: the text runs up to the label's end.
    QVERIFY2(before.right > label.right() - 2 * metrics.maxWidth(),
             qPrintable(QStringLiteral("%1 in %2").arg(before.right).arg(label.right())));

    // An edit repaints the clip, and the label shows the new text.
    QRegion painted;
    // Collects every region painted on the viewport and returns false so painting goes on.
    struct PaintWatch : QObject
    {
        QRegion *region;
        explicit PaintWatch(QRegion *r) : region(r) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                *region += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } watch(&painted);
    timeline->viewport()->installEventFilter(&watch);
    QTest::qWait(0);
    painted = QRegion();
    // As the panel's text box edits it: on the canvas item alone.
    kxa::KXObjectItem *caption = host->editor.caption(1);
    // The snapshot comes before the property changes, which is what lets the undo below restore
    // the long text.
    caption->snapshot(kxa::Undo_Property, kxa::Undo_Text);
    caption->dataObject()->properties.insert_data(kxa::Key::Content, kxa::Value::text("I"), true);
    host->editor.model()->settle();
    QTRY_VERIFY(painted.contains(label.center()));
    const Ink after = ink();
    QVERIFY(after.right >= label.left());
    // The one-letter text must end within 3 pixels plus the width of 'I' plus 2 from the label's
    // left edge.
    QVERIFY2(after.right < label.left() + 3 + metrics.horizontalAdvance(QLatin1Char('I')) + 2,
             qPrintable(QStringLiteral("%1 from %2").arg(after.right).arg(label.left())));

    painted = QRegion();
    host->editor.undoStack()->undo();
    QTRY_VERIFY(painted.contains(label.center()));
    QCOMPARE(ink().right, before.right);
    timeline->viewport()->removeEventFilter(&watch);
}

void TestTiming::clipToolTips_data()
{
    // rate is a string for FrameRate::fromString. At 25 fps, 1790 is 71 s and 15 frames, so the
    // first row starts at 00:01:11:15.
    QTest::addColumn<QString>("rate");
    QTest::addColumn<timecode::Style>("style");
    QTest::addColumn<QString>("tip");
    // Frames 1790 to 1810, across the first minute.
    QTest::newRow("25 fps") << "25" << timecode::Style::Standard
                            << "Start 00:01:11:15\nEnd 00:01:12:10\nDuration 00:00:00:20";
    // Drop-frame skips frame numbers 00 and 01 at each minute not divisible by ten. At the nominal
    // 30, 1790 is 59 s 20 frames, 1800 becomes 00:01:00;02 and 1810 shows as ;12, with semicolons
    // marking drop-frame.
    QTest::newRow("29.97 drop-frame") << "30000/1001" << timecode::Style::Standard
                                      << "Start 00:00:59;20\nEnd 00:01:00;12\nDuration 00:00:00;20";
    // Non-drop counts at the nominal 30, so 1810 is 60 s and 10 frames.
    QTest::newRow("29.97 non-drop") << "30000/1001" << timecode::Style::NonDrop
                                    << "Start 00:00:59:20\nEnd 00:01:00:10\nDuration 00:00:00:20";
    // Milliseconds use the real rate: 1790 × 1001 / 30000 is 59.726 s and 1810 gives 60.394 s. The
    // duration shown equals the printed end minus the printed start.
    QTest::newRow("29.97 milliseconds")
        << "30000/1001" << timecode::Style::Milliseconds
        << "Start 00:00:59.726\nEnd 00:01:00.394\nDuration 00:00:00.668";
}

// Resting the pointer on a clip tells its times in the timecode the person chose.
void TestTiming::clipToolTips()
{
    QFETCH(QString, rate);
    QFETCH(timecode::Style, style);
    QFETCH(QString, tip);
    auto host = openHost({{1790, 20, 0}}, FrameRate::fromString(rate));
    QVERIFY(host);
    host->editor.setTimecodeStyle(style);
    TimelineView *timeline = host->window.timeline();
    timeline->centerOn(TimelineScene::of(&host->editor)->clip(0));
    // The text is checked directly first, then through a real tooltip event at the clip's centre,
    // and the tip is hidden afterwards so it does not carry into a later test.
    QCOMPARE(timeline->clipToolTip(0), tip);
    const QPoint at = timeline->mapFromScene(
        TimelineScene::of(&host->editor)->clip(0)->sceneBoundingRect().center());
    QHelpEvent help(QEvent::ToolTip, at, timeline->viewport()->mapToGlobal(at));
    QApplication::sendEvent(timeline->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), tip);
    QToolTip::hideText();
}

QTEST_MAIN(TestTiming)
#include "tst_timing.moc"
