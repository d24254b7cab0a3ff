/*
 * Implements a custom-painted track bar with a lower thumb (ThumbL) and an optional upper thumb
 * (ThumbU), drawn into the off-screen image canvas_. A full paint fills the canvas, then draws the
 * track, the ticks and the thumbs in that order. After a position change, redrawThumbs repaints
 * only the thumbs: it restores the pixels saved under them, saves the pixels at their new places,
 * and records the touched area in thumbRegion_ so that paintEvent can copy it without a full
 * paint. Geometry setters rebuild the thumb images before the track geometry, because
 * UpdateTrackGeometry reads thumbSize_ and hitOffset_, which UpdateThumbImages sets. Positions map
 * linearly onto trackLength_, and the On... callbacks let the owner draw or react.
 */
#include "Tracker2.h"

#include "ThumbPictures.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

const QColor silver(192, 192, 192);
const QColor grey(128, 128, 128);

// Draws from one point towards the next, leaving the end point out, as a pen moving along a path does.
void lineTo(QPainter& canvas, QPoint from, QPoint to, const QColor& color) {
    if (from == to) return;
    if (from.x() == to.x()) {
        const int top = from.y() < to.y() ? from.y() : to.y() + 1;
        canvas.fillRect(from.x(), top, 1, std::abs(to.y() - from.y()), color);
    } else if (from.y() == to.y()) {
        const int left = from.x() < to.x() ? from.x() : to.x() + 1;
        canvas.fillRect(left, from.y(), std::abs(to.x() - from.x()), 1, color);
    } else {
        canvas.setPen(QPen(color, 0));
        canvas.drawLine(from, to);
    }
}

void polyline(QPainter& canvas, std::initializer_list<QPoint> points, const QColor& color) {
    // Each segment starts where the previous one ended without drawing that point, so every corner
    // is drawn exactly once. A path that returns to its start, like the closed squares below, does
    // not redraw its first point.
    const QPoint* previous = nullptr;
    for (const QPoint& point : points) {
        if (previous) lineTo(canvas, *previous, point, color);
        previous = &point;
    }
}

// A two-pixel bevel on the corners of a rectangle: light on the left and top, dark on the right and bottom.
void bevel(QPainter& canvas, int left, int top, int right, int bottom, bool raised) {
    const QColor outerLight = raised ? QColor(Qt::white) : QColor(Qt::black);
    const QColor outerDark = raised ? QColor(Qt::black) : QColor(Qt::white);
    const QColor innerLight = raised ? silver : grey;
    const QColor innerDark = raised ? grey : silver;
    // The light path starts at the bottom-left corner and stops short of the top-right one. The
    // dark path starts at the top-right and stops short of the bottom-left, so those two corners
    // end up light and dark respectively.
    polyline(canvas, {{left, bottom}, {left, top}, {right, top}}, outerLight);
    polyline(canvas, {{right, top}, {right, bottom}, {left, bottom}}, outerDark);
    polyline(canvas, {{left + 1, bottom - 1}, {left + 1, top + 1}, {right - 1, top + 1}}, innerLight);
    polyline(canvas, {{right - 1, top + 1}, {right - 1, bottom - 1}, {left + 1, bottom - 1}}, innerDark);
}

// Pointer picture names by style, vertical or horizontal, ticks on the bottom/right side or not.
const char* pointerName(TThumbStyle style, TOrientation orientation, bool bottomRight) {
    // The first index counts from tsSmallPointer, so the style must be one of the three values
    // starting there; UpdateThumbImages calls this only for styles that are neither rectangles nor
    // user-drawn. A vertical bar takes the left/right pictures, and bottomRight picks down or
    // right.
    static const char* const names[3][2][2] = {
        {{"SMUPTHUMB", "SMDOWNTHUMB"}, {"SMLEFTTHUMB", "SMRIGHTTHUMB"}},
        {{"MEDUPTHUMB", "MEDDOWNTHUMB"}, {"MEDLEFTTHUMB", "MEDRIGHTTHUMB"}},
        {{"LGUPTHUMB", "LGDOWNTHUMB"}, {"LGLEFTTHUMB", "LGRIGHTTHUMB"}},
    };
    return names[style - tsSmallPointer][orientation == toVertical][bottomRight];
}

