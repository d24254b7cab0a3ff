// The two-thumb track bar: position rules, keys and mouse as a table, geometry, pictures and thumb moves
// that repaint only the thumb cells.
#include "Tracker2.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// A shown control of the given size; for horizontal 380 x 20 with the default thumb (10 x 20, hit offset 5)
// the track is 360 long and starts at 5, so x maps to (x - 5) * 20 / 360.
std::unique_ptr<TTrackBar2> shownBar(QSize size = {380, 20}) {
    auto bar = std::make_unique<TTrackBar2>();
    bar->resize(size);
    bar->show();
    // A null result means the window never became exposed; every caller checks it with QVERIFY
    // before reading geometry, sending mouse events or inspecting the canvas.
    if (!QTest::qWaitForWindowExposed(bar.get())) return nullptr;
    return bar;
}

// Clicks at half the control's height, which is inside the thumb row of a horizontal bar; the
// modifiers let the table rows ask for Shift-clicks.
void click(TTrackBar2& bar, int x, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(&bar, Qt::LeftButton, modifiers, QPoint(x, bar.height() / 2));
}

// One row of the position table: the start state (SecondThumb, L, U, Max), one action, then the
// expected positions and how many times OnChange fires during the action only.
struct TPositionCase {
    const char* Name;
    bool SecondThumb;
    int32_t L, U, Max;
    std::function<void(TTrackBar2&)> Action;
    int32_t ExpectedL, ExpectedU, ExpectedChanges;
};

// The table is a function-local static, so positionRules_data (row names) and positionRules
// (lookup by index) read the same vector; the test data carries only the index.
const std::vector<TPositionCase>& positionCases() {
    using K = Qt::Key;
    // Mouse rows use the mapping from shownBar: x 300 gives (300 - 5) * 20 / 360 = 16, x 350 gives
    // 19 and x 100 gives 5. Key rows imply SmallChange 1 and LargeChange 2 (Page Up takes 5 to 7,
    // Shift+Page Down takes U from 10 to 8). With two thumbs, a lower thumb set onto U stops one
    // below it (10 becomes 9), and an upper thumb set onto L stops one above it (2 becomes 3).
    // Setting Min or Max moves a position without a change event.
    static const std::vector<TPositionCase> cases{
        {"PositionL set to its value", false, 4, 10, 20, [](TTrackBar2& b) { b.SetPositionL(4); }, 4, 10, 0},
        {"PositionL past Max", false, 0, 10, 20, [](TTrackBar2& b) { b.SetPositionL(25); }, 20, 10, 1},
        {"PositionL below Min", false, 3, 10, 20, [](TTrackBar2& b) { b.SetPositionL(-3); }, 0, 10, 1},
        {"PositionL clamped back to its value", false, 20, 10, 20, [](TTrackBar2& b) { b.SetPositionL(21); },
         20, 10, 1},
        {"PositionL onto PositionU", true, 2, 10, 20, [](TTrackBar2& b) { b.SetPositionL(10); }, 9, 10, 1},
        {"PositionU onto PositionL", true, 2, 10, 20, [](TTrackBar2& b) { b.SetPositionU(2); }, 2, 3, 1},
        {"PositionU past Max", true, 2, 10, 20, [](TTrackBar2& b) { b.SetPositionU(30); }, 2, 20, 1},
        {"Max below PositionU", false, 8, 10, 20, [](TTrackBar2& b) { b.SetMax(5); }, 8, 5, 0},
        {"PositionL above a lowered Max until set", false, 8, 10, 20,
         [](TTrackBar2& b) {
             // Lowering Max to 5 moves U to 5 but leaves L at 8; that is also what the "Max below
             // PositionU" row shows.
             b.SetMax(5);
             // Only this set clamps L, to the new Max of 5, and it is the one change counted.
             b.SetPositionL(7);
         },
         5, 5, 1},
        {"Min above PositionL", false, 0, 10, 20, [](TTrackBar2& b) { b.SetMin(3); }, 3, 10, 0},
        {"Right moves the lower thumb", true, 2, 10, 20,
         [](TTrackBar2& b) { QTest::keyClick(&b, K::Key_Right); }, 3, 10, 1},
        {"Shift+Right moves the upper thumb", true, 2, 10, 20,
         [](TTrackBar2& b) { QTest::keyClick(&b, K::Key_Right, Qt::ShiftModifier); }, 2, 11, 1},
        {"Shift+Right with one thumb moves it", false, 2, 10, 20,
         [](TTrackBar2& b) { QTest::keyClick(&b, K::Key_Right, Qt::ShiftModifier); }, 3, 10, 1},
        {"Up adds SmallChange", false, 2, 10, 20, [](TTrackBar2& b) { QTest::keyClick(&b, K::Key_Up); }, 3,
         10, 1},
        {"Left and Down subtract SmallChange", false, 5, 10, 20,
         [](TTrackBar2& b) {
             // Each key steps by SmallChange and fires its own change: 5 goes to 4, then to 3, for
             // two changes.
             QTest::keyClick(&b, K::Key_Left);
             QTest::keyClick(&b, K::Key_Down);
         },
         3, 10, 2},
        {"Page Up adds LargeChange", false, 5, 10, 20,
         [](TTrackBar2& b) { QTest::keyClick(&b, K::Key_PageUp); }, 7, 10, 1},
        {"Shift+Page Down lowers the upper thumb", true, 2, 10, 20,
         [](TTrackBar2& b) { QTest::keyClick(&b, K::Key_PageDown, Qt::ShiftModifier); }, 2, 8, 1},
        {"another key changes nothing", false, 5, 10, 20,
         [](TTrackBar2& b) { QTest::keyClick(&b, K::Key_A); }, 5, 10, 0},
        {"a plain click jumps", false, 5, 10, 20, [](TTrackBar2& b) { click(b, 300); }, 16, 10, 1},
        {"Shift+click right of the thumb steps up", false, 5, 10, 20,
         [](TTrackBar2& b) { click(b, 300, Qt::ShiftModifier); }, 6, 10, 1},
        {"Shift+click left of the thumb steps down", false, 15, 10, 20,
         [](TTrackBar2& b) { click(b, 20, Qt::ShiftModifier); }, 14, 10, 1},
        {"a click right of the middle moves the upper thumb", true, 2, 10, 20,
         [](TTrackBar2& b) { click(b, 350); }, 2, 19, 1},
        {"a click left of the middle moves the lower thumb", true, 2, 10, 20,
         [](TTrackBar2& b) { click(b, 100); }, 5, 10, 1},
        {"a right click does nothing", false, 5, 10, 20,
         [](TTrackBar2& b) { QTest::mouseClick(&b, Qt::RightButton, {}, QPoint(300, 10)); }, 5, 10, 0},
    };
    return cases;
}

