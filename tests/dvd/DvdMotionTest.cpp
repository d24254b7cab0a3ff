// The motion disc's titles converted by "convert" as a user converts them: film at its own pictures and
// rate, interlaced video without combs, progressive video as it was, also for parts that start inside a
// telecine cycle and for joined cells; and a title shown at its title set's shape. The outputs are
// measured with ffprobe and the ffmpeg tool's interlace detection (idet).
#include "DvdTestSupport.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

const std::string cli = QUINTOR_CLI;
const std::string motionDisc = QUINTOR_MOTION_DVD_DIR;
constexpr double Film = 24000.0 / 1001;
constexpr double Video = 30000.0 / 1001;

struct TOutputFacts {
    int Pictures = 0;
    double Rate = 0;
    double Aspect = 0; // display aspect
    int Combed = 0;    // idet: top or bottom field first
    int Told = 0;      // idet: combed or progressive
    double CombedShare() const { return Told > 0 ? double(Combed) / Told : 1.0; }
};

double ratio(const std::string& text) {
    const size_t slash = text.find_first_of("/:");
    if (slash == std::string::npos) return std::atof(text.c_str());
    const double den = std::atof(text.c_str() + slash + 1);
    return den > 0 ? std::atof(text.c_str()) / den : 0;
}

TOutputFacts Measure(const std::string& file) {
    TOutputFacts facts;
    const TProgramResult probe =
        RunProgram("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                   "stream=nb_read_frames,avg_frame_rate,width,height,sample_aspect_ratio -of default=nw=1 " +
                   Quoted(file));
    std::map<std::string, std::string> values;
    std::istringstream lines(probe.Out);
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    facts.Pictures = std::atoi(values["nb_read_frames"].c_str());
    facts.Rate = ratio(values["avg_frame_rate"]);
    const double sar = values["sample_aspect_ratio"].empty() || values["sample_aspect_ratio"] == "N/A"
                           ? 1.0
                           : ratio(values["sample_aspect_ratio"]);
    const double height = std::atof(values["height"].c_str());
    if (height > 0) facts.Aspect = std::atof(values["width"].c_str()) * sar / height;

    const TProgramResult idet =
        RunProgram("ffmpeg -nostdin -i " + Quoted(file) + " -map 0:v:0 -vf idet -f null - 2>&1");
    std::smatch m;
    const std::regex single(R"(Single frame detection: TFF:\s*(\d+) BFF:\s*(\d+) Progressive:\s*(\d+))");
    if (std::regex_search(idet.Out, m, single)) {
        facts.Combed = std::stoi(m[1]) + std::stoi(m[2]);
        facts.Told = facts.Combed + std::stoi(m[3]);
    }
    return facts;
}

// A folder with its own settings; the user's choices for H.264 (code 103) when given.
class TUser {
  public:
    explicit TUser(const std::string& name, const std::string& h264Choices = {})
        : folder_("quintor-" + name) {
        if (h264Choices.empty()) return;
        const std::filesystem::path settings = folder_.Path() / "home/.config/quintor";
        std::filesystem::create_directories(settings);
        std::ofstream(settings / "quintordvdtoflvconverter.ini")
            << "[formatInfo103]\nparaVideoSize=640x480\nparaVideoBitRate=1024\nparaVideoEncoder=h264\n"
               "paraAudioBitRate=128\nparaSampleRate=44100\nparaAudioEncoder=aac\nparaChannel=2\n"
            << h264Choices;
    }
    // Converts with the command line; the outputs' folder.
    std::string Convert(const std::string& arguments, const std::string& disc = motionDisc) {
        std::string environment;
        for (const std::string& entry : folder_.HomeEnvironment())
            environment += Quoted(entry) + " ";
        const std::string out = folder_ / ("out" + std::to_string(++runs_));
        const TProgramResult result = RunProgram("env " + environment + Quoted(cli) + " convert " +
                                                 Quoted(disc) + " --out " + Quoted(out) + " " + arguments);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        LastErr = result.Err;
        return out;
    }

    std::string LastErr; // of the last conversion: its progress lines

  private:
    TScratchFolder folder_;
    int runs_ = 0;
};

std::string Output(const std::string& folder, int title, const std::string& extension) {
    return folder + "/DVD Title " + std::to_string(title) + "_(new)." + extension;
}

struct TKindCase {
    int Title;
    const char* Kind;
    int Pictures;
    double Rate;
    double Tolerance; // share of the pictures
};

// Default conversions ("as source"): soft and hard telecine at the film's 120 pictures, interlaced and
// progressive video at their 90 frames, the film in two cells, the mix at the film's 61 pictures shown
// at 29.97 (76) and the video's 90 frames.
const TKindCase kinds[] = {{1, "soft telecine", 120, Film, 0.02}, {2, "hard telecine", 120, Film, 0.02},
                           {3, "interlaced", 90, Video, 0.012},   {4, "progressive", 90, Video, 0.012},
                           {5, "two cells", 120, Film, 0.02},     {6, "mixed", 166, Video, 0.02}};

void ExpectKinds(const std::string& folder, const std::string& extension, int lastTitle) {
    for (const TKindCase& k : kinds) {
        if (k.Title > lastTitle) continue;
        SCOPED_TRACE(std::string("title ") + std::to_string(k.Title) + ", " + k.Kind);
        const TOutputFacts facts = Measure(Output(folder, k.Title, extension));
        EXPECT_NEAR(facts.Pictures, k.Pictures, k.Pictures * k.Tolerance);
        EXPECT_NEAR(facts.Rate, k.Rate, 0.01);
        EXPECT_LE(facts.CombedShare(), 0.05) << facts.Combed << " of " << facts.Told;
    }
}

