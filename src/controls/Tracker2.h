// TTrackBar2: a self-drawn slider. With SecondThumb off it is a one-thumb slider; with it on, a lower and
// an upper thumb select a range. Track, thumbs and ticks are drawn in a built-in style or by the owner.
// The control keeps its picture in its own canvas: moving a thumb puts back the background saved under it,
// saves the background at the new place and draws the thumb there, so position changes repaint only the
// thumb cells and never flicker.
#pragma once

#include "EdgeRect.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <limits>

class QPainter;
class TTrackBar2;

enum TOrientation { toHorizontal, toVertical };
enum TTrackStyle { trUserDrawn, trFlat, trRaised, trLowered };
enum TThumbStyle {
    tsUserDrawn,
    tsRectangle,
    tsRaisedRectangle,
    tsLoweredRectangle,
    tsSmallPointer,
    tsMediumPointer,
    tsLargePointer
};
enum TTickStyle { tiUserDrawn, tiLine, tiSquare, tiRaisedSquare, tiLoweredSquare };
enum TTickOrientation { toTopLeft, toBottomRight, toBoth };

using TTrackBarNotifyEvent = std::function<void(TTrackBar2* Sender)>;
using TDrawTrackEvent = std::function<void(TTrackBar2* Sender, QPainter& Canvas)>;
using TDrawThumbEvent = std::function<void(TTrackBar2* Sender, QPainter& Canvas, int32_t X, int32_t Y)>;
using TDrawTickEvent =
    std::function<void(TTrackBar2* Sender, QPainter& Canvas, int32_t X, int32_t Y, int32_t Position)>;
using TTrackBarMouseEvent = std::function<void(TTrackBar2* Sender, Qt::MouseButton Button,
                                               Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)>;
using TTrackBarKeyEvent = std::function<void(TTrackBar2* Sender, int& Key, Qt::KeyboardModifiers Shift)>;

struct TThumbInfo {
    static constexpr int32_t NotDrawn = std::numeric_limits<int32_t>::max();

    int32_t Position = 0;
    int32_t LastX = NotDrawn; // top-left where the thumb was last drawn; NotDrawn since the last full paint
    int32_t LastY = NotDrawn;
    bool Tracking = false; // being dragged
    TEdgeRect HitRect;     // the thumb's cell as last drawn (empty for owner-drawn thumbs)

    bool Drawn() const { return LastX != NotDrawn || LastY != NotDrawn; }
};

class TTrackBar2 : public QWidget {
  public:
    explicit TTrackBar2(QWidget* parent = nullptr);
    ~TTrackBar2() override;