// Counts the pixels of a colour in a rectangle of an image.
int countColor(const QImage& image, const QRect& rect, const QColor& color) {
    int count = 0;
    // QRect's right() and bottom() are the last pixels inside it, so the loops use <=; the
    // rectangle must lie within the image.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) == color) ++count;
    return count;
}

} // namespace

// Qt Test runs the private slots in declaration order. Each xxx_data slot supplies the rows for
// the slot with the same name without the suffix.
class TTracker2Test : public QObject {
    Q_OBJECT
  private slots:
    void constructionDefaults();
    void positionRules_data();
    void positionRules();
    void draggingFollowsThePointer();
    void ownerDrawnThumbJumpsAndNeverTracks();
    void orientationFollowsTheShape_data();
    void orientationFollowsTheShape();
    void orientationSetterSwapsTheSize();
    void trackGeometry();
    void thumbPictures_data();
    void thumbPictures();
    void tickStyles();
    void thumbMovesRepaintOnlyTheirCells_data();
    void thumbMovesRepaintOnlyTheirCells();
    void disabledLookIsDithered();
    void ctl3DRaisesFlatLooks();
};

// The bar is never shown or resized, so it keeps its constructed size and orientation.
void TTracker2Test::constructionDefaults() {
    TTrackBar2 bar;
    QCOMPARE(bar.size(), QSize(500, 50));
    QCOMPARE(bar.Max(), 20);
    QCOMPARE(bar.Min(), 0);
    QCOMPARE(bar.Orientation(), toVertical);
    QCOMPARE(bar.PositionL(), 0);
    QCOMPARE(bar.PositionU(), 10);
    QCOMPARE(bar.ThumbSize(), 20);
    QCOMPARE(bar.ThumbStyle(), tsRaisedRectangle);
    QCOMPARE(bar.TickStyle(), tiRaisedSquare);
    QCOMPARE(bar.TrackColor(), QColor(255, 255, 255));
    QCOMPARE(bar.focusPolicy(), Qt::StrongFocus);
    // Until the first resize the control is vertical: a rectangle thumb is 20 wide and 10 high.
    QCOMPARE(bar.ThumbImage().size(), QSize(20, 10));
    QCOMPARE(bar.DitherPattern().size(), QSize(8, 8));
}

