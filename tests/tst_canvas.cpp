// Placing captions on the canvas with the mouse, offscreen: handles, snapping, zoom and pan,
// several captions at once.
#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/edit/objectnames.h"
#include "host/timeline/timelinescene.h"
#include "host/window/mainwindow.h"
#include "host/window/objectnames.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "tests/hostwindow.h"
#include "tests/isolatedhome.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QUndoStack>
#include <QtMath>
#include <QtTest>
#include <cmath>

using handles::Handle;

namespace {

// Built once at namespace scope, before any test runs, so every host opened in this run reads and
// writes its settings under the same isolated home; safeFramesAreKept depends on a value written
// by one host being read by the next.
const IsolatedHome home;

// Bundles one opened host with its canvas view, plus helpers that convert between canvas units and
// viewport pixels so tests can aim the mouse at canvas positions.
struct Canvas
{
    std::unique_ptr<HostWindow> host;
    CanvasView *view = nullptr;

    Editor &editor() { return host->editor; }
    QUndoStack *stack() { return host->editor.undoStack(); }
    kxa::KXObjectItem *caption(int i) { return host->editor.caption(i); }

    // Maps through the canvas item into the scene and then through the view's transform, rounding
    // to the nearest pixel; a round trip through toCanvas can therefore be off by up to half a
    // pixel divided by the zoom.
    QPoint toView(const QPointF &canvasPos) const
    {
        const QPointF p =
            view->viewportTransform().map(host->editor.canvasItem()->mapToScene(canvasPos));
        return QPoint(qRound(p.x()), qRound(p.y()));
    }
    // The exact inverse of toView without the rounding, so it reports the canvas point under a
    // given whole pixel.
    QPointF toCanvas(const QPoint &viewPos) const
    {
        return host->editor.canvasItem()->mapFromScene(
            view->viewportTransform().inverted().map(QPointF(viewPos)));
    }
    // Looks the action up by object name anywhere under the window; a name with no match gives
    // null, which several callers check with QVERIFY before use.
    QAction *action(const char *name) const
    {
        return host->window.findChild<QAction *>(QLatin1String(name));
    }
};

// Captions with one short word each, so that any size used here is above their text's.
std::unique_ptr<Canvas> openCanvas(int captions)
{
    // Every caption gets the same span. A null host makes this return null, so each test starts
    // with QVERIFY(c).
    auto c = std::make_unique<Canvas>();
    c->host = openHost(QVector<kxa::Span>(captions, kxa::Span{0, 100, 0}));
    if (!c->host)
        return nullptr;
    // The view is found by object name and used without a null check.
    c->view = c->host->window.findChild<CanvasView *>(QLatin1String(ObjectName::CanvasView));
    // Both safe frames start hidden so that their lines neither show nor take part in snapping;
    // the snapping rows switch them on when they need them.
    c->view->setShowActionSafe(false);
    c->view->setShowTitleSafe(false);
    // Fitting sets the zoom that tests later divide pixel distances by to get canvas units.
    c->view->fitToView();
    for (int i = 0; i < captions; ++i) {
        kxa::KXObjectItem *item = c->caption(i);
        // Caption i gets the single letter 'A' + i, so four captions read A to D.
        item->dataObject()->properties.insert_data(
            kxa::Key::Content, kxa::Value::text(QByteArray(1, char('A' + i))), true);
        item->applyValues();
        item->update();
    }
    // The undo stack is cleared after setup so that each test can compare count() against the
    // exact number of steps it made itself.
    c->host->editor.playFrame();
    c->host->editor.undoStack()->clear();
    return c;
}

// The caption's box on the canvas (upright), set without an undo step.
void place(kxa::ObjectItem *item, const QRectF &box, double rotation = 0)
{
    // The position is the box's centre and the item's rect is centred on its own origin. For
    // QRectF(300, 200, 300, 150) that gives position (450, 275) and rect (-150, -75, 300, 150).
    item->setPosAndRect(box.center(),
                        QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()),
                        box.center(), QPointF(), rotation, 1.0);
    item->update();
}

// Maps the item's rect into its parent; for an upright caption this matches storedBox, which
// handleDrags checks with exact equality.
QRectF boxOf(const kxa::ObjectItem *item)
{
    return item->mapRectToParent(item->rect());
}

// What the data object holds, as a box, for an upright caption.
QRectF storedBox(const kxa::ObjectItem *item)
{
    // Rebuilds the box from the stored centre and size: centre (450, 275) with size 300 x 150
    // gives (300, 200, 300, 150). A rotated caption yields its unturned box.
    const kxa::DObject *o = item->dataObject();
    return QRectF(o->position - QPointF(o->rect.width(), o->rect.height()) / 2, o->rect.size());
}

