// The rectangle tracker: grip layout and hit test, drag rules per grip with the minimum size, cursors,
// OnChange, the attached control and the inverting frame.
#include "RectTracker.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <memory>

namespace {

// A shown parent of 400 x 300 with one tracker at (50, 50), 65 x 65.
struct TTrackerFixture {
    // Owns the tracker through Qt's parent and child rule, so the tracker is deleted with it and
    // the fixture keeps only a plain pointer.
    QWidget Parent;
    TRectTracker* Tracker;
    TTrackerFixture() {
        Parent.resize(400, 300);
        // A new tracker is 65 x 65 (gripLayout checks this), so at (50, 50) it spans parent pixels
        // 50 to 114 on each axis.
        Tracker = new TRectTracker(&Parent);
        Tracker->move(50, 50);
        Parent.show();
    }
    // Tests that send mouse events or grab pixels call this first; it is false if the window is
    // not exposed within QTest's timeout.
    bool Exposed() { return QTest::qWaitForWindowExposed(&Parent); }
    // Mouse events at points of the parent, sent to the tracker in its coordinates at that moment.
    void Press(QPoint at) { QTest::mousePress(Tracker, Qt::LeftButton, {}, Tracker->mapFromParent(at)); }
    // The point is mapped when the call is made, so after the tracker has moved the same parent
    // point lands elsewhere in it: after a move of (-30, 20), parent (20, 70) is tracker (0, 0).
    void Move(QPoint to) { QTest::mouseMove(Tracker, Tracker->mapFromParent(to)); }
    void Release(QPoint at) { QTest::mouseRelease(Tracker, Qt::LeftButton, {}, Tracker->mapFromParent(at)); }
    // One move only, so only the end place is checked; dragRules takes two steps itself.
    void Drag(QPoint from, QPoint to) {
        Press(from);
        Move(to);
        Release(to);
    }
};

} // namespace

class TRectTrackerTest : public QObject {
    Q_OBJECT
  private slots:
    void gripLayout_data();
    void gripLayout();
    void hitTest_data();
    void hitTest();
    void dragRules_data();
    void dragRules();
    void leftGripStopsShrinkingAtTen();
    void topLeftGripStopsAtTenBothWays();
    void pressOnTheBorderDoesNothing();
    void releaseWithoutMoveFiresNothing();
    void changeReportsTheInnerRectangle();
    void cursorFollowsTheGrip_data();
    void cursorFollowsTheGrip();
    void acControlStaysInside();
    void frameInvertsThePicture();
};

// Both rows fit (size - 5) / 2 with integer division: (65 - 5) / 2 = 30 and (64 - 5) / 2 = 29.
void TRectTrackerTest::gripLayout_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("mx");
    QTest::addColumn<int>("my");
    QTest::newRow("65 x 65") << QSize(65, 65) << 30 << 30;
    QTest::newRow("64 x 64") << QSize(64, 64) << 29 << 29;
}

void TRectTrackerTest::gripLayout() {
    QFETCH(QSize, size);
    QFETCH(int, mx);
    QFETCH(int, my);
    TRectTracker tracker;
    QCOMPARE(tracker.size(), QSize(65, 65));
    tracker.resize(size);
    QCOMPARE(tracker.GripMidX(), mx);
    QCOMPARE(tracker.GripMidY(), my);
    // A side grip runs from the middle value for five pixels: mx + 4 is still the bottom grip,
    // while mx - 1 and my + 5 hit nothing.
    QCOMPARE(tracker.HitTest(mx, 0), htTop);
    QCOMPARE(tracker.HitTest(mx + 4, size.height() - 1), htBottom);
    QCOMPARE(tracker.HitTest(0, my), htLeft);
    QCOMPARE(tracker.HitTest(size.width() - 1, my + 4), htRight);
    QCOMPARE(tracker.HitTest(mx - 1, 0), htNone);
    QCOMPARE(tracker.HitTest(0, my + 5), htNone);
}

