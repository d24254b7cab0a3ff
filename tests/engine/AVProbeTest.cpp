/*
 * Tests a media probe that opens or adopts an FFmpeg format context and reports stream counts,
 * chosen stream indexes, per-stream and file-level info structs, and a multi-line text
 * description. Small media files from the media folder cover real demuxing. Contexts built by hand
 * with makeContext and addStream supply programs, metadata, odd frame rates and zero time-base
 * denominators. The fixture gives each test its own probe and log capture, and probeLog keeps only
 * records sent by that probe so warnings and errors can be counted exactly.
 */
#include "AVProbe.h"
#include "FFmpegApi.h"
#include "FFmpegException.h"
#include "FFmpegLoader.h"
#include "LogCapture.h"
#include "SourceRegistry.h"
#include "UserLocale.h"

#include "FFmpegUtils.h"

#include <gtest/gtest.h>

#include <ostream>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
namespace {

// rfind with start position 0 can only match at index 0, so this is a prefix test that never scans
// the rest of text.
bool startsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}
// The size check comes first so the subtraction cannot wrap when end is longer than text.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// media("") yields the folder followed by a slash, which the file-size test registers as a source
// prefix.
std::string media(const std::string& name) {
    return std::string(QUINTOR_PROBE_MEDIA_DIR) + "/" + name;
}

// getline drops the final empty piece, so "a\nb\n" gives two lines, not three.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Contexts from avformat_alloc_context never had input opened, so they are released with
// avformat_free_context rather than closed as inputs.
struct TContextFree {
    void operator()(AVFormatContext* c) const { ff::avformat_free_context(c); }
};
using TContext = std::unique_ptr<AVFormatContext, TContextFree>;

// A context built by hand, as a demuxer would leave it, for facts no small file has.
TContext makeContext(const char* formatName) {
    TContext ctx(ff::avformat_alloc_context());
    ctx->iformat = ff::av_find_input_format(formatName);
    // The URL is allocated with the FFmpeg allocator because freeing the context releases it that
    // way; the probe prints it as the file name.
    ctx->url = ff::av_strdup("made:context");
    // Start and duration begin unknown so each test sets only the fields it checks; an untouched
    // duration prints as "N/A".
    ctx->start_time = AV_NOPTS_VALUE;
    ctx->duration = AV_NOPTS_VALUE;
    return ctx;
}

// Streams get indexes in call order, e.g. in ABuiltContextGivesEveryLineFormat v is #0, a is #1, s
// is #2.
AVStream* addStream(AVFormatContext* ctx, AVMediaType type, AVCodecID codec, AVRational timeBase) {
    AVStream* st = ff::avformat_new_stream(ctx, nullptr);
    st->codecpar->codec_type = type;
    st->codecpar->codec_id = codec;
    st->time_base = timeBase;
    st->start_time = AV_NOPTS_VALUE;
    st->duration = AV_NOPTS_VALUE;
    return st;
}

class AVProbeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Runs once for the suite; LibraryCheckTest unloads libraries and must restore this set
        // afterwards.
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    }
    // What the probe logged.
    std::vector<TLogRecord> probeLog() const {
        // Records are matched by the sender's address, so log lines from FFmpeg or other senders
        // never reach the counts.
        std::vector<TLogRecord> records = capture.Records();
        std::erase_if(records, [this](const TLogRecord& r) { return r.Sender != &probe; });
        return records;
    }

    void expectClosed() {
        EXPECT_EQ(probe.FormatContext(), nullptr);
        // FileSize, every count and every index, main stream included, read -1 once no context is
        // held.
        for (int64_t value : {probe.FileSize(), int64_t(probe.StreamCount()), int64_t(probe.ProgramCount()),
                              int64_t(probe.AudioStreamCount()), int64_t(probe.VideoStreamCount()),
                              int64_t(probe.SubtitleStreamCount()), int64_t(probe.AudioStreamIndex()),
                              int64_t(probe.VideoStreamIndex()), int64_t(probe.SubtitleStreamIndex()),
                              int64_t(probe.MainStreamIndex())})
            EXPECT_EQ(value, -1);
    }

    TAVProbe probe;
    TLogCapture capture;
};

