// TRectTracker: a dotted rectangle with eight square grips laid over its parent's picture. Dragging its
// inside moves it, dragging a grip resizes it; it never gets smaller than 10 x 10. The frame and the grips
// invert what they cover. The tracker knows nothing of pictures: its owner reads the bounds in its events.
#pragma once

#include "EdgeRect.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class TCustomRectTracker;

enum TTrackerHit {
    htLeft,
    htRight,
    htTop,
    htBottom,
    htTopLeft,
    htTopRight,
    htBottomLeft,
    htBottomRight,
    htMove,
    htNone
};

// TrackRect: the inner rectangle in the parent's coordinates.
using TTrackerEvent = std::function<void(TCustomRectTracker* Sender, const TEdgeRect& TrackRect)>;
using TTrackerMouseEvent = std::function<void(TCustomRectTracker* Sender, Qt::MouseButton Button,
                                              Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)>;

class TCustomRectTracker : public QWidget {
  public:
    static constexpr int32_t GripSize = 5;
    static constexpr int32_t MinSize = 10;
    // How far an attached control sits inside the tracker.
    static constexpr int32_t AcControlInset = 5;

    explicit TCustomRectTracker(QWidget* parent = nullptr);
    ~TCustomRectTracker() override;

    // The inner rectangle (Left + 2, Top + 2, Left + Width - 2, Top + Height - 2) in the parent's
    // coordinates.
    TEdgeRect TrackRect() const;
    // The grip or area under (x, y) in the tracker's coordinates.
    TTrackerHit HitTest(int32_t x, int32_t y) const;
    // Left of the top and bottom grips, top of the side grips.
    int32_t GripMidX() const;
    int32_t GripMidY() const;

    const TEdgeRect& MoveArea() const { return moveArea_; }
    TTrackerHit ActiveHit() const { return activeHit_; }
    int32_t DragX() const { return dragX_; }
    int32_t DragY() const { return dragY_; }

  protected:
    QWidget* AcControl() const { return acControl_; }
    // A control the tracker keeps 5 pixels inside itself; the tracker is placed around it at once.
    void SetAcControl(QWidget* control);

    TTrackerEvent OnChange;
    // Fire after the tracker's own handling, so that a move handler sees the new bounds.
    TTrackerMouseEvent OnMouseDown;
    TTrackerMouseEvent OnMouseMove;
    TTrackerMouseEvent OnMouseUp;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void dragTo(int32_t x, int32_t y);
    void placeAcControl();

    TEdgeRect moveArea_;
    int32_t dragX_ = -1;
    int32_t dragY_ = -1;
    TTrackerHit activeHit_ = htNone;
    QRect pressBounds_;
    QPointer<QWidget> acControl_;
    bool positioning_ = false;
};

class TRectTracker : public TCustomRectTracker {
  public:
    using TCustomRectTracker::TCustomRectTracker;

    using TCustomRectTracker::AcControl;
    using TCustomRectTracker::OnChange;
    using TCustomRectTracker::OnMouseDown;
    using TCustomRectTracker::OnMouseMove;
    using TCustomRectTracker::OnMouseUp;
    using TCustomRectTracker::SetAcControl;
};