void TTracker2Test::positionRules_data() {
    // The only column is an index into positionCases(); each row is named after its case.
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < positionCases().size(); ++i)
        QTest::newRow(positionCases()[i].Name) << int(i);
}

// The setup order matters. Max is set first, so the start positions are in range. U is set before
// L, so with two thumbs L is judged against the case's own U. processEvents then flushes paints,
// and OnChange is attached only afterwards, so setup changes are not counted.
void TTracker2Test::positionRules() {
    QFETCH(int, index);
    const TPositionCase& c = positionCases()[size_t(index)];
    auto bar = shownBar();
    QVERIFY(bar);
    bar->SetMax(c.Max);
    bar->SetSecondThumb(c.SecondThumb);
    bar->SetPositionU(c.U);
    bar->SetPositionL(c.L);
    QApplication::processEvents();
    int changes = 0;
    bar->OnChange = [&](TTrackBar2* sender) {
        QCOMPARE(sender, bar.get());
        ++changes;
    };
    c.Action(*bar);
    QCOMPARE(bar->PositionL(), c.ExpectedL);
    QCOMPARE(bar->PositionU(), c.ExpectedU);
    QCOMPARE(changes, c.ExpectedChanges);
}

void TTracker2Test::draggingFollowsThePointer() {
    auto bar = shownBar();
    QVERIFY(bar);
    bar->SetPositionL(5);
    QApplication::processEvents();
    // With the default thumb, the horizontal hit rectangle is 10 x 20 around PositionL 5; the
    // press at Left + 4 falls inside it.
    const TEdgeRect thumb = bar->ThumbL.HitRect;
    QCOMPARE(thumb.Width(), 10);
    QCOMPARE(thumb.Height(), 20);
    std::vector<int> order;
    bar->OnMouseDown = [&](TTrackBar2* sender, Qt::MouseButton, Qt::KeyboardModifiers, int32_t, int32_t) {
        // Pushes 1 if tracking had not started yet when the handler ran, and 2 if it had; the
        // expected {1} shows the handler runs before the press is handled.
        order.push_back(sender->TrackingL() ? 2 : 1); // fires before the control's own handling
    };
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(thumb.Left + 4, 10));
    QVERIFY(bar->TrackingL());
    QCOMPARE(order, std::vector<int>{1});
    QCOMPARE(bar->PositionL(), 5); // pressing the thumb does not move it
    QTest::mouseMove(bar.get(), QPoint(200, 10));
    // Dragging to x 200 maps as in shownBar: (200 - 5) * 20 / 360 = 10.
    QCOMPARE(bar->PositionL(), (200 - 5) * 20 / 360);
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(200, 10));
    QVERIFY(!bar->TrackingL());
    // Once the button is released, a move to x 300 (which would be position 16) leaves the
    // position at 10.
    QTest::mouseMove(bar.get(), QPoint(300, 10));
    QCOMPARE(bar->PositionL(), (200 - 5) * 20 / 360);
}

void TTracker2Test::ownerDrawnThumbJumpsAndNeverTracks() {
    auto bar = shownBar();
    QVERIFY(bar);
    // An owner-drawn 15-pixel thumb is painted only by OnDrawThumb, here as a blue 15 x 15 square
    // at the given corner.
    bar->SetThumbStyle(tsUserDrawn);
    bar->SetThumbSize(15);
    std::vector<QPoint> drawn;
    bar->OnDrawThumb = [&](TTrackBar2*, QPainter& canvas, int32_t x, int32_t y) {
        drawn.emplace_back(x, y);
        canvas.fillRect(x, y, 15, 15, Qt::blue);
    };
    bar->SetPositionL(10);
    QApplication::processEvents();
    QVERIFY(!drawn.empty());
    QCOMPARE(drawn.back(), bar->ThumbPlace(10));
    QCOMPARE(bar->Canvas().pixelColor(drawn.back() + QPoint(7, 7)), QColor(Qt::blue));
    // An owner-drawn thumb has an empty hit rectangle. The click at its centre therefore cannot
    // start tracking; it jumps to whatever PositionAt gives for that x.
    QCOMPARE(bar->ThumbL.HitRect, TEdgeRect{});
    click(*bar, bar->ThumbCentre(10));
    QVERIFY(!bar->TrackingL());
    QCOMPARE(bar->PositionL(), bar->PositionAt(bar->ThumbCentre(10), 0));
}

