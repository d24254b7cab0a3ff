/*
 * Rounds with ties to even to fit a frame into the preview and to turn crop margins between
 * preview and title pixels.
 */
#include "CropGeometry.h"

#include <cmath>

namespace {

int roundHalfEven(double value) {
    const double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) return static_cast<int>(whole) + 1;
    return static_cast<int>(whole);
}

} // namespace

// Example: a 720 x 480 frame in a 376 x 250 area gives rx 1.915 < ry 1.92, so the full height
// stays and each side margin, (376 - 375)/2 = 0.5, rounds to 0.
QRect FitFrame(int fw, int fh, const QRect& area) {
    if (fw <= 0 || fh <= 0 || area.isEmpty()) return {};
    const double rx = double(fw) / area.width();
    const double ry = double(fh) / area.height();
    if (rx >= ry) {
        const int margin = roundHalfEven((area.height() - fh / rx) / 2);
        return area.adjusted(0, margin, 0, -margin);
    }
    const int margin = roundHalfEven((area.width() - fw / ry) / 2);
    return area.adjusted(margin, 0, -margin, 0);
}

int32_t SourceCropMargin(int32_t margin, int32_t sourceSize, int32_t pictureSize) {
    if (sourceSize <= 0 || pictureSize <= 0) return 0;
    const double scaled = sourceSize == pictureSize ? margin : double(margin) * sourceSize / pictureSize;
    // Example: margin 5 at 1.5 times scales to 7.5 and rounds to 8; a scaled 7 becomes 6, since
    // the division truncates.
    return 2 * (roundHalfEven(scaled) / 2);
}

int32_t PreviewCropMargin(int32_t margin, int32_t sourceSize, int32_t pictureSize) {
    if (sourceSize <= 0 || pictureSize <= 0) return 0;
    return sourceSize == pictureSize ? margin : roundHalfEven(double(margin) * pictureSize / sourceSize);
}
