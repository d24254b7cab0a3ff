/*
 * Draws a resize frame over its parent and turns mouse drags into new bounds for the tracker
 * itself. A press records the tracker's bounds, the pointer and the grip under it (HitTest). Each
 * move feeds dragTo, which moves one or two edges or the whole widget by the pointer's travel. The
 * release clears the drag and reports the inner rectangle through OnChange when the bounds differ
 * from those at the press. Move and resize events keep an attached control inset inside the
 * tracker, so dragging the tracker carries the control along.
 */
#include "RectTracker.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>

namespace {

// One row of the table that gives each hit the cursor shown over it.
struct TGripCursor {
    TTrackerHit Hit;
    Qt::CursorShape Shape;
};

constexpr std::array<TGripCursor, 10> gripCursors{{
    {htLeft, Qt::SizeHorCursor},
    {htRight, Qt::SizeHorCursor},
    {htTop, Qt::SizeVerCursor},
    {htBottom, Qt::SizeVerCursor},
    {htTopRight, Qt::SizeBDiagCursor},
    {htBottomLeft, Qt::SizeBDiagCursor},
    {htTopLeft, Qt::SizeFDiagCursor},
    {htBottomRight, Qt::SizeFDiagCursor},
    {htMove, Qt::SizeAllCursor},
    {htNone, Qt::ArrowCursor},
}};

// Linear search of gripCursors; a hit the table lacks gets the arrow.
Qt::CursorShape cursorFor(TTrackerHit hit) {
    for (const TGripCursor& entry : gripCursors)
        if (entry.Hit == hit) return entry.Shape;
    return Qt::ArrowCursor;
}

} // namespace

TCustomRectTracker::TCustomRectTracker(QWidget* parent) : QWidget(parent) {
    setMinimumSize(MinSize, MinSize);
    // Moves without a pressed button also reach mouseMoveEvent, so the cursor follows the grip
    // under the pointer.
    setMouseTracking(true);
    resize(65, 65);
    // A hidden widget may get its resizeEvent later, so the move area is set here as well: for 65
    // x 65 it is (2, 2, 63, 63).
    moveArea_ = {2, 2, width() - 2, height() - 2};
}

TCustomRectTracker::~TCustomRectTracker() {
    acControl_ = nullptr;
}

TEdgeRect TCustomRectTracker::TrackRect() const {
    return {x() + 2, y() + 2, x() + width() - 2, y() + height() - 2};
}

int32_t TCustomRectTracker::GripMidX() const {
    // Left of a middle grip, so that a 5-pixel grip sits about the middle: width 65 gives 32 + 1 -
    // 3 = 30, and width 64 gives 29.
    return width() / 2 + width() % 2 - 3;
}
int32_t TCustomRectTracker::GripMidY() const {
    return height() / 2 + height() % 2 - 3;
}

TTrackerHit TCustomRectTracker::HitTest(int32_t x, int32_t y) const {
    // The grips come before the move area, which overlaps them, so the first rectangle that holds
    // the point wins; a point in none of them is htNone.
    const int32_t w = width(), h = height(), mx = GripMidX(), my = GripMidY(), g = GripSize;
    const struct {
        TEdgeRect Grip;
        TTrackerHit Hit;
    } grips[] = {
        {{0, 0, g, g}, htTopLeft},
        {{w - g, h - g, w, h}, htBottomRight},
        {{0, h - g, g, h}, htBottomLeft},
        {{w - g, 0, w, g}, htTopRight},
        {{0, my, g, my + g}, htLeft},
        {{w - g, my, w, my + g}, htRight},
        {{mx, 0, mx + g, g}, htTop},
        {{mx, h - g, mx + g, h}, htBottom},
        {moveArea_, htMove},
    };
    for (const auto& grip : grips)
        if (grip.Grip.Contains(x, y)) return grip.Hit;
    return htNone;
}

void TCustomRectTracker::SetAcControl(QWidget* control) {
    // The tracker cannot attach itself; a null or self control leaves it with none.
    acControl_ = control == this ? nullptr : control;
    if (!acControl_) return;
    // positioning_ keeps moveEvent and resizeEvent from placing the control while the tracker is
    // placed around it. Example: a control at (100, 50) of 200 x 100 puts the tracker at (95, 45)
    // of 210 x 110.
    positioning_ = true;
    const QRect r = acControl_->geometry();
    setGeometry(r.x() - AcControlInset, r.y() - AcControlInset, r.width() + 2 * AcControlInset,
                r.height() + 2 * AcControlInset);
    positioning_ = false;
}

void TCustomRectTracker::placeAcControl() {
    if (!acControl_ || positioning_) return;
    acControl_->setGeometry(x() + AcControlInset, y() + AcControlInset, width() - 2 * AcControlInset,
                            height() - 2 * AcControlInset);
}