TEST(DvdMotionTest, H264KeepsEveryKindsMotion) {
    TUser user("motion-h264");
    ExpectKinds(user.Convert("--titles 1-6 --format 103"), "mp4", 6);
    // The progress lines say what was decided.
    for (const char* status : {"film, soft telecine \u2192 23.976 fps",
                               "film, hard telecine \u2192 23.976 fps", "interlaced video \u2192 29.97 fps",
                               "progressive video \u2192 29.97 fps", "film and video mixed \u2192 29.97 fps"})
        EXPECT_NE(user.LastErr.find(status), std::string::npos) << status;
}

TEST(DvdMotionTest, FlashVideoKeepsEveryKindsMotion) {
    TUser user("motion-flv");
    ExpectKinds(user.Convert("--titles 1-4 --format 0"), "flv", 4);
}

// A copy without re-encoding (code 304) keeps the film's pictures with their repeat flags: the film titles,
// one of them in two cells, are whole, not kept as incomplete (at the 29.97 pictures a second their
// container states, 120 film pictures would cover only 4 of their 5 seconds).
TEST(DvdMotionTest, ACopyOfFilmIsWhole) {
    TUser user("motion-copy");
    const std::string folder = user.Convert("--titles 1,5 --format 304");
    for (int title : {1, 5}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(Measure(Output(folder, title, "mkv")).Pictures, 120);
    }
    EXPECT_EQ(user.LastErr.find("incomplete"), std::string::npos) << user.LastErr;
}

struct TPartCase {
    const char* Name;
    const char* Arguments;
    int Title;
    double Seconds; // of film; <0: chapter 2's, from its start to the title's end
};

void PrintTo(const TPartCase& c, std::ostream* os) {
    *os << c.Name;
}

class DvdMotionPartTest : public ::testing::TestWithParam<TPartCase> {};

// Starts a tenth of a second in, inside the first 3:2 cycle; title 5's start lies in its first cell, its
// end in the second.
TEST_P(DvdMotionPartTest, FilmPartsKeepTheFilmsPictures) {
    const TPartCase& c = GetParam();
    TUser user(std::string("motion-part-") + c.Name);
    const std::string folder =
        user.Convert(std::string("--format 103 --titles ") + std::to_string(c.Title) + " " + c.Arguments);
    double seconds = c.Seconds;
    if (seconds < 0) {
        const std::vector<TLsdvdTitle> titles = RunLsdvd(motionDisc);
        ASSERT_GE(titles.size(), 1u);
        ASSERT_EQ(titles[0].ChapterSeconds.size(), 2u);
        seconds = 120 / Film - titles[0].ChapterSeconds[0];
    }
    const TOutputFacts facts = Measure(Output(folder, c.Title, "mp4"));
    EXPECT_NEAR(facts.Pictures, seconds * Film, seconds * Film * 0.02);
    EXPECT_NEAR(facts.Rate, Film, 0.01);
    EXPECT_LE(facts.CombedShare(), 0.05) << facts.Combed << " of " << facts.Told;
}

INSTANTIATE_TEST_SUITE_P(Parts, DvdMotionPartTest,
                         ::testing::Values(TPartCase{"SoftTrimmed", "--start 0.1 --length 3", 1, 3.0},
                                           TPartCase{"HardTrimmed", "--start 0.1 --length 3", 2, 3.0},
                                           TPartCase{"SoftChapter", "--chapters 2-2", 1, -1},
                                           TPartCase{"CellsJoined", "--start 1.9 --length 2.5", 5, 2.5}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DvdMotionTest, UsersChoicesOfRateAreKept) {
    // Double rate: a picture per field of interlaced video; a chosen rate: film pictures evenly at 25.
    TUser doubled("motion-double", "paraFrameRate=as source\nparaDoubleRate=1\n");
    const TOutputFacts fields = Measure(Output(doubled.Convert("--titles 3 --format 103"), 3, "mp4"));
    EXPECT_NEAR(fields.Pictures, 180, 2);
    EXPECT_NEAR(fields.Rate, 2 * Video, 0.01);
    EXPECT_LE(fields.CombedShare(), 0.05);

    TUser chosen("motion-rate", "paraFrameRate=25\n");
    const TOutputFacts film = Measure(Output(chosen.Convert("--titles 1 --format 103"), 1, "mp4"));
    EXPECT_NEAR(film.Pictures, 120 / Film * 25, 3);
    EXPECT_NEAR(film.Rate, 25, 0.01);
    EXPECT_LE(film.CombedShare(), 0.05);
}

TEST(DvdMotionTest, ATitleTakesItsTitleSetsShape) {
    // Title 7's stream states 16:9 pixels on a 4:3 title set: shown as 4:3, the picture fills a 4:3 frame
    // without bars (its top rows are the test picture's colour bars, not black).
    TUser user("motion-shape");
    const std::string file = Output(user.Convert("--titles 7 --format 103"), 7, "mp4");
    EXPECT_NEAR(Measure(file).Aspect, 4.0 / 3, 0.01);
    const TProgramResult top =
        RunProgram("ffmpeg -nostdin -i " + Quoted(file) +
                   " -vf crop=iw:16:0:0,signalstats,metadata=print:key=lavfi.signalstats.YAVG -frames:v 1 -f "
                   "null - 2>&1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(top.Out, m, std::regex(R"(YAVG=([0-9.]+))"))) << top.Out;
    EXPECT_GT(std::stod(m[1]), 60);
}

} // namespace