void TTracker2Test::orientationFollowsTheShape_data() {
    QTest::addColumn<bool>("startHorizontal");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("expected");
    // A control wider than it is high becomes horizontal, and one higher than it is wide becomes
    // vertical. A square control (20 x 20) keeps its current orientation, whichever that is.
    QTest::newRow("vertical, 380 x 20") << false << QSize(380, 20) << int(toHorizontal);
    QTest::newRow("vertical, 20 x 20") << false << QSize(20, 20) << int(toVertical);
    QTest::newRow("horizontal, 20 x 20") << true << QSize(20, 20) << int(toHorizontal);
    QTest::newRow("horizontal, 20 x 83") << true << QSize(20, 83) << int(toVertical);
}

void TTracker2Test::orientationFollowsTheShape() {
    QFETCH(bool, startHorizontal);
    QFETCH(QSize, size);
    QFETCH(int, expected);
    TTrackBar2 bar;
    // A first resize to 100 x 20 makes the bar horizontal, so the row then starts from that
    // orientation.
    if (startHorizontal) {
        bar.resize(100, 20);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.Orientation(), toHorizontal);
    }
    bar.resize(size);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(int(bar.Orientation()), expected);
}

void TTracker2Test::orientationSetterSwapsTheSize() {
    auto bar = shownBar({380, 20});
    QVERIFY(bar);
    // Switching to vertical swaps width and height (380 x 20 becomes 20 x 380) and rebuilds the
    // rectangle thumb as 20 wide by 10 high.
    bar->SetOrientation(toVertical);
    QCOMPARE(bar->size(), QSize(20, 380));
    QCOMPARE(bar->Orientation(), toVertical);
    QCOMPARE(bar->ThumbImage().size(), QSize(20, 10));
}

void TTracker2Test::trackGeometry() {
    // The main window's seek bar: 380 x 20, owner-drawn 15-pixel thumb, 12-pixel track.
    auto bar = shownBar({380, 20});
    QVERIFY(bar);
    bar->SetThumbStyle(tsUserDrawn);
    bar->SetThumbSize(15);
    bar->SetTrackSize(12);
    // Worked numbers for a 380 x 20 bar with a 15-pixel thumb. HitOffset 7 is 15 / 2. TrackLength
    // is 380 - 15 = 365. TrackBounds run from x 7 to 7 + 365 = 372 and from y (20 - 12) / 2 = 4 to
    // 4 + 12 = 16.
    QCOMPARE(bar->HitOffset(), 7);
    QCOMPARE(bar->TrackLength(), 365);
    QCOMPARE(bar->TrackStart(), 0);
    QCOMPARE(bar->TrackBounds(), (TEdgeRect{7, 4, 372, 16}));
    // The thumb's top-left x runs from 0 at Min to TrackLength 365 at Max; y 3 places the 15-pixel
    // thumb in the 20-pixel height.
    QCOMPARE(bar->ThumbPlace(0), QPoint(0, 3));
    QCOMPARE(bar->ThumbPlace(20), QPoint(365, 3));
    // 10 * 365 / 20 is 182 in integer arithmetic, plus HitOffset 7.
    QCOMPARE(bar->ThumbCentre(10), 182 + 7);
    QCOMPARE(bar->PositionAt(7 + 365, 0), 20);

    // A vertical bar has Max at the top.
    auto vertical = shownBar({20, 200});
    QVERIFY(vertical);
    QCOMPARE(vertical->Orientation(), toVertical);
    // With the default 20-pixel thumb, a 200-high vertical bar has a track of 200 - 20 = 180.
    // Position 20 sits at TrackStart and position 0 sits 180 pixels lower.
    QCOMPARE(vertical->TrackLength(), 180);
    QCOMPARE(vertical->ThumbPlace(20).y(), vertical->TrackStart());
    QCOMPARE(vertical->ThumbPlace(0).y(), vertical->TrackStart() + 180);
    QCOMPARE(vertical->PositionAt(0, vertical->HitOffset()), 20);
}

