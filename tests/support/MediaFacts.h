// What the ffprobe tool finds in a media file.
#pragma once

#include <string>

struct TMediaFacts {
    std::string Format; // ffprobe's format name; empty when the file cannot be read
    std::string VideoCodec;
    std::string AudioCodec;
    int Width = 0;
    int Height = 0;
    double Duration = -1; // seconds; for a container without the field, the end of its last packet
};

TMediaFacts ProbeMedia(const std::string& file);
// The container's duration in seconds, -1 when it has none or cannot be read.
double ProbeDuration(const std::string& file);
