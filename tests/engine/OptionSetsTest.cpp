/*
 * Checks the option holders that CreateOptionSets builds: one codec context per media type, a
 * format context and a scaler holder. SetDefaultOption routes a name to the holders that take it
 * and records it in Names. ApplyOptions copies the held values onto a separate context, and
 * FreeOptionSets releases everything. The libraries are loaded once per suite, each test gets new
 * sets, and a log capture collects what the calls report.
 */
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "FFmpegLogger.h"
#include "LogCapture.h"
#include "OptionSets.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace {

class OptionSetsTest : public ::testing::Test {
  protected:
    // Every test uses the same libraries, so loading them once per suite is enough. A failure
    // stops the suite and shows the loader's error text.
    static void SetUpTestSuite() {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    }

    // SWS_BICUBIC becomes the scaler holder's sws_flags, which the first test reads back. TearDown
    // frees again even where a test already freed; the first test shows that a repeated free does
    // nothing.
    void SetUp() override { CreateOptionSets(sets, SWS_BICUBIC); }
    void TearDown() override { FreeOptionSets(sets); }

    int64_t intOption(void* obj, const char* name) {
        // -12345 is left only when the read fails, and in that case the EXPECT has already
        // reported the option name.
        int64_t value = -12345;
        EXPECT_GE(ff::av_opt_get_int(obj, name, 0, &value), 0) << name;
        return value;
    }
    AVCodecContext* codec(AVMediaType type) { return sets.CodecContexts[type]; }

    TOptionSets sets;
    TLogCapture log;
};

TEST_F(OptionSetsTest, CreateMakesOneHolderPerMediaTypeAndFreeClearsEverything) {
    for (int type = 0; type < OptionMediaTypeCount; ++type) {
        ASSERT_NE(sets.CodecContexts[type], nullptr);
        // Each context's codec_type equals its index, so CodecContexts can be indexed directly by
        // an AVMediaType.
        EXPECT_EQ(sets.CodecContexts[type]->codec_type, type);
    }
    ASSERT_NE(sets.FormatContext, nullptr);
    ASSERT_NE(sets.ScalerHolder, nullptr);
    EXPECT_EQ(intOption(sets.ScalerHolder, "sws_flags"), SWS_BICUBIC);
    // An option is set first so that the free is seen clearing a Names list that is not empty.
    ASSERT_TRUE(SetDefaultOption(sets, "b", "300k"));
    FreeOptionSets(sets);
    EXPECT_TRUE(sets.Names.empty());
    EXPECT_EQ(sets.FormatContext, nullptr);
    EXPECT_EQ(sets.ScalerHolder, nullptr);
    for (AVCodecContext* ctx : sets.CodecContexts)
        EXPECT_EQ(ctx, nullptr);
    FreeOptionSets(sets); // a second free does nothing
}

struct TRefusedCase {
    const char* Name;
    const char* Value;
};
void PrintTo(const TRefusedCase& c, std::ostream* os) {
    *os << "\"" << c.Name << "\" = \"" << c.Value << "\"";
}

class RefusedOptionTest : public OptionSetsTest, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(RefusedOptionTest, ReturnsFalseAndTouchesNothing) {
    // The video bit_rate is read before the call, so the test can see that a refused "b" never
    // reaches the context.
    const int64_t videoRate = codec(AVMEDIA_TYPE_VIDEO)->bit_rate;
    EXPECT_FALSE(SetDefaultOption(sets, GetParam().Name, GetParam().Value));
    EXPECT_TRUE(sets.Names.empty());
    EXPECT_EQ(codec(AVMEDIA_TYPE_VIDEO)->bit_rate, videoRate);
    // A refusal of these forms logs nothing, unlike an unreadable value, which logs at error
    // level.
    EXPECT_TRUE(log.Records().empty());
}

INSTANTIATE_TEST_SUITE_P(Options, RefusedOptionTest,
                         ::testing::Values(TRefusedCase{"b", ""}, TRefusedCase{"b", "   "},
                                           TRefusedCase{"", "1"}, TRefusedCase{"  ", "1"},
                                           TRefusedCase{"nosuchoption", "1"}, TRefusedCase{"x", "1"}));

// Where a name lands: the value on each media type's codec holder (-1: left at its default).
struct TCodecOptionCase {
    const char* Name;
    const char* Value;
    const char* Field; // option read back
    const char* Listed;
    // One value per media type, in AVMediaType order; -1 means the context must keep the value it
    // had before the call.
    int64_t Expected[OptionMediaTypeCount];
};
void PrintTo(const TCodecOptionCase& c, std::ostream* os) {
    *os << c.Name << " = " << c.Value;
}

class CodecOptionTest : public OptionSetsTest, public ::testing::WithParamInterface<TCodecOptionCase> {};

TEST_P(CodecOptionTest, IsSetOnTheContextsOfItsMediaTypes) {
    const TCodecOptionCase& c = GetParam();
    int64_t defaults[OptionMediaTypeCount];
    // Each context's starting value is read first, so that -1 entries are compared against that
    // context's own default.
    for (int type = 0; type < OptionMediaTypeCount; ++type)
        defaults[type] = intOption(sets.CodecContexts[type], c.Field);
    ASSERT_TRUE(SetDefaultOption(sets, c.Name, c.Value));
    for (int type = 0; type < OptionMediaTypeCount; ++type)
        EXPECT_EQ(intOption(sets.CodecContexts[type], c.Field),
                  c.Expected[type] < 0 ? defaults[type] : c.Expected[type])
            << "media type " << type;
    // Names holds the name as it was taken. For the prefixed vb and sb that is b, while ab, which
    // is known by itself, stays ab.
    EXPECT_EQ(sets.Names, std::vector<std::string>{c.Listed});
}