bool isRectangleStyle(TThumbStyle style) {
    // Covers every style whose value lies from tsRectangle to tsLoweredRectangle inclusive.
    return style >= tsRectangle && style <= tsLoweredRectangle;
}

// Fills the area of the start pixel's colour, reaching it through its four neighbours, with the pattern.
void floodFill(QImage& picture, QPoint start, const QImage& pattern) {
    // A start point outside the image does nothing, and so does an empty pattern, which would
    // otherwise be a zero divisor in the modulo below.
    if (!picture.rect().contains(start) || pattern.isNull()) return;
    const QRgb target = picture.pixel(start);
    // Marks keep a pixel from being filled twice, which would otherwise loop forever whenever a
    // pattern pixel equals the target colour.
    std::vector<bool> visited(size_t(picture.width()) * size_t(picture.height()));
    std::vector<QPoint> pending{start};
    while (!pending.empty()) {
        const QPoint p = pending.back();
        pending.pop_back();
        // Neighbours are pushed without any bounds check and tested when they are popped. The
        // explicit stack keeps large areas from deep recursion.
        if (!picture.rect().contains(p)) continue;
        const size_t index = size_t(p.y()) * size_t(picture.width()) + size_t(p.x());
        if (visited[index] || picture.pixel(p) != target) continue;
        visited[index] = true;
        // The pattern is tiled from the image origin by taking each coordinate modulo the pattern
        // size.
        picture.setPixel(p, pattern.pixel(p.x() % pattern.width(), p.y() % pattern.height()));
        pending.insert(pending.end(),
                       {{p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}});
    }
}

} // namespace

TTrackBar2::TTrackBar2(QWidget* parent) : QWidget(parent) {
    // The upper thumb starts at 10. With no second thumb it is not drawn, but it still limits the
    // lower thumb through SetPositionL.
    ThumbU.Position = 10;
    tickColor_ = palette().color(QPalette::Button);
    thumbColor_ = tickColor_;
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers every exposed pixel from canvas_, so Qt need not clear the background
    // first. Mouse tracking is on so that OnMouseMove also receives moves with no button held.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    resize(500, 50);
    // The 8×8 dither image must exist before UpdateDitherPattern fills it. Thumb images come
    // before track geometry because the geometry reads thumbSize_ and hitOffset_.
    ditherPattern_ = QImage(8, 8, QImage::Format_RGB32);
    UpdateThumbImages();
    UpdateTrackGeometry();
    UpdateTickImage();
    UpdateDitherPattern();
}

TTrackBar2::~TTrackBar2() = default;

int32_t TTrackBar2::range() const {
    // At least 1, so the divisions below never divide by zero, even when Max is not above Min.
    return std::max(max_ - min_, 1);
}

QPoint TTrackBar2::ThumbPlace(int32_t p) const {
    if (orientation_ == toHorizontal) {
        // A horizontal bar has Min at the left. For example, with width 500 and a pointer thumb 10
        // wide, trackLength_ is 490; for Min 0, Max 10 and p = 5 this gives x = 245 + trackStart_.
        // The 64-bit product keeps wide ranges from overflowing.
        const int64_t x = int64_t(trackLength_) * (int64_t(p) - min_) / range() + trackStart_;
        return QPoint(int(x), height() / 2 - thumbImage_.height() / 2);
    }
    // A vertical bar has Max at the top, so the offset grows as p falls below Max.
    const int64_t y = int64_t(trackLength_) * (int64_t(max_) - p) / range() + trackStart_;
    return QPoint(width() / 2 - thumbImage_.width() / 2, int(y));
}

int32_t TTrackBar2::ThumbCentre(int32_t p) const {
    const QPoint place = ThumbPlace(p);
    // The centre is the image's top-left plus hitOffset_, measured along the track.
    return (orientation_ == toHorizontal ? place.x() : place.y()) + hitOffset_;
}

int32_t TTrackBar2::PositionAt(int32_t x, int32_t y) const {
    // With no track length there is no scale, so the result is the end at the left or top.
    if (trackLength_ <= 0) return orientation_ == toHorizontal ? min_ : max_;
    // This is the inverse scale, measured from hitOffset_. With trackLength_ 490, range 10 and
    // hitOffset_ 5, x = 250 gives 245 × 10 / 490 = 5. Results outside Min..Max are left to the
    // position setters to limit.
    if (orientation_ == toHorizontal) return int32_t(min_ + int64_t(x - hitOffset_) * range() / trackLength_);
    return int32_t(max_ - int64_t(y - hitOffset_) * range() / trackLength_);
}