TEST_F(AVProbeTest, DescribesAProgramStream) {
    // av.mpg holds one video and one audio stream and no programs.
    ASSERT_TRUE(probe.LoadFile(media("av.mpg"))) << probe.LastErrorText();
    EXPECT_TRUE(probe.OwnsContext());
    EXPECT_EQ(probe.StreamCount(), 2);
    EXPECT_EQ(probe.ProgramCount(), 0);
    EXPECT_EQ(probe.VideoStreamCount(), 1);
    EXPECT_EQ(probe.AudioStreamCount(), 1);
    EXPECT_EQ(probe.SubtitleStreamCount(), 0);
    EXPECT_EQ(probe.SubtitleStreamIndex(), -1);
    // With a video stream present the main stream is the video one; for the audio-only file it is
    // stream 0.
    EXPECT_EQ(probe.MainStreamIndex(), probe.VideoStreamIndex());
    EXPECT_GE(probe.StartTime(), 0);
    EXPECT_EQ(probe.FileSize(), int64_t(fs::file_size(media("av.mpg"))));
    EXPECT_TRUE(probe.IsVideoStream(probe.VideoStreamIndex()));
    EXPECT_FALSE(probe.IsVideoStream(probe.AudioStreamIndex()));

    TVideoStreamInfo video;
    // Index -1 asks for the probe's chosen video stream.
    ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
    EXPECT_EQ(video.Width, 320);
    EXPECT_EQ(video.Height, 240);
    EXPECT_EQ(video.CodecInfo, "mpeg2video(MPEG-2 video)");
    EXPECT_EQ(video.FrameRateNum, 25);
    EXPECT_EQ(video.FrameRateDen, 1);
    EXPECT_EQ(video.PixFmt, AV_PIX_FMT_YUV420P);
    EXPECT_NEAR(video.DisplayAspect, 4.0 / 3.0, 1e-5);
    EXPECT_GT(video.DurationUS, 1900000);

    TFileStreamInfo file;
    ASSERT_TRUE(probe.GetFileStreamInfo(file));
    EXPECT_NEAR(file.Duration, 2000000, 100000);
    EXPECT_GT(file.BitRate, 0);

    const std::vector<std::string> lines = linesOf(probe.GetFileInfoText());
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "File Name: " + media("av.mpg"));
    EXPECT_EQ(lines[1], "Format Name: mpeg");
    EXPECT_EQ(lines[2], "Format Long Name: MPEG-PS (MPEG-2 Program Stream)");
    EXPECT_PRED2(startsWith, lines[3], ("File Size: "));
    EXPECT_PRED2(startsWith, lines[4], ("Duration: 00:00:02."));
    EXPECT_PRED2(startsWith, lines[5], ("StartTime: 0."));
    EXPECT_PRED2(startsWith, lines[6], ("Bit Rate: "));
    const std::string& videoLine = lines[7 + probe.VideoStreamIndex()];
    EXPECT_PRED2(startsWith, videoLine,
                 (FormatText("Stream #%d[0x1e0], 1/90000: Video: mpeg2video", probe.VideoStreamIndex())));
    EXPECT_PRED2(contains, videoLine, ("320x240"));
    // tbn is the time-base denominator, 90000 printed as "90k".
    EXPECT_PRED2(contains, videoLine, (", 25 fps, 25 tbr, 90k tbn, StartTime: 0."));
    EXPECT_PRED2(contains, lines[7 + probe.AudioStreamIndex()], ("Audio: mp2"));
    EXPECT_TRUE(probeLog().empty());
}

