// The watermark editor's layer view: fitting the frame, the checker background, selecting, moving and
// resizing layers with the mouse (Ctrl about the centre), and the drag geometry.
#include "BitmapLayer.h"
#include "LayerView.h"

#include <QApplication>
#include <QTest>

// Registers the hit kind as a metatype so that dragRect_data can use it as a QTest column type.
Q_DECLARE_METATYPE(TFrameHit)

namespace {

// A shown 440 x 330 view over a 720 x 480 frame.
struct TViewFixture {
    TLayerView View;
    // The view is narrower in proportion than the frame (440 / 720 ≈ 0.611 against 330 / 480 =
    // 0.6875), so the frame fits by width and about 293 view pixels of its height show.
    TViewFixture() {
        View.resize(440, 330);
        QImage frame(720, 480, QImage::Format_RGB888);
        frame.fill(QColor(10, 20, 30));
        View.SetFrame(frame);
        View.show();
    }
    // Scene coordinates are the frame's pixels. Mapping them to the viewport rounds to whole view
    // pixels, which is why the tests compare positions within a pixel or two.
    QPoint ViewPoint(QPointF framePoint) const { return View.mapFromScene(framePoint); }
    void Press(QPointF at, Qt::KeyboardModifiers keys = {}) {
        QTest::mousePress(View.viewport(), Qt::LeftButton, keys, ViewPoint(at));
    }
    // Built by hand so that the move carries both the held left button and the keyboard modifiers;
    // QTest::mouseMove takes no modifiers, and the view needs to see a drag.
    void Move(QPointF to, Qt::KeyboardModifiers keys = {}) {
        QMouseEvent event(QEvent::MouseMove, ViewPoint(to), View.viewport()->mapToGlobal(ViewPoint(to)),
                          Qt::NoButton, Qt::LeftButton, keys);
        QApplication::sendEvent(View.viewport(), &event);
    }
    void Release(QPointF at) { QTest::mouseRelease(View.viewport(), Qt::LeftButton, {}, ViewPoint(at)); }
};

// An opaque or translucent layer picture of one colour, in the premultiplied format the layers are
// given.
QImage solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

class TLayerViewTest : public QObject {
    Q_OBJECT
  private slots:
    void dragRect_data();
    void dragRect();
    void frameFitsAndCentres();
    void checkerBackground();
    void clickSelectsTheTopmostLayerAndOutsideClears();
    void draggingMovesAndResizes();
    void ctrlResizesAboutTheCentre();
    void layersKeepTheirDrawingOrder();
};

void TLayerViewTest::dragRect_data() {
    QTest::addColumn<TFrameHit>("hit");
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<bool>("aboutCentre");
    QTest::addColumn<QRectF>("result");
    // From (100, 50, 40, 20), centre (120, 60).
    QTest::newRow("move") << fhMove << QPointF(-130, 5) << false << QRectF(-30, 55, 40, 20);
    QTest::newRow("right") << fhRight << QPointF(10, 99) << false << QRectF(100, 50, 50, 20);
    QTest::newRow("left") << fhLeft << QPointF(-10, 0) << false << QRectF(90, 50, 50, 20);
    QTest::newRow("top left") << fhTopLeft << QPointF(5, 5) << false << QRectF(105, 55, 35, 15);
    QTest::newRow("bottom past the top stops at 4")
        << fhBottom << QPointF(0, -50) << false << QRectF(100, 50, 40, 4);
    QTest::newRow("ctrl right") << fhRight << QPointF(10, 0) << true << QRectF(90, 50, 60, 20);
    QTest::newRow("ctrl left inwards") << fhLeft << QPointF(10, 0) << true << QRectF(110, 50, 20, 20);
    QTest::newRow("ctrl left across the centre")
        << fhLeft << QPointF(30, 0) << true << QRectF(110, 50, 20, 20);
    QTest::newRow("ctrl half width stops at 2")
        << fhRight << QPointF(-19, 0) << true << QRectF(118, 50, 4, 20);
    QTest::newRow("ctrl bottom right") << fhBottomRight << QPointF(5, 10) << true << QRectF(95, 40, 50, 40);
    QTest::newRow("ctrl top") << fhTop << QPointF(7, -4) << true << QRectF(100, 46, 40, 28);
    QTest::newRow("nothing") << fhNone << QPointF(7, -4) << true << QRectF(100, 50, 40, 20);
}

void TLayerViewTest::dragRect() {
    QFETCH(TFrameHit, hit);
    QFETCH(QPointF, delta);
    QFETCH(bool, aboutCentre);
    QFETCH(QRectF, result);
    QCOMPARE(DragRect(QRectF(100, 50, 40, 20), hit, delta, aboutCentre), result);
}

void TLayerViewTest::frameFitsAndCentres() {
    TViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.View));
    // Because the frame fits by width, the scale is the width ratio.
    QCOMPARE(f.View.Scale(), 440.0 / 720.0);
    const QPointF centre = f.View.CentreInBitmap();
    QVERIFY(std::abs(centre.x() - 360) < 2 && std::abs(centre.y() - 240) < 2);
    // The frame's corners land inside the view, its left and right edges on the view's.
    QCOMPARE(f.ViewPoint(QPointF(0, 0)).x(), 0);
    QVERIFY(std::abs(f.ViewPoint(QPointF(720, 0)).x() - 440) <= 1);
    // The 480-pixel frame is about 293 view pixels tall in 330, so it is centred with about 18
    // pixels of checker above it.
    const int top = f.ViewPoint(QPointF(0, 0)).y();
    QVERIFY(top > 10 && top < 25);
}