void TTrackBar2::Invalidate() {
    // The flag makes the next paintEvent rebuild the whole canvas instead of only copying the
    // thumb areas.
    fullPaintPending_ = true;
    update();
}

void TTrackBar2::geometryChanged(bool thumbImages) {
    if (thumbImages) UpdateThumbImages();
    UpdateTrackGeometry();
    Invalidate();
}

void TTrackBar2::SetMax(int32_t value) {
    if (value == max_) return;
    max_ = value;
    // Lowering Max pulls the upper thumb down without calling OnChange. SetMin does the same for
    // the lower thumb against Min.
    if (value < ThumbU.Position) ThumbU.Position = value;
    Invalidate();
}

void TTrackBar2::SetMin(int32_t value) {
    if (value == min_) return;
    min_ = value;
    if (ThumbL.Position < value) ThumbL.Position = value;
    Invalidate();
}

void TTrackBar2::SetOrientation(TOrientation value) {
    if (value == orientation_) return;
    orientation_ = value;
    // Width and height are swapped so the long side runs along the new orientation. resizeEvent
    // also derives the orientation from the shape, and it keeps this value only for a non-square
    // size.
    if ((value == toVertical && width() > height()) || (value == toHorizontal && height() > width()))
        resize(height(), width());
    geometryChanged(true);
}

void TTrackBar2::SetTrackSize(int32_t value) {
    if (value == trackSize_) return;
    trackSize_ = value;
    geometryChanged(false);
}

void TTrackBar2::SetTrackStyle(TTrackStyle value) {
    if (value == trackStyle_) return;
    trackStyle_ = value;
    Invalidate();
}

void TTrackBar2::SetTrackColor(const QColor& value) {
    if (value == trackColor_) return;
    trackColor_ = value;
    Invalidate();
}

void TTrackBar2::SetTickSize(int32_t value) {
    if (value == tickSize_) return;
    tickSize_ = value;
    UpdateTickImage();
    Invalidate();
}

void TTrackBar2::SetTickStyle(TTickStyle value) {
    if (value == tickStyle_) return;
    tickStyle_ = value;
    // Choosing line ticks resets their colour to black.
    if (value == tiLine) tickColor_ = Qt::black;
    UpdateTickImage();
    Invalidate();
}

void TTrackBar2::SetTickColor(const QColor& value) {
    if (value == tickColor_) return;
    tickColor_ = value;
    UpdateTickImage();
    Invalidate();
}

void TTrackBar2::SetTickOrientation(TTickOrientation value) {
    if (value == tickOrientation_) return;
    tickOrientation_ = value;
    geometryChanged(true);
}

void TTrackBar2::SetTickInterval(int32_t value) {
    if (value == tickInterval_) return;
    tickInterval_ = value;
    Invalidate();
}

void TTrackBar2::SetThumbSize(int32_t value) {
    if (value == thumbSize_) return;
    thumbSize_ = value;
    geometryChanged(true);
}

void TTrackBar2::SetThumbStyle(TThumbStyle value) {
    if (value == thumbStyle_) return;
    thumbStyle_ = value;
    geometryChanged(true);
}

void TTrackBar2::SetThumbColor(const QColor& value) {
    if (value == thumbColor_) return;
    thumbColor_ = value;
    UpdateThumbImages();
    Invalidate();
}

void TTrackBar2::SetSecondThumb(bool value) {
    if (value == secondThumb_) return;
    secondThumb_ = value;
    UpdateThumbImages();
    Invalidate();
}

void TTrackBar2::SetDitherThumb(bool value) {
    if (value == ditherThumb_) return;
    ditherThumb_ = value;
    // The dither shows only on a disabled bar, so an enabled bar needs no repaint.
    if (!isEnabled()) Invalidate();
}

void TTrackBar2::SetCtl3D(bool value) {
    if (value == ctl3D_) return;
    ctl3D_ = value;
    // Turning 3D off changes nothing else. Turning it on lowers the track and raises plain or
    // lowered rectangle thumbs.
    if (!value) return;
    SetTrackStyle(trLowered);
    if (thumbStyle_ == tsRectangle || thumbStyle_ == tsLoweredRectangle) SetThumbStyle(tsRaisedRectangle);
}

