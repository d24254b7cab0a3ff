/*
 * A graphics item that paints its image scaled into the location rectangle without smoothing. The
 * location is also its bounding rectangle, hence prepareGeometryChange before it changes, and the
 * master alpha, clamped to 0..255, becomes the item's opacity.
 */
#include "BitmapLayer.h"

#include <QPainter>

#include <algorithm>

TBitmapLayer::TBitmapLayer(const QImage& bitmap, const QRectF& location, int tag)
    : bitmap_(bitmap), location_(location), tag_(tag) {}

void TBitmapLayer::SetBitmap(const QImage& bitmap) {
    bitmap_ = bitmap;
    update();
}

void TBitmapLayer::SetLocation(const QRectF& location) {
    if (location == location_) return;
    prepareGeometryChange();
    location_ = location;
}

void TBitmapLayer::SetMasterAlpha(int alpha) {
    masterAlpha_ = std::clamp(alpha, 0, 255);
    setOpacity(masterAlpha_ / 255.0);
}

void TBitmapLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(location_, bitmap_);
}
