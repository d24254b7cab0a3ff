// Deciding a title's motion from the counts of its stretches, and the rate each kind converts at.
#include "TitleMotion.h"

#include "MotionProbe.h"
#include "TranscodeTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TClassifyCase {
    const char* Name;
    TMotionCounts Counts; // pictures, repeat flags, interlace flags, combed, clean, repeated fields
    TMotionKind Kind;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const TClassifyCase& c, std::ostream* os) {
    *os << c.Name;
}

class ClassifyMotionTest : public ::testing::TestWithParam<TClassifyCase> {};

// The expectations rank the evidence. Repeat flags on half the pictures mean soft telecine even
// when idet finds only 3 clean pictures. Detected combs and clean pictures outweigh the interlace
// flags. A stretch with almost nothing combed or clean, or with only 9 pictures, stays unknown. A
// third combed is a mix, and repeat flags on every picture count as progressive.
TEST_P(ClassifyMotionTest, KindOfAStretch) {
    EXPECT_EQ(ClassifyMotion(GetParam().Counts), GetParam().Kind);
}

// The counts are those the motion disc's titles give (idet calls two of three hard-telecined frames
// combed, and a field repeats in two of five).
INSTANTIATE_TEST_SUITE_P(
    Stretches, ClassifyMotionTest,
    ::testing::Values(TClassifyCase{"SoftTelecine", {120, 60, 0, 0, 118, 0}, mkSoftTelecine},
                      TClassifyCase{"SoftTelecineTooStillForIdet", {120, 60, 0, 0, 3, 0}, mkSoftTelecine},
                      TClassifyCase{"HardTelecine", {150, 0, 150, 120, 30, 60}, mkHardTelecine},
                      TClassifyCase{"Interlaced", {90, 0, 90, 90, 0, 0}, mkInterlaced},
                      TClassifyCase{"ProgressiveCodedAsFields", {90, 0, 90, 0, 88, 0}, mkProgressive},
                      TClassifyCase{"Progressive", {90, 0, 0, 2, 88, 0}, mkProgressive},
                      TClassifyCase{"StillButFlaggedInterlaced", {90, 0, 90, 1, 2, 0}, mkUnknown},
                      TClassifyCase{"StillAndFlaggedProgressive", {90, 0, 0, 1, 2, 0}, mkUnknown},
                      TClassifyCase{"SomeCombed", {90, 0, 0, 30, 60, 0}, mkMixed},
                      TClassifyCase{"EveryPictureRepeatsAField", {90, 90, 0, 0, 90, 0}, mkProgressive},
                      TClassifyCase{"TooFewPictures", {9, 4, 0, 0, 9, 0}, mkUnknown}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CombineMotionTest, StretchesThatAgreeGiveTheirKindOthersAMix) {
    // Unknown stretches are ignored when the others agree, and no stretches at all give unknown.
    EXPECT_EQ(CombineMotion({}), mkUnknown);
    EXPECT_EQ(CombineMotion({mkUnknown, mkSoftTelecine, mkUnknown, mkSoftTelecine}), mkSoftTelecine);
    EXPECT_EQ(CombineMotion({mkSoftTelecine, mkInterlaced}), mkMixed);
    // Film beside progressive video would lose pictures of the video at the film's rate.
    EXPECT_EQ(CombineMotion({mkSoftTelecine, mkProgressive}), mkMixed);
    EXPECT_EQ(CombineMotion({mkSoftTelecine, mkHardTelecine}), mkMixed);
}

TEST(MotionRateTest, FilmAtFourFifthsFieldsAtTwiceTheCodedRate) {
    const AVRational ntsc{30000, 1001};
    // Compares num and den as they stand, so a rate must come back reduced: 4/5 of 30000/1001 must
    // be exactly 24000/1001, not 120000/5005.
    const auto same = [](AVRational a, AVRational b) { return a.num == b.num && a.den == b.den; };
    EXPECT_TRUE(same(MotionRate(mkSoftTelecine, ntsc, false), AVRational{24000, 1001}));
    EXPECT_TRUE(same(MotionRate(mkHardTelecine, ntsc, true), AVRational{24000, 1001}));
    EXPECT_TRUE(same(MotionRate(mkInterlaced, ntsc, false), ntsc));
    // With the third argument true, interlaced video converts at twice the coded rate, one picture
    // per field.
    EXPECT_TRUE(same(MotionRate(mkInterlaced, ntsc, true), AVRational{60000, 1001}));
    EXPECT_TRUE(same(MotionRate(mkProgressive, ntsc, true), ntsc));
    // A mix keeps the coded rate, and a zero rate stays 0/1.
    EXPECT_TRUE(same(MotionRate(mkMixed, AVRational{25, 1}, true), AVRational{25, 1}));
    EXPECT_TRUE(same(MotionRate(mkSoftTelecine, AVRational{0, 1}, false), AVRational{0, 1}));
}

TEST(MotionRateTest, RateTexts) {
    // The expectations fit three decimals with trailing zeros dropped: 30000/1001 = 29.97003
    // prints as 29.97 and 25/1 as 25, while a zero rate prints as a question mark.
    EXPECT_EQ(RateText(AVRational{24000, 1001}), "23.976");
    EXPECT_EQ(RateText(AVRational{30000, 1001}), "29.97");
    EXPECT_EQ(RateText(AVRational{60000, 1001}), "59.94");
    EXPECT_EQ(RateText(AVRational{25, 1}), "25");
    EXPECT_EQ(RateText(AVRational{0, 1}), "?");
}

TEST(MotionDecisionTest, KindTextsAndEvidence) {
    TMotionDecision d;
    EXPECT_EQ(d.KindText(), "");
    d.Kind = mkSoftTelecine;
    EXPECT_EQ(d.KindText(), "film, soft telecine");
    d.Kind = mkHardTelecine;
    EXPECT_EQ(d.KindText(), "film, hard telecine");
    // The counts follow TMotionCounts' order: 150 pictures, 0 repeat flags, 150 interlace flags,
    // 120 combed, 30 clean and 60 repeated fields. A single stretch is written in the singular.
    d.Counts = {150, 0, 150, 120, 30, 60};
    d.Stretches = 1;
    EXPECT_EQ(d.Evidence(), "150 pictures in 1 stretch: 0 repeat a field by their flags, 150 are coded as "
                            "fields; interlace detection: 120 combed, 30 clean, 60 with a repeated field");
}

} // namespace