void TTrackBar2::SetPositionL(int32_t value) {
    if (value == ThumbL.Position) return;
    ThumbL.Position = value;
    // Only one limit applies, checked in this order. With two thumbs, the lower one is kept below
    // the upper one: if U is 10, asking for 12 gives 9. Otherwise the value is limited to Max and
    // then to Min. OnChange and the redraw follow whenever the request differed from the stored
    // value.
    if (secondThumb_ && value >= ThumbU.Position)
        ThumbL.Position = ThumbU.Position - 1;
    else if (value > max_)
        ThumbL.Position = max_;
    else if (value < min_)
        ThumbL.Position = min_;
    Change();
    redrawThumbs();
}

void TTrackBar2::SetPositionU(int32_t value) {
    if (value == ThumbU.Position) return;
    ThumbU.Position = value;
    // The upper thumb is limited to Max first; otherwise it is kept above the lower one. For
    // example, with L at 3, asking for 2 gives 4.
    if (value > max_)
        ThumbU.Position = max_;
    else if (ThumbL.Position >= value)
        ThumbU.Position = ThumbL.Position + 1;
    Change();
    redrawThumbs();
}

void TTrackBar2::UpdateTrackGeometry() {
    const bool horizontal = orientation_ == toHorizontal;
    const int32_t extent = horizontal ? width() : height();
    // trackLength_ is the whole extent minus one thumb, so a thumb at either end still fits inside
    // the widget.
    trackLength_ = extent - thumbSize_;
    // The centres of thumbs at Min and at Max.
    const int32_t a = hitOffset_;
    const int32_t b = int32_t(int64_t(trackLength_) * (int64_t(max_) - min_) / range()) + hitOffset_;
    // a and b are the thumb centres at Min and at Max. The span between them is centred in the
    // widget; for example, width 500, thumb 10 and hitOffset_ 5 give a = 5, b = 495 and
    // trackStart_ = 0. When Max is not above Min, b does not exceed a.
    trackStart_ = (extent - (b - a)) / 2 - hitOffset_;
    if (horizontal) {
        trackBounds_ = {a + trackStart_, height() / 2 - trackSize_ / 2, b + trackStart_,
                        height() / 2 + trackSize_ / 2};
        // The marker's saved strip is 2 pixels wide and one row taller than the track's Height()
        // when horizontal. When vertical it is the track's width by 3 rows, matching what
        // DrawThumbs copies at markerPos_.
        markerSave_ = QImage(2, std::max(trackBounds_.Height() + 1, 1), QImage::Format_RGB32);
    } else {
        trackBounds_ = {width() / 2 - trackSize_ / 2, a + trackStart_, width() / 2 + trackSize_ / 2,
                        b + trackStart_};
        markerSave_ = QImage(std::max(trackBounds_.Width(), 1), 3, QImage::Format_RGB32);
    }
}

void TTrackBar2::DrawTrack(QPainter& canvas) {
    // A user-drawn track hands everything to OnDrawTrack, including the background, the disabled
    // look and any bevel.
    if (trackStyle_ == trUserDrawn) {
        DoDrawTrack(canvas);
        return;
    }
    const TEdgeRect& r = trackBounds_;
    // A disabled track is filled with the dither pattern instead of its colour.
    if (isEnabled())
        canvas.fillRect(r.ToQRect(), trackColor_);
    else
        canvas.fillRect(r.ToQRect(), QBrush(ditherPattern_));
    if (trackStyle_ == trFlat) return;
    bevel(canvas, r.Left, r.Top, r.Right, r.Bottom, trackStyle_ == trRaised);
}

void TTrackBar2::DoDrawTrack(QPainter& canvas) {
    if (OnDrawTrack) OnDrawTrack(this, canvas);
}

