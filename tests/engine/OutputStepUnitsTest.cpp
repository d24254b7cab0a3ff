// The output step's self-contained parts: picture sync decisions, volume, the video filter chain.
#include "AudioVolume.h"
#include "CodecLookup.h"
#include "FFmpegApi.h"
#include "FFmpegException.h"
#include "FFmpegHolders.h"
#include "FFmpegLoader.h"
#include "FFmpegLogger.h"
#include "LogCapture.h"
#include "VideoFilterChain.h"
#include "VideoSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The libraries are loaded before each test, and a failed load stops the test with the loader's
// error text.
class LibrariesLoaded : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    }
};

// Method follows the case names: 0 is pass-through, 1 is a constant rate, 2 is a variable rate and
// -1 is automatic. InputTime and the counters are counted in frame durations.
struct TSyncCase {
    const char* Name;
    int Method;
    bool VariableRate;
    double InputTime;
    int64_t SyncCounter;
    int Frames;
    int64_t SyncAfter;
};

// Worked examples: with a constant rate, a frame at 13.0 against a counter of 10 is sent as 3
// frames and the counter stays 10; with a variable rate the same frame is sent once and the
// counter moves to 13. A frame 0.7 early is kept at a constant rate but dropped at a variable one.
const TSyncCase syncCases[] = {
    {"on time", 1, false, 10.0, 10, 1, 10},
    {"three durations late duplicates", 1, false, 13.0, 10, 3, 10},
    {"just over 1.1 late rounds", 1, false, 11.2, 10, 1, 10},
    {"1.2 early dropped, constant rate", 1, false, 8.8, 10, 0, 10},
    {"1.2 early dropped, variable rate", 2, false, 8.8, 10, 0, 10},
    {"1.2 early dropped, automatic", -1, false, 8.8, 10, 0, 10},
    {"0.7 early dropped, variable rate", 2, false, 9.3, 10, 0, 10},
    {"0.7 early kept, constant rate", 1, false, 9.3, 10, 1, 10},
    {"late resyncs, variable rate", 2, false, 13.0, 10, 1, 13},
    {"automatic on a variable-rate format", -1, true, 13.0, 10, 1, 13},
    {"automatic on a constant-rate format", -1, false, 13.0, 10, 3, 10},
    {"pass-through takes the time", 0, false, 8.8, 10, 1, 9},
    {"pass-through never drops", 0, false, 2.0, 10, 1, 2},
};

class VideoSyncTest : public ::testing::TestWithParam<TSyncCase> {};

TEST_P(VideoSyncTest, FramesAndCounter) {
    const TSyncCase& c = GetParam();
    const TVideoSyncResult r = VideoSyncFrames(c.Method, c.VariableRate, c.InputTime, c.SyncCounter);
    EXPECT_EQ(r.FrameCount, c.Frames);
    EXPECT_EQ(r.SyncCounter, c.SyncAfter);
}

