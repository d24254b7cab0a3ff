// The chosen subtitle drawn into converted titles: pictures of the output are compared, region by region,
// with a conversion of the same title without the subtitle.
#include "DvdTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// A decoded output picture, planes Y, U and V at full size.
struct TPicture {
    int Width = 0;
    int Height = 0;
    std::string Planes;
    int At(int plane, int x, int y) const {
        return uint8_t(Planes[size_t(plane) * Width * Height + size_t(y) * Width + x]);
    }
};

struct TRect {
    int Left, Top, Right, Bottom;
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

TPicture decodePicture(const std::string& file, double seconds) {
    TPicture picture;
    const TProgramResult size = RunProgram("ffprobe -v error -select_streams v:0 -show_entries "
                                           "stream=width,height -of csv=p=0:s=x " +
                                           Quoted(file));
    if (std::sscanf(size.Out.c_str(), "%dx%d", &picture.Width, &picture.Height) != 2) return picture;
    const TProgramResult frame =
        RunProgram("ffmpeg -nostdin -v error -i " + Quoted(file) + " -ss " + std::to_string(seconds) +
                   " -frames:v 1 -f rawvideo -pix_fmt yuv444p -");
    picture.Planes = frame.Out;
    return picture;
}

// Mean of a plane over the rectangle.
double mean(const TPicture& p, int plane, const TRect& r) {
    double sum = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            sum += p.At(plane, x, y);
    return sum / ((r.Right - r.Left) * (r.Bottom - r.Top));
}

// Mean luma difference of two pictures outside the rectangle.
double differenceOutside(const TPicture& a, const TPicture& b, const TRect& r) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x) {
            if (r.Contains(x, y)) continue;
            sum += std::abs(a.At(0, x, y) - b.At(0, x, y));
            ++count;
        }
    return sum / count;
}

struct TColour {
    int Y, U, V;
};
constexpr TColour white{235, 128, 128};
constexpr TColour yellow{210, 16, 146};

struct TBurnInCase {
    const char* Name;
    std::string Disc;
    int Title;
    const char* Subtitle;
    std::vector<std::string> Inputs; // the options of each input (the title given once per input)
    std::string OutputOptions;
    const char* Extension;
    TRect Bar; // where the subpicture lands in the output, kept clear of its blurred edges
    TColour Colour;
    std::vector<double> Shown; // output seconds with the subpicture
    std::vector<double> Gone;  // and without
};

void PrintTo(const TBurnInCase& c, std::ostream* os) {
    *os << c.Name;
}

class DvdBurnInTest : public ::testing::TestWithParam<TBurnInCase> {
  protected:
    // Several inputs are joined.
    std::string convert(const TBurnInCase& c, const char* subtitle, const std::string& name) {
        const std::string file =
            TestFolder(std::string("burn-in-") + c.Name + "-" + name) + "/title" + c.Extension;
        std::string inputs;
        for (const std::string& options : c.Inputs)
            inputs += " -dvd_title " + std::to_string(c.Title) + " -dvd_subtitle " + subtitle + " " +
                      options + " -i " + Quoted("opendvd:" + c.Disc);
        const TProgramResult result =
            RunProgram(Quoted(QUINTOR_CLI) + " transcode" + inputs + (c.Inputs.size() > 1 ? " -join" : "") +
                       " -an " + c.OutputOptions + " -y " + Quoted(file));
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        return file;
    }
};

// Where the subpicture is shown its bar is in the picture in its colour (the disc's palette); where it is
// not, nothing of it is; everything else is the picture as converted without a subtitle.
TEST_P(DvdBurnInTest, TheSubpictureIsInThePicturesOfItsTimeOnly) {
    const TBurnInCase& c = GetParam();
    const std::string with = convert(c, c.Subtitle, "with");
    const std::string without = convert(c, "0", "without");
    for (const bool shown : {true, false}) {
        for (const double seconds : shown ? c.Shown : c.Gone) {
            SCOPED_TRACE(std::to_string(seconds) + " s into the output");
            const TPicture a = decodePicture(with, seconds);
            const TPicture b = decodePicture(without, seconds);
            ASSERT_EQ(a.Planes.size(), size_t(3) * a.Width * a.Height);
            ASSERT_EQ(b.Planes.size(), a.Planes.size());
            EXPECT_LT(differenceOutside(a, b, c.Bar), 2.0);
            if (shown) {
                EXPECT_NEAR(mean(a, 0, c.Bar), c.Colour.Y, 12);
                EXPECT_NEAR(mean(a, 1, c.Bar), c.Colour.U, 12);
                EXPECT_NEAR(mean(a, 2, c.Bar), c.Colour.V, 12);
                EXPECT_GT(std::abs(mean(b, 0, c.Bar) - c.Colour.Y), 30) << "the title's own picture there";
            } else {
                EXPECT_NEAR(mean(a, 0, c.Bar), mean(b, 0, c.Bar), 2.0);
            }
        }
    }
}