TEST_F(AVProbeTest, DescribesATransportStreamWithItsProgram) {
    // The format is forced by name instead of probed.
    ASSERT_TRUE(probe.LoadFile(media("ntsc.ts"), "mpegts")) << probe.LastErrorText();
    EXPECT_EQ(probe.FormatName(), "mpegts");
    EXPECT_EQ(probe.ProgramCount(), 1);
    const std::vector<std::string> lines = linesOf(probe.GetFileInfoText());
    auto program =
        std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("Program ", 0) == 0; });
    ASSERT_NE(program, lines.end());
    // Program lines read "Program <id> <provider>@<name>".
    EXPECT_EQ(*program, "Program 1 Quintor@Probe");
    auto audio = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.find("(eng)") != l.npos; });
    ASSERT_NE(audio, lines.end());
    EXPECT_PRED2(contains, *audio, ("Audio: mp2"));
    // Only a language: no metadata block under the stream.
    if (audio + 1 != lines.end()) {
        EXPECT_FALSE(contains(*(audio + 1), "Metadata:"));
    }
    auto video = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.find("Video:") != l.npos; });
    ASSERT_NE(video, lines.end());
    EXPECT_PRED2(contains, *video, (", 29.97 fps, 29.97 tbr, 90k tbn"));
    // Closing clears the format name to an empty string.
    probe.CloseFile();
    EXPECT_EQ(probe.FormatName(), "");
}

TEST_F(AVProbeTest, AnAudioOnlyFileHasNoVideoStream) {
    ASSERT_TRUE(probe.LoadFile(media("tone.wav"))) << probe.LastErrorText();
    EXPECT_EQ(probe.MainStreamIndex(), 0);
    EXPECT_EQ(probe.VideoStreamIndex(), -1);

    // The file has one audio stream: -1 finds no video, 0 exists but is audio, and 1 and 7 are
    // past the stream count.
    const struct {
        int Index;
        const char* Error;
    } cases[] = {{-1, "no video stream."},
                 {0, "stream #0 is not video stream."},
                 {1, "stream index #1 is invalid."},
                 {7, "stream index #7 is invalid."}};
    for (const auto& c : cases) {
        // Cleared per case so each failing call must log exactly one error record.
        capture.Clear();
        TVideoStreamInfo info;
        // A preset width of 99 shows that failure resets the fields to -1 rather than leaving
        // them.
        info.Width = 99;
        EXPECT_FALSE(probe.GetVideoStreamInfo(c.Index, info));
        EXPECT_EQ(info.Width, -1);
        EXPECT_EQ(info.Height, -1);
        EXPECT_EQ(info.DisplayAspect, -1.0f);
        EXPECT_EQ(probe.LastErrorText(), c.Error);
        ASSERT_EQ(probeLog().size(), 1u);
        EXPECT_EQ(probeLog()[0].Level, llError);
        EXPECT_EQ(probeLog()[0].Message, c.Error);
    }
    // Unlike GetVideoStreamInfo, IsVideoStream treats -1 as an invalid index.
    EXPECT_FALSE(probe.IsVideoStream(-1));
    EXPECT_EQ(probe.LastErrorText(), "stream index #-1 is invalid.");

    const std::string text = probe.GetFileInfoText();
    // Metadata keys are indented two spaces and padded to 16 columns before the colon.
    EXPECT_PRED2(contains, text, ("\nMetadata:\n  title           : Probe Tone\n"));
    EXPECT_PRED2(endsWith, text, ("\n"));
}

TEST_F(AVProbeTest, AClosedProbeReportsFileNotLoaded) {
    expectClosed();
    TFileStreamInfo file;
    // Presetting Title shows that a failed call clears the string.
    file.Title = "x";
    EXPECT_FALSE(probe.GetFileStreamInfo(file));
    EXPECT_EQ(file.Duration, -1);
    EXPECT_EQ(file.Year, -1);
    EXPECT_EQ(file.Title, "");
    TVideoStreamInfo video;
    EXPECT_FALSE(probe.GetVideoStreamInfo(0, video));
    EXPECT_FALSE(probe.IsVideoStream(0));
    EXPECT_EQ(probe.GetFileInfoText(), "");
    // Each of the four calls above logs one "file not loaded." warning, not an error.
    ASSERT_EQ(probeLog().size(), 4u);
    for (const auto& record : probeLog()) {
        EXPECT_EQ(record.Level, llWarning);
        EXPECT_EQ(record.Message, "file not loaded.");
    }
    EXPECT_EQ(probe.LastErrorText(), "file not loaded.");
}