// On 65 the left grip covers y 30 to 34 (29 and 35 hit nothing); on 64 it starts at 29. A border
// pixel next to a grip hits nothing, while x = 5 at the same height is already the inside.
void TRectTrackerTest::hitTest_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("hit");
    const QSize s65(65, 65), s64(64, 64);
    QTest::newRow("top-left corner") << s65 << QPoint(0, 0) << int(htTopLeft);
    QTest::newRow("top-left grip inside the frame") << s65 << QPoint(4, 4) << int(htTopLeft);
    QTest::newRow("bottom-right") << s65 << QPoint(64, 64) << int(htBottomRight);
    QTest::newRow("bottom-left") << s65 << QPoint(0, 60) << int(htBottomLeft);
    QTest::newRow("top-right") << s65 << QPoint(60, 4) << int(htTopRight);
    QTest::newRow("left at my") << s65 << QPoint(1, 30) << int(htLeft);
    QTest::newRow("left grip ends at my + 5") << s65 << QPoint(1, 35) << int(htNone);
    QTest::newRow("left above my on 65") << s65 << QPoint(1, 29) << int(htNone);
    QTest::newRow("left at 29 on 64") << s64 << QPoint(1, 29) << int(htLeft);
    QTest::newRow("right") << s65 << QPoint(62, 32) << int(htRight);
    QTest::newRow("top") << s65 << QPoint(30, 1) << int(htTop);
    QTest::newRow("bottom") << s64 << QPoint(29, 62) << int(htBottom);
    QTest::newRow("border left") << s65 << QPoint(1, 15) << int(htNone);
    QTest::newRow("border bottom") << s65 << QPoint(15, 63) << int(htNone);
    QTest::newRow("inside next to a grip") << s65 << QPoint(5, 15) << int(htMove);
    QTest::newRow("centre") << s65 << QPoint(32, 32) << int(htMove);
    QTest::newRow("last inner pixel") << s65 << QPoint(62, 40) << int(htMove);
    QTest::newRow("outside") << s65 << QPoint(70, 30) << int(htNone);
}

void TRectTrackerTest::hitTest() {
    QFETCH(QSize, size);
    QFETCH(QPoint, at);
    QFETCH(int, hit);
    TRectTracker tracker;
    tracker.resize(size);
    QCOMPARE(int(tracker.HitTest(at.x(), at.y())), hit);
}

// A side grip ignores the other axis ("left outwards" moves by -10 across and 4 down, yet only x
// and width change: 50 - 10 = 40 and 65 + 10 = 75), and the opposite edge stays put. In the last
// row 65 - 70 would give -5, so the width stops at 10.
void TRectTrackerTest::dragRules_data() {
    // A 65 x 65 tracker at (50, 50); the press is on a grip (in tracker coordinates) and the pointer moves by
    // the offset.
    QTest::addColumn<QPoint>("grip");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QRect>("bounds");
    QTest::newRow("left outwards") << QPoint(2, 32) << QPoint(-10, 4) << QRect(40, 50, 75, 65);
    QTest::newRow("left inwards") << QPoint(2, 32) << QPoint(12, 0) << QRect(62, 50, 53, 65);
    QTest::newRow("right") << QPoint(62, 32) << QPoint(15, 4) << QRect(50, 50, 80, 65);
    QTest::newRow("top") << QPoint(32, 2) << QPoint(3, -8) << QRect(50, 42, 65, 73);
    QTest::newRow("bottom") << QPoint(32, 62) << QPoint(0, -20) << QRect(50, 50, 65, 45);
    QTest::newRow("top-left") << QPoint(2, 2) << QPoint(5, 6) << QRect(55, 56, 60, 59);
    QTest::newRow("top-right") << QPoint(62, 2) << QPoint(5, 6) << QRect(50, 56, 70, 59);
    QTest::newRow("bottom-left") << QPoint(2, 62) << QPoint(-5, 6) << QRect(45, 50, 70, 71);
    QTest::newRow("bottom-right") << QPoint(62, 62) << QPoint(-5, -6) << QRect(50, 50, 60, 59);
    QTest::newRow("move") << QPoint(32, 32) << QPoint(-30, 20) << QRect(20, 70, 65, 65);
    QTest::newRow("right past the minimum") << QPoint(62, 32) << QPoint(-70, 0) << QRect(50, 50, 10, 65);
}

void TRectTrackerTest::dragRules() {
    QFETCH(QPoint, grip);
    QFETCH(QPoint, offset);
    QFETCH(QRect, bounds);
    TTrackerFixture f;
    QVERIFY(f.Exposed());
    const QPoint from = f.Tracker->mapToParent(grip);
    // Two steps: the second one starts from the place the first one left.
    f.Press(from);
    // Each Move is mapped through the tracker as the first step left it, so the end bounds hold
    // only if the drag follows the pointer in parent terms.
    f.Move(from + offset / 2);
    f.Move(from + offset);
    QCOMPARE(f.Tracker->geometry(), bounds);
    f.Release(from + offset);
    // After the release the tracker is idle again: no active grip and DragX back at -1.
    QCOMPARE(f.Tracker->ActiveHit(), htNone);
    QCOMPARE(f.Tracker->DragX(), -1);
}