// The white bar of the sample title lies at x 260 to 460, y 390 to 430 of 720 x 480 and is shown from 1 s
// to 4 s; the second stream of a title of the multi disc is a yellow one at x 60 to 260.
INSTANTIATE_TEST_SUITE_P(
    Outputs, DvdBurnInTest,
    ::testing::Values(
        TBurnInCase{"Flv",
                    SampleDisc(),
                    1,
                    "0x20",
                    {""},
                    "-vcodec flv -s 320x240",
                    ".flv",
                    {119, 197, 201, 213},
                    white,
                    {2},
                    {5}},
        TBurnInCase{"H264Mp4",
                    SampleDisc(),
                    1,
                    "0x20",
                    {""},
                    "-vcodec libx264 -s 640x480",
                    ".mp4",
                    {236, 394, 406, 426},
                    white,
                    {2},
                    {5}},
        TBurnInCase{"Mpeg2",
                    SampleDisc(),
                    1,
                    "0x20",
                    {""},
                    "-target ntsc-dvd",
                    ".mpg",
                    {264, 394, 456, 426},
                    white,
                    {2},
                    {5}},
        // The subpicture began before the start: it is there from the first picture on.
        TBurnInCase{"TrimmedStart",
                    SampleDisc(),
                    1,
                    "0x20",
                    {"-ss 1.5"},
                    "-vcodec flv -s 320x240",
                    ".flv",
                    {119, 197, 201, 213},
                    white,
                    {0.1, 0.5},
                    {3.5}},
        // The second title, cut as above, starts at 6 s.
        TBurnInCase{"Joined",
                    SampleDisc(),
                    1,
                    "0x20",
                    {"", "-ss 1.5"},
                    "-vcodec mpeg4 -qscale 2 -s 320x240",
                    ".avi",
                    {119, 197, 201, 213},
                    white,
                    {2, 6.1, 8.3},
                    {5, 9.5}},
        // 16:9 pictures letterboxed into 4:3: the bar lies in the 320 x 180 picture between the bars.
        TBurnInCase{"WideScreenLetterboxed",
                    TestDisc("multi"),
                    4,
                    "0x21",
                    {""},
                    "-vcodec mpeg4 -qscale 2 -s 320x240 -vfilters scale=320:180,pad=320:240:0:30",
                    ".avi",
                    {30, 178, 113, 190},
                    yellow,
                    {2},
                    {0.5}},
        TBurnInCase{"SecondOfThreeStreams",
                    TestDisc("multi"),
                    1,
                    "0x21",
                    {""},
                    "-vcodec mpeg4 -qscale 2",
                    ".avi",
                    {64, 394, 256, 426},
                    yellow,
                    {2},
                    {0.5}},
        // A cell played twice shows its subpicture (0.5 s to 1.5 s of the PAL cell) each time.
        TBurnInCase{"CellPlayedTwice",
                    TestDisc("multi"),
                    2,
                    "0x20",
                    {""},
                    "-vcodec mpeg4 -qscale 2",
                    ".avi",
                    {264, 490, 456, 522},
                    white,
                    {1, 4},
                    {2.5, 5.5}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Audio-only formats have no pictures to draw into; the conversion goes on without the subtitle.
TEST(DvdBurnInAudioTest, AudioOnlyOutputsLeaveTheSubtitleOut) {
    const std::string file = TestFolder("burn-in-audio") + "/title.mp3";
    const TProgramResult result =
        RunProgram(Quoted(QUINTOR_CLI) + " transcode -dvd_title 1 -dvd_subtitle 0x20 -i " +
                   Quoted("opendvd:" + SampleDisc()) + " -vn -y " + Quoted(file));
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(ProbeStreams(file), std::vector<std::string>{"mp3,N/A"});
}

} // namespace