void TTrackBar2::UpdateTickImage() {
    // The square picture is rebuilt only for styles whose value is tiSquare or above. Line and
    // user-drawn ticks are drawn in DrawTicks without it.
    if (tickStyle_ < tiSquare) return;
    tickImage_ = QImage(std::max(tickSize_, 1), std::max(tickSize_, 1), QImage::Format_RGB32);
    tickImage_.fill(tickColor_);
    const int w = tickImage_.width();
    const int h = tickImage_.height();
    QPainter painter(&tickImage_);
    switch (tickStyle_) {
    case tiSquare:
        // The closed outline draws each corner once and leaves the inside in tickColor_.
        polyline(painter, {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}}, Qt::black);
        break;
    case tiRaisedSquare:
    case tiLoweredSquare: {
        const bool raised = tickStyle_ == tiRaisedSquare;
        polyline(painter, {{0, h - 1}, {0, 0}, {w - 1, 0}}, raised ? Qt::white : Qt::black);
        polyline(painter, {{w - 1, 0}, {w - 1, h - 1}, {0, h - 1}}, raised ? Qt::black : Qt::white);
        break;
    }
    default:
        break;
    }
}

void TTrackBar2::DrawTicks(QPainter& canvas) {
    // With user-drawn ticks and no handler, the whole loop is skipped.
    if (tickStyle_ == tiUserDrawn && !OnDrawTick) return;
    const bool horizontal = orientation_ == toHorizontal;
    std::vector<int32_t> offsets;
    // There is one row of ticks per chosen side: 2 pixels from the top or left edge, and 2 pixels
    // plus tickSize_ from the bottom or right edge.
    if (tickOrientation_ == toTopLeft || tickOrientation_ == toBoth) offsets.push_back(2);
    if (tickOrientation_ == toBottomRight || tickOrientation_ == toBoth)
        offsets.push_back((horizontal ? height() : width()) - tickSize_ - 2);
    const int64_t step = std::max(tickInterval_, 1);
    // Ticks fall at Min, Min+interval and so on up to Max. For example, Min 0, Max 10 and interval
    // 3 give 0, 3, 6 and 9, so Max gets a tick only when the interval divides the range. The
    // 64-bit counter cannot overflow near the top of int32.
    for (int64_t p = min_; p <= max_; p += step) {
        const int32_t c = ThumbCentre(int32_t(p));
        for (const int32_t offset : offsets) {
            const QPoint anchor = horizontal ? QPoint(c, offset) : QPoint(offset, c);
            switch (tickStyle_) {
            case tiUserDrawn:
                DoDrawTick(canvas, anchor.x(), anchor.y(), int32_t(p));
                break;
            case tiLine:
                lineTo(canvas, anchor,
                       horizontal ? anchor + QPoint(0, tickSize_) : anchor + QPoint(tickSize_, 0),
                       tickColor_);
                break;
            default:
                // A square tick is centred on the thumb centre for its position.
                canvas.drawImage(horizontal ? QPoint(c - tickSize_ / 2, offset)
                                            : QPoint(offset, c - tickSize_ / 2),
                                 tickImage_);
                break;
            }
        }
    }
}

void TTrackBar2::DoDrawTick(QPainter& canvas, int32_t X, int32_t Y, int32_t Position) {
    if (OnDrawTick) OnDrawTick(this, canvas, X, Y, Position);
}

void TTrackBar2::UpdateThumbImages() {
    const bool horizontal = orientation_ == toHorizontal;
    if (isRectangleStyle(thumbStyle_)) {
        // A rectangle thumb is half of thumbSize_ along the track and all of it across, and its
        // centre is a quarter of thumbSize_ in. For example, size 20 on a horizontal bar gives a
        // 10×20 image with hitOffset_ 5.
        hitOffset_ = thumbSize_ / 4;
        const int along = std::max(thumbSize_ / 2, 1);
        const int across = std::max(thumbSize_, 1);
        thumbImage_ = QImage(horizontal ? along : across, horizontal ? across : along, QImage::Format_RGB32);
        thumbImage_.fill(thumbColor_);
        const int w = thumbImage_.width();
        const int h = thumbImage_.height();
        QPainter painter(&thumbImage_);
        if (thumbStyle_ == tsRectangle) {
            polyline(painter, {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}}, Qt::black);
        } else {
            const bool raised = thumbStyle_ == tsRaisedRectangle;
            polyline(painter, {{0, h - 1}, {0, 0}, {w - 1, 0}}, raised ? Qt::white : Qt::black);
            polyline(painter, {{w - 1, 0}, {w - 1, h - 1}, {0, h - 1}}, raised ? Qt::black : Qt::white);
            polyline(painter, {{1, h - 2}, {1, 1}, {w - 2, 1}}, raised ? silver : grey);
            polyline(painter, {{w - 2, 1}, {w - 2, h - 2}, {1, h - 2}}, raised ? grey : silver);
        }
    } else if (thumbStyle_ == tsUserDrawn) {
        const int side = std::max(thumbSize_, 1);
        // The white square only supplies a size for the saved backgrounds and the placement; the
        // owner draws the thumb itself.
        thumbImage_ = QImage(side, side, QImage::Format_RGB32);
        thumbImage_.fill(Qt::white);
        hitOffset_ = thumbSize_ / 2;
        // The owner draws these thumbs where it likes: no press starts dragging them.
        ThumbL.HitRect = ThumbU.HitRect = TEdgeRect{};
    } else {
        const QString name = pointerName(thumbStyle_, orientation_, tickOrientation_ == toBottomRight);
        thumbImage_ = ThumbPicture(name);
        thumbMask_ = ThumbPicture(name + QStringLiteral("MASK"));
        // Pointer styles replace thumbSize_ with the picture's length along the track, so a size
        // set through SetThumbSize does not stay. For example, MEDUPTHUMB is 12 wide, giving
        // thumbSize_ 12 and hitOffset_ 6.
        thumbSize_ = horizontal ? thumbImage_.width() : thumbImage_.height();
        hitOffset_ = thumbSize_ / 2;
    }
    // The background buffers are resized to the new image; their pixels are filled by DrawThumbs
    // before composeThumb reads them.
    saveL_ = QImage(thumbImage_.size(), QImage::Format_RGB32);
    saveU_ = QImage(thumbImage_.size(), QImage::Format_RGB32);
}