struct TOpenFailureCase {
    const char* File; // in the media folder unless absolute
    const char* Format;
    const char* Error; // after "<name>: " unless the name is not part of it
    bool Logged;
};
// Names each parameter in test output as the file, plus " as <format>" when a format is forced.
void PrintTo(const TOpenFailureCase& c, std::ostream* os) {
    *os << c.File << (c.Format[0] ? " as " : "") << c.Format;
}

class OpenFailureTest : public AVProbeTest, public ::testing::WithParamInterface<TOpenFailureCase> {};

TEST_P(OpenFailureTest, LeavesTheProbeClosedWithTheText) {
    // Opening an ofstream truncates, so empty.bin is always zero bytes when the case runs.
    std::ofstream(fs::path(QUINTOR_PROBE_MEDIA_DIR) / "empty.bin").flush();
    // A good file is loaded first so the failing load must also close it.
    ASSERT_TRUE(probe.LoadFile(media("av.mpg")));
    const std::string name = GetParam().File[0] == '/' ? GetParam().File : media(GetParam().File);
    EXPECT_FALSE(probe.LoadFile(name, GetParam().Format));
    // Logged failures carry the name prefix; the unknown-format case expects the bare text and no
    // record.
    const std::string expected =
        GetParam().Logged ? name + ": " + GetParam().Error : std::string(GetParam().Error);
    EXPECT_EQ(probe.LastErrorText(), expected);
    EXPECT_EQ(probeLog().size(), GetParam().Logged ? 1u : 0u);
    if (!probeLog().empty()) {
        EXPECT_EQ(probeLog()[0].Level, llError);
    }
    expectClosed();
    EXPECT_EQ(probe.FormatName(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Probe, OpenFailureTest,
    ::testing::Values(TOpenFailureCase{"/nonexistent/quintor.mpg", "", "No such file or directory", true},
                      TOpenFailureCase{"empty.bin", "", "Invalid data found when processing input", true},
                      TOpenFailureCase{"av.mpg", "nosuchformat", "Unknown input format: nosuchformat",
                                       false}));

TEST_F(AVProbeTest, AWideNameOpensThroughTheUnicodeSource) {
    // LC_CTYPE is saved and set to "C" for the load; the probe is expected to open the non-ASCII
    // name through a source whose URL starts with "unicode:utf8:".
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    // The folder and the file name both contain non-ASCII UTF-8 bytes.
    const fs::path folder = fs::path(::testing::TempDir()) / "quintor-probe-\xc3\xa9";
    fs::create_directories(folder);
    const std::string name = (folder / "vid\xc3\xa9o \xe6\x97\xa5.mpg").string();
    fs::copy_file(media("av.mpg"), name, fs::copy_options::overwrite_existing);
    const bool loaded = probe.LoadFile(name);
    // The locale is restored before the assertion so a failure cannot leave it changed for later
    // tests.
    std::setlocale(LC_CTYPE, saved.c_str());
    ASSERT_TRUE(loaded) << probe.LastErrorText();
    EXPECT_STREQ(probe.FormatContext()->url, ("unicode:utf8:" + name).c_str());
    EXPECT_EQ(probe.FileSize(), int64_t(fs::file_size(name)));
    // The URL carries the source prefix, while the text shows the plain name.
    EXPECT_PRED2(startsWith, probe.GetFileInfoText(), ("File Name: " + name + "\n"));
    probe.CloseFile();
    fs::remove_all(folder);
}

// A source that cannot tell its size, over the file named by the whole name.
class TSizelessFileSource : public TSource {
  public:
    explicit TSizelessFileSource(const std::string& path) : in_(path, std::ios::binary) {}
    int Read(uint8_t* buffer, int size) override {
        in_.read(reinterpret_cast<char*>(buffer), size);
        const auto n = in_.gcount();
        // Clearing after a short read keeps eof and fail bits from blocking later reads and seeks;
        // 0 is returned at the end.
        in_.clear();
        return int(n);
    }
    int64_t Seek(int64_t offset, int whence) override {
        // Refusing AVSEEK_SIZE leaves the demuxer without a size for the stream.
        if (whence == AVSEEK_SIZE) return -1;
        in_.clear();
        in_.seekg(offset, whence == SEEK_SET   ? std::ios::beg
                          : whence == SEEK_CUR ? std::ios::cur
                                               : std::ios::end);
        // A failed seek returns -1, a successful one the new position.
        return in_ ? int64_t(in_.tellg()) : -1;
    }

  private:
    std::ifstream in_;
};

// With the media folder as prefix the name is still a real file, so the size comes from the file
// system; with "sizeless:" it is not, and the container's 0 stands.
TEST_F(AVProbeTest, FileSizeComesFromTheFileSystemWhenTheContainerHasNone) {
    const struct {
        std::string Prefix;
        std::string Name;
        int64_t FileSize;
    } cases[] = {
        {media(""), media("av.mpg"), int64_t(fs::file_size(media("av.mpg")))}, // the name is a file
        {"sizeless:", "sizeless:" + media("av.mpg"), 0},                       // the name is not a file
    };
    for (const auto& c : cases) {
        const std::string prefix = c.Prefix;
        // The prefix is copied into the factory because the registration keeps the callable after
        // this loop iteration.
        RegisterSource(prefix, [prefix](const std::string& rest, bool, std::string&) {
            // A prefix starting with '/' is part of the path and is put back; otherwise the rest
            // alone is the path.
            const std::string path = prefix.rfind('/', 0) == 0 ? prefix + rest : rest;
            return std::unique_ptr<TSource>(std::make_unique<TSizelessFileSource>(path));
        });
        ASSERT_TRUE(probe.LoadFile(c.Name)) << probe.LastErrorText();
        EXPECT_EQ(probe.FileSize(), c.FileSize) << c.Name;
        probe.CloseFile();
        // Unregistered so the next case and other tests open names normally.
        UnregisterSource(prefix);
    }
}

TEST_F(AVProbeTest, AnAttachedContextIsNeverClosedByTheProbe) {
    AVFormatContext* ctx = nullptr;
    // The context is opened and analysed outside the probe, so the test owns it and closes it at
    // the end.
    ASSERT_EQ(OpenInputFile(&ctx, media("av.mpg"), nullptr, nullptr), 0);
    ASSERT_GE(ff::avformat_find_stream_info(ctx, nullptr), 0);
    probe.AttachContext(ctx);
    EXPECT_FALSE(probe.OwnsContext());
    EXPECT_EQ(probe.StreamCount(), 2);
    AVCodecContext* decoder = ff::avcodec_alloc_context3(ff::avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO));
    {
        // avcodec_open2 runs under the shared codec lock.
        std::lock_guard lock(CodecLock());
        ASSERT_EQ(ff::avcodec_open2(decoder, nullptr, nullptr), 0);
    }
    probe.SetDecoderContext(decoder);
    probe.SetBuffer(static_cast<uint8_t*>(ff::av_malloc(64)));
    // Attaching null detaches: counts reset and the decoder context is cleared, yet the caller's
    // context keeps its streams.
    probe.AttachContext(nullptr);
    expectClosed();
    EXPECT_EQ(probe.DecoderContext(), nullptr);
    // A closed probe reports a start time of 0, not -1.
    EXPECT_EQ(probe.StartTime(), 0);
    EXPECT_EQ(ctx->nb_streams, 2u); // still open
    CloseInputFile(&ctx);
}

TEST_F(AVProbeTest, ABuiltContextGivesEveryLineFormat) {
    TContext ctx = makeContext("mpeg");
    // 3723500000 µs is 3723.5 s, so 1 h, 2 min and 3.5 s, printed "01:02:03.500".
    ctx->duration = 3723500000LL;
    ctx->start_time = 1500000;
    // 128999 b/s prints as "128 kb/s"; the fraction of a kilobit is dropped.
    ctx->bit_rate = 128999;
    // TIT2 is shown under the key "title", and the file-level language entry is not listed.
    ff::av_dict_set(&ctx->metadata, "TIT2", "Song", 0);
    ff::av_dict_set(&ctx->metadata, "language", "eng", 0);
    ff::av_dict_set(&ctx->metadata, "comment", "Hi", 0);

    // 720x480 with sample aspect 8:9 gives 5760:4320, printed as DAR 4:3.
    AVStream* v = addStream(ctx.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, {1, 90000});
    v->id = 0x1e0;
    v->codecpar->width = 720;
    v->codecpar->height = 480;
    v->sample_aspect_ratio = {8, 9};
    v->avg_frame_rate = {30000, 1001};
    // avg_frame_rate prints as fps and r_frame_rate as tbr, so 29.97 fps and 25 tbr.
    v->r_frame_rate = {25, 1};
    // 135000 ticks of 1/90000 are 1.5 s and 900000 ticks are 10 s.
    v->start_time = 135000;
    v->duration = 900000;
    AVStream* a = addStream(ctx.get(), AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2, {1, 90000});
    a->id = 0x1c0;
    ff::av_dict_set(&a->metadata, "language", "eng", 0);
    // Time base 1/25 prints "25 tbn"; with no r_frame_rate no tbr appears.
    AVStream* s = addStream(ctx.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, {1, 25});
    s->id = 0x1e1;
    s->avg_frame_rate = {25, 1};
    ff::av_dict_set(&s->metadata, "language", "ger", 0);
    ff::av_dict_set(&s->metadata, "TPE1", "Band", 0);
    AVProgram* first = ff::av_new_program(ctx.get(), 1);
    ff::av_dict_set(&first->metadata, "provider_name", "Prov", 0);
    ff::av_dict_set(&first->metadata, "name", "Chan", 0);
    first->stream_index = static_cast<unsigned*>(ff::av_malloc(sizeof(unsigned)));
    // Program 1 lists only stream 2, which is printed under it; program 2 lists none.
    first->stream_index[0] = 2;
    first->nb_stream_indexes = 1;
    ff::av_new_program(ctx.get(), 2);

    probe.AttachContext(ctx.get());
    const std::vector<std::string> lines = linesOf(probe.GetFileInfoText());
    probe.CloseFile();
    // Header 7, file metadata 3, program 1 with its metadata 4, stream 2 with metadata 3, program
    // 2 one, then streams 0 and 1 outside any program: 20 lines.
    ASSERT_EQ(lines.size(), 20u) << probe.LastErrorText();
    EXPECT_EQ(lines[0], "File Name: made:context");
    EXPECT_EQ(lines[3], "File Size: 0 Byte"); // a source name: the container's value
    EXPECT_EQ(lines[4], "Duration: 01:02:03.500");
    EXPECT_EQ(lines[5], "StartTime: 1.500000");
    EXPECT_EQ(lines[6], "Bit Rate: 128 kb/s");
    EXPECT_EQ(lines[7], "Metadata:");
    EXPECT_EQ(lines[8], "  title           : Song");
    EXPECT_EQ(lines[9], "  comment         : Hi");
    EXPECT_EQ(lines[10], "Program 1 Prov@Chan");
    EXPECT_EQ(lines[11], "  Metadata:");
    EXPECT_EQ(lines[12], "    provider_name   : Prov");
    EXPECT_EQ(lines[13], "    name            : Chan");
    EXPECT_PRED2(startsWith, lines[14], ("Stream #2[0x1e1](ger), 1/25: Video: mpeg2video"));
    EXPECT_PRED2(endsWith, lines[14], (", 25 fps, 25 tbn, Duration: N/A"));
    EXPECT_EQ(lines[15], "  Metadata:");
    EXPECT_EQ(lines[16], "    artist          : Band");
    EXPECT_EQ(lines[17], "Program 2 N/A@N/A");
    EXPECT_PRED2(startsWith, lines[18], ("Stream #0[0x1e0], 1/90000: Video: mpeg2video"));
    EXPECT_PRED2(endsWith, lines[18],
                 (", PAR 8:9 DAR 4:3, 29.97 fps, 25 tbr, 90k tbn, StartTime: 1.500000, "
                  "Duration: 00:00:10.000"));
    EXPECT_PRED2(startsWith, lines[19], ("Stream #1[0x1c0](eng), 1/90000: Audio: mp2"));
    EXPECT_PRED2(endsWith, lines[19], (", Duration: N/A"));
}

TEST_F(AVProbeTest, TimeStampAndNoBitRateLines) {
    const std::string savedZone = GetEnvironmentText("TZ");
    // TZ is set to UTC so the printed time stamp matches the stored UTC time.
    setenv("TZ", "UTC0", 1);
    TContext ctx = makeContext("wav");
    ff::av_dict_set(&ctx->metadata, "creation_time", "2009-02-13T23:31:30.000000Z", 0);
    ff::av_dict_set(&ctx->metadata, "date", "2009-02-13", 0);
    ff::av_dict_set(&ctx->metadata, "track", "3/12", 0);
    probe.AttachContext(ctx.get());
    TFileStreamInfo info;
    ASSERT_TRUE(probe.GetFileStreamInfo(info));
    // 1234567890 is the epoch second of the creation_time above, Year comes from "date" and Track
    // is the number before the slash in "3/12".
    EXPECT_EQ(info.TimeStamp, 1234567890);
    EXPECT_EQ(info.Year, 2009);
    EXPECT_EQ(info.Track, 3);
    const std::vector<std::string> lines = linesOf(probe.GetFileInfoText());
    probe.CloseFile();
    // TZ is restored before the assertions so a failure cannot leak it into later tests.
    if (savedZone.empty())
        unsetenv("TZ");
    else
        setenv("TZ", savedZone.c_str(), 1);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[4], "Duration: N/A");
    // No bit rate was set, so it prints "N/A" and the time stamp follows it.
    EXPECT_EQ(lines[5], "Bit Rate: N/A");
    EXPECT_EQ(lines[6], "Time Stamp: 2009-02-13 23:31:30");
}