INSTANTIATE_TEST_SUITE_P(
    Options, CodecOptionTest,
    ::testing::Values(
        // video, audio, data, subtitle, attachment
        TCodecOptionCase{"b", "300k", "b", "b", {300000, 300000, 300000, -1, 300000}},
        TCodecOptionCase{" g ", " 30 ", "g", "g", {30, -1, 30, -1, 30}},
        TCodecOptionCase{"ar", "22050", "ar", "ar", {-1, 22050, 22050, -1, 22050}},
        // not known as such: the rest of the name on the context of the prefix's media type
        TCodecOptionCase{"vb", "500k", "b", "b", {500000, -1, -1, -1, -1}},
        TCodecOptionCase{"sb", "1000", "b", "b", {-1, -1, -1, 1000, -1}},
        TCodecOptionCase{"ab", "64k", "b", "ab", {-1, 64000, 64000, -1, 64000}}));

TEST_F(OptionSetsTest, FormatAndScalerOptionsGoToTheirHolders) {
    ASSERT_TRUE(SetDefaultOption(sets, "probesize", "123456"));
    EXPECT_EQ(sets.FormatContext->probesize, 123456);
    ASSERT_TRUE(SetDefaultOption(sets, "sws_flags", "bilinear"));
    EXPECT_EQ(intOption(sets.ScalerHolder, "sws_flags"), SWS_BILINEAR);
    EXPECT_EQ(sets.Names, (std::vector<std::string>{"probesize", "sws_flags"}));
}

TEST_F(OptionSetsTest, AnInvalidValueIsLoggedAtTheErrorLevel) {
    EXPECT_FALSE(SetDefaultOption(sets, "b", "fast"));
    EXPECT_TRUE(sets.Names.empty());
    ASSERT_FALSE(log.Records().empty());
    EXPECT_EQ(log.Records().back().Level, llError);
    EXPECT_EQ(log.Records().back().Message, "Invalid value \"fast\" for option \"b\"");
}

TEST_F(OptionSetsTest, ADebugValueRaisesTheLoggerToDebug) {
    // The level is set to info first, so a change to debug can only come from the debug option,
    // and the b call shows that other options leave it alone.
    FFLogger()->SetLogLevel(llInfo);
    ASSERT_TRUE(SetDefaultOption(sets, "b", "1k"));
    EXPECT_EQ(FFLogger()->LogLevel(), llInfo);
    ASSERT_TRUE(SetDefaultOption(sets, "debug", "pict"));
    EXPECT_EQ(FFLogger()->LogLevel(), llDebug);
}

struct TApplyCase {
    AVMediaType HolderType;
    int Flags;
    int64_t BitRate;
    int GopSize;
};
void PrintTo(const TApplyCase& c, std::ostream* os) {
    *os << "media type " << c.HolderType << ", flags " << c.Flags;
}

class ApplyOptionsTest : public OptionSetsTest, public ::testing::WithParamInterface<TApplyCase> {};

TEST_P(ApplyOptionsTest, CopiesOnlyOptionsCarryingAllFlags) {
    ASSERT_TRUE(SetDefaultOption(sets, "vb", "700k"));
    ASSERT_TRUE(SetDefaultOption(sets, "ab", "96k"));
    ASSERT_TRUE(SetDefaultOption(sets, "g", "25"));
    AVCodecContext* target = ff::avcodec_alloc_context3(nullptr);
    ASSERT_NE(target, nullptr);
    // 1 and 2 act as markers: a field still holding one after ApplyOptions was not copied. For
    // example, the audio case copies 96k as bit_rate but leaves gop_size at 2, and the
    // subtitle-flag case copies neither.
    target->bit_rate = 1;
    target->gop_size = 2;
    const int threads = target->thread_count;
    ApplyOptions(sets, sets.CodecContexts[GetParam().HolderType], target, GetParam().Flags);
    EXPECT_EQ(target->bit_rate, GetParam().BitRate);
    EXPECT_EQ(target->gop_size, GetParam().GopSize);
    // thread_count must keep its freshly allocated value, which shows that applying options leaves
    // alone the fields none of the three options set.
    EXPECT_EQ(target->thread_count, threads);
    ff::avcodec_free_context(&target);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ApplyOptionsTest,
    ::testing::Values(
        TApplyCase{AVMEDIA_TYPE_VIDEO, AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM, 700000, 25},
        TApplyCase{AVMEDIA_TYPE_AUDIO, AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM, 96000, 2},
        TApplyCase{AVMEDIA_TYPE_VIDEO, AV_OPT_FLAG_SUBTITLE_PARAM, 1, 2}));

TEST_F(OptionSetsTest, ApplyOptionsCopiesFormatOptionsToAFormatContext) {
    ASSERT_TRUE(SetDefaultOption(sets, "probesize", "65536"));
    AVFormatContext* target = ff::avformat_alloc_context();
    // With flags 0 the format options are copied, and probesize is checked on a separately
    // allocated format context.
    ApplyOptions(sets, sets.FormatContext, target, 0);
    EXPECT_EQ(target->probesize, 65536);
    ff::avformat_free_context(target);
}

} // namespace