void TTracker2Test::thumbPictures_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("thumbSize");
    QTest::addColumn<int>("hitOffset");
    // In every row HitOffset is half the picture's extent along the track. For example, the
    // horizontal rectangle is 10 wide, giving 5, and the vertical large pointer is 16 high, giving
    // 8. Pointer pictures are ThumbSize along the track and 1.5 times that across it (8 x 12, 12 x
    // 18, 16 x 24).
    QTest::newRow("rectangle, horizontal")
        << int(tsRectangle) << true << int(toBoth) << QSize(10, 20) << 20 << 5;
    QTest::newRow("raised, vertical")
        << int(tsRaisedRectangle) << false << int(toBoth) << QSize(20, 10) << 20 << 5;
    QTest::newRow("owner-drawn") << int(tsUserDrawn) << true << int(toBoth) << QSize(20, 20) << 20 << 10;
    QTest::newRow("SMUPTHUMB") << int(tsSmallPointer) << true << int(toTopLeft) << QSize(8, 12) << 8 << 4;
    QTest::newRow("SMDOWNTHUMB") << int(tsSmallPointer) << true << int(toBottomRight) << QSize(8, 12) << 8
                                 << 4;
    QTest::newRow("MEDUPTHUMB") << int(tsMediumPointer) << true << int(toBoth) << QSize(12, 18) << 12 << 6;
    QTest::newRow("MEDLEFTTHUMB") << int(tsMediumPointer) << false << int(toTopLeft) << QSize(18, 12) << 12
                                  << 6;
    QTest::newRow("LGRIGHTTHUMB") << int(tsLargePointer) << false << int(toBottomRight) << QSize(24, 16) << 16
                                  << 8;
    QTest::newRow("LGUPTHUMB") << int(tsLargePointer) << true << int(toTopLeft) << QSize(16, 24) << 16 << 8;
}

void TTracker2Test::thumbPictures() {
    QFETCH(int, style);
    QFETCH(bool, horizontal);
    QFETCH(int, ticks);
    QFETCH(QSize, image);
    QFETCH(int, thumbSize);
    QFETCH(int, hitOffset);
    // The bar is 300 long in either orientation, so TrackLength is always 300 minus ThumbSize.
    auto bar = shownBar(horizontal ? QSize(300, 40) : QSize(40, 300));
    QVERIFY(bar);
    bar->SetTickOrientation(TTickOrientation(ticks));
    bar->SetThumbStyle(TThumbStyle(style));
    QCOMPARE(bar->ThumbImage().size(), image);
    QCOMPARE(bar->ThumbSize(), thumbSize);
    QCOMPARE(bar->HitOffset(), hitOffset);
    QCOMPARE(bar->TrackLength(), 300 - thumbSize);
    if (style >= tsSmallPointer) {
        // The mask is black under the arrow, white around it; the picture is black around it.
        const QImage& mask = bar->ThumbMask();
        QCOMPARE(mask.size(), image);
        const QPoint centre(image.width() / 2, image.height() / 2);
        QCOMPARE(mask.pixelColor(centre), QColor(Qt::black));
        QVERIFY(bar->ThumbImage().pixelColor(centre) != QColor(Qt::black));
        // The arrow's tip is at the middle of the side it points to; the corners there are background.
        const bool pointsUpOrLeft = ticks != toBottomRight;
        // The tick orientation sets the pointer's direction, and toBoth counts as up or left. For
        // example, a horizontal pointer with toBottomRight is checked at corner (0, 11) of its 8 x
        // 12 picture.
        const QPoint corner = horizontal ? QPoint(0, pointsUpOrLeft ? 0 : image.height() - 1)
                                         : QPoint(pointsUpOrLeft ? 0 : image.width() - 1, 0);
        QCOMPARE(mask.pixelColor(corner), QColor(Qt::white));
        QCOMPARE(bar->ThumbImage().pixelColor(corner), QColor(Qt::black));
        // Composed over the track, the corner shows the background saved under the thumb.
        QApplication::processEvents();
        const QPoint place = bar->ThumbPlace(bar->PositionL());
        // That corner of the thumb's place on the canvas must hold the widget's background colour,
        // not the picture's black.
        QCOMPARE(bar->Canvas().pixelColor(place + corner), bar->palette().color(bar->backgroundRole()));
    }
}