struct TRateCase {
    AVRational Rate;
    AVRational TimeBase;
    const char* Text;
};
void PrintTo(const TRateCase& c, std::ostream* os) {
    *os << c.Rate.num << "/" << c.Rate.den << " in " << c.TimeBase.num << "/" << c.TimeBase.den;
}

class RateTextTest : public AVProbeTest, public ::testing::WithParamInterface<TRateCase> {};

// Whole rates print without decimals and others with two, e.g. 24000/1001 = 23.976 prints "23.98";
// 1000 prints "1k", and tbn uses the same rule.
TEST_P(RateTextTest, PrintsHundredthsOnlyWhenNeeded) {
    TContext ctx = makeContext("mpeg");
    AVStream* v = addStream(ctx.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, GetParam().TimeBase);
    v->avg_frame_rate = GetParam().Rate;
    probe.AttachContext(ctx.get());
    const std::string text = probe.GetFileInfoText();
    EXPECT_PRED2(contains, text, GetParam().Text);
    // The fps field appears only when the rate numerator is non-zero.
    EXPECT_EQ(contains(text, "fps"), GetParam().Rate.num != 0);
    probe.CloseFile();
}

INSTANTIATE_TEST_SUITE_P(Probe, RateTextTest,
                         ::testing::Values(TRateCase{{30000, 1001}, {1, 90000}, ", 29.97 fps, 90k tbn"},
                                           TRateCase{{25, 1}, {1, 90000}, ", 25 fps, 90k tbn"},
                                           TRateCase{{24000, 1001}, {1, 1000}, ", 23.98 fps, 1k tbn"},
                                           TRateCase{{50, 1}, {1, 90}, ", 50 fps, 90 tbn"},
                                           TRateCase{{0, 1}, {1, 1200000}, ": Video: mpeg2video"},
                                           TRateCase{{1000, 1}, {1, 25}, ", 1k fps, 25 tbn"}));

