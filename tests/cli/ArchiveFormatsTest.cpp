// The archive formats through the command line on the archive disc (one 12 s title with a 5.1, a French
// and a commentary track, English and French subtitles with forced events, 3 chapters): every track in
// the disc's order with its language, the chapters, the constant quality, and the copy bit for bit.
#include "DVDPlugIn.h"
#include "MediaFacts.h"
#include "Programs.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TFields = std::map<std::string, std::string>;

// Lines of ffprobe's compact output as key=value fields.
std::vector<TFields> probeEntries(const std::string& file, const std::string& what) {
    // With -of compact=p=0, ffprobe prints each entry on one line as key=value pairs split by '|',
    // without the section name. Each pair is cut at its first '=', so a value may itself hold '=';
    // parts or lines with no pair are skipped. For example "codec_type=audio|channels=6" gives two
    // fields.
    const TProgramResult run = RunProgram("ffprobe -v error " + what + " -of compact=p=0 " + Quoted(file));
    std::vector<TFields> entries;
    std::istringstream lines(run.Out);
    for (std::string line; std::getline(lines, line);) {
        TFields fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) {
            const size_t equals = part.find('=');
            if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
        }
        if (!fields.empty()) entries.push_back(fields);
    }
    return entries;
}

// Tags and dispositions come back as keys such as "tag:language" and "disposition:forced", which
// describe reads.
std::vector<TFields> probeStreams(const std::string& file) {
    return probeEntries(
        file, "-show_entries stream=codec_type,codec_name,channels,width,height:stream_tags=language,"
              "title:stream_disposition=default,forced,comment");
}

// Packets per stream index.
std::map<int, int> packetCounts(const std::string& file) {
    // std::map starts each count at zero; at() throws if a packet line lacks stream_index.
    std::map<int, int> counts;
    for (const TFields& packet : probeEntries(file, "-show_entries packet=stream_index"))
        ++counts[std::stoi(packet.at("stream_index"))];
    return counts;
}

std::vector<double> chapterStarts(const std::string& file) {
    std::vector<double> starts;
    // start_time is in seconds, as text.
    for (const TFields& chapter : probeEntries(file, "-show_chapters"))
        starts.push_back(std::stod(chapter.at("start_time")));
    return starts;
}

// "type codec channels language [default] [forced] [comment] [title]" for each stream.
std::vector<std::string> describe(const std::vector<TFields>& streams) {
    // For example, codec_type=audio, codec_name=ac3, channels=6, tag:language=eng and
    // disposition:default=1 become "audio ac3 6 eng default"; missing keys read as empty and add
    // nothing.
    std::vector<std::string> texts;
    for (const TFields& s : streams) {
        // Looks keys up with find, since operator[] cannot be used on the const map.
        const auto field = [&s](const std::string& key) {
            const auto found = s.find(key);
            return found == s.end() ? std::string() : found->second;
        };
        std::string text = field("codec_type") + " " + field("codec_name");
        if (field("codec_type") == "audio") text += " " + field("channels");
        if (field("codec_type") == "video") text += " " + field("width") + "x" + field("height");
        if (!field("tag:language").empty()) text += " " + field("tag:language");
        if (field("disposition:default") == "1") text += " default";
        if (field("disposition:forced") == "1") text += " forced";
        if (field("disposition:comment") == "1") text += " comment";
        if (!field("tag:title").empty()) text += " \"" + field("tag:title") + "\"";
        texts.push_back(text);
    }
    return texts;
}

std::string readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The MD5 of the packets of one stream, copied as they are.
std::string packetHash(const std::string& file, const std::string& stream) {
    // The stream is chosen with a specifier such as "v" or "a:0" and copied without decoding. The
    // md5 muxer writes one "MD5=" line to standard output, so equal results mean equal packets. A
    // failed run returns "failed: " and its error text, so the comparison shows why.
    const TProgramResult run =
        RunProgram("ffmpeg -nostdin -v error -i " + Quoted(file) + " -map 0:" + stream + " -c copy -f md5 -");
    return run.ExitCode == 0 ? run.Out : "failed: " + run.Err;
}

// What the decoders say of the whole file: nothing for a sound one.
std::string decodeErrors(const std::string& file) {
    // Decoding to the null muxer touches every frame; with -v error only errors reach standard
    // error.
    const TProgramResult run = RunProgram("ffmpeg -nostdin -v error -i " + Quoted(file) + " -f null -");
    return run.Err;
}