QImage TTrackBar2::composeThumb() const {
    QImage picture;
    if (isRectangleStyle(thumbStyle_)) {
        // Rectangle thumbs are opaque, so no background is needed.
        picture = thumbImage_.copy();
    } else {
        // Pointer thumbs are built over the pixels saved under the lower thumb, and the result is
        // drawn at both thumbs.
        picture = saveL_.copy();
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            const auto* mask = reinterpret_cast<const QRgb*>(thumbMask_.constScanLine(y));
            const auto* image = reinterpret_cast<const QRgb*>(thumbImage_.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = ((line[x] & mask[x]) | image[x]) | 0xff000000u;
        }
    }
    if (!isEnabled() && ditherThumb_)
        floodFill(picture, QPoint(picture.width() / 2, picture.height() / 2), ditherPattern_);
    return picture;
}

void TTrackBar2::DrawThumbs(QPainter& canvas) {
    // Put back what the thumbs and the range marker covered.
    if (ThumbL.Drawn()) canvas.drawImage(QPoint(ThumbL.LastX, ThumbL.LastY), saveL_);
    if (secondThumb_ && ThumbU.Drawn()) {
        canvas.drawImage(QPoint(ThumbU.LastX, ThumbU.LastY), saveU_);
        canvas.drawImage(markerPos_, markerSave_);
    }
    const bool horizontal = orientation_ == toHorizontal;
    const int iw = thumbImage_.width();
    const int ih = thumbImage_.height();
    const QPoint l = ThumbPlace(ThumbL.Position);
    const QPoint u = ThumbPlace(ThumbU.Position);
    ThumbL.LastX = l.x();
    ThumbL.LastY = l.y();
    if (secondThumb_) {
        ThumbU.LastX = u.x();
        ThumbU.LastY = u.y();
        // The marker sits at the midpoint of the two thumb centres, one pixel before it. For
        // example, l.x 100, u.x 200 and width 10 give a mark at 155 and a saved strip starting at
        // 154.
        markerPos_ = horizontal ? QPoint((iw + u.x() + l.x()) / 2 - 1, trackBounds_.Top)
                                : QPoint(trackBounds_.Left, (ih + l.y() + u.y()) / 2 - 1);
    }
    // Save what the thumbs and the marker will cover.
    saveL_ = canvas_.copy(QRect(l, thumbImage_.size()));
    if (secondThumb_) {
        saveU_ = canvas_.copy(QRect(u, thumbImage_.size()));
        markerSave_ = canvas_.copy(QRect(markerPos_, markerSave_.size()));
    }
    // User-drawn thumbs still get their backgrounds saved, so the next redraw can restore them,
    // but their hit rectangles are left as they were.
    if (thumbStyle_ == tsUserDrawn) {
        DoDrawThumb(canvas, l.x(), l.y());
        if (secondThumb_) DoDrawThumb(canvas, u.x(), u.y());
        return;
    }
    const QImage picture = composeThumb();
    canvas.drawImage(l, picture);
    if (secondThumb_) {
        canvas.drawImage(u, picture);
        if (horizontal) {
            const int m = (iw + u.x() + l.x()) / 2;
            lineTo(canvas, {m, trackBounds_.Bottom}, {m, trackBounds_.Top}, Qt::black);
        } else {
            const int m = (ih + l.y() + u.y()) / 2;
            lineTo(canvas, {trackBounds_.Left, m}, {trackBounds_.Right, m}, Qt::black);
        }
    }
    // The hit rectangles take the drawn images' places. pressThumb treats Left and Top as inside
    // and Right and Bottom as beyond.
    ThumbL.HitRect = {l.x(), l.y(), l.x() + iw, l.y() + ih};
    ThumbU.HitRect = {u.x(), u.y(), u.x() + iw, u.y() + ih};
}

