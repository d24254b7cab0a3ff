// The rubber band around the selected layer: a dashed outline with eight square handles, and the geometry
// of dragging it.
#pragma once

#include <QGraphicsItem>
#include <QRectF>

class TBitmapLayer;

enum TFrameHit {
    fhNone,
    fhMove,
    fhLeft,
    fhTop,
    fhRight,
    fhBottom,
    fhTopLeft,
    fhTopRight,
    fhBottomLeft,
    fhBottomRight
};

// The rectangle after dragging the part hit by delta (frame pixels). With aboutCentre the start
// rectangle's centre stays: a dragged edge's distance from it gives the half extent and the opposite edge
// mirrors it. No half extent gets below minHalf.
QRectF DragRect(const QRectF& start, TFrameHit hit, QPointF delta, bool aboutCentre, double minHalf = 2);

class TSelectionFrame : public QGraphicsItem {
  public:
    static constexpr int HandleSize = 9; // view pixels

    TSelectionFrame();

    // Follows the layer's location; nullptr detaches and hides the frame.
    void Attach(TBitmapLayer* layer);
    TBitmapLayer* Layer() const { return layer_; }
    // Takes the attached layer's location again.
    void Follow();
    // The view's scale (view pixels per frame pixel, across and down), which sizes the handles.
    void SetViewScale(double scaleX, double scaleY);
    // The part of the frame at a point of the scene.
    TFrameHit HitTest(QPointF point) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QRectF handleRect(TFrameHit handle) const;

    TBitmapLayer* layer_ = nullptr;
    QRectF rect_;
    double scaleX_ = 1;
    double scaleY_ = 1;
};
