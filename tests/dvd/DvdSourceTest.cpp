/*
 * Exercises the DVD source through its byte interface and through the engine's input layer. Each
 * test chooses a title with SetDvdParam, opens the disc by its "opendvd:"-prefixed name, then
 * reads, probes and compares the program stream with known facts about the sample and test discs.
 * The choice set by SetDvdParam is global and is taken when a handle opens, so each helper and
 * test sets it just before opening. Beyond the parameterised read and engine cases, separate tests
 * cover subtitle palettes, repeated cells, independent handles, seeking, read-only opening and
 * unreadable sectors.
 */
#include "DVDPlugIn.h"
#include "DvdTestSupport.h"
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "LogCapture.h"
#include "SourceFacts.h"
#include "SourceRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Reads the source to its end in chunks. A return of 0 ends the stream, and a negative return
// becomes an exception carrying the plug-in's error text, so a broken read fails the test instead
// of looping or silently truncating.
std::vector<uint8_t> readAll(TSource& source, int chunk = 50000) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (;;) {
        const int n = source.Read(buffer.data(), chunk);
        if (n < 0) throw std::runtime_error("read error " + std::to_string(n) + ": " + DvdPlugInErrorText());
        if (n == 0) return bytes;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    }
}

// Sets the global choice, then opens the disc by its prefixed name. The title index, audio id and
// subtitle id fill the first, fourth and fifth fields, and the remaining fields keep the values
// used everywhere in this file. The choice must come before OpenSource, because open handles keep
// the choice they were opened with. Throws with the source's error text when opening fails.
std::unique_ptr<TSource> openTitle(const std::string& disc, int32_t index, int32_t audio, int32_t subtitle) {
    SetDvdParam(TDvdParam{index, 0, 1, audio, subtitle, 2, 0});
    std::string error;
    std::unique_ptr<TSource> source = OpenSource(std::string(DvdSourcePrefix) + disc, false, error);
    if (!source) throw std::runtime_error(error);
    return source;
}

class DvdSourceTest : public ::testing::Test {
  protected:
    // Each test loads the plug-in first, and a failure stops the test with the loader's last
    // error.
    void SetUp() override { ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError(); }
};

// One title read end to end: the disc and choice to open, and what the resulting stream must
// contain.
struct TReadCase {
    const char* Name;
    std::string Disc;
    int32_t Title; // index
    int32_t Audio;
    int32_t Subtitle;
    // Stream ids met in the packs, sorted; a private-stream packet is counted by its substream id,
    // so AC-3, LPCM and subtitle ids appear as themselves.
    std::vector<int> Kept;
    // As the cases show, ffprobe writes an MPEG stream such as 0xE0 as 0x1e0, so these ids differ
    // from Kept for MPEG audio and video.
    std::vector<std::string> Streams; // ffprobe's codec and id, sorted
    // Frequency of the title's first audio track as ToneFrequency measures it; the check allows 5
    // percent either way.
    double Tone;                      // Hz
    // Expected title length; the probed duration must land within 0.2 seconds of it.
    double Seconds;
};

// Lets gtest name a failing case by its Name instead of dumping the struct's bytes.
void PrintTo(const TReadCase& c, std::ostream* os) {
    *os << c.Name;
}

class DvdTitleReadTest : public DvdSourceTest, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(DvdTitleReadTest, GivesOneProgramStreamWithTheChosenStreams) {
    const TReadCase& c = GetParam();
    std::unique_ptr<TSource> source = openTitle(c.Disc, c.Title, c.Audio, c.Subtitle);
    // The size reported before any read must equal the number of bytes actually read, and the
    // stream must be made of whole 2048-byte sectors.
    const int64_t size = source->Seek(0, AVSEEK_SIZE);
    const std::vector<uint8_t> bytes = readAll(*source);
    EXPECT_EQ(int64_t(bytes.size()), size);
    EXPECT_EQ(bytes.size() % 2048, 0u);
    // Only the video and the chosen audio and subtitle may remain in the packs; the title's other
    // streams must be left out.
    EXPECT_EQ(KeptStreamIds(bytes), c.Kept);

    // The bytes are written to a file so the external ffprobe and ffmpeg tools can check them as
    // an ordinary VOB.
    const std::string file = TestFolder(c.Name) + "/title.vob";
    WriteFile(file, bytes);
    std::vector<std::string> streams = ProbeStreams(file);
    // ffprobe lists streams in the order it meets them, so both sides are compared sorted.
    std::sort(streams.begin(), streams.end());
    EXPECT_EQ(streams, c.Streams);
    EXPECT_NEAR(ToneFrequency(file), c.Tone, c.Tone * 0.05);
    EXPECT_NEAR(ProbeDuration(file), c.Seconds, 0.2);
}

