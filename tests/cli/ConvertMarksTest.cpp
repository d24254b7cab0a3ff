// "convert --marks": the marks of the file on every converted title, in their seconds only (compared
// region by region with the same title converted without marks), and a bad marks file.
#include "FFmpegLoader.h"
#include "FrameSampler.h"
#include "Programs.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const std::string cli = QUINTOR_CLI;
const std::string sampleDisc = QUINTOR_SAMPLE_DVD_DIR;
const std::string pictures = QUINTOR_PICTURE_MEDIA_DIR "/";
constexpr double frameWidth = 720, frameHeight = 480; // title 1 of the sample disc

// The inner half of a rectangle of source pixels, as fractions of the frame.
TRegion innerRegion(double x, double y, double w, double h) {
    // Example: innerRegion(60, 60, 100, 40) spans x from 85/720 to 135/720 and y from 70/480 to
    // 90/480, so the edges of the mark's box are not sampled.
    return {(x + w / 4) / frameWidth, (y + h / 4) / frameHeight, (x + w * 3 / 4) / frameWidth,
            (y + h * 3 / 4) / frameHeight};
}

// Each entry of the scratch folder's home environment is passed through env, so the command's
// settings come from that folder; it always converts title 1 to format 103, with extra appended
// last.
TProgramResult convert(const TScratchFolder& folder, const std::string& out, const std::string& extra) {
    std::string environment;
    for (const std::string& entry : folder.HomeEnvironment())
        environment += Quoted(entry) + " ";
    return RunProgram("env " + environment + Quoted(cli) + " convert " + Quoted(sampleDisc) +
                      " --titles 1 --format 103 --out " + Quoted(out) + " " + extra);
}

TEST(ConvertMarksTest, MarksOnlyInTheirSeconds) {
    ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    TScratchFolder folder("quintor-marks");
    std::filesystem::copy_file(pictures + "magenta.png", folder / "logo.png");
    // The text's box is its extent: "MARK" in 40 points is about 120 x 48 pixels from (60, 60).
    std::ofstream(folder / "marks.txt") << "# a text in seconds 1 to 2, a picture in 3 to 5\n"
                                        << "1 2 60 60 text MARK size=40 color=#000000 background=#FFFFFF\n"
                                        << "\n"
                                        << "3 5 420 120 image logo.png\n";
    // The run without marks gives the reference frames that the marked run is compared against,
    // region by region.
    const TProgramResult plain = convert(folder, folder / "plain", "");
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
    const TProgramResult marked =
        convert(folder, folder / "marked", "--marks " + Quoted(folder / "marks.txt"));
    ASSERT_EQ(marked.ExitCode, 0) << marked.Err;

    // The first region lies inside the text's box at (60, 60), and the second inside the picture
    // placed at (420, 120).
    const std::vector<TRegion> regions = {innerRegion(60, 60, 100, 40), innerRegion(420, 120, 160, 96)};
    const TSampledFile plainFrames = SampleFrames(folder / "plain/DVD Title 1_(new).mp4", regions);
    const TSampledFile markedFrames = SampleFrames(folder / "marked/DVD Title 1_(new).mp4", regions);
    // With more than 100 frames, the span checks below cover real pictures.
    EXPECT_GT(plainFrames.Frames.size(), 100u);
    EXPECT_EQ(markedFrames.Frames.size(), plainFrames.Frames.size());
    // The spans leave 0.1 s unjudged around each boundary. Each pair of flags says which region
    // must differ from the plain frames: the text's in 1.1 to 2.9 and the picture's in 3.1 to 5.9.
    // An empty result means they all matched.
    EXPECT_EQ(
        CheckMarkSpans(markedFrames, plainFrames,
                       {{0, 0.9, {false, false}}, {1.1, 2.9, {true, false}}, {3.1, 5.9, {false, true}}}),
        "");
}

TEST(ConvertMarksTest, ABadMarksFileNamesItsLineAndConvertsNothing) {
    TScratchFolder folder("quintor-marks");
    std::ofstream(folder / "marks.txt") << "1 2 10 10 text fine\n# comment\n3 2 0 0 text backwards\n";
    const TProgramResult result = convert(folder, folder / "out", "--marks " + Quoted(folder / "marks.txt"));
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("marks.txt line 3: the end second comes before the start second"),
              std::string::npos)
        << result.Err;
    // The output folder is either never made or left empty.
    EXPECT_TRUE(!std::filesystem::exists(folder / "out") || std::filesystem::is_empty(folder / "out"));

    const TProgramResult missing = convert(folder, folder / "out", "--marks " + Quoted(folder / "none.txt"));
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_NE(missing.Err.find("none.txt: No such file or directory"), std::string::npos) << missing.Err;
}

} // namespace