void TLayerViewTest::checkerBackground() {
    TViewFixture f;
    // At this size the frame is about 293 pixels tall in 440, leaving checker rows above and below
    // it to sample.
    f.View.resize(440, 440); // room above and below the frame
    QVERIFY(QTest::qWaitForWindowExposed(&f.View));
    const QImage shot = f.View.viewport()->grab().toImage();
    const QColor grey(176, 176, 176);
    // The samples show checker cells 13 pixels wide: 0 to 12 grey, then white from 13 across and
    // down, and grey again diagonally.
    QCOMPARE(shot.pixelColor(0, 0), grey);
    QCOMPARE(shot.pixelColor(12, 12), grey);
    QCOMPARE(shot.pixelColor(13, 0), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(0, 13), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(13, 13), grey);
    QCOMPARE(shot.pixelColor(220, 220), QColor(10, 20, 30)); // the frame
}

void TLayerViewTest::clickSelectsTheTopmostLayerAndOutsideClears() {
    TViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.View));
    TBitmapLayer* low = f.View.AddLayer(solid(100, 100, Qt::red), QRectF(100, 100, 100, 100), 255, 1);
    TBitmapLayer* high = f.View.AddLayer(solid(100, 100, Qt::blue), QRectF(150, 150, 100, 100), 128, 0);
    std::vector<TBitmapLayer*> downs;
    f.View.OnLayerMouseDown = [&](TBitmapLayer* layer) { downs.push_back(layer); };

    // (170, 170) lies in both layers; the one added later is hit, even at opacity 128.
    f.Press(QPointF(170, 170));
    f.Release(QPointF(170, 170));
    QCOMPARE(f.View.SelectedLayer(), high);
    f.Press(QPointF(120, 120));
    f.Release(QPointF(120, 120));
    QCOMPARE(f.View.SelectedLayer(), low);
    QVERIFY(f.View.SelectionFrame().isVisible());
    // (500, 400) is inside the frame but outside both layers, so the selection clears and the
    // callback gets nullptr.
    f.Press(QPointF(500, 400));
    f.Release(QPointF(500, 400));
    QCOMPARE(f.View.SelectedLayer(), nullptr);
    QVERIFY(!f.View.SelectionFrame().isVisible());
    QCOMPARE(downs, (std::vector<TBitmapLayer*>{high, low, nullptr}));

    // A hidden layer is not hit.
    high->setVisible(false);
    // (230, 230) lies only in the hidden layer.
    f.Press(QPointF(230, 230));
    QCOMPARE(f.View.SelectedLayer(), nullptr);
}