const TDvdTitleInfo& discTitle() {
    // Static, so the plug-in is loaded and the disc read once per test program; read is set even
    // when a step fails, so the steps are not tried again.
    static TDvdTitleInfo title{};
    static bool read = false;
    if (!read) {
        // The plug-in must be loaded and the titles enumerated before GetDvdTitle can fetch title
        // 0.
        EXPECT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
        EXPECT_EQ(EnumDvdTitles(QUINTOR_ARCHIVE_DVD_DIR), 1);
        EXPECT_TRUE(GetDvdTitle(0, title));
        read = true;
    }
    return title;
}

std::string disc() {
    return Quoted(QUINTOR_ARCHIVE_DVD_DIR);
}

std::string titleVob() {
    return std::string(QUINTOR_ARCHIVE_DVD_DIR) + "/VIDEO_TS/VTS_01_1.VOB";
}

// The user's choices for a format (the whole section: a user section replaces the profile's defaults).
void writeChoices(const TTestHome& home, int code,
                  const std::vector<std::pair<std::string, std::string>>& keys) {
    fs::create_directories(home.SettingsFolder());
    // Opened to append, so sections already in the file stay and this one follows them.
    std::ofstream ini(home.SettingsFolder() / "quintordvdtoflvconverter.ini", std::ios::app);
    ini << "[formatInfo" << code << "]\n";
    for (const auto& [key, value] : keys)
        ini << key << "=" << value << "\n";
}

// Converts the title; the one output's name, or empty with a failure recorded.
std::string convert(const TTestHome& home, const std::string& arguments, TProgramResult* result = nullptr) {
    // The name is empty unless the run exits with 0 and exactly one output exists, so callers stop
    // with ASSERT_FALSE(out.empty()). When result is given, it receives the whole run for checks
    // on its text.
    const TProgramResult run =
        home.Run("convert " + disc() + " --out " + Quoted(home.Out().string()) + " " + arguments);
    if (result) *result = run;
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<fs::path> outputs = home.Outputs();
    EXPECT_EQ(outputs.size(), 1u);
    return run.ExitCode == 0 && outputs.size() == 1 ? outputs[0].string() : std::string();
}

// The disc's audio tracks (0x80 5.1 English, 0x81 French, 0x82 English commentary) in its order, the
// first the default.
std::vector<std::string> discAudio(const std::string& codec, const char* surround = "6") {
    // surround is the first track's channel count; the other two tracks are stereo.
    return {"audio " + codec + " " + surround + " eng default", "audio " + codec + " 2 fre",
            "audio " + codec + " 2 eng comment \"Commentary\""};
}

// Both subtitle streams; the French one's events are all forced, the English one has one forced event
// of three, which gets a track of its own.
const std::vector<std::string> discSubtitles = {"subtitle dvd_subtitle eng",
                                                "subtitle dvd_subtitle fre forced",
                                                "subtitle dvd_subtitle eng forced \"Forced only\""};

// a is taken by value, so the caller's vector is untouched and the copy is extended and returned.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ArchiveFormatsTest, H264KeepsEveryTrackWithItsLanguageAndTheChapters) {
    const TTestHome home("archive300");
    const std::string out = convert(home, "--format 300");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(fs::path(out).filename(), "DVD Title 1_(new).mkv");
    EXPECT_EQ(describe(probeStreams(out)),
              joined(joined({"video h264 320x240 default"}, discAudio("ac3")), discSubtitles));
    // Stream indexes follow the expected order: 0 video, 1 to 3 audio, 4 to 6 subtitles. The 3, 2
    // and 1 packets are the English events, the French ones and the one forced English event.
    const std::map<int, int> packets = packetCounts(out);
    EXPECT_EQ(packets.at(4), 3);
    EXPECT_EQ(packets.at(5), 2);
    EXPECT_EQ(packets.at(6), 1);

    const TDvdTitleInfo& title = discTitle();
    const std::vector<double> starts = chapterStarts(out);
    ASSERT_EQ(int(starts.size()), title.ChapterCount);
    // The disc gives chapter starts in milliseconds and ffprobe in seconds, hence the division;
    // 0.15 s of slack is allowed.
    for (size_t c = 0; c < starts.size(); ++c)
        EXPECT_NEAR(starts[c], title.ChapterStarts[c] / 1000.0, 0.15) << c;

    const std::string bytes = readBytes(out);
    // Searches the raw file for the settings text the H.264 encoder stores in the stream, which
    // shows rate control by constant quality at 20.
    EXPECT_NE(bytes.find("rc=crf"), std::string::npos);
    EXPECT_NE(bytes.find("crf=20.0"), std::string::npos);
    EXPECT_EQ(decodeErrors(out), "");
}

