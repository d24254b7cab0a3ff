/*
 * Draws a QSlider with two additions painted over the style's own output: a selection band below
 * the groove and an optional hidden handle. It can also jump the handle to a clicked point.
 * xOfValue and mousePressEvent both take the groove and handle rectangles from the current style.
 * They map values and pixels with the same sliderPositionFromValue / sliderValueFromPosition pair,
 * so the band lines up with where the handle is drawn.
 */
#include "TrackBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <algorithm>

namespace {

const QColor selectionColor(185, 204, 236);

} // namespace

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
    // With a page step of 1, a click on the groove without jumping moves the value one step
    // towards the click.
    setPageStep(1);
}

void TTrackBar::SetSelection(int start, int end) {
    if (start == selStart_ && end == selEnd_) return;
    selStart_ = start;
    selEnd_ = end;
    update();
}

void TTrackBar::SetThumbVisible(bool visible) {
    if (visible == thumbVisible_) return;
    thumbVisible_ = visible;
    update();
}

int TTrackBar::xOfValue(int value) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // Span is the distance the handle centre can travel. For example, a groove at x 10 with width
    // 200 and a handle 20 wide gives a span of 180, so the maximum maps to 10 + 10 + 180 = 200.
    const int span = groove.width() - handle.width();
    return groove.left() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), value, std::max(span, 0));
}

void TTrackBar::mousePressEvent(QMouseEvent* event) {
    if (clickJumps_ && event->button() == Qt::LeftButton) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->position().toPoint())) {
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
            // At least 1, so the position-to-value conversion always has a nonzero length to
            // divide by, even when the handle fills the groove.
            const int span = std::max(groove.width() - handle.width(), 1);
            // This measures the click from where the handle centre sits at the minimum, and clamps
            // it to the travel range, so clicks beyond either end give the minimum or the maximum.
            const int x = event->position().toPoint().x() - groove.left() - handle.width() / 2;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(x, 0, span), span));
        }
    }
    // The value is set before the base handling runs, so the base class sees the press on the
    // handle at its new place and can carry on with a drag.
    QSlider::mousePressEvent(event);
}

void TTrackBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls =
        thumbVisible_ ? QStyle::SC_SliderGroove | QStyle::SC_SliderHandle : QStyle::SC_SliderGroove;
    painter.drawComplexControl(QStyle::CC_Slider, option);
    // An empty or reversed selection draws no band.
    if (selEnd_ <= selStart_) return;
    // The selected range: a band below the track with a mark at each end.
    const int left = xOfValue(selStart_);
    const int right = xOfValue(selEnd_);
    // The band fills rows height-5 to height-3; each end mark is 1 pixel wide and 8 rows tall,
    // from height-8 to height-1.
    const int top = height() - 5;
    painter.fillRect(QRect(left, top, right - left + 1, 3), selectionColor);
    painter.fillRect(QRect(left, top - 3, 1, 8), selectionColor);
    painter.fillRect(QRect(right, top - 3, 1, 8), selectionColor);
}
