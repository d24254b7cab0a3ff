// The time automatic crop takes on a disc's title: the detection (fresh each run, the kept result
// forgotten), its median wall and processor time, the pictures it measured, and the time a kept result
// takes to come back.
//
//   crop_bench DISC [TITLE] [RUNS]     TITLE numbered from 1 (default 1), RUNS default 5

#include "CropDetect.h"
#include "DVDPlugIn.h"
#include "FFmpegLoader.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Sorts a copy and returns the middle element. For an even count this is the upper of the two
// middle values: [1, 2, 3, 4] gives 3. The callers always have at least one value, because runs is
// at least 1.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DISC [TITLE] [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string disc = argv[1];
    const int title = argc > 2 ? std::atoi(argv[2]) : 1;
    // Clamped to at least 1, so "0" or a word (which atoi reads as 0) still makes one run.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    if (!FFLoader().LoadLibs(ConverterLibraries)) {
        std::fprintf(stderr, "%s\n", FFLoader().LastErrorText().c_str());
        return 1;
    }
    if (!LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText)) {
        std::fprintf(stderr, "%s\n", DvdLastError().c_str());
        return 1;
    }
    // Fails when the disc has fewer titles than the one asked for, which is numbered from 1.
    if (EnumDvdTitles(disc) < title) {
        std::fprintf(stderr, "%s has no title %d\n", disc.c_str(), title);
        return 1;
    }
    TDvdTitleInfo info;
    // GetDvdTitle takes the index from 0. Here info supplies only the title's length for the
    // printout.
    GetDvdTitle(title - 1, info);
    SetDvdParam(TDvdParam{title - 1, 0, 1, 0, 0, 2, 0});
    const std::string source = DvdSourcePrefix + disc;

    std::vector<double> walls, processors;
    TCropDetection detection;
    for (int run = 0; run < runs; ++run) {
        // Drops the kept result so that DetectCrop measures again. Without this, every run after
        // the first would time only the lookup.
        ForgetCropDetections();
        const auto start = std::chrono::steady_clock::now();
        const double processorStart = processorSeconds();
        // Kept across the loop, so the margins and counts printed below come from the last run.
        detection = DetectCrop(source, "bench");
        processors.push_back(processorSeconds() - processorStart);
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Stops at the first failure. That run's times have already been added, but nothing is
        // printed.
        if (!detection.Ok) {
            std::fprintf(stderr, "%s\n", detection.ErrorText.c_str());
            return 1;
        }
    }
    // After the loop, the last run's result is kept, so this call times its return rather than a
    // new detection.
    const auto start = std::chrono::steady_clock::now();
    const TCropDetection kept = DetectCrop(source, "bench");
    const double keptSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const TCropMargins& m = detection.Margins;
    std::printf("title %d: %.0f s, %dx%d\n", title, info.Seconds, detection.Width, detection.Height);
    std::printf("crop (top, left, bottom, right): %d,%d,%d,%d from %d pictures, %d voting\n", m.Top, m.Left,
                m.Bottom, m.Right, detection.Samples, detection.Votes);
    std::printf("detection, median of %d: %.3f s wall, %.3f s processor\n", runs, median(walls),
                median(processors));
    // Six decimals so that a lookup taking microseconds is not printed as zero. Cached shows
    // whether the kept result really came back.
    std::printf("kept result: %.6f s (%s)\n", keptSeconds, kept.Cached ? "kept" : "measured again");
    return 0;
}