void TLayerViewTest::draggingMovesAndResizes() {
    TViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.View));
    TBitmapLayer* layer = f.View.AddLayer(solid(80, 40, Qt::red), QRectF(100, 100, 80, 40), 255, 0);
    int changes = 0;
    f.View.OnLayerChanged = [&](TBitmapLayer*) { ++changes; };
    // Press at (120, 110), release at (20, 60): a move of (-100, -50), which takes the left edge
    // from 100 to 0 and the top from 100 to 50.
    f.Press(QPointF(120, 110));
    f.Move(QPointF(20, 60));
    f.Release(QPointF(20, 60));
    // Moved by the pointer's way, to within a view pixel.
    QVERIFY(std::abs(layer->Location().left() - 0) < 2);
    QVERIFY(std::abs(layer->Location().top() - 50) < 2);
    QCOMPARE(layer->Location().size(), QSizeF(80, 40));
    QVERIFY(changes > 0);
    // Past the left edge.
    const QRectF before = layer->Location();
    f.Press(before.center());
    f.Move(before.center() - QPointF(40, 0));
    f.Release(before.center() - QPointF(40, 0));
    // A layer may be moved partly off the frame; the left edge is not held at 0.
    QVERIFY(layer->Location().left() < -30);

    // The right handle widens it.
    const QRectF start = layer->Location();
    const QPointF handle(start.right(), start.center().y());
    // Grabbing the right edge at its middle and pulling 50 to the right gives 80 + 50 = 130 wide,
    // with the left edge unchanged.
    f.Press(handle);
    f.Move(handle + QPointF(50, 0));
    f.Release(handle + QPointF(50, 0));
    QVERIFY(std::abs(layer->Location().width() - 130) < 2);
    QCOMPARE(layer->Location().left(), start.left());
    QCOMPARE(f.View.SelectionFrame().boundingRect().contains(layer->Location()), true);
}

void TLayerViewTest::ctrlResizesAboutTheCentre() {
    TViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.View));
    TBitmapLayer* layer = f.View.AddLayer(solid(80, 40, Qt::red), QRectF(100, 100, 80, 40), 255, 0);
    f.View.SelectLayer(layer);
    // Pulling the bottom-right corner by (20, 10) with Ctrl grows each side by that much: 80 + 40
    // = 120 by 40 + 20 = 60, with the centre still (140, 120). One view pixel is about 1.64 frame
    // pixels, hence the tolerance of 4.
    const QPointF handle(180, 140); // bottom right
    f.Press(handle, Qt::ControlModifier);
    f.Move(handle + QPointF(20, 10), Qt::ControlModifier);
    f.Release(handle + QPointF(20, 10));
    const QRectF result = layer->Location();
    QVERIFY(std::abs(result.center().x() - 140) < 0.01 && std::abs(result.center().y() - 120) < 0.01);
    QVERIFY(std::abs(result.width() - 120) < 4);
    QVERIFY(std::abs(result.height() - 60) < 4);
}

void TLayerViewTest::layersKeepTheirDrawingOrder() {
    // No exposure wait is needed, as nothing here uses the mouse.
    TViewFixture f;
    TBitmapLayer* a = f.View.AddLayer(solid(8, 8, Qt::red), QRectF(0, 0, 8, 8), 255, 0);
    TBitmapLayer* b = f.View.AddLayer(solid(8, 8, Qt::red), QRectF(0, 0, 8, 8), 255, 1);
    TBitmapLayer* c = f.View.AddLayer(solid(8, 8, Qt::red), QRectF(0, 0, 8, 8), 255, 0);
    // Layers() keeps the order of adding, whatever the last AddLayer argument.
    QCOMPARE(f.View.Layers(), (std::vector<TBitmapLayer*>{a, b, c}));
    f.View.SwapLayers(a, b);
    QCOMPARE(f.View.Layers(), (std::vector<TBitmapLayer*>{b, a, c}));
    f.View.SelectLayer(a);
    // Removing the selected layer also clears the selection.
    f.View.RemoveLayer(a);
    QCOMPARE(f.View.SelectedLayer(), nullptr);
    QCOMPARE(f.View.Layers(), (std::vector<TBitmapLayer*>{b, c}));
    f.View.ClearLayers();
    QVERIFY(f.View.Layers().empty());
}

QTEST_MAIN(TLayerViewTest)
#include "LayerViewTest.moc"