// In the fallback case, 128 and 32 equal 0x80 and 0x20, the first case's choice, and its
// expectations are those of PalMpegAudio. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Titles, DvdTitleReadTest,
                         ::testing::Values(TReadCase{"FirstLanguage",
                                                     SampleDisc(),
                                                     0,
                                                     0x80,
                                                     0,
                                                     {0x80, 0xE0},
                                                     {"ac3,0x80", "mpeg2video,0x1e0"},
                                                     500,
                                                     6},
                                           TReadCase{"SecondLanguageWithSubtitle",
                                                     SampleDisc(),
                                                     0,
                                                     0x81,
                                                     0x20,
                                                     {0x20, 0x81, 0xE0},
                                                     {"ac3,0x81", "dvd_subtitle,0x20", "mpeg2video,0x1e0"},
                                                     1200,
                                                     6},
                                           TReadCase{"FromTheImage",
                                                     SampleDisc() + "/sample.iso",
                                                     0,
                                                     0x81,
                                                     0,
                                                     {0x81, 0xE0},
                                                     {"ac3,0x81", "mpeg2video,0x1e0"},
                                                     1200,
                                                     6},
                                           TReadCase{"PalMpegAudio",
                                                     SampleDisc(),
                                                     1,
                                                     0xC0,
                                                     0,
                                                     {0xC0, 0xE0},
                                                     {"mp2,0x1c0", "mpeg2video,0x1e0"},
                                                     800,
                                                     4},
                                           // The preview's fixed choice on a title without those streams: its
                                           // first audio, no subtitle.
                                           TReadCase{"AbsentStreamsFallBack",
                                                     SampleDisc(),
                                                     1,
                                                     128,
                                                     32,
                                                     {0xC0, 0xE0},
                                                     {"mp2,0x1c0", "mpeg2video,0x1e0"},
                                                     800,
                                                     4},
                                           TReadCase{"EighthAudioThirdSubtitle",
                                                     TestDisc("multi"),
                                                     0,
                                                     0x87,
                                                     0x22,
                                                     {0x22, 0x87, 0xE0},
                                                     {"ac3,0x87", "dvd_subtitle,0x22", "mpeg2video,0x1e0"},
                                                     1450,
                                                     4},
                                           TReadCase{"CellPlayedTwice",
                                                     TestDisc("multi"),
                                                     1,
                                                     0xA1,
                                                     0,
                                                     {0xA1, 0xE0},
                                                     {"mpeg2video,0x1e0", "pcm_dvd,0xa1"},
                                                     900,
                                                     6},
                                           TReadCase{"SecondTitleOfASet",
                                                     TestDisc("multi"),
                                                     2,
                                                     0xA0,
                                                     0,
                                                     {0xA0, 0xE0},
                                                     {"mpeg2video,0x1e0", "pcm_dvd,0xa0"},
                                                     600,
                                                     2},
                                           TReadCase{"WideScreenSecondMpegAudio",
                                                     TestDisc("multi"),
                                                     3,
                                                     0xC1,
                                                     0x21,
                                                     {0x21, 0xC1, 0xE0},
                                                     {"dvd_subtitle,0x21", "mp2,0x1c1", "mpeg2video,0x1e0"},
                                                     1100,
                                                     3}),
                         [](const auto& info) { return std::string(info.param.Name); });

// One title opened through the engine's input layer: the streams it must find, each written as
// codec name, a space and the hex id, and the duration in seconds.
struct TEngineCase {
    const char* Name;
    std::string Disc;
    int32_t Title;
    int32_t Audio;
    int32_t Subtitle;
    std::vector<std::string> Streams; // codec name and stream id, sorted
    double Seconds;
};

void PrintTo(const TEngineCase& c, std::ostream* os) {
    *os << c.Name;
}

class DvdEngineInputTest : public DvdSourceTest, public ::testing::WithParamInterface<TEngineCase> {};

