#include "CropBars.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>

namespace {

// Levels as fractions of the span from black to white.
constexpr double blackMeanTolerance = 0.06; // a black line's mean at most this far above black
constexpr double brightLevel = 0.15;        // a pixel this far above black is picture, not bar
constexpr int brightShare = 50;             // a black line has at most 1 in this many such pixels
constexpr double darkLevel = 0.11;          // a dark pixel
constexpr double darkPictureShare = 0.85;   // a picture this dark within its bars does not vote
constexpr double flatSpread = 0.08;         // a picture whose luma spreads less does not vote
constexpr int minPictureShare = 3;          // nor one whose content covers less than 1/3 of the frame

// Shares of the voting pictures.
constexpr double agreeingShare = 0.75; // have at least the bar
constexpr double supportShare = 0.5;   // have the bar within a few pixels

// The shapes (width / height as shown) that films have; a crop leaving another shape cuts into the picture.
constexpr double widestPicture = 2.9;
constexpr double narrowestPicture = 1.1;

struct TLevels {
    int BlackMean; // a black line's mean at most
    int Bright;    // a pixel above this is bright
    int Dark;      // a pixel at most this is dark
    int Flat;      // a spread below this is flat
};

TLevels levelsOf(const TLumaPlane& p) {
    const double span = std::max(p.White - p.Black, 1);
    return {p.Black + static_cast<int>(span * blackMeanTolerance),
            p.Black + static_cast<int>(span * brightLevel), p.Black + static_cast<int>(span * darkLevel),
            static_cast<int>(span * flatSpread)};
}

bool blackLine(int64_t sum, int brightCount, int count, const TLevels& levels) {
    return count > 0 && sum <= int64_t{levels.BlackMean} * count && brightCount * brightShare <= count;
}

// Whether each row is black over the columns [x0, x1).
std::vector<bool> blackRows(const TLumaPlane& p, int x0, int x1, const TLevels& levels) {
    std::vector<bool> black(p.Height);
    for (int y = 0; y < p.Height; ++y) {
        const uint8_t* row = p.Data + static_cast<std::ptrdiff_t>(y) * p.Stride;
        int64_t sum = 0;
        int bright = 0;
        for (int x = x0; x < x1; ++x) {
            sum += row[x];
            bright += row[x] > levels.Bright;
        }
        black[y] = blackLine(sum, bright, x1 - x0, levels);
    }
    return black;
}

// Whether each column is black over the rows [y0, y1).
std::vector<bool> blackColumns(const TLumaPlane& p, int y0, int y1, const TLevels& levels) {
    std::vector<int64_t> sums(p.Width);
    std::vector<int> bright(p.Width);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = p.Data + static_cast<std::ptrdiff_t>(y) * p.Stride;
        for (int x = 0; x < p.Width; ++x) {
            sums[x] += row[x];
            bright[x] += row[x] > levels.Bright;
        }
    }
    std::vector<bool> black(p.Width);
    for (int x = 0; x < p.Width; ++x)
        black[x] = blackLine(sums[x], bright[x], y1 - y0, levels);
    return black;
}

// Black lines at the start and at the end; the start takes all when every line is black.
std::pair<int, int> edges(const std::vector<bool>& black) {
    const int count = static_cast<int>(black.size());
    int first = 0;
    while (first < count && black[first])
        ++first;
    int last = 0;
    while (last < count - first && black[count - 1 - last])
        ++last;
    return {first, last};
}

// A histogram of every other pixel of every other row of a rectangle.
std::array<int, 256> histogram(const TLumaPlane& p, int x0, int x1, int y0, int y1) {
    std::array<int, 256> counts{};
    for (int y = y0; y < y1; y += 2) {
        const uint8_t* row = p.Data + static_cast<std::ptrdiff_t>(y) * p.Stride;
        for (int x = x0; x < x1; x += 2)
            ++counts[row[x]];
    }
    return counts;
}

// The level below which the share of the counted pixels lies.
int percentile(const std::array<int, 256>& counts, double share) {
    int64_t total = 0;
    for (int c : counts)
        total += c;
    const int64_t wanted = static_cast<int64_t>(share * static_cast<double>(total));
    int64_t seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += counts[level];
        if (seen > wanted) return level;
    }
    return 255;
}