// The last progress line of the job (away from a terminal each report is a line).
std::string lastProgressLine(const std::string& err) {
    // Lines without "  done" are skipped, and each matching line replaces the previous one, so the
    // last report wins.
    std::istringstream lines(err);
    std::string last;
    for (std::string line; std::getline(lines, line);)
        if (line.find("  done") != std::string::npos) last = line;
    return last;
}

// The regex asks for 99 or 100 per cent at a time of 00:00:11 or 00:00:12, near the end of the 12
// s title.
TEST(ArchiveFormatsTest, CopyKeepsThePacketsBitForBit) {
    const TTestHome home("archive304");
    TProgramResult run;
    const std::string out = convert(home, "--format 304", &run);
    ASSERT_FALSE(out.empty());
    // The subtitle tracks end with their last event, long before the title: the job's progress does not.
    EXPECT_TRUE(std::regex_search(lastProgressLine(run.Err), std::regex(" (99|100)%  00:00:1[12]\\.")))
        << run.Err;
    EXPECT_EQ(describe(probeStreams(out)),
              joined(joined({"video mpeg2video 352x240 default"}, discAudio("ac3")), discSubtitles));
    // "v" is the first video stream and "a:0" the first audio; each output hash is compared with
    // the same stream read straight from the title's first VOB.
    EXPECT_EQ(packetHash(out, "v"), packetHash(titleVob(), "v"));
    EXPECT_EQ(packetHash(out, "a:0"), packetHash(titleVob(), "a:0"));
    EXPECT_EQ(chapterStarts(out).size(), 3u);
    EXPECT_EQ(decodeErrors(out), "");
}

TEST(ArchiveFormatsTest, WebMHasVp9AndAnOpusTrackForEachDiscTrack) {
    const TTestHome home("archive303");
    // writeChoices writes the whole formatInfo303 section, picking VP9 and Opus and keeping the
    // source's channels, rate and bit rate.
    writeChoices(home, 303,
                 {{"paraVideoEncoder", "libvpx-vp9"},
                  {"paraQuality", "36"},
                  {"paraSpeed", "8"},
                  {"paraAudioEncoder", "libopus"},
                  {"paraChannel", "as source"},
                  {"paraSampleRate", "as source"},
                  {"paraAudioBitRate", "as source"},
                  {"paraVolume", "256"}});
    TProgramResult run;
    const std::string out = convert(home, "--format 303", &run);
    ASSERT_FALSE(out.empty());
    // WebM has no commentary flag.
    EXPECT_EQ(describe(probeStreams(out)),
              (std::vector<std::string>{"video vp9 320x240 default", "audio opus 6 eng default",
                                        "audio opus 2 fre", "audio opus 2 eng \"Commentary\""}));
    // The format's message names each left-out subtitle stream by its id.
    EXPECT_NE(
        run.Err.find("DVD Title 1: WebM — VP9 + Opus (*.webm) holds no DVD subtitles: 0x20, 0x21 left out"),
        std::string::npos)
        << run.Err;
    EXPECT_EQ(decodeErrors(out), "");
}

// Code picks the format and its home, Choices are written as its section, and Codec is the
// codec_name expected for the picture.
struct TEncoderCase {
    int Code;
    std::vector<std::pair<std::string, std::string>> Choices;
    const char* Codec;
};

// Lets googletest print a case as its format code.
void PrintTo(const TEncoderCase& c, std::ostream* os) {
    *os << c.Code;
}

class ArchiveEncoderTest : public ::testing::TestWithParam<TEncoderCase> {};

// The slower encoders at their fastest: the picture's codec, and the tracks as H.264 has them.
TEST_P(ArchiveEncoderTest, EncodesThePictureAndKeepsTheTracks) {
    const TEncoderCase& c = GetParam();
    const TTestHome home("archive" + std::to_string(c.Code));
    writeChoices(home, c.Code, c.Choices);
    const std::string out = convert(home, "--format " + std::to_string(c.Code));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(describe(probeStreams(out)),
              joined(joined({std::string("video ") + c.Codec + " 320x240 default"}, discAudio("ac3")),
                     discSubtitles));
    EXPECT_EQ(decodeErrors(out), "");
}

// The audio is copied unchanged, so the tracks keep the ac3 that discAudio("ac3") expects.
const std::vector<std::pair<std::string, std::string>> passThrough = {{"paraAudioEncoder", "copy"},
                                                                      {"paraChannel", "as source"},
                                                                      {"paraSampleRate", "as source"},
                                                                      {"paraAudioBitRate", "as source"},
                                                                      {"paraVolume", "256"}};