// The engine's input layer opens "opendvd:" names like files and finds the chosen streams and the
// title's whole duration.
TEST_P(DvdEngineInputTest, OpensTheTitleLikeAFile) {
    const TEngineCase& c = GetParam();
    // The converter libraries must be loaded before any ff:: call.
    ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    // The choice is global and is read when the input opens, so it is set first.
    SetDvdParam(TDvdParam{c.Title, 0, 1, c.Audio, c.Subtitle, 2, 0});
    AVFormatContext* input = nullptr;
    ASSERT_EQ(OpenInputFile(&input, DvdSourcePrefix + c.Disc, nullptr, nullptr), 0);
    // Stream probing fills in the codec parameters and the duration checked below.
    ASSERT_GE(ff::avformat_find_stream_info(input, nullptr), 0);
    std::vector<std::string> streams;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        char id[16];
        // The id is formatted with a leading space, so codec mpeg2video with id 0x1e0 gives
        // "mpeg2video 0x1e0".
        std::snprintf(id, sizeof id, " 0x%x", unsigned(input->streams[i]->id));
        streams.push_back(ff::avcodec_get_name(input->streams[i]->codecpar->codec_id) + std::string(id));
    }
    std::sort(streams.begin(), streams.end());
    EXPECT_EQ(streams, c.Streams);
    // duration is in AV_TIME_BASE units, so dividing gives seconds; the title's whole length is
    // expected, not only the part that probing read.
    EXPECT_NEAR(double(input->duration) / AV_TIME_BASE, c.Seconds, 0.2);
    // CloseInputFile must free the context and clear the caller's pointer.
    CloseInputFile(&input);
    EXPECT_EQ(input, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, DvdEngineInputTest,
    ::testing::Values(
        TEngineCase{"SecondLanguageWithSubtitle",
                    SampleDisc(),
                    0,
                    0x81,
                    0x20,
                    {"ac3 0x81", "dvd_subtitle 0x20", "mpeg2video 0x1e0"},
                    6},
        TEngineCase{
            "CellPlayedTwice", TestDisc("multi"), 1, 0xA1, 0, {"mpeg2video 0x1e0", "pcm_dvd 0xa1"}, 6}),
    [](const auto& info) { return std::string(info.param.Name); });

// The source tells the engine the disc's subpicture colours and the chosen subtitle stream; a stream
// that probing did not meet (its first subpicture comes late) is made, and its packets land in it.
TEST_F(DvdSourceTest, TheChosenSubtitleGetsTheDiscColoursEvenWhenProbingMissesIt) {
    ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    // Chooses subtitle 0x21 with audio 0x80 on the multi disc's first title.
    SetDvdParam(TDvdParam{0, 0, 1, 0x80, 0x21, 2, 0});
    AVFormatContext* input = nullptr;
    AVDictionary* options = nullptr;
    // A 32-byte probe size, together with the tenth of a second of analysis set below, keeps
    // probing short of that first subpicture.
    ff::av_dict_set(&options, "probesize", "32", 0); // the first subpicture is a second in
    ASSERT_EQ(OpenInputFile(&input, DvdSourcePrefix + TestDisc("multi"), nullptr, &options), 0);
    ff::av_dict_free(&options);
    input->max_analyze_duration = AV_TIME_BASE / 10;
    ASSERT_GE(ff::avformat_find_stream_info(input, nullptr), 0);
    // Confirms that probing really missed the subtitle, so the stream checked below can only come
    // from ApplySourceFacts.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        ASSERT_NE(input->streams[i]->codecpar->codec_type, AVMEDIA_TYPE_SUBTITLE);

    // Gives the index of the stream to show, making it when probing did not; it returns -1 when
    // there is none, as the next test shows.
    const int shown = ApplySourceFacts(input);
    ASSERT_GE(shown, 0);
    const AVStream* st = input->streams[shown];
    EXPECT_EQ(st->id, 0x21);
    EXPECT_EQ(st->codecpar->codec_id, AV_CODEC_ID_DVD_SUBTITLE);
    // The title's colours cyan, yellow and white, then black, as RGB (the disc keeps them in YCrCb).
    const std::string extradata(reinterpret_cast<const char*>(st->codecpar->extradata),
                                size_t(st->codecpar->extradata_size));
    // The extradata must start with "palette: ", the nine characters skipped before the rest is
    // split on commas into hex values.
    ASSERT_EQ(extradata.rfind("palette: ", 0), 0u) << extradata;
    std::vector<unsigned> colours;
    std::istringstream list(extradata.substr(9));
    for (std::string item; std::getline(list, item, ',');)
        colours.push_back(unsigned(std::stoul(item, nullptr, 16)));
    const unsigned expected[] = {0x00FFFF, 0xFFFF00, 0xFFFFFF, 0x000000};
    // All 16 palette entries must be present, but only the first four are compared. Each of their
    // three colour bytes may be off by 3, to allow for rounding in the conversion from YCrCb.
    ASSERT_EQ(colours.size(), 16u) << extradata;
    for (size_t k = 0; k < std::size(expected); ++k)
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(colours[k] >> shift & 0xFF), int(expected[k] >> shift & 0xFF), 3) << extradata;

    // Reads the whole title and counts the packets that land in the shown stream; at least one
    // proves the late subpictures reach the stream made for them.
    int subpictures = 0;
    AVPacket* pkt = ff::av_packet_alloc();
    while (ff::av_read_frame(input, pkt) >= 0) {
        subpictures += pkt->stream_index == shown;
        ff::av_packet_unref(pkt);
    }
    ff::av_packet_free(&pkt);
    EXPECT_GT(subpictures, 0);
    CloseInputFile(&input);
}