    int32_t Max() const { return max_; }
    void SetMax(int32_t value);
    int32_t Min() const { return min_; }
    void SetMin(int32_t value);
    TOrientation Orientation() const { return orientation_; }
    void SetOrientation(TOrientation value);
    int32_t TrackSize() const { return trackSize_; }
    void SetTrackSize(int32_t value);
    TTrackStyle TrackStyle() const { return trackStyle_; }
    void SetTrackStyle(TTrackStyle value);
    QColor TrackColor() const { return trackColor_; }
    void SetTrackColor(const QColor& value);
    int32_t TickSize() const { return tickSize_; }
    void SetTickSize(int32_t value);
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(TTickStyle value);
    QColor TickColor() const { return tickColor_; }
    void SetTickColor(const QColor& value);
    TTickOrientation TickOrientation() const { return tickOrientation_; }
    void SetTickOrientation(TTickOrientation value);
    int32_t TickInterval() const { return tickInterval_; }
    void SetTickInterval(int32_t value);
    int32_t PositionL() const { return ThumbL.Position; }
    void SetPositionL(int32_t value);
    int32_t PositionU() const { return ThumbU.Position; }
    void SetPositionU(int32_t value);
    int32_t SmallChange() const { return smallChange_; }
    void SetSmallChange(int32_t value) { smallChange_ = value; }
    int32_t LargeChange() const { return largeChange_; }
    void SetLargeChange(int32_t value) { largeChange_ = value; }
    int32_t ThumbSize() const { return thumbSize_; }
    void SetThumbSize(int32_t value);
    TThumbStyle ThumbStyle() const { return thumbStyle_; }
    void SetThumbStyle(TThumbStyle value);
    QColor ThumbColor() const { return thumbColor_; }
    void SetThumbColor(const QColor& value);
    bool SecondThumb() const { return secondThumb_; }
    void SetSecondThumb(bool value);
    bool DitherThumb() const { return ditherThumb_; }
    void SetDitherThumb(bool value);
    bool TrackingU() const { return ThumbU.Tracking; }
    bool TrackingL() const { return ThumbL.Tracking; }
    // The 3-D look: switching it on gives a lowered track and raised rectangle thumbs.
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool value);

    // Repaints the whole control on its next paint (thumb moves never need this).
    void Invalidate();

    // The computed geometry and the pictures, for owners that draw parts themselves.
    const TEdgeRect& TrackBounds() const { return trackBounds_; }
    int32_t TrackLength() const { return trackLength_; }
    int32_t TrackStart() const { return trackStart_; }
    int32_t HitOffset() const { return hitOffset_; }
    QPoint MarkerPos() const { return markerPos_; }
    const QImage& Canvas() const { return canvas_; }
    const QImage& ThumbImage() const { return thumbImage_; }
    const QImage& ThumbMask() const { return thumbMask_; }
    const QImage& TickImage() const { return tickImage_; }
    const QImage& DitherPattern() const { return ditherPattern_; }
    // Top-left of a thumb's cell at position p along the axis and its centre.
    QPoint ThumbPlace(int32_t p) const;
    int32_t ThumbCentre(int32_t p) const;
    // The position under a pointer at (x, y).
    int32_t PositionAt(int32_t x, int32_t y) const;

    TThumbInfo ThumbL;
    TThumbInfo ThumbU;

    TTrackBarNotifyEvent OnChange;
    TTrackBarNotifyEvent OnPaint;
    TDrawTrackEvent OnDrawTrack;
    TDrawThumbEvent OnDrawThumb;
    TDrawTickEvent OnDrawTick;
    // Standard events: mouse events fire before the control's own handling, OnKeyDown after it. A move
    // reports Qt::NoButton; owners that need the buttons held read them from the application.
    TTrackBarMouseEvent OnMouseDown;
    TTrackBarMouseEvent OnMouseMove;
    TTrackBarMouseEvent OnMouseUp;
    TTrackBarKeyEvent OnKeyDown;
    TTrackBarNotifyEvent OnEnter;
    TTrackBarNotifyEvent OnExit;

  protected:
    virtual void UpdateTrackGeometry();
    virtual void DrawTrack(QPainter& canvas);
    virtual void DoDrawTrack(QPainter& canvas);
    virtual void UpdateTickImage();
    virtual void DrawTicks(QPainter& canvas);
    virtual void DoDrawTick(QPainter& canvas, int32_t X, int32_t Y, int32_t Position);
    virtual void UpdateThumbImages();
    virtual void DrawThumbs(QPainter& canvas);
    virtual void DoDrawThumb(QPainter& canvas, int32_t X, int32_t Y);
    virtual void UpdateDitherPattern();
    virtual void Change();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void fullPaint();
    // Moves the thumbs on the canvas and shows only the cells that changed.
    void redrawThumbs();
    void geometryChanged(bool thumbImages);
    int32_t range() const;
    QImage composeThumb() const;
    void pressThumb(TThumbInfo& thumb, bool upper, int32_t x, int32_t y, bool shift);

    int32_t max_ = 20;
    int32_t min_ = 0;
    TEdgeRect trackBounds_;
    int32_t trackLength_ = 0;
    TOrientation orientation_ = toVertical;
    int32_t trackSize_ = 10;
    TTrackStyle trackStyle_ = trLowered;
    QColor trackColor_{255, 255, 255};
    int32_t tickSize_ = 6;
    TTickStyle tickStyle_ = tiRaisedSquare;
    QColor tickColor_;
    TTickOrientation tickOrientation_ = toBoth;
    int32_t tickInterval_ = 1;
    bool ditherThumb_ = true;
    int32_t smallChange_ = 1;
    int32_t largeChange_ = 2;
    int32_t thumbSize_ = 20;
    TThumbStyle thumbStyle_ = tsRaisedRectangle;
    QColor thumbColor_;
    bool secondThumb_ = false;
    int32_t trackStart_ = 0;
    int32_t hitOffset_ = 0;
    QPoint markerPos_;
    bool ctl3D_ = true;

    QImage thumbImage_;
    QImage markerSave_;
    QImage saveU_;
    QImage saveL_;
    QImage thumbMask_;
    QImage tickImage_;
    QImage ditherPattern_;

    QImage canvas_;
    bool fullPaintPending_ = true;
    QRegion thumbRegion_; // cells shown from the canvas on the next paint without a full paint
};