// gtest names allow only letters, digits and underscores, so "1.2 early dropped, constant rate"
// becomes "1_2_early_dropped__constant_rate".
INSTANTIATE_TEST_SUITE_P(Cases, VideoSyncTest, ::testing::ValuesIn(syncCases), [](const auto& info) {
    std::string n = info.param.Name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Volume 256 is unity. 512 doubles the sample and clamps it to the 16-bit range, and 128 halves
// it. Odd halves round upward: 3 gives 1.5, which becomes 2, and -3 gives -1.5, which becomes -1.
TEST(AudioVolumeTest, SixteenBitArithmetic) {
    const struct {
        int16_t In;
        int Volume;
        int16_t Out;
    } cases[] = {
        {20000, 256, 20000}, {20000, 512, 32767},   {-20000, 512, -32768}, {10000, 512, 20000},
        {20000, 128, 10000}, {-20000, 128, -10000}, {3, 128, 2},           {-3, 128, -1},
        {1000, 0, 0},        {32767, 257, 32767},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleSample16(c.In, c.Volume), c.Out) << c.In << " * " << c.Volume;
}

class AudioVolumeFrameTest : public LibrariesLoaded {};

// A packed S16 stereo frame of 4 samples holds 8 interleaved values in data[0], alternating the
// two channels.
TEST_F(AudioVolumeFrameTest, PackedAndPlanarFrames) {
    TFramePtr s16(ff::av_frame_alloc());
    s16->format = AV_SAMPLE_FMT_S16;
    s16->nb_samples = 4;
    ff::av_channel_layout_default(&s16->ch_layout, 2);
    ASSERT_EQ(ff::av_frame_get_buffer(s16.get(), 0), 0);
    auto* p = reinterpret_cast<int16_t*>(s16->data[0]);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<int16_t>(i % 2 ? -20000 : 20000);
    // Doubling ±20000 overflows 16 bits, so each value clamps to 32767 or -32768.
    ApplyVolume(s16.get(), 512);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], i % 2 ? -32768 : 32767);

    // In a planar float frame each channel has its own data plane, so both planes are filled.
    TFramePtr flt(ff::av_frame_alloc());
    flt->format = AV_SAMPLE_FMT_FLTP;
    flt->nb_samples = 3;
    ff::av_channel_layout_default(&flt->ch_layout, 2);
    ASSERT_EQ(ff::av_frame_get_buffer(flt.get(), 0), 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3; ++i)
            reinterpret_cast<float*>(flt->data[c])[i] = 0.75f;
    ApplyVolume(flt.get(), 128);
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(flt->data[1])[2], 0.375f);
    // 0.375 times 4 is 1.5, yet 1.0 is expected, so float samples are clamped to 1.0.
    ApplyVolume(flt.get(), 1024);
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(flt->data[0])[0], 1.0f);
}

class VideoFilterChainTest : public LibrariesLoaded {
  protected:
    // A 4:2:0 frame with all three planes set to 128; the chroma planes are half the width and
    // half the height.
    static TFramePtr picture(int w, int h) {
        TFramePtr f(ff::av_frame_alloc());
        f->format = AV_PIX_FMT_YUV420P;
        f->width = w;
        f->height = h;
        EXPECT_EQ(ff::av_frame_get_buffer(f.get(), 0), 0);
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < (plane ? h / 2 : h); ++y)
                std::memset(f->data[plane] + y * f->linesize[plane], 128, plane ? w / 2 : w);
        return f;
    }
};

// Cropping 8+8 rows and 16+16 columns from 320x240 leaves 288x224. The two user-text cases show
// that the user's filters decide the final size: "scale=100:80" yields 100x80 despite an output
// size of 320x240.
TEST_F(VideoFilterChainTest, CropScaleAndUserTextGiveTheSinkSize) {
    const struct {
        int Top, Bottom, Left, Right, OutW, OutH;
        const char* User;
        int ExpectW, ExpectH;
        AVPixelFormat OutFormat;
    } cases[] = {
        {0, 0, 0, 0, 320, 240, "", 320, 240, AV_PIX_FMT_YUV420P},
        {0, 0, 0, 0, 160, 120, "", 160, 120, AV_PIX_FMT_YUV420P},
        {8, 8, 16, 16, 288, 224, "", 288, 224, AV_PIX_FMT_YUV420P},
        {8, 8, 16, 16, 176, 144, "", 176, 144, AV_PIX_FMT_YUV422P},
        {0, 0, 0, 0, 320, 240, "scale=300:200,pad=320:240:10:20", 320, 240, AV_PIX_FMT_YUV420P},
        {0, 0, 0, 0, 320, 240, "scale=100:80", 100, 80, AV_PIX_FMT_RGB24},
    };
    for (const auto& c : cases) {
        TVideoFilterParams params;
        params.InWidth = 320;
        params.InHeight = 240;
        params.InFormat = AV_PIX_FMT_YUV420P;
        params.TopBand = c.Top;
        params.BottomBand = c.Bottom;
        params.LeftBand = c.Left;
        params.RightBand = c.Right;
        params.OutWidth = c.OutW;
        params.OutHeight = c.OutH;
        params.OutFormat = c.OutFormat;
        params.UserText = c.User;
        TVideoFilterChain chain;
        chain.Build(params);
        EXPECT_EQ(chain.OutputWidth(), c.ExpectW) << c.User;
        EXPECT_EQ(chain.OutputHeight(), c.ExpectH) << c.User;
        TFramePtr in = picture(320, 240);
        // The pts must come out unchanged through the crop, the scale and the user's filters.
        in->pts = 40000;
        ASSERT_GE(chain.Push(in.get()), 0);
        TFramePtr out(ff::av_frame_alloc());
        ASSERT_TRUE(chain.Pull(out.get()));
        EXPECT_EQ(out->width, c.ExpectW);
        EXPECT_EQ(out->height, c.ExpectH);
        EXPECT_EQ(out->format, c.OutFormat);
        EXPECT_EQ(out->pts, 40000);
        // One frame in gives exactly one frame out, so a second Pull must find nothing.
        EXPECT_FALSE(chain.Pull(out.get()));
    }
}