void mouse(CanvasView *view, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The local and global positions are built from the same point, and sendEvent delivers
    // synchronously, so the view has handled the event by the time this returns.
    QMouseEvent event(type, pos, view->viewport()->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(view->viewport(), &event);
}

// Press, two moves, and (unless told not to) release with the left button.
void drag(CanvasView *view, const QPoint &from, const QPoint &to,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool release = true)
{
    // The midway move gives the view motion before the pointer reaches its end point. With release
    // false, the button stays down so a test can inspect the state mid-drag, as snapping does with
    // its guides.
    mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    mouse(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
    mouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
    if (release)
        mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
}

void wheel(CanvasView *view, const QPoint &pos, int delta, Qt::KeyboardModifiers modifiers)
{
    // The angle delta is vertical only and the pixel delta is empty; 120 is one notch of a common
    // wheel, which zoomKeepsThePointUnderTheCursor treats as one zoom step.
    QWheelEvent event(QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

// Rounds the view's handle position to the pixel a mouse event can actually hit.
QPoint handlePoint(CanvasView *view, const kxa::ObjectItem *item, Handle handle)
{
    const QPointF p = view->handlePos(item, handle);
    return QPoint(qRound(p.x()), qRound(p.y()));
}

// An absolute tolerance, not a relative one, so callers widen it (1e-3) where a zoom division
// brings in rounding.
bool nearly(qreal a, qreal b, qreal tolerance = 1e-6)
{
    return qAbs(a - b) <= tolerance;
}

} // namespace

// Every slot opens its own canvas through openCanvas, so neither rows nor tests share captions,
// selection or undo history.
class TestCanvas : public QObject
{
    Q_OBJECT
private slots:
    void handleDrags_data();
    void handleDrags();
    void rotatedCaptionKeepsItsOppositeCorner();
    void rotationHandle_data();
    void rotationHandle();
    void modifierDragsOnTheBodyStillWork();
    void handlesAreDrawnForTheSelection();
    void cursorShowsTheDrag_data();
    void cursorShowsTheDrag();
    void snapping_data();
    void snapping();
    void nudgesNeverSnap();
    void safeFramesAreKept();
    void zoomKeepsThePointUnderTheCursor_data();
    void zoomKeepsThePointUnderTheCursor();
    void zoomKeysAndPan();
    void alignThreeCaptions_data();
    void alignThreeCaptions();
    void alignOneCaptionToTheCanvas();
    void severalCaptionsMoveAsOneStep();
    void tinyCaptionHandles_data();
    void tinyCaptionHandles();
    void distributeOverlapping_data();
    void distributeOverlapping();
    void undoneDeleteIsSelectedAgain();
};

void TestCanvas::handleDrags_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QPoint>("by");
    // Eight handles with three rows each, plus two rows that drag a corner past its opposite
    // corner.
    const std::pair<const char *, Handle> all[] = {
        {"top left", Handle::TopLeft},         {"top", Handle::Top},
        {"top right", Handle::TopRight},       {"right", Handle::Right},
        {"bottom right", Handle::BottomRight}, {"bottom", Handle::Bottom},
        {"bottom left", Handle::BottomLeft},   {"left", Handle::Left}};
    for (const auto &[name, handle] : all) {
        // Outwards, so that the box grows, in proportions unlike the box's.
        const QPointF u = handles::unitOf(handle);
        // A unit of (1, 0) gives (40, 0) and a unit of (-1, -1) gives (-40, -24). The 40:24 ratio
        // differs from the 300:150 box, so a Shift drag has to pick one of two ratios.
        const QPoint out(int(u.x()) * 40, int(u.y()) * 24);
        QTest::addRow("%s", name) << int(handle) << false << out;
        QTest::addRow("%s, Shift", name) << int(handle) << true << out;
        // Half the outward move in the other direction, exact because 40 and 24 are even: (-1, -1)
        // gives (20, 12).
        QTest::addRow("%s inwards", name) << int(handle) << false << -out / 2;
    }
    // Moving 400 x 300 pixels inwards takes both sides far below zero size, so the expected box
    // comes from the minimum size alone.
    QTest::addRow("bottom right past the opposite corner")
        << int(Handle::BottomRight) << false << QPoint(-400, -300);
    QTest::addRow("top left past the opposite corner, Shift")
        << int(Handle::TopLeft) << true << QPoint(400, 300);
}

// Each handle moves its own sides and no other; Shift keeps a corner drag's proportions. The
// size stops at the text's; one step, undone exactly.
void TestCanvas::handleDrags()
{
    QFETCH(int, handle);
    QFETCH(bool, shift);
    QFETCH(QPoint, by);
    auto c = openCanvas(1);
    QVERIFY(c);
    kxa::KXObjectItem *item = c->caption(0);
    const QRectF start(300, 200, 300, 150);
    place(item, start);
    item->setSelected(true);
    // A full copy of the data object, kept to check that undo brings back the exact position and
    // rect.
    const kxa::DObject before = *item->dataObject();
    const Handle h = Handle(handle);
    const QPoint from = handlePoint(c->view, item, h);
    // The drag must start on the handle as hit-tested by the view; otherwise the press would begin
    // a move or a rubber band instead.
    QVERIFY(c->view->handleAt(from) == h);

    // Alt: no snapping here, the snapping test has it.
    drag(c->view, from, from + by, Qt::AltModifier | (shift ? Qt::ShiftModifier : Qt::NoModifier));

    // Screen pixels become canvas units by dividing by the zoom; at zoom 0.5, 40 px is 80 canvas
    // units.
    const QPointF d = QPointF(by) / c->view->zoom();
    const QPointF u = handles::unitOf(h);
    // The expected lower bound is the text's minimum size but never less than 8 x 8.
    const QSizeF minimum = item->minimumSize().expandedTo(QSizeF(8, 8));
    // The unit's sign decides grow or shrink, and a zero component leaves that side alone. Right
    // dragged by (40, 0) at zoom 1 gives w = 340 and hh = 150.
    qreal w = qMax(start.width() + u.x() * d.x(), minimum.width());
    qreal hh = qMax(start.height() + u.y() * d.y(), minimum.height());
    // A Shift corner drag uses one factor, the largest of the two ratios and the two minimum
    // ratios, so the box keeps 2:1 and no side goes under its minimum. Top left out by (-40, -24)
    // at zoom 1 gives 340/300 = 1.133 and 174/150 = 1.16, so k = 1.16 and the box is 348 x 174.
    if (shift && handles::isCorner(h)) {
        const qreal k =
            std::max({w / start.width(), hh / start.height(), minimum.width() / start.width(),
                      minimum.height() / start.height()});
        w = start.width() * k;
        hh = start.height() * k;
    }
    // The side or corner opposite the handle stays.
    const qreal left = u.x() < 0 ? start.right() - w : start.left();
    const qreal top = u.y() < 0 ? start.bottom() - hh : start.top();
    const QRectF expected(left, top, w, hh);
    const QRectF box = storedBox(item);
    QVERIFY2(nearly(box.left(), expected.left(), 1e-3) && nearly(box.top(), expected.top(), 1e-3) &&
                 nearly(box.width(), expected.width(), 1e-3) &&
                 nearly(box.height(), expected.height(), 1e-3),
             qPrintable(QStringLiteral("got %1,%2 %3x%4, expected %5,%6 %7x%8")
                            .arg(box.left())
                            .arg(box.top())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(expected.left())
                            .arg(expected.top())
                            .arg(expected.width())
                            .arg(expected.height())));
    QCOMPARE(item->dataObject()->rotation, 0.0);
    // Exact equality holds because the caption stays upright, so the shown rect and the stored box
    // are the same rectangle.
    QVERIFY(boxOf(item) == box); // the item shows what is stored

    // A whole drag, with its two moves, makes exactly one "Resize" step, and undo and redo each
    // restore the box exactly.
    QCOMPARE(c->stack()->count(), 1);
    QCOMPARE(c->stack()->undoText(), QStringLiteral("Resize"));
    c->stack()->undo();
    QCOMPARE(item->dataObject()->position, before.position);
    QCOMPARE(item->dataObject()->rect, before.rect);
    c->stack()->redo();
    QVERIFY(storedBox(item) == box);
}

void TestCanvas::rotatedCaptionKeepsItsOppositeCorner()
{
    auto c = openCanvas(1);
    QVERIFY(c);
    kxa::KXObjectItem *item = c->caption(0);
    place(item, QRectF(400, 250, 300, 150), 30);
    item->setSelected(true);
    // The top left corner in scene coordinates is the corner opposite the dragged bottom right
    // handle; it is checked again after the drag.
    const QPointF topLeft = item->mapToScene(item->rect().topLeft());
    const QPoint from = handlePoint(c->view, item, Handle::BottomRight);
    const QPoint by(30, 20);
    drag(c->view, from, from + by);

    // The pointer's way, in the caption's own frame, is what the size gains.
    const QPointF local = QTransform().rotate(-30).map(QPointF(by) / c->view->zoom());
    QVERIFY(nearly(item->dataObject()->rect.width(), 300 + local.x(), 1e-3));
    QVERIFY(nearly(item->dataObject()->rect.height(), 150 + local.y(), 1e-3));
    QCOMPARE(item->dataObject()->rotation, 30.0);
    // The opposite corner, mapped again after the resize, must sit where it was within 1e-3 even
    // though the centre has moved.
    const QPointF stays = item->mapToScene(item->rect().topLeft());
    QVERIFY(nearly(stays.x(), topLeft.x(), 1e-3) && nearly(stays.y(), topLeft.y(), 1e-3));
    QCOMPARE(c->stack()->count(), 1);
}

void TestCanvas::rotationHandle_data()
{
    QTest::addColumn<double>("towards"); // degrees clockwise from straight up
    QTest::addColumn<bool>("shift");
    QTest::addColumn<double>("expected");
    // With Shift the angle is expected to land on a multiple of 15: 37 is nearer 30 than 45, and
    // -100 is nearer -105 than -90.
    QTest::newRow("37 degrees") << 37.0 << false << 37.0;
    QTest::newRow("37 degrees, Shift") << 37.0 << true << 30.0;
    QTest::newRow("-100 degrees, Shift") << -100.0 << true << -105.0;
    // Checks that a half turn comes back as 180, within the half-degree tolerance, rather than as
    // -180.
    QTest::newRow("half a turn") << 180.0 << false << 180.0;
}

void TestCanvas::rotationHandle()
{
    QFETCH(double, towards);
    QFETCH(bool, shift);
    QFETCH(double, expected);
    auto c = openCanvas(1);
    QVERIFY(c);
    kxa::KXObjectItem *item = c->caption(0);
    place(item, QRectF(400, 250, 300, 150));
    item->setSelected(true);
    const QPoint from = handlePoint(c->view, item, Handle::Rotation);
    QVERIFY(c->view->handleAt(from) == Handle::Rotation);
    // The caption's scene position is its centre, as set by place, mapped into viewport pixels.
    const QPointF centre = c->view->viewportTransform().map(item->scenePos());
    const qreal radius = 200;
    const qreal a = qDegreesToRadians(towards);
    // Screen y grows downwards, so (sin, -cos) puts 0 degrees straight up and positive angles
    // clockwise; 90 degrees lands 200 px to the right of the centre.
    const QPoint to = (centre + QPointF(std::sin(a), -std::cos(a)) * radius).toPoint();
    drag(c->view, from, to, shift ? Qt::ShiftModifier : Qt::NoModifier);

    // A pixel of rounding in the pointer turns it by a fraction of a degree.
    QVERIFY2(qAbs(item->dataObject()->rotation - expected) < (shift ? 1e-9 : 0.5),
             qPrintable(QString::number(item->dataObject()->rotation)));
    // A rotation drag leaves the stored centre and size untouched.
    QCOMPARE(storedBox(item), QRectF(400, 250, 300, 150));
    QCOMPARE(c->stack()->count(), 1);
    QCOMPARE(c->stack()->undoText(), QStringLiteral("Rotation"));
    c->stack()->undo();
    QCOMPARE(item->dataObject()->rotation, 0.0);
}

// Shift-drag and Ctrl-drag on the caption itself resize and rotate it as they always did.
void TestCanvas::modifierDragsOnTheBodyStillWork()
{
    auto c = openCanvas(1);
    QVERIFY(c);
    kxa::KXObjectItem *item = c->caption(0);
    place(item, QRectF(400, 250, 300, 150));
    item->setSelected(true);
    // (650, 300) lies inside the box (400..700 by 250..400), towards its right side, so the press
    // lands on the body.
    const QPoint inside = c->toView(QPointF(650, 300));
    drag(c->view, inside, inside + QPoint(30, 20), Qt::ShiftModifier);
    // The centre stays at (550, 325) while the width grows, so a Shift drag on the body resizes
    // about the centre.
    QCOMPARE(item->dataObject()->position, QPointF(550, 325));
    QVERIFY(item->dataObject()->rect.width() > 300);
    QCOMPARE(c->stack()->undoText(), QStringLiteral("Resize"));
    // Undoing first lets the Ctrl drag start from the unturned caption. The new push drops the
    // undone step, which is why the count is 1 afterwards.
    c->stack()->undo();

    drag(c->view, inside, inside + QPoint(0, 40), Qt::ControlModifier);
    QVERIFY(item->dataObject()->rotation != 0.0);
    QCOMPARE(item->dataObject()->position, QPointF(550, 325));
    QCOMPARE(c->stack()->undoText(), QStringLiteral("Rotation"));
    QCOMPARE(c->stack()->count(), 1);
}

// The handles are the view's: white squares over the caption while it is selected.
void TestCanvas::handlesAreDrawnForTheSelection()
{
    auto c = openCanvas(1);
    QVERIFY(c);
    kxa::KXObjectItem *item = c->caption(0);
    place(item, QRectF(400, 250, 300, 150));
    // Grabs the viewport and checks whether the pixel at the handle's rounded position is pure
    // white.
    auto whiteAt = [&](Handle h) {
        const QImage image = c->view->viewport()->grab().toImage();
        return image.pixelColor(handlePoint(c->view, item, h)) == QColor(Qt::white);
    };
    QVERIFY(!whiteAt(Handle::TopLeft));
    item->setSelected(true);
    // QTRY_VERIFY polls, because the repaint after a selection change need not have happened when
    // setSelected returns.
    QTRY_VERIFY(whiteAt(Handle::TopLeft));
    QVERIFY(whiteAt(Handle::Bottom));
    QVERIFY(whiteAt(Handle::Rotation));
    item->setSelected(false);
    QTRY_VERIFY(!whiteAt(Handle::TopLeft));
}

void TestCanvas::cursorShowsTheDrag_data()
{
    QTest::addColumn<int>("handle"); // Handle::None: the middle of the caption
    QTest::addColumn<int>("shape");
    QTest::newRow("top left") << int(Handle::TopLeft) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top right") << int(Handle::TopRight) << int(Qt::SizeBDiagCursor);
    QTest::newRow("left") << int(Handle::Left) << int(Qt::SizeHorCursor);
    QTest::newRow("bottom") << int(Handle::Bottom) << int(Qt::SizeVerCursor);
    QTest::newRow("rotation") << int(Handle::Rotation) << int(Qt::BitmapCursor);
    QTest::newRow("caption") << int(Handle::None) << int(Qt::SizeAllCursor);
}

void TestCanvas::cursorShowsTheDrag()
{
    QFETCH(int, handle);
    QFETCH(int, shape);
    auto c = openCanvas(1);
    QVERIFY(c);
    kxa::KXObjectItem *item = c->caption(0);
    place(item, QRectF(400, 250, 300, 150));
    item->setSelected(true);
    // Handle::None hovers over the box's centre, (550, 325) for the box (400, 250, 300, 150).
    const QPoint at = Handle(handle) == Handle::None ? c->toView(QPointF(550, 325))
                                                     : handlePoint(c->view, item, Handle(handle));
    // A move with no button held is a hover; the cursor shape must change before any press.
    mouse(c->view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    QCOMPARE(int(c->view->viewport()->cursor().shape()), shape);
    // (50, 650) is on the canvas but far from the caption and its handles, where the plain arrow
    // is expected.
    mouse(c->view, QEvent::MouseMove, c->toView(QPointF(50, 650)), Qt::NoButton, Qt::NoButton);
    QCOMPARE(c->view->viewport()->cursor().shape(), Qt::ArrowCursor);
}

namespace {

// The first three name positions along x and the last three positions along y; horizontal() relies
// on that split.
enum class Side { Left, CentreX, Right, Top, Middle, Bottom };

qreal sideOf(const QRectF &r, Side side)
{
    switch (side) {
    case Side::Left:
        return r.left();
    case Side::CentreX:
        return r.center().x();
    case Side::Right:
        return r.right();
    case Side::Top:
        return r.top();
    case Side::Middle:
        return r.center().y();
    case Side::Bottom:
        return r.bottom();
    }
    // Never reached for any of the six named values; it only gives every path a return.
    return 0;
}

bool horizontal(Side side)
{
    return side == Side::Left || side == Side::CentreX || side == Side::Right;
}

} // namespace

void TestCanvas::snapping_data()
{
    QTest::addColumn<int>("handle"); // Handle::None: the caption is moved
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("line");
    // Positive values overshoot the line and negative ones stop short of it. Rows with 2 to 4 px
    // snap and the row with 9 px does not, so the snapping distance lies in between.
    QTest::addColumn<int>("off"); // screen pixels from the line the pointer takes the side
    QTest::addColumn<bool>("titleSafe");
    QTest::addColumn<bool>("actionSafe");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("snaps");
    const int none = int(Handle::None);
    QTest::newRow("centre onto the canvas centre")
        << none << int(Side::CentreX) << 640.0 << 3 << false << false << 0 << true;
    QTest::newRow("left edge onto the canvas edge")
        << none << int(Side::Left) << 0.0 << -4 << false << false << 0 << true;
    // 64 is 5 % of the 1280 canvas width, and 684, used below, is 720 less 5 % of 720; 1280 *
    // 0.965 leaves 3.5 % on the right.
    QTest::newRow("left edge onto the title-safe frame")
        << none << int(Side::Left) << 64.0 << -3 << true << false << 0 << true;
    QTest::newRow("right edge onto the action-safe frame")
        << none << int(Side::Right) << 1280 * 0.965 << 2 << false << true << 0 << true;
    // The other caption is placed at (800, 490, 180, 70), so its bottom is 560, its middle 525 and
    // its left 800.
    QTest::newRow("top onto the other caption's bottom")
        << none << int(Side::Top) << 560.0 << 3 << false << false << 0 << true;
    QTest::newRow("middle onto the other caption's middle")
        << none << int(Side::Middle) << 525.0 << -3 << false << false << 0 << true;
    QTest::newRow("a hidden safe frame takes nothing")
        << none << int(Side::Left) << 64.0 << -3 << false << false << 0 << false;
    QTest::newRow("Alt lets go") << none << int(Side::CentreX) << 640.0 << 3 << false << false
                                 << int(Qt::AltModifier) << false;
    QTest::newRow("beyond the distance")
        << none << int(Side::CentreX) << 640.0 << 9 << false << false << 0 << false;
    QTest::newRow("right handle onto the canvas centre")
        << int(Handle::Right) << int(Side::Right) << 640.0 << 3 << false << false << 0 << true;
    QTest::newRow("bottom handle onto the title-safe frame")
        << int(Handle::Bottom) << int(Side::Bottom) << 684.0 << -2 << true << false << 0 << true;
    QTest::newRow("left handle onto the other caption's left")
        << int(Handle::Left) << int(Side::Left) << 800.0 << 3 << false << false << 0 << true;
    QTest::newRow("right handle, Alt") << int(Handle::Right) << int(Side::Right) << 640.0 << 3
                                       << false << false << int(Qt::AltModifier) << false;
}

// Within a few screen pixels a side lands exactly on a line and a guide shows there while the
// button is down; elsewhere the caption goes where the pointer goes.
void TestCanvas::snapping()
{
    QFETCH(int, handle);
    QFETCH(int, side);
    QFETCH(qreal, line);
    QFETCH(int, off);
    QFETCH(bool, titleSafe);
    QFETCH(bool, actionSafe);
    QFETCH(int, modifiers);
    QFETCH(bool, snaps);
    auto c = openCanvas(2);
    QVERIFY(c);
    c->view->setShowTitleSafe(titleSafe);
    c->view->setShowActionSafe(actionSafe);
    kxa::KXObjectItem *item = c->caption(0);
    kxa::KXObjectItem *other = c->caption(1);
    // Clear of every line but the one the row aims at.
    const QRectF start = Side(side) == Side::Left && Handle(handle) == Handle::Left
                             ? QRectF(900, 150, 240, 110)
                             : QRectF(300, 150, 240, 110);
    place(item, start);
    place(other, QRectF(800, 490, 180, 70));
    item->setSelected(true);

    const bool alongX = horizontal(Side(side));
    const qreal zoom = c->view->zoom();
    // The distance from the side to the line in screen pixels, plus the offset. The centre of
    // 300..540 is 420, so the centre row at zoom 0.5 wants (640 - 420) * 0.5 + 3 = 113 px.
    const qreal wanted = (line - sideOf(start, Side(side))) * zoom + off;
    const QPoint by = alongX ? QPoint(qRound(wanted), 0) : QPoint(0, qRound(wanted));
    const QPoint from = Handle(handle) == Handle::None ? c->toView(start.center() + QPointF(0, 20))
                                                       : handlePoint(c->view, item, Handle(handle));
    // The button stays down so the guide can be checked while the drag is live; the release comes
    // further down.
    drag(c->view, from, from + by, Qt::KeyboardModifiers(modifiers), false);

    // Where the side would land without snapping: the start plus the rounded pixel travel divided
    // by the zoom.
    const qreal free = sideOf(start, Side(side)) + (alongX ? by.x() : by.y()) / zoom;
    const qreal landed = sideOf(storedBox(item), Side(side));
    QVERIFY2(nearly(landed, snaps ? line : free, 1e-6),
             qPrintable(QStringLiteral("landed at %1").arg(landed)));
    const std::optional<qreal> guide = alongX ? c->view->guideX() : c->view->guideY();
    QCOMPARE(guide.has_value(), snaps);
    if (snaps)
        QCOMPARE(*guide, line);
    // The other axis stays where it was.
    const std::optional<qreal> across = alongX ? c->view->guideY() : c->view->guideX();
    QVERIFY(!across);
    QCOMPARE(alongX ? storedBox(item).top() : storedBox(item).left(),
             alongX ? start.top() : start.left());

    mouse(c->view, QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton,
          Qt::KeyboardModifiers(modifiers));
    // Releasing the button removes both guides and commits one step, named "Move" for a body drag
    // and "Resize" for a handle drag.
    QVERIFY(!c->view->guideX() && !c->view->guideY());
    QCOMPARE(c->stack()->count(), 1);
    QCOMPARE(c->stack()->undoText(),
             Handle(handle) == Handle::None ? QStringLiteral("Move") : QStringLiteral("Resize"));
}

void TestCanvas::nudgesNeverSnap()
{
    auto c = openCanvas(1);
    QVERIFY(c);
    kxa::KXObjectItem *item = c->caption(0);
    // The box spans 637..877, so its left edge starts just short of x 640.
    place(item, QRectF(637, 150, 240, 110)); // three pixels short of the centre line
    item->setSelected(true);
    // The view needs keyboard focus for the arrow key to reach it.
    c->view->setFocus();
    QTest::keyClick(c->view, Qt::Key_Right);
    // A plain arrow key moves by exactly one canvas unit, to 638, and neither jumps to 640 nor
    // shows a guide.
    QCOMPARE(storedBox(item).left(), 638.0);
    QVERIFY(!c->view->guideX());
}

// The safe frames' switches are kept for the next start, and nothing else is read from the
// person's own settings (the test's home is a temporary folder).
void TestCanvas::safeFramesAreKept()
{
    {
        // The inner block destroys this first host before the settings are read.
        auto c = openCanvas(0);
        QVERIFY(c);
        QAction *title = c->action(ObjectName::TitleSafeAction);
        QAction *actionSafe = c->action(ObjectName::ActionSafeAction);
        QVERIFY(title && actionSafe);
        // The title-safe switch starts off in the fresh home, so triggering it turns it on.
        QVERIFY(!title->isChecked());
        title->trigger();
        QVERIFY(c->view->showsTitleSafe());
        QVERIFY(!c->view->showsActionSafe());
    }
    QCOMPARE(QSettings().value(QStringLiteral("canvas/titleSafe")).toBool(), true);
    // A second host with no captions must pick the switch up from the settings, both in its view
    // and in its checked action.
    auto host = openHost({});
    QVERIFY(host);
    auto *view = host->window.findChild<CanvasView *>(QLatin1String(ObjectName::CanvasView));
    QVERIFY(view->showsTitleSafe());
    QVERIFY(
        host->window.findChild<QAction *>(QLatin1String(ObjectName::TitleSafeAction))->isChecked());
    view->setShowTitleSafe(false);
}

void TestCanvas::zoomKeepsThePointUnderTheCursor_data()
{
    // Fractions of the viewport's width and height, turned into a pixel position below.
    QTest::addColumn<QPointF>("at"); // share of the viewport
    // Each entry is one wheel delta; 120 is one step of 1.25, so 60 gives 1.25^0.5 (about 1.118)
    // and 360 gives 1.25^3.
    QTest::addColumn<QVector<int>>("steps");
    QTest::newRow("in at the top left") << QPointF(0.1, 0.15) << QVector<int>{120, 120, 120};
    QTest::newRow("in at the centre") << QPointF(0.5, 0.5) << QVector<int>{120};
    QTest::newRow("out at the bottom right") << QPointF(0.9, 0.8) << QVector<int>{-120, -240};
    QTest::newRow("in and out") << QPointF(0.3, 0.7) << QVector<int>{240, -120, 60, 360};
}

void TestCanvas::zoomKeepsThePointUnderTheCursor()
{
    QFETCH(QPointF, at);
    QFETCH(QVector<int>, steps);
    auto c = openCanvas(0);
    QVERIFY(c);
    auto *label = c->host->window.findChild<QLabel *>(QLatin1String(ObjectName::ZoomLabel));
    QVERIFY(label);
    const QSize size = c->view->viewport()->size();
    const QPoint pos(qRound(size.width() * at.x()), qRound(size.height() * at.y()));
    for (int delta : steps) {
        // The canvas point under the pointer is taken fresh before each step, so each step is
        // checked on its own.
        const QPointF under = c->toCanvas(pos);
        const qreal before = c->view->zoom();
        wheel(c->view, pos, delta, Qt::ControlModifier);
        // Any wheel zoom leaves the fitted state, even when the zoom ends up back near the fitted
        // value.
        QVERIFY(!c->view->fitsView());
        QVERIFY(nearly(c->view->zoom(), before * std::pow(1.25, delta / 120.0), 1e-9));
        // Scrolling moves in whole pixels.
        const QPointF now =
            c->view->viewportTransform().map(c->editor().canvasItem()->mapToScene(under));
        QVERIFY2(qAbs(now.x() - pos.x()) <= 0.5 && qAbs(now.y() - pos.y()) <= 0.5,
                 qPrintable(QStringLiteral("%1,%2").arg(now.x()).arg(now.y())));
        // The label shows the rounded percentage, for example "Zoom 125 %" at 1.25.
        QCOMPARE(label->text(), QStringLiteral("Zoom %1 %").arg(qRound(c->view->zoom() * 100)));
    }
    // Without Ctrl the wheel scrolls the zoomed canvas and leaves the zoom.
    const qreal zoom = c->view->zoom();
    const QPointF under = c->toCanvas(pos);
    wheel(c->view, pos, -120, Qt::NoModifier);
    QCOMPARE(c->view->zoom(), zoom);
    // A negative delta scrolls down, so the canvas point under the same pixel has a larger y
    // afterwards.
    QVERIFY(c->toCanvas(pos).y() > under.y());
}

void TestCanvas::zoomKeysAndPan()
{
    auto c = openCanvas(0);
    QVERIFY(c);
    auto *label = c->host->window.findChild<QLabel *>(QLatin1String(ObjectName::ZoomLabel));
    const qreal fitted = c->view->zoom();
    // Ctrl+1 sets 100 %, Ctrl+= multiplies by one step of 1.25 and Ctrl+- divides by it again.
    QTest::keyClick(&c->host->window, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(c->view->zoom(), 1.0);
    QCOMPARE(label->text(), QStringLiteral("Zoom 100 %"));
    QTest::keyClick(&c->host->window, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(c->view->zoom(), 1.25);
    QTest::keyClick(&c->host->window, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(c->view->zoom(), 1.0);

    // The middle button drags the canvas along.
    const QPoint from(200, 200);
    const QPointF grabbed = c->toCanvas(from);
    mouse(c->view, QEvent::MouseButtonPress, from, Qt::MiddleButton, Qt::MiddleButton);
    // The closed hand cursor shows as soon as the middle button goes down.
    QCOMPARE(c->view->viewport()->cursor().shape(), Qt::ClosedHandCursor);
    mouse(c->view, QEvent::MouseMove, from + QPoint(60, 25), Qt::NoButton, Qt::MiddleButton);
    mouse(c->view, QEvent::MouseMove, from + QPoint(90, 40), Qt::NoButton, Qt::MiddleButton);
    mouse(c->view, QEvent::MouseButtonRelease, from + QPoint(90, 40), Qt::MiddleButton,
          Qt::NoButton);
    // Exact equality: panning keeps the grabbed canvas point under the pointer, and neither the
    // press nor the release pushes an undo step.
    QCOMPARE(c->toCanvas(from + QPoint(90, 40)), grabbed);
    QCOMPARE(c->stack()->count(), 0);

    // Ctrl+0 refits and gives back the same zoom the view had after openCanvas fitted it.
    QTest::keyClick(&c->host->window, Qt::Key_0, Qt::ControlModifier);
    QVERIFY(c->view->fitsView());
    QCOMPARE(c->view->zoom(), fitted);
    // Fitted, the canvas's centre is the view's and it refits with the window.
    const QPointF centre = c->view->viewportTransform().map(QPointF(640, 360));
    QVERIFY(qAbs(centre.x() - c->view->viewport()->width() / 2.0) <= 1);
    QVERIFY(qAbs(centre.y() - c->view->viewport()->height() / 2.0) <= 1);
    // A smaller window must lower the fitted zoom; QTRY_VERIFY waits for the resize to reach the
    // view.
    c->host->window.resize(900, 700);
    QTRY_VERIFY(c->view->zoom() < fitted);

    // A video of another size gives the canvas its size; the fitted view follows.
    const qreal small = c->view->zoom();
    c->editor().setVideoFormat(QSize(1920, 1080), 100);
    QVERIFY(c->view->zoom() < small);
    const QPointF middle = c->view->viewportTransform().map(QPointF(960, 540));
    QVERIFY(qAbs(middle.x() - c->view->viewport()->width() / 2.0) <= 1);
    // The scene holds the canvas at its new size with as much room to pan around it, zoomed or
    // fitted.
    const QSizeF room = c->view->sceneRect().size() - QSizeF(1920, 1080);
    QCOMPARE(c->view->sceneRect().center(), QPointF(960, 540));
    // At 100 % the view is no longer fitted, so the smaller video keeps zoom 1.0 while the scene
    // is re-centred on the new canvas with the same margin.
    QTest::keyClick(&c->host->window, Qt::Key_1, Qt::ControlModifier);
    c->editor().setVideoFormat(QSize(640, 360), 100);
    QCOMPARE(c->view->zoom(), 1.0);
    QCOMPARE(c->view->sceneRect().center(), QPointF(320, 180));
    QCOMPARE(c->view->sceneRect().size(), QSizeF(640, 360) + room);
}

void TestCanvas::alignThreeCaptions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QVector<QRectF>>("expected");
    // The captions start at (100, 100, 200, 80), (400, 300, 120, 60), (700, 180, 160, 100):
    // together 100..860 across and 100..360 down.
    QTest::newRow("left") << ObjectName::AlignLeftAction << "Align Left"
                          << QVector<QRectF>{
                                 {100, 100, 200, 80}, {100, 300, 120, 60}, {100, 180, 160, 100}};
    // The union's centre is (100 + 860) / 2 = 480, so the 200-wide caption's left becomes 380;
    // aligning right gives 860 - 200 = 660.
    QTest::newRow("centre") << ObjectName::AlignCenterAction << "Align Center"
                            << QVector<QRectF>{
                                   {380, 100, 200, 80}, {420, 300, 120, 60}, {400, 180, 160, 100}};
    QTest::newRow("right") << ObjectName::AlignRightAction << "Align Right"
                           << QVector<QRectF>{
                                  {660, 100, 200, 80}, {740, 300, 120, 60}, {700, 180, 160, 100}};
    QTest::newRow("top") << ObjectName::AlignTopAction << "Align Top"
                         << QVector<QRectF>{
                                {100, 100, 200, 80}, {400, 100, 120, 60}, {700, 100, 160, 100}};
    // The union's middle is (100 + 360) / 2 = 230, so the 80-high caption's top becomes 190.
    QTest::newRow("middle") << ObjectName::AlignMiddleAction << "Align Middle"
                            << QVector<QRectF>{
                                   {100, 190, 200, 80}, {400, 200, 120, 60}, {700, 180, 160, 100}};
    QTest::newRow("bottom") << ObjectName::AlignBottomAction << "Align Bottom"
                            << QVector<QRectF>{
                                   {100, 280, 200, 80}, {400, 300, 120, 60}, {700, 260, 160, 100}};
    // Gaps: 860 - 100 - (200 + 120 + 160) = 280 over two.
    QTest::newRow("distribute horizontally")
        << ObjectName::DistributeHorizontallyAction << "Distribute Horizontally"
        << QVector<QRectF>{{100, 100, 200, 80}, {440, 300, 120, 60}, {700, 180, 160, 100}};
    // By centre: first (100..180), then (180..280), then (300..360); gaps (360 - 100 - 240) / 2.
    QTest::newRow("distribute vertically")
        << ObjectName::DistributeVerticallyAction << "Distribute Vertically"
        << QVector<QRectF>{{100, 100, 200, 80}, {400, 300, 120, 60}, {700, 190, 160, 100}};
}

void TestCanvas::alignThreeCaptions()
{
    QFETCH(QString, action);
    QFETCH(QString, step);
    QFETCH(QVector<QRectF>, expected);
    auto c = openCanvas(3);
    QVERIFY(c);
    const QVector<QRectF> start{{100, 100, 200, 80}, {400, 300, 120, 60}, {700, 180, 160, 100}};
    for (int i = 0; i < 3; ++i) {
        place(c->caption(i), start[i]);
        c->caption(i)->setSelected(true);
    }
    // The action name is carried as a QString row value and turned back into the const char * that
    // Canvas::action takes.
    QAction *a = c->action(action.toLatin1().constData());
    QVERIFY(a);
    // The action must be enabled with three captions selected before it is triggered.
    QVERIFY(a->isEnabled());
    a->trigger();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(storedBox(c->caption(i)), expected[i]);
    // All three captions move as one undo step named after the action, and one undo restores every
    // start box.
    QCOMPARE(c->stack()->count(), 1);
    QCOMPARE(c->stack()->undoText(), step);
    c->stack()->undo();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(storedBox(c->caption(i)), start[i]);
}

void TestCanvas::alignOneCaptionToTheCanvas()
{
    auto c = openCanvas(3);
    QVERIFY(c);
    place(c->caption(0), QRectF(100, 100, 200, 80));
    c->caption(0)->setSelected(true);
    // Distributing needs more than one selected caption, so it is disabled here.
    QVERIFY(!c->action(ObjectName::DistributeHorizontallyAction)->isEnabled());
    c->action(ObjectName::AlignRightAction)->trigger();
    // With one caption selected the canvas is the reference: the right edge goes to 1280, so the
    // left becomes 1080, and the middle goes to 360, so the top becomes 320.
    QCOMPARE(storedBox(c->caption(0)), QRectF(1080, 100, 200, 80));
    c->action(ObjectName::AlignMiddleAction)->trigger();
    QCOMPARE(storedBox(c->caption(0)), QRectF(1080, 320, 200, 80));
    QCOMPARE(c->stack()->count(), 2);
    // Already there: no step.
    c->action(ObjectName::AlignMiddleAction)->trigger();
    QCOMPARE(c->stack()->count(), 2);
}

// Ctrl-click and the rubber band select several captions; a drag moves them all as one step.
void TestCanvas::severalCaptionsMoveAsOneStep()
{
    auto c = openCanvas(3);
    QVERIFY(c);
    const QVector<QRectF> start{{100, 100, 200, 80}, {400, 300, 120, 60}, {700, 180, 160, 100}};
    for (int i = 0; i < 3; ++i)
        place(c->caption(i), start[i]);
    // A plain click selects only the first caption; the Ctrl click adds the third and leaves the
    // second unselected.
    QTest::mouseClick(c->view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      c->toView(start[0].center()));
    QTest::mouseClick(c->view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      c->toView(start[2].center()));
    QVERIFY(c->caption(0)->isSelected() && !c->caption(1)->isSelected() &&
            c->caption(2)->isSelected());
    QCOMPARE(c->stack()->count(), 0);

    // A rubber band around all three, from the empty canvas.
    drag(c->view, c->toView(QPointF(50, 50)), c->toView(QPointF(900, 400)));
    for (int i = 0; i < 3; ++i)
        QVERIFY(c->caption(i)->isSelected());

    const QPoint from = c->toView(start[1].center());
    // Alt keeps snapping out, so every box moves by exactly the pointer's travel divided by the
    // zoom.
    drag(c->view, from, from + QPoint(37, 23), Qt::AltModifier);
    const QPointF moved = QPointF(37, 23) / c->view->zoom();
    for (int i = 0; i < 3; ++i) {
        const QRectF box = storedBox(c->caption(i));
        QVERIFY(nearly(box.left(), start[i].left() + moved.x()) &&
                nearly(box.top(), start[i].top() + moved.y()));
    }
    QCOMPARE(c->stack()->count(), 1);
    QCOMPARE(c->stack()->undoText(), QStringLiteral("Move"));
    c->stack()->undo();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(storedBox(c->caption(i)), start[i]);
}

void TestCanvas::tinyCaptionHandles_data()
{
    QTest::addColumn<int>("handle");
    // Each value is measured from the press point, not from the previous step, so decreasing
    // values move the pointer back towards the press.
    QTest::addColumn<QVector<int>>("steps"); // pointer positions along the handle's axis, px
    // The first move goes past the drag distance; from there on the box follows every pixel.
    QTest::newRow("right, a little") << int(Handle::Right) << QVector<int>{12, 13, 14};
    QTest::newRow("right, far") << int(Handle::Right) << QVector<int>{20, 120, 250};
    QTest::newRow("right, out and back") << int(Handle::Right) << QVector<int>{60, 30, 10};
    QTest::newRow("bottom") << int(Handle::Bottom) << QVector<int>{10, 90};
    QTest::newRow("left") << int(Handle::Left) << QVector<int>{15, 70};
    QTest::newRow("top") << int(Handle::Top) << QVector<int>{12, 40};
}

// A caption far smaller than its text on screen: its handles lie apart, around it, each one
// found where it is drawn; a side handle changes its own side alone and follows the pointer
// from the first move on.
void TestCanvas::tinyCaptionHandles()
{
    QFETCH(int, handle);
    QFETCH(QVector<int>, steps);
    auto c = openCanvas(1);
    QVERIFY(c);
    kxa::KXObjectItem *item = c->caption(0);
    const QRectF start(600, 400, 24, 14);
    place(item, start);
    item->setSelected(true);
    // The text needs more width than the 24-unit box, so this caption is smaller than its minimum
    // size.
    QVERIFY(item->minimumSize().width() > start.width());
    // On screen the box is narrower than the spacing between handles, so handles drawn on its
    // outline would crowd together.
    QVERIFY(start.width() * c->view->zoom() < handles::HandleSpacing);

    const Handle all[] = {Handle::TopLeft,     Handle::Top,    Handle::TopRight,   Handle::Right,
                          Handle::BottomRight, Handle::Bottom, Handle::BottomLeft, Handle::Left};
    // The box's four corners in viewport pixels, through the item's scene transform and then the
    // view's.
    const QPolygonF onScreen =
        (item->sceneTransform() * c->view->viewportTransform()).map(QPolygonF(item->rect()));
    for (Handle a : all) {
        const QPointF p = c->view->handlePos(item, a);
        QVERIFY(c->view->handleAt(handlePoint(c->view, item, a)) == a);
        // Corner handles are pushed outside the box's on-screen bounds rather than drawn on its
        // corners.
        if (handles::isCorner(a))
            QVERIFY(!onScreen.boundingRect().contains(p));
        for (Handle b : all)
            if (a != b) {
                const QPointF q = c->view->handlePos(item, b);
                // Any two distinct handles are at least HandleSpacing apart along x or y, measured
                // as the larger of the two differences.
                QVERIFY(qMax(qAbs(p.x() - q.x()), qAbs(p.y() - q.y())) >=
                        handles::HandleSpacing - 1e-6);
            }
    }

    const Handle h = Handle(handle);
    const QPointF u = handles::unitOf(h);
    const QPoint from = handlePoint(c->view, item, h);
    // The press holds Alt for the whole drag so that no move snaps, and the release only comes
    // after every step has been checked.
    mouse(c->view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    for (const int step : steps) {
        const QPoint to = from + QPoint(int(u.x()) * step, int(u.y()) * step);
        mouse(c->view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
        // The pointer's offset from the press in canvas units, which the box should have gained on
        // that side at this step.
        const qreal grown = step / c->view->zoom();
        const QRectF box = storedBox(item);
        const QString got = QStringLiteral("%1 px: %2,%3 %4x%5")
                                .arg(step)
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height());
        if (u.x() != 0) {
            QVERIFY2(nearly(box.width(), start.width() + grown, 1e-3), qPrintable(got));
            // The other axis is compared exactly: a side handle must not touch the height or top,
            // even by rounding.
            QVERIFY2(box.height() == start.height() && box.top() == start.top(), qPrintable(got));
            QVERIFY2(u.x() > 0 ? nearly(box.left(), start.left())
                               : nearly(box.right(), start.right()),
                     qPrintable(got));
        } else {
            QVERIFY2(nearly(box.height(), start.height() + grown, 1e-3), qPrintable(got));
            QVERIFY2(box.width() == start.width() && box.left() == start.left(), qPrintable(got));
            QVERIFY2(u.y() > 0 ? nearly(box.top(), start.top())
                               : nearly(box.bottom(), start.bottom()),
                     qPrintable(got));
        }
    }
    // Inwards it keeps the size it had rather than jumping to its text's.
    mouse(c->view, QEvent::MouseMove, from - QPoint(int(u.x()) * 5, int(u.y()) * 5), Qt::NoButton,
          Qt::LeftButton, Qt::AltModifier);
    // Five pixels inwards past the press point brings back exactly the start box, neither a
    // smaller one nor the text's minimum size.
    QCOMPARE(storedBox(item), start);
    mouse(c->view, QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
}

void TestCanvas::distributeOverlapping_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVector<QRectF>>("start");
    QTest::addColumn<QVector<QRectF>>("expected");
    // Centres at 300, 350 and 700 across: 1800 wide on 1000, no room for gaps. The centres end
    // up 200 apart. The canvas is 1280 x 720.
    QTest::newRow("overlapping across")
        << ObjectName::DistributeHorizontallyAction
        << QVector<QRectF>{{0, 100, 600, 80}, {50, 300, 600, 60}, {400, 180, 600, 100}}
        << QVector<QRectF>{{0, 100, 600, 80}, {200, 300, 600, 60}, {400, 180, 600, 100}};
    // The first hangs off the left edge; by centres the middle one would too, and stays on.
    QTest::newRow("overlapping at the edge")
        << ObjectName::DistributeHorizontallyAction
        << QVector<QRectF>{{-150, 100, 200, 80}, {50, 300, 400, 60}, {300, 180, 100, 100}}
        << QVector<QRectF>{{-150, 100, 200, 80}, {0, 300, 400, 60}, {300, 180, 100, 100}};
    // Heights of 300 over the span 0..700 leave no room for gaps; centres 150, 250 and 550 become
    // 150, 350 and 550, so the middle top goes to 200.
    QTest::newRow("overlapping down")
        << ObjectName::DistributeVerticallyAction
        << QVector<QRectF>{{100, 0, 200, 300}, {400, 100, 120, 300}, {700, 400, 160, 300}}
        << QVector<QRectF>{{100, 0, 200, 300}, {400, 200, 120, 300}, {700, 400, 160, 300}};
}

// Distributing never walks a caption off the canvas.
void TestCanvas::distributeOverlapping()
{
    QFETCH(QString, action);
    QFETCH(QVector<QRectF>, start);
    QFETCH(QVector<QRectF>, expected);
    auto c = openCanvas(3);
    QVERIFY(c);
    for (int i = 0; i < 3; ++i) {
        place(c->caption(i), start[i]);
        c->caption(i)->setSelected(true);
    }
    c->action(action.toLatin1().constData())->trigger();
    // The canvas rectangle in canvas units, from its size with the origin at (0, 0).
    const QRectF canvas(QPointF(0, 0), QSizeF(c->editor().canvasSize()));
    for (int i = 0; i < 3; ++i) {
        const QRectF box = storedBox(c->caption(i));
        QCOMPARE(box, expected[i]);
        // Only boxes that moved must lie fully on the canvas; a caption left where it started may
        // still hang off an edge.
        if (box != start[i])
            QVERIFY(canvas.contains(box));
    }
}

// Deleting three selected captions and undoing gives back all three selected, with handles, on
// the canvas and the timeline, and the arrow keys move all three.
void TestCanvas::undoneDeleteIsSelectedAgain()
{
    auto c = openCanvas(4);
    QVERIFY(c);
    const QVector<QRectF> start{
        {100, 100, 200, 80}, {400, 300, 120, 60}, {700, 180, 160, 100}, {900, 600, 100, 60}};
    for (int i = 0; i < 4; ++i)
        place(c->caption(i), start[i]);
    // Captions 0, 1 and 3 are selected and caption 2 is left out, so selection is checked on a set
    // that isn't contiguous.
    QList<kxa::KXObjectItem *> chosen{c->caption(0), c->caption(1), c->caption(3)};
    for (kxa::KXObjectItem *item : chosen)
        item->setSelected(true);
    QCOMPARE(c->view->selectedCaptions().size(), 3);

    // Deleting leaves only the unselected caption; one undo brings back all four.
    c->action(ObjectName::DeleteAction)->trigger();
    QCOMPARE(c->editor().captionCount(), 1);
    c->stack()->undo();
    QCOMPARE(c->editor().captionCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const bool selected = i != 2;
        QCOMPARE(c->caption(i)->isSelected(), selected);
        // The timeline's clip with the same index must show the same selection as the canvas
        // caption.
        QCOMPARE(TimelineScene::of(&c->editor())->clip(i)->isSelected(), selected);
    }
    QCOMPARE(c->view->selectedCaptions().size(), 3);
    for (kxa::KXObjectItem *item : chosen)
        QVERIFY(c->view->selectedCaptions().contains(item));

    c->view->setFocus();
    // Shift with the arrow key moves by 10 units, and it moves only the three restored captions.
    QTest::keyClick(c->view, Qt::Key_Right, Qt::ShiftModifier);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(storedBox(c->caption(i)), start[i].translated(i != 2 ? 10 : 0, 0));
    // One undo puts all four back, so the nudge of three captions was a single step.
    c->stack()->undo();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(storedBox(c->caption(i)), start[i]);
}

// Creates the application object and runs every private slot, each data function supplying its
// test's rows.
QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
