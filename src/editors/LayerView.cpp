/*
 * Shows a frame over a checkerboard, fitted to the viewport with its pixel aspect, with bitmap
 * layers stacked above it by z value. A selection frame follows the selected layer. A press
 * selects a layer or grabs a frame handle, moves reshape the layer through DragRect, and release
 * ends the drag. fit reruns when the frame size, the aspect or the viewport changes.
 */
#include "LayerView.h"

#include "BitmapLayer.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

const QColor checkerGrey(176, 176, 176);
// The scene size used while no frame is set, so fit still has a shape to scale.
constexpr QSize noFrameSize(440, 330);

Qt::CursorShape cursorFor(TFrameHit hit) {
    switch (hit) {
    case fhMove:
        return Qt::SizeAllCursor;
    case fhLeft:
    case fhRight:
        return Qt::SizeHorCursor;
    case fhTop:
    case fhBottom:
        return Qt::SizeVerCursor;
    case fhTopLeft:
    case fhBottomRight:
        return Qt::SizeFDiagCursor;
    case fhTopRight:
    case fhBottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

TLayerView::TLayerView(QWidget* parent)
    : QGraphicsView(parent), scene_(std::make_unique<QGraphicsScene>()), selection_(new TSelectionFrame) {
    setScene(scene_.get());
    scene_->addItem(selection_);
    scene_->setSceneRect(QRectF(QPointF(0, 0), QSizeF(noFrameSize)));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
}

TLayerView::~TLayerView() {
    // Members are destroyed before the QGraphicsView base, so the scene is detached first and the
    // view holds no pointer to it once scene_ deletes it.
    setScene(nullptr);
}

void TLayerView::SetFrame(const QImage& frame) {
    // Only a size change refits; a null frame falls back to noFrameSize.
    const bool resized = frame.size() != frame_.size();
    frame_ = frame;
    if (resized) {
        scene_->setSceneRect(QRectF(QPointF(0, 0), QSizeF(frame_.isNull() ? noFrameSize : frame_.size())));
        fit();
    }
    viewport()->update();
}

void TLayerView::SetPixelAspect(double aspect) {
    // Rejects zero, negatives and NaN, since NaN fails the comparison.
    if (!(aspect > 0) || aspect == pixelAspect_) return;
    pixelAspect_ = aspect;
    fit();
    viewport()->update();
}

QSize TLayerView::FrameSize() const {
    return frame_.isNull() ? QSize() : frame_.size();
}

TBitmapLayer* TLayerView::AddLayer(const QImage& bitmap, const QRectF& location, int masterAlpha, int tag) {
    auto* layer = new TBitmapLayer(bitmap, location, tag);
    layer->SetMasterAlpha(masterAlpha);
    // Each new layer gets a higher z than the earlier ones, so it is drawn on top.
    layer->setZValue(nextZ_++);
    scene_->addItem(layer);
    return layer;
}

void TLayerView::RemoveLayer(TBitmapLayer* layer) {
    if (!layer) return;
    // Detaches the selection frame and cancels any drag before the item is deleted.
    if (SelectedLayer() == layer) SelectLayer(nullptr);
    if (dragHit_ != fhNone) dragHit_ = fhNone;
    scene_->removeItem(layer);
    delete layer;
}

void TLayerView::ClearLayers() {
    for (TBitmapLayer* layer : Layers())
        RemoveLayer(layer);
    nextZ_ = 0;
}

std::vector<TBitmapLayer*> TLayerView::Layers() const {
    std::vector<TBitmapLayer*> layers;
    for (QGraphicsItem* item : scene_->items(Qt::AscendingOrder))
        if (auto* layer = dynamic_cast<TBitmapLayer*>(item)) layers.push_back(layer);
    return layers;
}

void TLayerView::SwapLayers(TBitmapLayer* a, TBitmapLayer* b) {
    if (!a || !b || a == b) return;
    const double z = a->zValue();
    a->setZValue(b->zValue());
    b->setZValue(z);
}

void TLayerView::SelectLayer(TBitmapLayer* layer) {
    if (layer == SelectedLayer()) return;
    selection_->Attach(layer);
}

void TLayerView::LayerMoved(TBitmapLayer* layer) {
    if (layer && layer == SelectedLayer()) selection_->Follow();
}

QPointF TLayerView::CentreInBitmap() const {
    return mapToScene(viewport()->rect().center());
}

void TLayerView::fit() {
    const QRectF frame = sceneRect();
    const QSize area = viewport()->size();
    if (frame.isEmpty() || area.isEmpty()) return;
    // The scaled frame fits in its shown shape, so the view's centre alignment places it.
    const double scale =
        std::min(area.width() / (frame.width() * pixelAspect_), area.height() / frame.height());
    // Example: frame 720x576, aspect 1, viewport 360x576 gives scale min(0.5, 1) = 0.5; the aspect
    // multiplies only the x scale, and the selection frame is given the same pair.
    setTransform(QTransform::fromScale(scale * pixelAspect_, scale));
    selection_->SetViewScale(scale * pixelAspect_, scale);
}

void TLayerView::drawBackground(QPainter* painter, const QRectF&) {
    painter->save();
    // The checker is drawn in viewport pixels so its cells keep their size at any zoom; the frame
    // is then drawn in scene coordinates.
    painter->resetTransform();
    const QRect area = viewport()->rect();
    painter->fillRect(area, Qt::white);
    // Odd cell rows start one cell further right than even ones, so the grey cells alternate.
    for (int y = 0; y < area.height(); y += CheckerCell)
        for (int x = (y / CheckerCell % 2) * CheckerCell; x < area.width(); x += 2 * CheckerCell)
            painter->fillRect(x, y, CheckerCell, CheckerCell, checkerGrey);
    painter->restore();
    if (!frame_.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(sceneRect(), frame_);
    }
}

void TLayerView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    fit();
}

TBitmapLayer* TLayerView::layerAt(const QPointF& point) const {
    // Topmost first, skipping hidden layers, so a click reaches the visible layer drawn above the
    // others.
    for (QGraphicsItem* item : scene_->items(point, Qt::IntersectsItemShape, Qt::DescendingOrder))
        if (auto* layer = dynamic_cast<TBitmapLayer*>(item); layer && layer->isVisible()) return layer;
    return nullptr;
}

void TLayerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF point = mapToScene(event->position().toPoint());
    TFrameHit hit = selection_->HitTest(point);
    // A handle on an edge or corner keeps the selection and resizes it; otherwise the press
    // reselects.
    if (hit == fhNone || hit == fhMove) {
        // A click inside picks the topmost layer there, which need not be the selected one.
        TBitmapLayer* layer = layerAt(point);
        SelectLayer(layer);
        hit = layer ? fhMove : fhNone;
        if (OnLayerMouseDown) OnLayerMouseDown(layer);
    }
    // The drag keeps its start point and the layer's starting rectangle, so each move reshapes
    // from those rather than adding up deltas.
    if (hit != fhNone && SelectedLayer()) {
        dragHit_ = hit;
        dragStart_ = point;
        dragRect_ = SelectedLayer()->Location();
    }
}

void TLayerView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = mapToScene(event->position().toPoint());
    if (dragHit_ != fhNone && SelectedLayer()) {
        const bool aboutCentre = event->modifiers().testFlag(Qt::ControlModifier);
        SelectedLayer()->SetLocation(DragRect(dragRect_, dragHit_, point - dragStart_, aboutCentre));
        selection_->Follow();
        if (OnLayerChanged) OnLayerChanged(SelectedLayer());
    } else {
        // With no drag, the cursor shows what a press at this point would grab.
        viewport()->setCursor(cursorFor(selection_->HitTest(point)));
    }
    if (OnMouseMoveOver) OnMouseMoveOver();
}

void TLayerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragHit_ = fhNone;
}
