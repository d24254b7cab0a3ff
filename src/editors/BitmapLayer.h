// One mark's layer over the frame in the editor's view: its picture stretched over a location rectangle
// in frame pixels, with a master alpha and a tag.
#pragma once

#include <QGraphicsItem>
#include <QImage>

class TBitmapLayer : public QGraphicsItem {
  public:
    TBitmapLayer(const QImage& bitmap, const QRectF& location, int tag);

    const QImage& Bitmap() const { return bitmap_; }
    void SetBitmap(const QImage& bitmap);
    // Left, top, right, bottom in frame pixels; may reach outside the frame.
    QRectF Location() const { return location_; }
    void SetLocation(const QRectF& location);
    // 0..255, 255 opaque.
    int MasterAlpha() const { return masterAlpha_; }
    void SetMasterAlpha(int alpha);
    int Tag() const { return tag_; }

    QRectF boundingRect() const override { return location_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QImage bitmap_;
    QRectF location_;
    int masterAlpha_ = 255;
    int tag_ = 0;
};