TEST_F(VideoFilterChainTest, BadUserTextRaisesTheOpeningMessage) {
    TVideoFilterParams params;
    params.InWidth = 320;
    params.InHeight = 240;
    params.InFormat = AV_PIX_FMT_YUV420P;
    params.OutWidth = 320;
    params.OutHeight = 240;
    params.OutFormat = AV_PIX_FMT_YUV420P;
    params.UserText = "nosuchfilter=1";
    TVideoFilterChain chain;
    try {
        chain.Build(params);
        FAIL() << "no exception";
    } catch (const FFmpegException& e) {
        // The message must begin with this prefix, whatever text from the filter library follows
        // it.
        EXPECT_EQ(std::string(e.what()).rfind("Error opening filters: ", 0), 0u) << e.what();
    }
}

class CodecLookupTest : public LibrariesLoaded {};

TEST_F(CodecLookupTest, NamesKindsFallbacksAndTexts) {
    const struct {
        const char* Name;
        AVMediaType Type;
        bool Encoder;
        const char* Found; // codec name, or empty when nothing is found
        const char* Error;
    } cases[] = {
        {"", AVMEDIA_TYPE_VIDEO, true, "", ""},
        {"mpeg4", AVMEDIA_TYPE_VIDEO, true, "mpeg4", ""},
        {"libfaac", AVMEDIA_TYPE_AUDIO, true, "aac", ""},
        {"libflac", AVMEDIA_TYPE_AUDIO, true, "flac", ""},
        {"vorbis", AVMEDIA_TYPE_AUDIO, true, "libvorbis", ""},
        {"mpeg2video", AVMEDIA_TYPE_VIDEO, false, "mpeg2video", ""},
        {"nosuch", AVMEDIA_TYPE_VIDEO, true, "", "Unknown encoder 'nosuch'"},
        {"libfaac", AVMEDIA_TYPE_AUDIO, false, "", "Unknown decoder 'libfaac'"},
        {"mp2", AVMEDIA_TYPE_VIDEO, true, "", "Invalid encoder type 'mp2'"},
        {"opus", AVMEDIA_TYPE_AUDIO, true, "",
         "encoder 'opus' is experimental and might produce bad results.\r\nAdd '-strict experimental' if you "
         "want "
         "to use it.\r\nOr use the non experimental encoder 'libopus'."},
    };
    TLogCapture log;
    for (const auto& c : cases) {
        // The capture is cleared before each lookup, so the count of info records below belongs to
        // that one lookup.
        log.Clear();
        const TCodecLookup lookup = FindCodec(c.Name, c.Type, FF_COMPLIANCE_NORMAL, c.Encoder);
        EXPECT_EQ(lookup.ErrorText, c.Error) << c.Name;
        EXPECT_EQ(lookup.Codec ? std::string(lookup.Codec->name) : std::string(), c.Found) << c.Name;
        // A fallback must log exactly one info record, and a direct match or a failed lookup must
        // log none.
        const bool fellBack = *c.Found && std::string(c.Found) != c.Name;
        const std::vector<TLogRecord> records = log.Records();
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [](const TLogRecord& r) { return r.Level == llInfo; }),
                  fellBack ? 1 : 0)
            << c.Name;
    }
}

} // namespace