TEST_F(DvdSourceTest, WithoutAChosenSubtitleOrOnAPlainFileNothingIsShown) {
    ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    // Covers a prefixed name with subtitle id 0 and a VOB opened directly by its path; both must
    // give -1 and add no stream.
    for (const std::string& name :
         {DvdSourcePrefix + SampleDisc(), SampleDisc() + "/VIDEO_TS/VTS_01_1.VOB"}) {
        SetDvdParam(TDvdParam{0, 0, 1, 0x80, 0, 2, 0});
        AVFormatContext* input = nullptr;
        ASSERT_EQ(OpenInputFile(&input, name, nullptr, nullptr), 0) << name;
        ASSERT_GE(ff::avformat_find_stream_info(input, nullptr), 0);
        const unsigned streams = input->nb_streams;
        EXPECT_EQ(ApplySourceFacts(input), -1) << name;
        EXPECT_EQ(input->nb_streams, streams);
        CloseInputFile(&input);
    }
}

TEST_F(DvdSourceTest, TheRepeatedCellIsReadAgain) {
    // Title 2 of the multi disc plays its one video object twice; title 3 of the same set plays
    // another object once. The stream of title 2 is the object's sectors twice over.
    std::unique_ptr<TSource> twice = openTitle(TestDisc("multi"), 1, 0xA0, 0);
    const std::vector<uint8_t> bytes = readAll(*twice);
    // This VOB file holds both objects, so its size minus the once-played title's size is the size
    // of the repeated object, which the repeated title reads twice.
    const uint64_t vob = fs::file_size(TestDisc("multi") + "/VIDEO_TS/VTS_02_1.VOB");
    std::unique_ptr<TSource> other = openTitle(TestDisc("multi"), 2, 0xA0, 0);
    const uint64_t otherSize = uint64_t(other->Seek(0, AVSEEK_SIZE));
    EXPECT_EQ(bytes.size(), 2 * (vob - otherSize));
}

TEST_F(DvdSourceTest, HandlesReadIndependentlyAndKeepTheirChoice) {
    const std::string disc = SampleDisc();
    // Reference streams, each read alone on its own handle.
    const std::vector<uint8_t> english = readAll(*openTitle(disc, 0, 0x80, 0));
    const std::vector<uint8_t> pal = readAll(*openTitle(disc, 1, 0xC0, 0));
    std::unique_ptr<TSource> a = openTitle(disc, 0, 0x80, 0);
    std::unique_ptr<TSource> b = openTitle(disc, 1, 0xC0, 0);
    SetDvdParam(TDvdParam{0, 0, 1, 0x81, 0x20, 2, 0}); // no effect on handles already open
    std::vector<uint8_t> readA, readB;
    std::vector<uint8_t> buffer(7000);
    // Alternates reads of 7000 and 3000 bytes between the two handles until both return 0, so any
    // position or buffer state shared between handles would corrupt one of the streams. A handle
    // is no longer read once it has returned 0.
    for (bool moreA = true, moreB = true; moreA || moreB;) {
        if (moreA) {
            const int n = a->Read(buffer.data(), 7000);
            ASSERT_GE(n, 0);
            readA.insert(readA.end(), buffer.begin(), buffer.begin() + n);
            moreA = n > 0;
        }
        if (moreB) {
            const int n = b->Read(buffer.data(), 3000);
            ASSERT_GE(n, 0);
            readB.insert(readB.end(), buffer.begin(), buffer.begin() + n);
            moreB = n > 0;
        }
    }
    EXPECT_TRUE(readA == english);
    EXPECT_TRUE(readB == pal);
}

