/*
 * Draws the selection rubber band and computes the geometry of dragging it. DragRect turns a hit
 * part and a delta into a new rectangle one axis at a time. TSelectionFrame copies the attached
 * layer's location into rect_ and divides by the scale given to SetViewScale, so its handles keep
 * a fixed size on screen. The hit test and the bounding rectangle use the same scaled sizes.
 */
#include "SelectionFrame.h"

#include "BitmapLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The order of hit testing and painting; where handles overlap on a small rectangle, the first
// handle in this list that contains the point wins.
constexpr TFrameHit handles[] = {fhTopLeft,     fhTop,    fhTopRight,   fhRight,
                                 fhBottomRight, fhBottom, fhBottomLeft, fhLeft};

// Each predicate is true for one edge and for both corners that touch it.
bool movesLeft(TFrameHit hit) {
    return hit == fhLeft || hit == fhTopLeft || hit == fhBottomLeft;
}
bool movesRight(TFrameHit hit) {
    return hit == fhRight || hit == fhTopRight || hit == fhBottomRight;
}
bool movesTop(TFrameHit hit) {
    return hit == fhTop || hit == fhTopLeft || hit == fhTopRight;
}
bool movesBottom(TFrameHit hit) {
    return hit == fhBottom || hit == fhBottomLeft || hit == fhBottomRight;
}

// One axis: the new low and high edge.
void dragAxis(double& low, double& high, bool lowMoves, bool highMoves, double delta, bool aboutCentre,
              double minHalf) {
    // Neither edge moves on this axis, as with the vertical axis for fhLeft.
    if (!lowMoves && !highMoves) return;
    if (aboutCentre) {
        const double centre = (low + high) / 2;
        // The moving edge's distance from the fixed centre sets the half extent: low 10, high 30
        // and delta -5 on low give edge 5, half 15, so 5 to 35. Being a distance, dragging past
        // the centre grows the rectangle again instead of inverting it.
        const double edge = lowMoves ? low + delta : high + delta;
        const double half = std::max(std::abs(edge - centre), minHalf);
        low = centre - half;
        high = centre + half;
        return;
    }
    // The opposite edge stays, and the moving one stops 2 * minHalf short of it: low 10, high 30,
    // minHalf 2 and delta +25 give low 26.
    if (lowMoves) low = std::min(low + delta, high - 2 * minHalf);
    if (highMoves) high = std::max(high + delta, low + 2 * minHalf);
}

} // namespace

QRectF DragRect(const QRectF& start, TFrameHit hit, QPointF delta, bool aboutCentre, double minHalf) {
    if (hit == fhNone) return start;
    // A move keeps the size and only shifts the rectangle.
    if (hit == fhMove) return start.translated(delta);
    double left = start.left(), right = start.right(), top = start.top(), bottom = start.bottom();
    dragAxis(left, right, movesLeft(hit), movesRight(hit), delta.x(), aboutCentre, minHalf);
    dragAxis(top, bottom, movesTop(hit), movesBottom(hit), delta.y(), aboutCentre, minHalf);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

TSelectionFrame::TSelectionFrame() {
    // The frame stays above every layer, and it is hidden until a layer is attached.
    setZValue(1e9);
    setVisible(false);
}

void TSelectionFrame::Attach(TBitmapLayer* layer) {
    layer_ = layer;
    setVisible(layer != nullptr);
    Follow();
}

void TSelectionFrame::Follow() {
    const QRectF rect = layer_ ? layer_->Location() : QRectF();
    if (rect == rect_) return;
    // Called before rect_ changes because the bounding rectangle depends on it; an unchanged
    // rectangle skips this.
    prepareGeometryChange();
    rect_ = rect;
}

void TSelectionFrame::SetViewScale(double scaleX, double scaleY) {
    // The clamp keeps the handle and margin divisions away from zero.
    scaleX = std::max(scaleX, 1e-6);
    scaleY = std::max(scaleY, 1e-6);
    if (scaleX == scaleX_ && scaleY == scaleY_) return;
    prepareGeometryChange();
    scaleX_ = scaleX;
    scaleY_ = scaleY;
}

QRectF TSelectionFrame::handleRect(TFrameHit handle) const {
    // Handles measure HandleSize view pixels: at scale 0.5 a handle spans 18 frame pixels.
    const double width = HandleSize / scaleX_;
    const double height = HandleSize / scaleY_;
    const double x = movesLeft(handle)    ? rect_.left()
                     : movesRight(handle) ? rect_.right()
                                          : rect_.center().x();
    const double y = movesTop(handle)      ? rect_.top()
                     : movesBottom(handle) ? rect_.bottom()
                                           : rect_.center().y();
    return QRectF(x - width / 2, y - height / 2, width, height);
}

TFrameHit TSelectionFrame::HitTest(QPointF point) const {
    if (!layer_ || !isVisible()) return fhNone;
    for (TFrameHit handle : handles)
        if (handleRect(handle).contains(point)) return handle;
    // Inside the rectangle but off every handle means a move.
    return rect_.contains(point) ? fhMove : fhNone;
}

QRectF TSelectionFrame::boundingRect() const {
    // The margin covers the handles, which reach half a handle past the edges, plus two view
    // pixels.
    const double marginX = (HandleSize + 2) / scaleX_;
    const double marginY = (HandleSize + 2) / scaleY_;
    return rect_.adjusted(-marginX, -marginY, marginX, marginY);
}

void TSelectionFrame::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // A pen width of 0 gives a cosmetic pen, one device pixel wide at any scale.
    QPen outline(Qt::black, 0, Qt::DashLine);
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect_);
    painter->setPen(QPen(Qt::black, 0));
    painter->setBrush(Qt::white);
    for (TFrameHit handle : handles)
        painter->drawRect(handleRect(handle));
}