TEST_F(AVProbeTest, RatesTakeTheUsersDecimalSeparator) {
    // The expected separator comes from DecimalPoint rather than a literal, so the check holds for
    // whichever separator the locale provides.
    TUserNumericLocale locale("de_DE.UTF-8");
    TContext ctx = makeContext("mpeg");
    addStream(ctx.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, {1, 90000})->avg_frame_rate = {30000,
                                                                                                    1001};
    probe.AttachContext(ctx.get());
    EXPECT_PRED2(contains, probe.GetFileInfoText(), ", 29" + TUserNumericLocale::DecimalPoint() + "97 fps");
    probe.CloseFile();
}

TEST_F(AVProbeTest, AZeroTimeBaseDenominatorDoesNotBreakTheMicroseconds) {
    const struct {
        AVRational TimeBase;
        AVRational Fixed;
        int64_t StartUS;
    } cases[] = {{{3, 0}, {3, 3}, 5000000}, {{0, 0}, {0, 1}, 0}};
    for (const auto& c : cases) {
        TContext ctx = makeContext("mpeg");
        AVStream* v = addStream(ctx.get(), AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, c.TimeBase);
        v->start_time = 5;
        v->duration = 10;
        v->codecpar->width = 100;
        v->codecpar->height = 50;
        // 100x50 with sample aspect 1:2 gives 100 / (50 × 2) = 1.0.
        v->codecpar->sample_aspect_ratio = {1, 2};
        probe.AttachContext(ctx.get());
        TVideoStreamInfo info;
        ASSERT_TRUE(probe.GetVideoStreamInfo(0, info));
        EXPECT_EQ(v->time_base.num, c.Fixed.num);
        EXPECT_EQ(v->time_base.den, c.Fixed.den);
        EXPECT_EQ(info.StartTime, 5);
        EXPECT_EQ(info.StartTimeUS, c.StartUS);
        EXPECT_EQ(info.DurationUS, 2 * c.StartUS);
        EXPECT_FLOAT_EQ(info.DisplayAspect, 1.0f);
        probe.CloseFile();
    }
}

