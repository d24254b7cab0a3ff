// Converted pictures keep their shape and their motion: the command line's batch on a disc of test
// patterns (4:3 and 16:9 titles of both norms, and an interlaced one), measured on decoded frames.
#include "Programs.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch folder with the command's own home and an output folder.
class TTestHome {
  public:
    TTestHome() : folder_("quintor-shape") { fs::create_directories(Out()); }
    fs::path Out() const { return folder_.Path() / "out"; }
    // The user settings file of the command; its folder is made.
    fs::path SettingsFile() const {
        const fs::path folder = folder_.Path() / "home" / ".config" / "quintor";
        fs::create_directories(folder);
        return folder / "quintordvdtoflvconverter.ini";
    }
    // Converts titles of the shape disc; the outputs by title number.
    std::map<int, fs::path> Convert(const std::string& arguments) const {
        std::vector<std::string> command = {QUINTOR_CLI, "convert", QUINTOR_SHAPE_DVD_DIR, "--out",
                                            Out().string()};
        std::istringstream words(arguments);
        for (std::string word; words >> word;)
            command.push_back(word);
        TChildProcess cli(command, folder_.HomeEnvironment());
        const TProgramResult result = cli.Wait();
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        std::map<int, fs::path> outputs;
        for (const auto& entry : fs::directory_iterator(Out())) {
            int title = 0;
            if (std::sscanf(entry.path().filename().c_str(), "DVD Title %d_", &title) == 1)
                outputs[title] = entry.path();
        }
        return outputs;
    }

  private:
    TScratchFolder folder_;
};

// Standard output of a command line.
std::string runText(const std::string& commandLine) {
    return RunProgram(commandLine).Out;
}

double ratio(const std::string& text) {
    int num = 0, den = 0;
    if (std::sscanf(text.c_str(), "%d:%d", &num, &den) == 2 ||
        std::sscanf(text.c_str(), "%d/%d", &num, &den) == 2)
        return den > 0 ? static_cast<double>(num) / den : 0.0;
    return 0.0;
}

// What ffprobe finds in the video stream of a file; Frames counts the decoded pictures.
struct TVideoFacts {
    int Width = 0;
    int Height = 0;
    std::string SampleAspect;  // "N/A" when the file has none
    std::string DisplayAspect; // "N/A" when the file has none
    std::string RealRate;
    double AverageRate = 0.0;
    int Frames = 0;
    // The shape of a pixel: 1 when the file does not say.
    double PixelShape() const {
        const double sar = ratio(SampleAspect);
        return sar > 0 ? sar : 1.0;
    }
};

TVideoFacts videoFacts(const fs::path& file) {
    TVideoFacts facts;
    std::istringstream lines(
        runText("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                "stream=width,height,sample_aspect_ratio,display_aspect_ratio,r_frame_rate,"
                "avg_frame_rate,nb_read_frames -of default=noprint_wrappers=1 " +
                Quoted(file.string())));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "width") facts.Width = std::atoi(value.c_str());
        if (key == "height") facts.Height = std::atoi(value.c_str());
        if (key == "sample_aspect_ratio") facts.SampleAspect = value;
        if (key == "display_aspect_ratio") facts.DisplayAspect = value;
        if (key == "r_frame_rate") facts.RealRate = value;
        if (key == "avg_frame_rate") facts.AverageRate = ratio(value);
        if (key == "nb_read_frames") facts.Frames = std::atoi(value.c_str());
    }
    return facts;
}

// Decoded pictures as 8-bit luma, all of them (each once, as stored) or the one at 1 s.
struct TPictures {
    int Width = 0;
    int Height = 0;
    std::string Luma;
    size_t Count() const { return Width > 0 && Height > 0 ? Luma.size() / (Width * Height) : 0; }
    int At(size_t picture, int x, int y) const {
        return static_cast<unsigned char>(Luma[(picture * Height + y) * Width + x]);
    }
};

