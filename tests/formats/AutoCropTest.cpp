// "convert --crop auto" on the crop disc: a letterboxed film comes out shown at its own shape without its
// bars, a pillarboxed 4:3 picture at 4:3, and titles without bars (a fade from black, a bright band on black,
// whole 16:9 and 4:3 frames) keep all of their picture. Measured with ffprobe and ffmpeg's cropdetect.
#include "Programs.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TShown {
    int Width = 0;
    int Height = 0;
    double Aspect = 0; // as shown
};

TShown shownOf(const fs::path& file) {
    const std::string facts =
        RunProgram(
            "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,sample_aspect_ratio "
            "-of csv=p=0 " +
            Quoted(file.string()))
            .Out;
    TShown shown;
    int num = 1, den = 1;
    const int read = std::sscanf(facts.c_str(), "%d,%d,%d:%d", &shown.Width, &shown.Height, &num, &den);
    if (read < 2 || shown.Height <= 0) return shown;
    const double pixel = read == 4 && num > 0 && den > 0 ? double(num) / den : 1.0;
    shown.Aspect = shown.Width * pixel / shown.Height;
    return shown;
}

// The black rows and columns ffmpeg's cropdetect finds over the whole file (no rounding).
struct TBlack {
    int Rows = -1;
    int Columns = -1;
};

TBlack blackOf(const fs::path& file, const TShown& shown) {
    const std::string log = RunProgram("ffmpeg -v info -nostdin -i " + Quoted(file.string()) +
                                       " -vf cropdetect=round=2:reset=0 -f null - 2>&1")
                                .Out;
    const std::regex crop("crop=([0-9]+):([0-9]+):[0-9]+:[0-9]+");
    TBlack black;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), crop); it != std::sregex_iterator(); ++it) {
        black.Columns = shown.Width - std::stoi((*it)[1]);
        black.Rows = shown.Height - std::stoi((*it)[2]);
    }
    return black;
}

TEST(AutoCropTest, BarsGoAndPicturesWithoutBarsStayWhole) {
    TScratchFolder folder("quintor-autocrop");
    const fs::path out = folder.Path() / "out";
    fs::create_directories(out);
    // MPEG-4 in MP4, 640 x 480, letterbox: the frame of square pixels takes the picture's shape.
    TChildProcess cli({QUINTOR_CLI, "convert", QUINTOR_CROP_DVD_DIR, "--format", "102", "--crop", "auto",
                       "--out", out.string()},
                      folder.HomeEnvironment());
    const TProgramResult result = cli.Wait();
    ASSERT_EQ(result.ExitCode, 0) << result.Err;

    const struct {
        int Title;
        const char* Name;
        const char* Crop; // as the command reports it: top, left, bottom, right
        double Aspect;
        int Width, Height;
    } cases[] = {
        {1, "2.35:1 letterboxed in 16:9", "70,0,70,0", 2.35, 640, 272},
        {2, "4:3 pillarboxed in 16:9", "0,90,0,90", 4.0 / 3, 640, 480},
        {3, "16:9 fading in from black", "0,0,0,0", 16.0 / 9, 640, 360},
        {4, "a bright band on black", "0,0,0,0", 16.0 / 9, 640, 360},
        {5, "4:3 whole frame", "0,0,0,0", 4.0 / 3, 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string caption = "DVD Title " + std::to_string(c.Title);
        EXPECT_NE(result.Out.find(caption + ": crop " + c.Crop + "\n"), std::string::npos) << result.Out;
        const fs::path file = out / (caption + "_(new).mp4");
        ASSERT_TRUE(fs::exists(file)) << result.Out;
        const TShown shown = shownOf(file);
        EXPECT_EQ(shown.Width, c.Width);
        EXPECT_EQ(shown.Height, c.Height);
        EXPECT_NEAR(shown.Aspect, c.Aspect, c.Aspect * 0.02);
        if (c.Title <= 2) {
            const TBlack black = blackOf(file, shown);
            EXPECT_GE(black.Rows, 0);
            EXPECT_LE(black.Rows, 4);
            EXPECT_LE(black.Columns, 4);
        }
    }
}

} // namespace