TEST_F(DvdSourceTest, SeeksAnywhere) {
    std::unique_ptr<TSource> source = openTitle(SampleDisc(), 0, 0x81, 0x20);
    // The whole stream, read first, serves as the reference for every seek.
    const std::vector<uint8_t> whole = readAll(*source);
    const int64_t size = int64_t(whole.size());
    struct TSeek {
        int64_t Offset;
        int Whence;
        int64_t Position;
    };
    // After each check the position is reset to the seek's target, so a SEEK_CUR entry counts from
    // the previous target rather than from where the read stopped. For example, size - 5000 then
    // -123 gives size - 5123, and 3 then 2048 * 7 - 3 gives 2048 * 7. The first offset is taken
    // modulo size so it stays inside a short title.
    const TSeek seeks[] = {{1000000 % size, SEEK_SET, 1000000 % size},
                           {-5000, SEEK_END, size - 5000},
                           {-123, SEEK_CUR, size - 5123},
                           {3, SEEK_SET, 3},
                           {2048 * 7 - 3, SEEK_CUR, 2048 * 7}};
    for (const TSeek& s : seeks) {
        ASSERT_EQ(source->Seek(s.Offset, s.Whence), s.Position) << s.Offset << " " << s.Whence;
        std::vector<uint8_t> part(4096);
        const int n = source->Read(part.data(), 4096);
        ASSERT_GT(n, 0);
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + n, whole.begin() + s.Position)) << s.Position;
        source->Seek(s.Position, SEEK_SET);
    }
    // A negative target is refused, a target past the end is accepted as given, and reading there
    // returns 0, as at end of stream.
    EXPECT_LT(source->Seek(-1, SEEK_SET), 0);
    EXPECT_EQ(source->Seek(size + 10, SEEK_SET), size + 10);
    std::vector<uint8_t> part(16);
    EXPECT_EQ(source->Read(part.data(), 16), 0);
}

TEST_F(DvdSourceTest, TheSourceIsReadOnly) {
    EXPECT_TRUE(IsSourceName("opendvd:" + SampleDisc()));
    std::string error;
    // Opening for writing must fail and give a reason.
    EXPECT_EQ(OpenSource("opendvd:" + SampleDisc(), true, error), nullptr);
    EXPECT_NE(error, "");
}

// Sectors that cannot be read are passed over (padding stands in for them, so the stream keeps its size and
// places) and the part of the title lost is named in the log, instead of ending the title.
TEST_F(DvdSourceTest, AReadErrorIsPassedOverAndNamed) {
    // A copy of the disc whose video file is cut short after the source was opened.
    const std::string disc = TestFolder("cut");
    // The copy lets the video file be cut without touching the sample disc.
    fs::copy(SampleDisc() + "/VIDEO_TS", disc + "/VIDEO_TS", fs::copy_options::recursive);
    // Captures the log records from the warning level for the counts below.
    TLogCapture log(llWarning);
    std::unique_ptr<TSource> source = openTitle(disc, 0, 0x80, 0);
    constexpr int kept = 100;
    // Cutting the file after opening leaves the title's layout at full length, while every sector
    // from 100 on fails to read.
    fs::resize_file(disc + "/VIDEO_TS/VTS_01_1.VOB", 2048 * kept);
    const std::vector<uint8_t> read = readAll(*source);
    // The stream keeps the size it reported at open.
    EXPECT_EQ(int64_t(read.size()), source->Seek(0, AVSEEK_SIZE));
    // Each sector from the cut on must hold a pack start code at byte 3 and, at byte 14, where a
    // pack header without stuffing ends, the start code of a padding packet.
    for (size_t at = kept * 2048; at < read.size(); at += 2048)
        ASSERT_TRUE(read[at + 3] == 0xBA && read[at + 14] == 0 && read[at + 15] == 0 && read[at + 16] == 1 &&
                    read[at + 17] == 0xBE)
            << "no padding pack at sector " << at / 2048;
    // The loss is logged once, starting at the first cut sector, and the unreadable sectors are
    // reported once; every record must come from the DVD source's log.
    EXPECT_EQ(log.Count("lost, sectors " + std::to_string(kept) + " to "), 1) << log.All();
    EXPECT_EQ(log.Count("cannot be read"), 1) << log.All();
    for (const TLogRecord& record : log.Records())
        EXPECT_EQ(record.Sender, &DvdSourceLog()) << record.Message;

    // What was read before the failure reads the same again (the demuxer seeks back after a look at the
    // end), and the loss is not named twice.
    ASSERT_EQ(source->Seek(0, SEEK_SET), 0);
    const std::vector<uint8_t> again = readAll(*source);
    EXPECT_TRUE(again == read);
    // The second pass meets the same unreadable sectors but logs no further loss.
    EXPECT_EQ(log.Count("lost, sectors"), 1) << log.All();
}

} // namespace