void TTrackBar2::DoDrawThumb(QPainter& canvas, int32_t X, int32_t Y) {
    if (OnDrawThumb) OnDrawThumb(this, canvas, X, Y);
}

void TTrackBar2::UpdateDitherPattern() {
    ditherPattern_.fill(trackColor_);
    // The checkerboard uses grey dots on a silver track and silver dots on any other colour, so
    // the dots stay visible.
    const QColor dot = trackColor_ == silver ? grey : silver;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 1) ditherPattern_.setPixelColor(x, y, dot);
}

void TTrackBar2::Change() {
    if (OnChange) OnChange(this);
}

void TTrackBar2::fullPaint() {
    // The canvas is reallocated only when the size changed; the background is refilled on every
    // full paint.
    if (canvas_.size() != size()) canvas_ = QImage(size(), QImage::Format_RGB32);
    canvas_.fill(palette().color(backgroundRole()));
    if (OnPaint) OnPaint(this);
    // A fresh canvas holds no thumbs, so DrawThumbs must not restore the old backgrounds onto it.
    ThumbL.LastX = ThumbL.LastY = TThumbInfo::NotDrawn;
    ThumbU.LastX = ThumbU.LastY = TThumbInfo::NotDrawn;
    fullPaintPending_ = false;
    // A zero-sized widget has a null canvas, so nothing is drawn.
    if (canvas_.isNull()) return;
    QPainter canvas(&canvas_);
    // Ticks and thumbs are drawn after the track so that the backgrounds saved under the thumbs
    // include the track and ticks.
    DrawTrack(canvas);
    DrawTicks(canvas);
    DrawThumbs(canvas);
}

void TTrackBar2::redrawThumbs() {
    // While a full paint is due, drawing thumbs on a stale canvas would be wasted and would save
    // the wrong backgrounds.
    if (fullPaintPending_ || canvas_.isNull() || canvas_.size() != size())
        return; // the full paint draws them
    // The lambda reads the Last positions, so calling it before DrawThumbs gives the old areas and
    // calling it after gives the new ones.
    const auto cells = [this] {
        QRegion region(QRect(ThumbL.LastX, ThumbL.LastY, saveL_.width(), saveL_.height()));
        if (secondThumb_) {
            region += QRect(ThumbU.LastX, ThumbU.LastY, saveU_.width(), saveU_.height());
            region += QRect(markerPos_, markerSave_.size());
        }
        return region;
    };
    // Before the first draw the Last coordinates hold NotDrawn, which describes no real area.
    QRegion changed = ThumbL.Drawn() ? cells() : QRegion();
    {
        QPainter canvas(&canvas_);
        DrawThumbs(canvas);
    }
    changed += cells();
    changed &= rect();
    // The region gathers up until the next paint, telling paintEvent which areas are already
    // current on the canvas.
    thumbRegion_ += changed;
    update(changed);
}

void TTrackBar2::paintEvent(QPaintEvent* event) {
    const QRegion region = event->region();
    // A full paint is also needed when the exposed region reaches beyond the thumb areas updated
    // since the last paint, as when the window is uncovered.
    if (fullPaintPending_ || canvas_.size() != size() || !(region - thumbRegion_).isEmpty()) fullPaint();
    thumbRegion_ = QRegion();
    QPainter painter(this);
    for (const QRect& r : region)
        painter.drawImage(r.topLeft(), canvas_, r);
}