struct TLibraryCheckCase {
    std::vector<TLibraryKind> Loaded;
    const char* Error;
};
void PrintTo(const TLibraryCheckCase& c, std::ostream* os) {
    *os << c.Loaded.size() << " libraries loaded";
}

class LibraryCheckTest : public AVProbeTest, public ::testing::WithParamInterface<TLibraryCheckCase> {
  protected:
    // Reloads the converter libraries before the base TearDown so later tests find them loaded.
    void TearDown() override {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
        AVProbeTest::TearDown();
    }
};

TEST_P(LibraryCheckTest, MissingLibrariesRaiseInOrder) {
    // Only the libraries listed for the case are loaded back in.
    FFLoader().UnloadLibs(PlayerLibraries);
    for (TLibraryKind kind : GetParam().Loaded)
        ASSERT_TRUE(FFLoader().LoadLib(kind));
    // The check order is AVCodec, AVUtil, AVFormat, SwScale; the first missing one is reported,
    // e.g. with only AVCodec and AVFormat loaded the error names LibAVUtil.
    try {
        probe.LoadFile(media("av.mpg"));
        FAIL() << "no exception";
    } catch (const FFmpegException& e) {
        EXPECT_STREQ(e.what(), GetParam().Error);
    }
    // Attaching, even null, checks the libraries too and throws.
    EXPECT_THROW(probe.AttachContext(nullptr), FFmpegException);
    expectClosed();
}

INSTANTIATE_TEST_SUITE_P(
    Probe, LibraryCheckTest,
    ::testing::Values(TLibraryCheckCase{{}, "LibAVCodec not loaded."},
                      TLibraryCheckCase{{lkAVCodec, lkAVFormat}, "LibAVUtil not loaded."},
                      TLibraryCheckCase{{lkAVUtil, lkSwResample, lkAVCodec}, "LibAVFormat not loaded."},
                      TLibraryCheckCase{{lkAVUtil, lkSwResample, lkAVCodec, lkAVFormat},
                                        "LibSwScale not loaded."}));

} // namespace