int even(int n) {
    return n / 2 * 2;
}

// The bar of one edge: at least agreeingShare of the values reach it and supportShare lie within a few
// pixels of it; 0 when there is none.
int agreedEdge(std::vector<int> values, int extent) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const int bar = values[static_cast<size_t>(static_cast<double>(n) * (1.0 - agreeingShare))];
    if (bar <= 0) return 0;
    const int tolerance = std::max(4, extent / 64);
    const auto near = std::count_if(values.begin(), values.end(),
                                    [bar, tolerance](int v) { return v >= bar && v <= bar + tolerance; });
    return static_cast<double>(near) >= supportShare * static_cast<double>(n) ? bar : 0;
}

} // namespace

TPictureBars MeasurePictureBars(const TLumaPlane& p) {
    TPictureBars result;
    if (!p.Data || p.Width <= 0 || p.Height <= 0 || p.Stride < p.Width) return result;
    const TLevels levels = levelsOf(p);
    TCropMargins& m = result.Bars;
    std::tie(m.Top, m.Bottom) = edges(blackRows(p, 0, p.Width, levels));
    if (m.Top == p.Height) return result; // black
    std::tie(m.Left, m.Right) = edges(blackColumns(p, m.Top, p.Height - m.Bottom, levels));
    // Again, each axis over the lines the other leaves: bars across the one must not hide the other's.
    std::tie(m.Top, m.Bottom) = edges(blackRows(p, m.Left, p.Width - m.Right, levels));
    std::tie(m.Left, m.Right) = edges(blackColumns(p, m.Top, p.Height - m.Bottom, levels));

    const auto whole = histogram(p, 0, p.Width, 0, p.Height);
    if (percentile(whole, 0.98) - percentile(whole, 0.02) < levels.Flat) return result;
    const int width = p.Width - m.Left - m.Right;
    const int height = p.Height - m.Top - m.Bottom;
    if (width <= 0 || height <= 0 || int64_t{width} * height * minPictureShare < int64_t{p.Width} * p.Height)
        return result;
    const auto inside = histogram(p, m.Left, p.Width - m.Right, m.Top, p.Height - m.Bottom);
    int64_t dark = 0, total = 0;
    for (int level = 0; level < 256; ++level) {
        total += inside[level];
        if (level <= levels.Dark) dark += inside[level];
    }
    result.Votes = total > 0 && static_cast<double>(dark) < darkPictureShare * static_cast<double>(total);
    return result;
}

TCropMargins AgreedBars(const std::vector<TPictureBars>& pictures, int width, int height,
                        double displayAspect) {
    TCropMargins m;
    if (width <= 0 || height <= 0) return m;
    std::vector<int> tops, bottoms, lefts, rights;
    for (const TPictureBars& picture : pictures) {
        if (!picture.Votes) continue;
        tops.push_back(picture.Bars.Top);
        bottoms.push_back(picture.Bars.Bottom);
        lefts.push_back(picture.Bars.Left);
        rights.push_back(picture.Bars.Right);
    }
    const size_t votes = tops.size();
    if (votes < 3 || votes * 2 < pictures.size()) return m;

    m.Top = m.Bottom = even(std::min(agreedEdge(tops, height), agreedEdge(bottoms, height)));
    m.Left = m.Right = even(std::min(agreedEdge(lefts, width), agreedEdge(rights, width)));
    if (m.Top * 2 >= height) m.Top = m.Bottom = 0;
    if (m.Left * 2 >= width) m.Left = m.Right = 0;

    const double aspect = displayAspect > 0 ? displayAspect : static_cast<double>(width) / height;
    const auto shown = [&] {
        return aspect * (width - m.Left - m.Right) / width * height / (height - m.Top - m.Bottom);
    };
    if (m.Top > 0 && shown() > widestPicture) m.Top = m.Bottom = 0;
    if (m.Left > 0 && shown() < narrowestPicture) m.Left = m.Right = 0;
    return m;
}