void TTrackBar2::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A square widget keeps its orientation. The flag is set without calling update(), and since
    // the canvas size no longer matches, paintEvent rebuilds it anyway.
    if (width() != height()) orientation_ = height() > width() ? toVertical : toHorizontal;
    UpdateThumbImages();
    UpdateTrackGeometry();
    fullPaintPending_ = true;
}

void TTrackBar2::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Enabling or disabling changes the track fill and may dither the thumbs, so the whole bar is
    // redrawn.
    if (event->type() == QEvent::EnabledChange) Invalidate();
}

void TTrackBar2::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (OnEnter) OnEnter(this);
    Invalidate();
}

void TTrackBar2::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (OnExit) OnExit(this);
    Invalidate();
}

void TTrackBar2::pressThumb(TThumbInfo& thumb, bool upper, int32_t x, int32_t y, bool shift) {
    // A press on the thumb only starts a drag; the position follows the pointer from the first
    // move.
    if (thumb.HitRect.Contains(x, y)) {
        thumb.Tracking = true;
        return;
    }
    int32_t target = PositionAt(x, y);
    // With Shift, the thumb steps by smallChange_ towards the click instead of jumping. A vertical
    // bar counts upward, since Max is at the top. A click that is level with the thumb along the
    // track but outside it across gives step 0 and does nothing.
    if (shift) {
        const TEdgeRect& r = thumb.HitRect;
        int32_t step = 0;
        if (orientation_ == toHorizontal)
            step = x >= r.Right ? smallChange_ : x < r.Left ? -smallChange_ : 0;
        else
            step = y < r.Top ? smallChange_ : y >= r.Bottom ? -smallChange_ : 0;
        if (step == 0) return;
        target = thumb.Position + step;
    }
    if (upper)
        SetPositionU(target);
    else
        SetPositionL(target);
}

void TTrackBar2::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // OnMouseDown hears every button and the bar takes focus, but only the left button moves a
    // thumb.
    if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), pos.x(), pos.y());
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    bool upper = false;
    if (secondThumb_) {
        // The boundary between the two thumbs is halfway from the lower thumb's right edge to the
        // upper thumb's left edge. For example, hit rectangles 100..110 and 200..210 split at 155,
        // so x = 160 picks the upper thumb. On a vertical bar the upper thumb is the one above.
        upper = orientation_ == toHorizontal ? pos.x() > (ThumbL.HitRect.Right + ThumbU.HitRect.Left) / 2
                                             : pos.y() < (ThumbL.HitRect.Top + ThumbU.HitRect.Bottom) / 2;
    }
    pressThumb(upper ? ThumbU : ThumbL, upper, pos.x(), pos.y(),
               event->modifiers().testFlag(Qt::ShiftModifier));
}

void TTrackBar2::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(this, event->button(), event->modifiers(), pos.x(), pos.y());
    // Each move maps the pointer through PositionAt, and the setters then apply their limits. The
    // upper thumb is checked first.
    if (ThumbU.Tracking)
        SetPositionU(PositionAt(pos.x(), pos.y()));
    else if (ThumbL.Tracking)
        SetPositionL(PositionAt(pos.x(), pos.y()));
}

void TTrackBar2::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // A left release ends both drags before OnMouseUp is called.
    if (event->button() == Qt::LeftButton) ThumbU.Tracking = ThumbL.Tracking = false;
    if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
}

void TTrackBar2::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers shift = event->modifiers();
    // Shift moves the upper thumb when there are two; otherwise keys move the lower thumb.
    const bool upper = shift.testFlag(Qt::ShiftModifier) && secondThumb_;
    int32_t step = 0;
    bool handled = true;
    switch (event->key()) {
    case Qt::Key_PageUp:
        step = largeChange_;
        break;
    case Qt::Key_PageDown:
        step = -largeChange_;
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        step = -smallChange_;
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        step = smallChange_;
        break;
    default:
        handled = false;
        break;
    }
    // For any other key, step is 0, so the setter finds the value unchanged and returns at once.
    if (upper)
        SetPositionU(ThumbU.Position + step);
    else
        SetPositionL(ThumbL.Position + step);
    int key = event->key();
    // OnKeyDown hears every key, after any move. Only the handled keys stop the event from
    // reaching the base class.
    if (OnKeyDown) OnKeyDown(this, key, shift);
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
