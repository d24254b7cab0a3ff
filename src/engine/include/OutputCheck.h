// The check after a conversion: the output is opened again with the probe, its packets' times are read,
// and what it holds is compared with what the job asked for. A short output, a missing stream, or sound
// and pictures that start or end apart mean that the output is not what was asked for.
#pragma once

#include <cstdint>
#include <string>

// What a job asked of one output.
struct TOutputRequest {
    int64_t Duration = -1; // microseconds; -1 when unknown
    int64_t Start = 0; // where in its source the output begins, microseconds (the texts name source times)
    int VideoStreams = 0;
    int AudioStreams = 0;
    int SubtitleStreams = 0;
    bool FromDisc = false; // the source is a disc's title: the texts say "the disc"
    bool Together = true;  // sound and pictures are to start and end together (no offset was asked for)
};

// How much shorter than asked an output may be: a second, or a share of a long one; and how far apart
// sound and pictures may start or end.
inline constexpr int64_t ShortTolerance = 1000000;
inline constexpr double ShortToleranceShare = 0.02;
inline constexpr int64_t SyncTolerance = 100000;

struct TOutputCheckResult {
    bool Passed = false;
    // What is missing, short: "converted 0:00:01 of 0:00:18"; empty when passed.
    std::string Shortfall;
    // What is missing and why: "converted 0:00:01 of 0:00:18; the disc gave no pictures after 0:00:00.6".
    std::string Text;
    // What the output holds: "pictures 0:00:00.0 to 0:00:06.0 (180 at 29.97/s); sound 0:00:00.0 to ...".
    std::string Measured;
};

// Reads the file (its format found from its content) and compares it with the request. A file that cannot
// be read fails, with the reason. Throws FFmpegException when the libraries are not loaded.
TOutputCheckResult CheckOutputFile(const std::string& fileName, const TOutputRequest& request);

// "h:mm:ss" of a time rounded to the second, "h:mm:ss.t" rounded to the tenth.
std::string ClockText(int64_t microseconds);
std::string ClockTenthsText(int64_t microseconds);