void TTracker2Test::tickStyles() {
    // A 380 x 30 bar is used; the flat track and top-left ticks put the tick strip at y 2,
    // TickSize rows high.
    auto bar = shownBar({380, 30});
    QVERIFY(bar);
    const QColor olive(128, 128, 0);
    bar->SetTickStyle(tiUserDrawn);
    bar->SetTickColor(olive);
    bar->SetTickOrientation(toTopLeft);
    bar->SetTrackStyle(trFlat);
    bar->repaint();
    // No handler: no ticks in the strip above the track.
    const QRect strip(0, 2, 380, bar->TickSize());
    QCOMPARE(countColor(bar->Canvas(), strip, olive), 0);

    std::vector<std::tuple<int, int, int>> ticks;
    bar->OnDrawTick = [&](TTrackBar2*, QPainter&, int32_t x, int32_t y, int32_t p) {
        ticks.emplace_back(x, y, p);
    };
    // An interval of 5 over 0..20 gives ticks at 0, 5, 10, 15 and 20: five calls to OnDrawTick.
    // Each call receives x = ThumbCentre(position), y 2 and the position.
    bar->SetTickInterval(5);
    bar->repaint();
    QCOMPARE(ticks.size(), size_t(5));
    QCOMPARE(ticks.front(), std::make_tuple(bar->ThumbCentre(0), 2, 0));
    QCOMPARE(ticks.back(), std::make_tuple(bar->ThumbCentre(20), 2, 20));

    // A line tick turns the tick colour black and draws TickSize pixels on both sides.
    bar->SetTickOrientation(toBoth);
    // tiLine forces the tick colour to black, so the next count looks for black, not olive.
    bar->SetTickStyle(tiLine);
    QCOMPARE(bar->TickColor(), QColor(Qt::black));
    bar->repaint();
    const int c = bar->ThumbCentre(5);
    // In the one-pixel column at the tick's centre, the upper strip (rows 0 to 2 + TickSize) and
    // the lower strip (starting 2 + TickSize above the bottom) each hold exactly TickSize black
    // pixels.
    QCOMPARE(countColor(bar->Canvas(), QRect(c, 0, 1, 2 + bar->TickSize()), Qt::black), bar->TickSize());
    const int bottomOffset = 30 - bar->TickSize() - 2;
    QCOMPARE(countColor(bar->Canvas(), QRect(c, bottomOffset, 1, bar->TickSize()), Qt::black),
             bar->TickSize());

    // Square ticks: the tick picture with its top-left at (c - TickSize / 2, 2).
    bar->SetTickStyle(tiSquare);
    // The colour is set again after the style change, because tiLine left it black.
    bar->SetTickColor(olive);
    bar->repaint();
    const QImage& tick = bar->TickImage();
    QCOMPARE(tick.size(), QSize(6, 6));
    QCOMPARE(tick.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(tick.pixelColor(3, 3), olive);
    // The 6 x 6 tick picture is placed at c - 3, y 2, so canvas pixel (c, 5) is picture pixel (3,
    // 3), which is olive inside the black frame.
    QCOMPARE(bar->Canvas().pixelColor(c - 3 + 3, 2 + 3), olive);
}

void TTracker2Test::thumbMovesRepaintOnlyTheirCells_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("secondThumb");
    QTest::newRow("raised rectangle") << int(tsRaisedRectangle) << false;
    QTest::newRow("two thumbs with marker") << int(tsRectangle) << true;
    QTest::newRow("pointer") << int(tsMediumPointer) << false;
    QTest::newRow("two pointers") << int(tsLargePointer) << true;
}