void TRectTrackerTest::leftGripStopsShrinkingAtTen() {
    TTrackerFixture f;
    QVERIFY(f.Exposed());
    const int right = f.Tracker->geometry().right();
    // Parent (52, 82) is tracker (2, 32): the left grip, pressed 2 pixels inside the edge.
    QPoint at(52, 82);
    f.Press(at);
    // Eight steps of 9 take the pointer to 124, past the right edge at 114; the width stops at 10
    // and the right edge never moves.
    for (int step = 0; step < 8; ++step) {
        at += QPoint(9, 0);
        f.Move(at);
        QVERIFY(f.Tracker->width() >= 10);
        QCOMPARE(f.Tracker->geometry().right(), right);
    }
    QCOMPARE(f.Tracker->width(), 10);
    // Back to the left: it grows again once the pointer is back at the edge.
    f.Move(QPoint(right - 9 - 20, 82));
    QCOMPARE(f.Tracker->width(), 32);
    QCOMPARE(f.Tracker->geometry().right(), right);
    f.Release(QPoint(right - 29, 82));
}

void TRectTrackerTest::topLeftGripStopsAtTenBothWays() {
    TTrackerFixture f;
    QVERIFY(f.Exposed());
    // The press at tracker (2, 2) takes the top-left grip. Across, the width stops at 10, so x =
    // 114 - 9 = 105; down, the pointer at 92 less 2 puts the top at 90, giving 114 - 90 + 1 = 25.
    f.Drag(QPoint(52, 52), QPoint(200, 52 + 40));
    QCOMPARE(f.Tracker->geometry(), QRect(105, 90, 10, 25));
}

void TRectTrackerTest::pressOnTheBorderDoesNothing() {
    TTrackerFixture f;
    QVERIFY(f.Exposed());
    int changes = 0;
    f.Tracker->OnChange = [&](TCustomRectTracker*, const TEdgeRect&) { ++changes; };
    const QRect before = f.Tracker->geometry();
    // Tracker (1, 15), the border between the grips, which the hit test table gives as nothing.
    f.Press(QPoint(51, 65));
    QCOMPARE(f.Tracker->ActiveHit(), htNone);
    f.Move(QPoint(80, 90));
    QCOMPARE(f.Tracker->geometry(), before);
    // Tracker (1, 20), a border point, so the cursor stays the arrow, as in the cursor table.
    f.Move(QPoint(51, 70));
    QCOMPARE(f.Tracker->geometry(), before);
    QCOMPARE(f.Tracker->cursor().shape(), Qt::ArrowCursor);
    f.Release(QPoint(51, 70));
    QCOMPARE(changes, 0);
}

void TRectTrackerTest::releaseWithoutMoveFiresNothing() {
    TTrackerFixture f;
    QVERIFY(f.Exposed());
    int changes = 0, ups = 0;
    f.Tracker->OnChange = [&](TCustomRectTracker*, const TEdgeRect&) { ++changes; };
    f.Tracker->OnMouseUp = [&](TCustomRectTracker*, Qt::MouseButton, Qt::KeyboardModifiers, int32_t,
                               int32_t) { ++ups; };
    // Tracker (30, 30) is the inside, so these presses would move the tracker.
    f.Press(QPoint(80, 80));
    f.Release(QPoint(80, 80));
    // A move there and back ends where it began: no change either.
    f.Press(QPoint(80, 80));
    f.Move(QPoint(90, 85));
    f.Move(QPoint(80, 80));
    f.Release(QPoint(80, 80));
    // OnMouseUp fires on every release, but OnChange does not fire when the bounds end where they
    // began.
    QCOMPARE(ups, 2);
    QCOMPARE(changes, 0);
}

void TRectTrackerTest::changeReportsTheInnerRectangle() {
    TTrackerFixture f;
    QVERIFY(f.Exposed());
    std::vector<TEdgeRect> changes;
    std::vector<QRect> seenByMove;
    f.Tracker->OnChange = [&](TCustomRectTracker* sender, const TEdgeRect& rect) {
        QCOMPARE(sender, f.Tracker);
        changes.push_back(rect);
    };
    f.Tracker->OnMouseMove = [&](TCustomRectTracker* sender, Qt::MouseButton, Qt::KeyboardModifiers, int32_t,
                                 int32_t) { seenByMove.push_back(sender->geometry()); };
    // Tracker (62, 62) is the bottom-right grip; the move of (20, 10) makes it 85 x 75, already in
    // place when OnMouseMove runs.
    f.Drag(QPoint(112, 112), QPoint(132, 122)); // bottom-right grip
    QCOMPARE(seenByMove.back(), QRect(50, 50, 85, 75));
    QCOMPARE(changes.size(), size_t(1));
    // The edges in parent terms, 2 pixels inside: 50 + 2 = 52, and 50 + 85 - 2 = 133 on the right,
    // 50 + 75 - 2 = 123 at the bottom.
    QCOMPARE(changes[0], (TEdgeRect{52, 52, 133, 123}));
    QCOMPARE(f.Tracker->TrackRect(), changes[0]);
}