namespace {

using namespace transcode_test;

// Fields woven into pictures that are coded as progressive (as encoders do unless told to code fields):
// the title is found interlaced, in the field order its combs show.
TEST_F(TranscodeTest, WovenFieldsCodedAsPicturesShowTheirOrder) {
    for (const bool topFirst : {true, false}) {
        SCOPED_TRACE(topFirst ? "top field first" : "bottom field first");
        const std::string file = Out(topFirst ? "woven_tff.mpg" : "woven_bff.mpg");
        // testsrc at 60000/1001 woven by the interlace filter gives 30000/1001 pictures whose two
        // fields come from different moments, in the chosen order. Without interlaced coding
        // options, mpeg2video codes them as progressive pictures.
        const TProgramResult made =
            RunProgram(std::string("ffmpeg -nostdin -v error -y -f lavfi -i "
                                   "testsrc=size=320x240:rate=60000/1001:duration=2,interlace=scan=") +
                       (topFirst ? "tff" : "bff") + " -c:v mpeg2video -q:v 2 " + Quoted(file));
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
        AVFormatContext* ctx = nullptr;
        ASSERT_EQ(ff::avformat_open_input(&ctx, file.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(ff::avformat_find_stream_info(ctx, nullptr), 0);
        TMotionProbeParams params;
        params.Ctx = ctx;
        params.StreamIndex = 0;
        params.AtStart = true;
        const TMotionDecision decision = ProbeMotion(params);
        ff::avformat_close_input(&ctx);
        // No picture carries an interlace flag, so the kind and the field order can only come from
        // the combs the probe detects.
        EXPECT_EQ(decision.Counts.InterlaceFlagged, 0);
        EXPECT_EQ(decision.Kind, mkInterlaced) << decision.Evidence();
        EXPECT_EQ(decision.TopFieldFirst, topFirst) << decision.Evidence();
    }
}

} // namespace
