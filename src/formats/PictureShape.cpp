/*
 * Works out how a source picture maps onto an output frame. TPictureSource::AreaAspect turns the
 * stored size, display aspect and crop into the display aspect of the cropped area.
 * OutputFrameAspect picks the frame's display aspect from a table of encoders that prescribe their
 * pixel shape. LetterboxPaddings, FrameOfShape and PanAndScanCrop then fit that area into the
 * frame: with bars, with a smaller square-pixel frame, or with more crop. Each keeps the lengths
 * it changes even.
 */
#include "PictureShape.h"

#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

struct TStandardAspect {
    const char* Encoder;
    const char* Sizes; // the frame sizes with a prescribed pixel shape; nullptr: every size
    bool Wide;         // 16:9 besides 4:3
};
constexpr TStandardAspect standardAspects[] = {
    {"dvvideo", nullptr, true},
    {"mpeg2video", "720x480,720x576,704x480,704x576,480x480,480x576,352x480,352x576,352x240,352x288", true},
    // MPEG-1's pixel shapes express 4:3 at VCD sizes only.
    {"mpeg1video", "352x240,352x288", false},
};

constexpr TFrameAspect narrow{4, 3};
constexpr TFrameAspect wide{16, 9};

// Walks the comma-separated list piece by piece, and the last piece ends at the list's end; for
// example, 352x288 matches the second piece of the MPEG-1 entry.
bool listedSize(const char* sizes, int width, int height) {
    if (!sizes) return true;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string_view list(sizes);
    for (size_t start = 0; start <= list.size();) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (list.substr(start, comma - start) == size) return true;
        start = comma + 1;
    }
    return false;
}

int even(int n) {
    return 2 * (n / 2);
}

// Each bar of a total length with content of length c in the middle: even, and leaving some content.
int pad(int total, int64_t content) {
    // For example, with total 480 and content 360, (480 - 360) / 4 = 30, so each bar is 60 and 360
    // lines stay. Content below 2 counts as 2.
    return 2 * ((total - even(static_cast<int>(std::max<int64_t>(content, 2)))) / 4);
}

// Half of a length to cut, made even.
int evenHalf(double length) {
    // For example, 180 to cut gives 180 / 4 = 45, so 90 is cut on each side.
    return 2 * static_cast<int>(RoundHalfEven(length / 4));
}

} // namespace

double TPictureSource::AreaAspect() const {
    const int width = Width - Crop.Left - Crop.Right;
    const int height = Height - Crop.Top - Crop.Bottom;
    if (Width <= 0 || Height <= 0 || width <= 0 || height <= 0 || DisplayAspect <= 0) return 0.0;
    // The pixel shape of the stored picture: 720x480 at 4:3 gives 0.889, and cropping 8 columns on
    // each side then leaves 704x480, shown at about 1.304.
    const double sampleAspect = DisplayAspect * Height / Width;
    return width * sampleAspect / height;
}

double TitleDisplayAspect(const TDvdTitleInfo& title, double streamAspect) {
    if (streamAspect > 0 && std::isfinite(streamAspect)) return streamAspect;
    // Any WideScreen value other than 1 counts as 4:3.
    return title.WideScreen == 1 ? wide.Value() : narrow.Value();
}

TFrameAspect OutputFrameAspect(const std::string& encoder, int width, int height, double areaAspect) {
    for (const TStandardAspect& standard : standardAspects) {
        if (encoder != standard.Encoder || !listedSize(standard.Sizes, width, height)) continue;
        // The nearer of the two shapes, by their geometric mean.
        return standard.Wide && areaAspect * areaAspect >= narrow.Value() * wide.Value() ? wide : narrow;
    }
    // The ratio is not reduced: 640x480 gives 640:480.
    return TFrameAspect{width, height};
}

TLetterbox LetterboxPaddings(double areaAspect, int width, int height, double frameAspect) {
    TLetterbox p;
    if (width <= 0 || height <= 0 || areaAspect <= 0 || frameAspect <= 0) return p;
    // For example, a 1.778 picture in a 720x480 frame shown at 4:3 gets 480 * 1.333 / 1.778 = 360
    // lines of content, with bars of 60 at the top and the bottom.
    if (areaAspect > frameAspect)
        p.Top = p.Bottom = pad(height, RoundHalfEven(height * frameAspect / areaAspect));
    else
        p.Left = p.Right = pad(width, RoundHalfEven(width * areaAspect / frameAspect));
    return p;
}

TFrameSize FrameOfShape(double areaAspect, int width, int height) {
    if (width <= 0 || height <= 0 || !(areaAspect > 0) || !std::isfinite(areaAspect)) return {width, height};
    // The picture is wider than the frame, so the width is kept: 1.778 in 640x480 keeps 640 and
    // gets 360 lines.
    if (areaAspect * height > width)
        return {width, std::max(2, even(static_cast<int>(RoundHalfEven(width / areaAspect))))};
    return {std::max(2, even(static_cast<int>(RoundHalfEven(height * areaAspect)))), height};
}

TPictureCrop PanAndScanCrop(const TPictureSource& source, double frameAspect) {
    TPictureCrop crop = source.Crop;
    const double area = source.AreaAspect();
    if (area <= 0 || frameAspect <= 0) return crop;
    const int width = source.Width - crop.Left - crop.Right;
    const int height = source.Height - crop.Top - crop.Bottom;
    // For example, width 720, area 1.778 and frame 1.333 give 720 - 540 = 180 columns to cut, 90
    // on each side. When the two aspects are equal, the crop is left as it was.
    if (area > frameAspect) {
        const int each = evenHalf(width - width * frameAspect / area);
        crop.Left += each;
        crop.Right += each;
    } else if (area < frameAspect) {
        const int each = evenHalf(height - height * area / frameAspect);
        crop.Top += each;
        crop.Bottom += each;
    }
    return crop;
}