TPictures decode(const fs::path& file, const TVideoFacts& facts, bool all) {
    TPictures pictures{facts.Width, facts.Height, {}};
    pictures.Luma = runText(std::string("ffmpeg -v error -nostdin ") + (all ? "" : "-ss 1 ") + "-i " +
                            Quoted(file.string()) + (all ? "" : " -frames:v 1") +
                            " -fps_mode passthrough -f rawvideo -pix_fmt gray -");
    return pictures;
}

struct TBox {
    int Left = 0, Top = 0, Right = -1, Bottom = -1; // inclusive; empty when Right < Left
    int Width() const { return Right - Left + 1; }
    int Height() const { return Bottom - Top + 1; }
};

// The box of the pixels of a picture that pass a test.
template <typename TTest> TBox boxOf(const TPictures& p, size_t picture, TTest test) {
    TBox box{p.Width, p.Height, -1, -1};
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x)
            if (test(p.At(picture, x, y))) {
                box.Left = std::min(box.Left, x);
                box.Right = std::max(box.Right, x);
                box.Top = std::min(box.Top, y);
                box.Bottom = std::max(box.Bottom, y);
            }
    return box;
}

// The number a pattern picture carries in its row of cells.
int pictureNumber(const TPictures& p, size_t picture) {
    int number = 0;
    const int y = static_cast<int>(0.86 * p.Height);
    for (int bit = 0; bit < 8; ++bit) {
        const int x = static_cast<int>(p.Width * (0.2 + 0.075 * (bit + 0.5)));
        if (p.At(picture, x, y) < 72) number |= 1 << bit;
    }
    return number;
}

struct TTitle {
    bool Ntsc;
    bool Wide;
    int Frames;
    double Aspect() const { return Wide ? 16.0 / 9 : 4.0 / 3; }
};
const std::map<int, TTitle> shapeTitles = {
    {1, {true, false, 60}}, {2, {true, true, 60}}, {3, {false, false, 50}}, {4, {false, true, 50}}};

constexpr double shapeTolerance = 0.02;
constexpr double ntscRate = 30000.0 / 1001;

bool near(double value, double expected, double tolerance) {
    return std::fabs(value / expected - 1) <= tolerance;
}

// NTSC titles keep 30000/1001 pictures a second and PAL titles 25; no picture is lost or added.
void expectMotion(const TVideoFacts& facts, const TTitle& title, bool flashContainer) {
    if (flashContainer) // times in milliseconds
        EXPECT_TRUE(near(facts.AverageRate, title.Ntsc ? ntscRate : 25, 0.001)) << facts.AverageRate;
    else
        EXPECT_EQ(facts.RealRate, title.Ntsc ? "30000/1001" : "25/1");
    EXPECT_NEAR(facts.Frames, title.Frames, 1);
}

struct TFormatCase {
    int Code;
    const char* Zoom;
    const char* Titles;
    bool SquarePixels; // else 4:3 or 16:9 with the format's pixel shape
    bool Flags;        // the file says its pixel shape
};

void PrintTo(const TFormatCase& c, std::ostream* out) {
    *out << c.Code << " " << c.Zoom;
}

const TFormatCase formatCases[] = {
    {0, "lbox", "1-4", true, false},   {0, "pan", "1-4", true, false},   {0, "full", "1-4", true, false},
    {103, "lbox", "1-4", true, true},  {103, "pan", "1-4", true, true},  {103, "full", "1-4", true, true},
    {104, "lbox", "1-4", true, true},  {104, "pan", "1-4", true, true},  {104, "full", "1-4", true, true},
    {105, "lbox", "1-4", true, true},  {105, "pan", "1-4", true, true},  {105, "full", "1-4", true, true},
    {101, "lbox", "1-4", false, true}, {101, "pan", "1-4", false, true}, {101, "full", "1-4", false, true},
    {108, "lbox", "1,2", false, true}, {108, "pan", "1,2", false, true}, {108, "full", "1,2", false, true},
    {109, "lbox", "3,4", false, true}, {109, "pan", "3,4", false, true}, {109, "full", "3,4", false, true},
};

