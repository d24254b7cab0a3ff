// Reads a video file back through the conversion component and reports, for every decoded frame, the mean
// colour of chosen rectangles, so that tests can compare converted pictures region by region.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A rectangle as fractions of the frame's width and height (left, top, right, bottom), so that it fits
// every output size of the same picture.
struct TRegion {
    double Left, Top, Right, Bottom;
};

struct TFrameSample {
    int64_t Pts = 0;                          // microseconds
    std::vector<std::array<double, 3>> Means; // blue, green, red per region
};

struct TSampledFile {
    int Width = 0;
    int Height = 0;
    std::vector<TFrameSample> Frames;
};

// The codec libraries must be loaded. Throws std::runtime_error when the file cannot be read.
TSampledFile SampleFrames(const std::string& fileName, const std::vector<TRegion>& regions);

// For each frame of a whose time lies in [from, to) seconds and that b has too: the largest difference of
// a channel's mean in the region between the two.
std::vector<double> FrameDifferences(const TSampledFile& a, const TSampledFile& b, size_t region, double from,
                                     double to);

// Seconds of a converted title [From, To), and whether a region shows a mark there.
struct TMarkSpan {
    double From, To;
    std::vector<bool> Shown; // per region
};

// Compares a marked conversion with the same conversion without marks: in each span every frame differs
// in a region that shows a mark (by more than 60 in a channel's mean) and no frame differs in the others
// (by 8 or more). Empty when that holds, else what does not.
std::string CheckMarkSpans(const TSampledFile& marked, const TSampledFile& plain,
                           const std::vector<TMarkSpan>& spans);