// The video encoder, quality and speed come first, then the audio pass-through keys.
std::vector<std::pair<std::string, std::string>> choices(const char* encoder, const char* quality,
                                                         const char* speed) {
    std::vector<std::pair<std::string, std::string>> keys = {
        {"paraVideoEncoder", encoder}, {"paraQuality", quality}, {"paraSpeed", speed}};
    keys.insert(keys.end(), passThrough.begin(), passThrough.end());
    return keys;
}

// Names the cases by format code, e.g.
// "Encoders/ArchiveEncoderTest.EncodesThePictureAndKeepsTheTracks/Format301".
INSTANTIATE_TEST_SUITE_P(Encoders, ArchiveEncoderTest,
                         ::testing::Values(TEncoderCase{301, choices("libx265", "28", "ultrafast"), "hevc"},
                                           TEncoderCase{302, choices("libsvtav1", "40", "12"), "av1"}),
                         [](const auto& info) { return "Format" + std::to_string(info.param.Code); });

TEST(ArchiveFormatsTest, Mp4TakesEveryAudioTrackAndTheChapters) {
    const TTestHome home("archive103");
    // All three audio tracks become stereo AAC in the disc's order, the 5.1 included; only codec,
    // channels and language are compared.
    const std::string out = convert(home, "--format 103 --audio all");
    ASSERT_FALSE(out.empty());
    std::vector<std::string> audio;
    for (const TFields& s : probeStreams(out))
        if (s.at("codec_type") == "audio")
            audio.push_back(s.at("codec_name") + " " + s.at("channels") + " " + s.at("tag:language"));
    EXPECT_EQ(audio, (std::vector<std::string>{"aac 2 eng", "aac 2 fre", "aac 2 eng"}));
    EXPECT_EQ(chapterStarts(out).size(), 3u);
}

// A chapter range keeps the chapters inside it, shifted to the start of the part converted.
TEST(ArchiveFormatsTest, AChapterRangeKeepsItsChaptersShifted) {
    const TTestHome home("archiverange");
    const std::string out = convert(home, "--format 300 --chapters 2-3 --audio 0x81");
    ASSERT_FALSE(out.empty());
    const TDvdTitleInfo& title = discTitle();
    const std::vector<double> starts = chapterStarts(out);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(starts[0], 0.0, 0.05);
    // The output starts at chapter 2, ChapterStarts[1]. With starts of, say, 0, 4000 and 8000 ms
    // in a 12 s title, the chapters land at 0 and 4.0 s and the output lasts 8 s.
    EXPECT_NEAR(starts[1], (title.ChapterStarts[2] - title.ChapterStarts[1]) / 1000.0, 0.15);
    EXPECT_NEAR(ProbeDuration(out), title.Seconds - title.ChapterStarts[1] / 1000.0, 0.2);
    // Index 1 is the only audio track after the video; being the one chosen, it is the default
    // even though the disc's default is the English 5.1.
    EXPECT_EQ(describe(probeStreams(out))[1], "audio ac3 2 fre default");
}

struct TChoiceCase {
    // Tracks lists the expected streams after the video; Said is searched for in the run's error
    // text.
    const char* Arguments;
    std::vector<std::string> Tracks; // after the video
    const char* Said;                // on standard output; empty: nothing
};

void PrintTo(const TChoiceCase& c, std::ostream* os) {
    *os << c.Arguments;
}

class ArchiveChoiceTest : public ::testing::TestWithParam<TChoiceCase> {};

// The tracks chosen on the command line, in the disc's order, the first of each list the default.
TEST_P(ArchiveChoiceTest, WritesTheChosenTracks) {
    const TChoiceCase& c = GetParam();
    // Parameterised names hold a '/', as in "WritesTheChosenTracks/Case0"; it is replaced so the
    // name can serve as the home's name.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const TTestHome home("archive" + name);
    TProgramResult run;
    const std::string out = convert(home, std::string("--format 304 ") + c.Arguments, &run);
    ASSERT_FALSE(out.empty());
    const std::vector<std::string> streams = describe(probeStreams(out));
    ASSERT_FALSE(streams.empty());
    // Drops the video stream, index 0, and compares the rest in order.
    EXPECT_EQ(std::vector<std::string>(streams.begin() + 1, streams.end()), c.Tracks);
    // An empty Said means no stream may be reported as left out.
    if (*c.Said)
        EXPECT_NE(run.Err.find(c.Said), std::string::npos) << run.Err;
    else
        EXPECT_EQ(run.Err.find("left out"), std::string::npos) << run.Err;
}