void TTracker2Test::thumbMovesRepaintOnlyTheirCells() {
    QFETCH(int, style);
    QFETCH(bool, secondThumb);
    // The moved bar and the fresh bar must be configured alike, or their canvases would differ for
    // reasons other than the moves.
    const auto configure = [&](TTrackBar2& bar) {
        bar.SetThumbStyle(TThumbStyle(style));
        bar.SetSecondThumb(secondThumb);
        bar.SetTickInterval(2);
    };
    auto moved = shownBar({380, 40});
    QVERIFY(moved);
    configure(*moved);
    moved->SetPositionU(15);
    moved->SetPositionL(3);
    moved->repaint();
    int fullPaints = 0;
    // The counter is attached after the full repaint, so it counts only full paints caused by the
    // moves that follow.
    moved->OnPaint = [&](TTrackBar2*) { ++fullPaints; };
    const QImage before = moved->Canvas().copy();
    // The three sets move each thumb, and L twice. With two thumbs L stays below U at every step
    // (8 < 15, 8 < 12, 6 < 12). OnPaint must stay at 0, yet the canvas must change.
    moved->SetPositionL(8);
    moved->SetPositionU(12);
    moved->SetPositionL(6);
    QApplication::processEvents();
    QCOMPARE(fullPaints, 0);
    QVERIFY(moved->Canvas() != before);

    // The canvas is the same as that of a control painted afresh at the new positions.
    auto fresh = shownBar({380, 40});
    QVERIFY(fresh);
    configure(*fresh);
    // U is set before L here too, so the fresh bar reaches 12 / 6 without L being held below an
    // earlier U.
    fresh->SetPositionU(12);
    fresh->SetPositionL(6);
    fresh->repaint();
    QCOMPARE(moved->Canvas(), fresh->Canvas());
    // A full paint fires OnPaint first and draws the thumbs anew.
    moved->repaint();
    QCOMPARE(fullPaints, 1);
    QCOMPARE(moved->Canvas(), fresh->Canvas());
}

void TTracker2Test::disabledLookIsDithered() {
    auto bar = shownBar({380, 30});
    QVERIFY(bar);
    bar->SetTrackStyle(trFlat);
    bar->SetThumbStyle(tsRectangle);
    // The track colour is changed after construction. The disabled pattern still shows silver and
    // white in the track, while the enabled track later shows this green.
    bar->SetTrackColor(QColor(0, 128, 0)); // the pattern keeps the colours it had at construction
    bar->setEnabled(false);
    bar->repaint();
    const TEdgeRect& track = bar->TrackBounds();
    const QColor silver(192, 192, 192);
    const QPoint inTrack(track.Right - 5, track.Top + 1);
    const QPoint next = inTrack + QPoint(1, 0);
    // Neighbouring track pixels alternate: exactly one of the two is silver, and at least one of
    // them is white.
    QVERIFY((bar->Canvas().pixelColor(inTrack) == silver) != (bar->Canvas().pixelColor(next) == silver));
    QVERIFY(bar->Canvas().pixelColor(inTrack) == Qt::white || bar->Canvas().pixelColor(next) == Qt::white);
    // The thumb's inside is dithered too, its frame is not.
    const TEdgeRect& thumb = bar->ThumbL.HitRect;
    const QRect inside(thumb.Left + 1, thumb.Top + 1, thumb.Width() - 2, thumb.Height() - 2);
    QVERIFY(countColor(bar->Canvas(), inside, silver) > 0);
    // The thumb's top-left frame pixel stays black even while disabled.
    QCOMPARE(bar->Canvas().pixelColor(thumb.Left, thumb.Top), QColor(Qt::black));

    // Without thumb dithering, no silver remains inside the thumb.
    bar->SetDitherThumb(false);
    bar->repaint();
    QCOMPARE(countColor(bar->Canvas(), inside, silver), 0);
    bar->setEnabled(true);
    bar->repaint();
    QCOMPARE(bar->Canvas().pixelColor(inTrack), QColor(0, 128, 0));
}

void TTracker2Test::ctl3DRaisesFlatLooks() {
    TTrackBar2 bar;
    // The bar is never shown; only the style properties are read back.
    bar.SetTrackStyle(trFlat);
    bar.SetThumbStyle(tsLoweredRectangle);
    // Turning Ctl3D off leaves the flat track flat.
    bar.SetCtl3D(false);
    QCOMPARE(bar.TrackStyle(), trFlat);
    // Turning Ctl3D on raises the flat looks: the flat track becomes lowered and the
    // lowered-rectangle thumb becomes raised.
    bar.SetCtl3D(true);
    QCOMPARE(bar.TrackStyle(), trLowered);
    QCOMPARE(bar.ThumbStyle(), tsRaisedRectangle);
}

// QTEST_MAIN builds the QApplication and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TTracker2Test)
#include "Tracker2Test.moc"