void TCustomRectTracker::paintEvent(QPaintEvent*) {
    const int32_t w = width(), h = height(), mx = GripMidX(), my = GripMidY(), g = GripSize;
    // Kept in step with the size here as well as in resizeEvent.
    moveArea_ = {2, 2, w - 2, h - 2};
    QPainter painter(this);
    // Black merged with the inverted picture: the frame shows as the inverse of what it covers.
    painter.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
    painter.drawRect(QRect(2, 2, w - 5, h - 5));
    // Eight g x g squares at the places HitTest tests: the corners and the middles of the sides.
    const QRect grips[] = {{0, 0, g, g},      {0, my, g, g},    {0, h - g, g, g},  {mx, 0, g, g},
                           {mx, h - g, g, g}, {w - g, 0, g, g}, {w - g, my, g, g}, {w - g, h - g, g, g}};
    for (const QRect& grip : grips)
        painter.fillRect(grip, Qt::black);
}

void TCustomRectTracker::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // The bounds at the press let the release tell whether the drag changed anything; dragX_
        // and dragY_ anchor the pointer in the tracker's coordinates.
        pressBounds_ = geometry();
        dragX_ = pos.x();
        dragY_ = pos.y();
        activeHit_ = HitTest(pos.x(), pos.y());
    }
    if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), pos.x(), pos.y());
}

void TCustomRectTracker::dragTo(int32_t x, int32_t y) {
    const int32_t dx = x - dragX_;
    const int32_t dy = y - dragY_;
    int32_t left = this->x(), top = this->y(), w = width(), h = height();
    // An edge that moves keeps the opposite edge in place and stops at the minimum size.
    const auto moveLeftEdge = [&] {
        // A left edge at the minimum does not move right; otherwise d is clipped so the width
        // stays at least MinSize (w 30, dx 25 give d 20 and w 10). A negative dx grows the tracker
        // to the left. The anchor stays, since the widget moved under the pointer. The top edge
        // follows the same rule.
        if (w <= MinSize && dx > 0) return;
        const int32_t d = std::min(dx, w - MinSize);
        left += d;
        w -= d;
    };
    const auto moveTopEdge = [&] {
        if (h <= MinSize && dy > 0) return;
        const int32_t d = std::min(dy, h - MinSize);
        top += d;
        h -= d;
    };
    // The right and bottom edges leave the origin in place, so the pointer's local coordinate
    // changes and becomes the new anchor.
    const auto followX = [&] {
        w += dx;
        dragX_ = x;
    };
    const auto followY = [&] {
        h += dy;
        dragY_ = y;
    };
    switch (activeHit_) {
    case htLeft:
        moveLeftEdge();
        break;
    case htRight:
        followX();
        break;
    case htTop:
        moveTopEdge();
        break;
    case htBottom:
        followY();
        break;
    case htTopLeft:
        moveLeftEdge();
        moveTopEdge();
        break;
    case htTopRight:
        moveTopEdge();
        followX();
        break;
    case htBottomLeft:
        moveLeftEdge();
        followY();
        break;
    case htBottomRight:
        followX();
        followY();
        break;
    case htMove:
        // The whole widget shifts, so the pointer keeps its local place and the anchor stays.
        left += dx;
        top += dy;
        break;
    case htNone:
        return;
    }
    // The clamp keeps right and bottom drags from going below 10 x 10.
    setGeometry(left, top, std::max(w, MinSize), std::max(h, MinSize));
}

void TCustomRectTracker::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QPoint before = this->pos();
    dragTo(pos.x(), pos.y());
    // The event's position is in the coordinates from before dragTo moved the widget; subtracting
    // the move gives the pointer's place now (a tracker moved 5 right turns x 20 into 15), so the
    // cursor matches what lies under it.
    const QPoint now = pos - (this->pos() - before);
    setCursor(cursorFor(HitTest(now.x(), now.y())));
    if (OnMouseMove) OnMouseMove(this, event->button(), event->modifiers(), pos.x(), pos.y());
}

void TCustomRectTracker::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        dragX_ = dragY_ = -1;
        activeHit_ = htNone;
    }
    if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
    // OnChange comes after OnMouseUp and only for a left drag that changed the bounds; a press and
    // release without change reports nothing.
    if (event->button() == Qt::LeftButton && pressBounds_.isValid() && geometry() != pressBounds_) {
        pressBounds_ = QRect();
        if (OnChange) OnChange(this, TrackRect());
    }
}

void TCustomRectTracker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    moveArea_ = {2, 2, width() - 2, height() - 2};
    // Resizes, whether by a drag or by code, keep the attached control 5 pixels inside; moveEvent
    // does the same for moves.
    placeAcControl();
}

void TCustomRectTracker::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeAcControl();
}