// Case0 lists 0x82 before 0x80: the tracks still come in the disc's order, but the first one
// named, the commentary, is the default. In Case2 the copy format cannot draw subtitle 0x21 into
// the picture, so it is left out and only the English subtitle tracks remain.
INSTANTIATE_TEST_SUITE_P(
    Choices, ArchiveChoiceTest,
    ::testing::Values(TChoiceCase{"--audio 0x82,0x80 --subtitles 0x21",
                                  {"audio ac3 6 eng", "audio ac3 2 eng default comment \"Commentary\"",
                                   "subtitle dvd_subtitle fre default forced"},
                                  ""},
                      TChoiceCase{"--audio 0x81 --subtitles none", {"audio ac3 2 fre default"}, ""},
                      TChoiceCase{
                          "--audio 0x80 --subtitles all --subtitle 0x21",
                          {"audio ac3 6 eng default", "subtitle dvd_subtitle eng",
                           "subtitle dvd_subtitle eng forced \"Forced only\""},
                          "copies the pictures: subtitle 0x21 cannot be drawn into them and is left out"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The formats that encode cut the title's black bars off by themselves (the crop disc's first title is
// letterboxed at 2.35:1 in a PAL 16:9 frame); the copy keeps the picture whole.
TEST(ArchiveFormatsTest, EncodedPicturesLoseTheBlackBars) {
    const TTestHome home("archivecrop");
    // x264 at ultrafast keeps the encode short.
    writeChoices(home, 300, choices("libx264", "28", "ultrafast"));
    const TProgramResult run = home.Run("convert " + Quoted(QUINTOR_CROP_DVD_DIR) +
                                        " --titles 1 --format 300 --out " + Quoted(home.Out().string()));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("DVD Title 1: crop 70,0,70,0"), std::string::npos) << run.Out;
    const std::vector<fs::path> outputs = home.Outputs();
    ASSERT_EQ(outputs.size(), 1u);
    // 436 rows is the PAL frame's 576 less 70 twice, matching the crop the run printed.
    EXPECT_EQ(describe(probeStreams(outputs[0].string())).front(), "video h264 1024x436 default");
}

// LPCM becomes FLAC, MPEG audio is copied (the multi disc's titles 2 and 4).
TEST(ArchiveFormatsTest, LpcmBecomesFlacAndMpegAudioIsCopied) {
    const TTestHome home("archivekinds");
    const TProgramResult run = home.Run("convert " + Quoted(std::string(QUINTOR_TEST_DVDS_DIR) + "/multi") +
                                        " --titles 2,4 --format 304 --out " + Quoted(home.Out().string()));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<fs::path> outputs = home.Outputs();
    ASSERT_EQ(outputs.size(), 2u);
    // The LPCM title's tracks come out as mono FLAC and the MPEG-audio title's as copied mp2, each
    // with its own subtitle set.
    EXPECT_EQ(describe(probeStreams(outputs[0].string())),
              (std::vector<std::string>{"video mpeg2video 720x576 default", "audio flac 1 eng default",
                                        "audio flac 1 fre", "subtitle dvd_subtitle eng"}));
    EXPECT_EQ(describe(probeStreams(outputs[1].string())),
              (std::vector<std::string>{"video mpeg2video 720x480 default", "audio mp2 1 ger default",
                                        "audio mp2 1 eng", "subtitle dvd_subtitle ger default forced",
                                        "subtitle dvd_subtitle eng"}));
    for (const fs::path& out : outputs)
        EXPECT_EQ(decodeErrors(out.string()), "") << out;
}

// Each case names a stream the title lacks or an id that does not parse; the run must exit with 2,
// print the reason and write nothing. "--audio ," has no id at all, so only the message's start is
// matched.
TEST(ArchiveFormatsTest, StreamsTheTitleLacksAreRefused) {
    const struct {
        const char* Arguments;
        const char* Text;
    } cases[] = {
        {"--audio 0x99", "title 1 has no audio stream 0x99"},
        {"--subtitles 0x20,0x2F", "title 1 has no subtitle stream 0x2F"},
        {"--subtitles 0x20,x", "bad stream id for --subtitles: x"},
        {"--audio ,", "bad stream id for --audio"},
    };
    for (const auto& c : cases) {
        const TTestHome home("archivebad");
        const TProgramResult run = home.Run("convert " + disc() + " --format 300 --out " +
                                            Quoted(home.Out().string()) + " " + c.Arguments);
        EXPECT_EQ(run.ExitCode, 2) << c.Arguments;
        EXPECT_NE(run.Err.find(c.Text), std::string::npos) << run.Err;
        EXPECT_TRUE(home.Outputs().empty()) << c.Arguments;
    }
}

} // namespace
