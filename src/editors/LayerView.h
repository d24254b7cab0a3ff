// The watermark editor's view: the frame scaled to fit and centred over a checker background in the shape
// it is shown in (its pixels need not be square), with one movable, resizable bitmap layer per mark and a
// rubber band around the selected one. Coordinates of the scene are pixels of the frame.
#pragma once

#include "SelectionFrame.h"

#include <QGraphicsView>
#include <QImage>

#include <functional>
#include <memory>

class TBitmapLayer;

class TLayerView : public QGraphicsView {
  public:
    static constexpr int CheckerCell = 13;

    explicit TLayerView(QWidget* parent = nullptr);
    ~TLayerView() override;

    // The picture under the layers; a new size refits the view.
    void SetFrame(const QImage& frame);
    // The width of a frame pixel over its height on screen (1: square); a new shape refits the view.
    void SetPixelAspect(double aspect);
    double PixelAspect() const { return pixelAspect_; }
    const QImage& Frame() const { return frame_; }
    QSize FrameSize() const;

    // A new layer on top of the others, owned by the view.
    TBitmapLayer* AddLayer(const QImage& bitmap, const QRectF& location, int masterAlpha, int tag);
    // Frees the layer (its selection goes with it).
    void RemoveLayer(TBitmapLayer* layer);
    void ClearLayers();
    // Layers in drawing order, the first drawn first.
    std::vector<TBitmapLayer*> Layers() const;
    // Swaps two layers' places in the drawing order.
    void SwapLayers(TBitmapLayer* a, TBitmapLayer* b);

    TBitmapLayer* SelectedLayer() const { return selection_->Layer(); }
    // Puts the rubber band around the layer (nullptr: none); the same layer again does nothing.
    void SelectLayer(TBitmapLayer* layer);
    // The layer's location changed from outside: the rubber band follows.
    void LayerMoved(TBitmapLayer* layer);
    const TSelectionFrame& SelectionFrame() const { return *selection_; }

    QPointF ViewToBitmap(const QPoint& point) const { return mapToScene(point); }
    // The frame pixel under the middle of the view.
    QPointF CentreInBitmap() const;
    // View pixels per frame pixel, down (across it is that times the pixel aspect).
    double Scale() const { return transform().m22(); }

    // A mouse button went down on a layer (which is selected by then), or outside every layer (nullptr,
    // the selection cleared).
    std::function<void(TBitmapLayer*)> OnLayerMouseDown;
    // The selected layer was dragged to a new place or size.
    std::function<void(TBitmapLayer*)> OnLayerChanged;
    // The pointer moved over the view.
    std::function<void()> OnMouseMoveOver;

  protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void fit();
    TBitmapLayer* layerAt(const QPointF& point) const;

    std::unique_ptr<QGraphicsScene> scene_;
    QImage frame_;
    double pixelAspect_ = 1;
    TSelectionFrame* selection_; // owned by the scene
    double nextZ_ = 0;
    TFrameHit dragHit_ = fhNone;
    QPointF dragStart_;
    QRectF dragRect_;
};