class ShapeOfEachFormat : public ::testing::TestWithParam<TFormatCase> {};

// The shown shape of the picture area and of the disc on it (its width over its height, times the
// output's pixel shape) equals the source's within 2 %: bars only where the shapes differ, cut where
// pan and scan is chosen, stretched only in full screen; the pixel shape the file states is the one
// the pictures were made for.
TEST_P(ShapeOfEachFormat, KeepsTheShownShape) {
    const TFormatCase& c = GetParam();
    const TTestHome home;
    const std::map<int, fs::path> outputs = home.Convert("--titles " + std::string(c.Titles) + " --format " +
                                                         std::to_string(c.Code) + " --zoom " + c.Zoom);
    ASSERT_EQ(outputs.size(), std::string(c.Titles) == "1-4" ? 4u : 2u);
    for (const auto& [number, file] : outputs) {
        SCOPED_TRACE("title " + std::to_string(number));
        const TTitle& title = shapeTitles.at(number);
        const TVideoFacts facts = videoFacts(file);
        ASSERT_GT(facts.Width * facts.Height, 0);
        const double pixel = facts.PixelShape();
        const double frameAspect = facts.Width * pixel / facts.Height;
        if (c.SquarePixels) {
            EXPECT_EQ(facts.SampleAspect, c.Flags ? "1:1" : "N/A");
        } else {
            EXPECT_TRUE(near(frameAspect, title.Aspect(), 0.005)) << facts.SampleAspect;
            EXPECT_EQ(facts.DisplayAspect, title.Wide ? "16:9" : "4:3");
        }

        const TPictures picture = decode(file, facts, false);
        ASSERT_EQ(picture.Count(), 1u);
        const TBox area = boxOf(picture, 0, [](int luma) { return luma > 64; });
        const TBox disc = boxOf(picture, 0, [](int luma) { return luma > 180; });
        ASSERT_GT(disc.Width(), 0);
        const double areaAspect = area.Width() * pixel / area.Height();
        const double discAspect = disc.Width() * pixel / disc.Height();
        const bool barsNeeded = !near(title.Aspect(), frameAspect, shapeTolerance);
        if (std::string(c.Zoom) == "lbox" && barsNeeded) {
            EXPECT_TRUE(near(areaAspect, title.Aspect(), shapeTolerance)) << areaAspect;
            EXPECT_TRUE(title.Aspect() > frameAspect ? area.Height() < facts.Height
                                                     : area.Width() < facts.Width);
        } else {
            EXPECT_EQ(area.Width(), facts.Width);
            EXPECT_EQ(area.Height(), facts.Height);
        }
        const double stretch = std::string(c.Zoom) == "full" ? frameAspect / title.Aspect() : 1.0;
        EXPECT_TRUE(near(discAspect, stretch, shapeTolerance))
            << disc.Width() << "x" << disc.Height() << " pixel " << pixel;

        expectMotion(facts, title, c.Code == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ShapeOfEachFormat, ::testing::ValuesIn(formatCases), [](const auto& info) {
    return "Format" + std::to_string(info.param.Code) + "_" + info.param.Zoom;
});

class MotionOfEachFormat : public ::testing::TestWithParam<int> {};

// Every format that takes any rate (and MPEG-1, at its norm's rate) converts at the source's rate.
TEST_P(MotionOfEachFormat, KeepsTheSourceRate) {
    const int code = GetParam();
    const TTestHome home;
    const std::map<int, fs::path> outputs = home.Convert("--titles 1,3 --format " + std::to_string(code));
    ASSERT_EQ(outputs.size(), 2u);
    for (const auto& [number, file] : outputs) {
        SCOPED_TRACE("title " + std::to_string(number));
        expectMotion(videoFacts(file), shapeTitles.at(number), code == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MotionOfEachFormat, ::testing::Values(1, 100, 102, 106, 107),
                         [](const auto& info) { return "Format" + std::to_string(info.param); });

// A settings file written before "as source" existed keeps its frame rate: 25 pictures a second from
// an NTSC title, picked evenly from the source's.
TEST(ShapeAndMotionTest, AnEarlierSettingsFileKeepsItsFrameRate) {
    const TTestHome home;
    std::ofstream(home.SettingsFile()) << "[settings]\n"
                                          "FormatName=Flash Video Format (*.flv)\n"
                                          "FormatCode=0\n"
                                          "[formatInfo0]\n"
                                          "Description=Flash Video Format (*.flv)\n"
                                          "iVideoSize=0\niVideoBitRate=2\niVideoEncoder=0\niFrameRate=3\n"
                                          "iSampleRate=2\niAudioBitRate=3\niChannel=1\niVolume=3\n"
                                          "iAudioEncoder=0\n"
                                          "paraVideoSize=320x240\nparaVideoBitRate=512\nparaFrameRate=25\n"
                                          "paraZoom=lbox\nparaVideoEncoder=flv\nparaSampleRate=44100\n"
                                          "paraAudioBitRate=96\nparaChannel=2\nparaVolume=256\n"
                                          "paraAudioEncoder=libmp3lame\n";
    const std::map<int, fs::path> outputs = home.Convert("--titles 1");
    ASSERT_EQ(outputs.size(), 1u);
    const TVideoFacts facts = videoFacts(outputs.at(1));
    EXPECT_EQ(facts.RealRate, "25/1");
    EXPECT_NEAR(facts.Frames, 60 / ntscRate * 25, 1);
    const TPictures pictures = decode(outputs.at(1), facts, true);
    ASSERT_GT(pictures.Count(), 40u);
    int last = pictureNumber(pictures, 0);
    int lastSkip = -100;
    for (size_t i = 1; i < pictures.Count(); ++i) {
        const int number = pictureNumber(pictures, i);
        SCOPED_TRACE(testing::Message() << "picture " << i << ": " << last << " then " << number);
        // One source picture in six is left out, never two in a row and never two close together.
        EXPECT_GE(number - last, 1);
        EXPECT_LE(number - last, 2);
        if (number - last == 2) {
            EXPECT_GE(number - lastSkip, 5);
            lastSkip = number;
        }
        last = number;
    }
}

// Columns of a row whose luma lies between the black ground and the white bar.
int blendedColumns(const TPictures& p, int y) {
    int count = 0;
    for (int x = 0; x < p.Width; ++x)
        count += p.At(0, x, y) > 60 && p.At(0, x, y) < 190;
    return count;
}

// Columns where a row and the next one differ as much as the ground and the bar do.
int combedColumns(const TPictures& p, int y) {
    int count = 0;
    for (int x = 0; x < p.Width; ++x)
        count += std::abs(p.At(0, x, y) - p.At(0, x, y + 1)) > 100;
    return count;
}

// Interlaced pictures are deinterlaced before they are scaled down, so the fields of the moving bar do
// not blend into a ghost; a picture of the source's size keeps its fields.
TEST(ShapeAndMotionTest, InterlacedTitleIsDeinterlacedOnlyWhenScaledDown) {
    const TTestHome home;
    std::map<int, fs::path> outputs = home.Convert("--titles 5 --format 0");
    ASSERT_EQ(outputs.size(), 1u);
    TVideoFacts facts = videoFacts(outputs.at(5));
    EXPECT_EQ(facts.Height, 240);
    TPictures picture = decode(outputs.at(5), facts, false);
    ASSERT_EQ(picture.Count(), 1u);
    EXPECT_LE(blendedColumns(picture, facts.Height / 2), 8);
    fs::remove(outputs.at(5));

    outputs = home.Convert("--titles 5 --format 101");
    ASSERT_EQ(outputs.size(), 1u);
    facts = videoFacts(outputs.at(5));
    EXPECT_EQ(facts.Height, 480);
    picture = decode(outputs.at(5), facts, false);
    ASSERT_EQ(picture.Count(), 1u);
    EXPECT_GE(combedColumns(picture, facts.Height / 2), 30);
}

} // namespace