void TRectTrackerTest::cursorFollowsTheGrip_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("shape");
    QTest::newRow("left") << QPoint(1, 31) << int(Qt::SizeHorCursor);
    QTest::newRow("right") << QPoint(63, 31) << int(Qt::SizeHorCursor);
    QTest::newRow("top") << QPoint(31, 1) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom") << QPoint(31, 63) << int(Qt::SizeVerCursor);
    QTest::newRow("top-right") << QPoint(63, 1) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left") << QPoint(1, 63) << int(Qt::SizeBDiagCursor);
    QTest::newRow("top-left") << QPoint(1, 1) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << QPoint(63, 63) << int(Qt::SizeFDiagCursor);
    QTest::newRow("inside") << QPoint(20, 40) << int(Qt::SizeAllCursor);
    QTest::newRow("border") << QPoint(1, 20) << int(Qt::ArrowCursor);
}

void TRectTrackerTest::cursorFollowsTheGrip() {
    QFETCH(QPoint, at);
    QFETCH(int, shape);
    TTrackerFixture f;
    QVERIFY(f.Exposed());
    // A shape no grip uses, so a row passes only if the hover event set the cursor.
    f.Tracker->setCursor(Qt::WaitCursor);
    // A move with no button held, as the pointer passes over the tracker.
    QMouseEvent hover(QEvent::MouseMove, at, f.Tracker->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(f.Tracker, &hover);
    QCOMPARE(int(f.Tracker->cursor().shape()), shape);
}

void TRectTrackerTest::acControlStaysInside() {
    TTrackerFixture f;
    auto* label = new QLabel(&f.Parent);
    label->setGeometry(100, 100, 50, 40);
    f.Tracker->SetAcControl(label);
    // The tracker wraps the control 5 pixels beyond each side: 100 - 5 = 95 and 50 + 10 = 60.
    QCOMPARE(f.Tracker->geometry(), QRect(95, 95, 60, 50));
    QCOMPARE(label->geometry(), QRect(100, 100, 50, 40));
    QVERIFY(f.Exposed());
    // Tracker (25, 25) is inside, so this moves the tracker by (30, 10), and the control follows,
    // keeping its 5-pixel margin.
    f.Drag(QPoint(120, 120), QPoint(150, 130));
    QCOMPARE(f.Tracker->geometry(), QRect(125, 105, 60, 50));
    QCOMPARE(label->geometry(), QRect(130, 110, 50, 40));
    // Tracker (58, 48) of a 60 x 50 tracker; growing it by (20, 10) to 80 x 60 gives the control
    // 80 - 10 = 70 by 60 - 10 = 50.
    f.Drag(QPoint(183, 153), QPoint(203, 163)); // bottom-right grip
    QCOMPARE(label->geometry(), QRect(130, 110, 70, 50));

    // The tracker itself is refused; a destroyed control is forgotten.
    f.Tracker->SetAcControl(f.Tracker);
    QCOMPARE(f.Tracker->AcControl(), nullptr);
    f.Tracker->SetAcControl(label);
    delete label;
    QCOMPARE(f.Tracker->AcControl(), nullptr);
    // A move after the delete must not reach the destroyed label.
    f.Tracker->move(10, 10);
}

void TRectTrackerTest::frameInvertsThePicture() {
    QWidget parent;
    parent.resize(200, 200);
    auto* picture = new QLabel(&parent);
    picture->setGeometry(0, 0, 200, 200);
    QPixmap fill(200, 200);
    // Each channel inverts to 255 minus itself: (10, 20, 30) becomes (245, 235, 225).
    fill.fill(QColor(10, 20, 30));
    picture->setPixmap(fill);
    auto* tracker = new TRectTracker(&parent);
    tracker->move(40, 40);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // Converted so that pixelColor compares exact channel values whatever format the grab returns.
    const QImage shot = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor inverted(245, 235, 225);
    // Grips are solid inverted squares.
    for (const QPoint grip :
         {QPoint(40, 40), QPoint(44, 44), QPoint(40 + 31, 40 + 1), QPoint(40 + 64, 40 + 64)})
        QCOMPARE(shot.pixelColor(grip), inverted);
    // The frame at 2 pixels inside is dotted: along its top edge some pixels are inverted, some untouched.
    int invertedDots = 0, untouched = 0;
    // x 46 to 67 on row 42 lies between the top-left grip and the top grip, so only the dotted
    // frame shows there.
    for (int x = 40 + 6; x < 40 + 28; ++x) {
        const QColor c = shot.pixelColor(x, 42);
        if (c == inverted) ++invertedDots;
        if (c == QColor(10, 20, 30)) ++untouched;
    }
    QVERIFY(invertedDots >= 5);
    QVERIFY(untouched >= 5);
    // Inside the frame the picture shows unchanged.
    QCOMPARE(shot.pixelColor(40 + 20, 40 + 20), QColor(10, 20, 30));
}

QTEST_MAIN(TRectTrackerTest)
#include "RectTrackerTest.moc"
