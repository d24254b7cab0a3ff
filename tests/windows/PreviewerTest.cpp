/*
 * Google Test cases for the previewer that shows job frames in a window: the first frame sizes the
 * window, later frames are drawn unscaled, a close by the user refuses further frames, and
 * dragging anywhere moves the window. Frames sent from a worker thread only queue;
 * PumpMainThreadCalls draws the newest one on the interface thread, and it also removes the window
 * of a previewer destroyed elsewhere. main runs Qt offscreen and marks its own thread as the main
 * one before any test.
 */
#include "Bitmap.h"
#include "FFmpegUtils.h"
#include "MainThread.h"
#include "PreviewWindow.h"
#include "Previewer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Pixels take 3 bytes in blue, green, red order: blue 255 is compared as QColor(0, 0, 255). The
// bitmap is returned so a call can fill and pass it at once.
TBitmap& filled(TBitmap& bitmap, int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bitmap.ScanLine(y) + x * 3;
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    return bitmap;
}

// sendEvent delivers at once, so the window's position can be checked right after the release.
void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    const QPointF global = w->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST(Previewer, FirstFrameSizesTheWindowAndLaterFramesDrawUnscaled) {
    TPreviewer previewer;
    TBitmap first, second;
    ASSERT_TRUE(previewer.ShowFrame(filled(first, 64, 48, 255, 0, 0), 1, 1500000));
    TPreviewWindow* window = previewer.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(64, 48));
    EXPECT_EQ(window->windowTitle().toStdString(), DurationText(1500000));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->Picture().pixelColor(0, 0), QColor(0, 0, 255));

    // This frame is smaller than the window: (0, 0) shows its green, and (40, 30) lies outside its
    // 32×16 pixels and stays black, so the frame is not scaled up.
    ASSERT_TRUE(previewer.ShowFrame(filled(second, 32, 16, 0, 255, 0), 2, 3723040000LL));
    EXPECT_EQ(window->size(), QSize(64, 48));
    EXPECT_EQ(window->windowTitle().toStdString(), DurationText(3723040000LL));
    const QImage shown = window->grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(shown.pixelColor(40, 30), QColor(0, 0, 0));
}

TEST(Previewer, ClosedByTheUserRefusesFurtherFrames) {
    TPreviewer previewer;
    TBitmap bitmap;
    filled(bitmap, 16, 16, 1, 2, 3);
    ASSERT_TRUE(previewer.ShowFrame(bitmap, 1, 0));
    previewer.Window()->close();
    // Lets the close be handled before the previewer is asked about it.
    QApplication::processEvents();
    EXPECT_TRUE(previewer.Closed());
    EXPECT_EQ(previewer.Window(), nullptr);
    EXPECT_FALSE(previewer.ShowFrame(bitmap, 2, 0));
    EXPECT_EQ(previewer.Window(), nullptr);
}

TEST(Previewer, DraggingAnywhereMovesTheWindow) {
    TPreviewer previewer;
    TBitmap bitmap;
    ASSERT_TRUE(previewer.ShowFrame(filled(bitmap, 80, 60, 9, 9, 9), 1, 0));
    TPreviewWindow* window = previewer.Window();
    const QPoint start = window->pos();
    sendMouse(window, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
    const QPoint target = QPoint(40, 30) + QPoint(25, -15);
    sendMouse(window, QEvent::MouseMove, target, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, target, Qt::NoButton);
    EXPECT_EQ(window->pos(), start + QPoint(25, -15));
}

TEST(Previewer, AWorkerNeverWaitsAndTheNewestFrameIsDrawnOnTheInterfaceThread) {
    auto previewer = std::make_unique<TPreviewer>();
    TBitmap bitmap;
    // The interface thread is busy: the worker's frames wait in the queue, the newer one in the older's
    // place.
    std::thread worker([&] {
        // Neither call blocks, although the interface thread serves nothing until the join.
        EXPECT_TRUE(previewer->ShowFrame(filled(bitmap, 20, 10, 0, 0, 200), 7, 40000));
        EXPECT_TRUE(previewer->ShowFrame(filled(bitmap, 20, 10, 0, 200, 0), 8, 80000));
        // The window later shows green, not this blue, so ShowFrame keeps its own copy of each
        // frame.
        filled(bitmap, 20, 10, 200, 0, 0); // the job's bitmap is reused at once
    });
    worker.join();
    EXPECT_EQ(previewer->Window(), nullptr);
    // Only now does a window appear, titled with the second frame's time: the first frame was
    // replaced while it waited.
    PumpMainThreadCalls();
    TPreviewWindow* window = previewer->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), DurationText(80000));
    EXPECT_EQ(window->Picture().pixelColor(0, 0), QColor(0, 200, 0));

    // The worker ends its previewer without the interface thread; the window goes when that thread
    // serves its calls.
    std::thread closer([&] { previewer.reset(); });
    closer.join();
    EXPECT_TRUE(window->isVisible());
    PumpMainThreadCalls();
    EXPECT_TRUE(std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->objectName() == "frmPreviewer" && w->isVisible(); }));
}

TEST(Previewer, AFrameStillQueuedWhenThePreviewerGoesIsDropped) {
    auto previewer = std::make_unique<TPreviewer>();
    TBitmap bitmap;
    filled(bitmap, 8, 8, 1, 1, 1);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_TRUE(previewer->ShowFrame(bitmap, 1, 0));
        previewer.reset();
        done = true;
    });
    // Queued calls are served while the worker may be destroying the previewer, so some of them
    // run after the reset.
    while (!done) {
        PumpMainThreadCalls();
        std::this_thread::yield();
    }
    worker.join();
    PumpMainThreadCalls(); // nothing left that would touch the freed previewer
    EXPECT_TRUE(std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->objectName() == "frmPreviewer" && w->isVisible(); }));
}

// After Install, CreatePreviewer returns a TPreviewer. The factory is cleared again, so later
// tests start without it.
TEST(Previewer, InstallMakesJobsUseThePreviewer) {
    TPreviewer::Install();
    auto previewer = CreatePreviewer();
    EXPECT_NE(dynamic_cast<TPreviewer*>(previewer.get()), nullptr);
    SetPreviewerFactory(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is built, so the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMainThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
