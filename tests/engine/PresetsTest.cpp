/*
 * Checks the built-in libx264 presets and preset files: the table of forty names and how it is
 * searched, each preset set on a real encoder, and the handler's vpre, apre, fpre and spre options
 * with their errors. OpenAndDescribe sets a preset's lines on a new encoder context, opens it
 * under CodecLock and returns the settings line from the log, which PresetIntentTest searches for
 * each preset's expected values. The handler tests use OptionsTest's Apply and ErrorOf and read
 * the job's options back; PresetFileTest writes its files into a scratch folder held by each
 * fixture.
 */
#include "OptionsTestSupport.h"

#include "Presets.h"
#include "ScratchFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Each line of the preset text becomes a key and value, split at its first '=', in order.
std::vector<TOptionPair> presetLines(const TBuiltInPreset& preset) {
    std::vector<TOptionPair> lines;
    std::istringstream text(preset.Text);
    std::string line;
    while (std::getline(text, line)) {
        const size_t eq = line.find('=');
        lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return lines;
}

TEST(BuiltInPresets, HasTheFortyNamedPresets) {
    const auto& presets = BuiltInPresets();
    ASSERT_EQ(presets.size(), 40u);
    EXPECT_EQ(presets.front().Name, "libx264-baseline");
    EXPECT_EQ(presets[35].Name, "libx264-veryslow_firstpass");
    EXPECT_EQ(presets[36].Name, "libx264-psp");
    EXPECT_EQ(presets.back().Name, "libx264-mp4");
    // Lookup ignores case, so LIBX264-Main finds entry 16, but the bare main finds nothing: the
    // libx264- part belongs to the name here.
    EXPECT_EQ(FindBuiltInPreset("LIBX264-Main"), &presets[16]);
    EXPECT_EQ(FindBuiltInPreset("libx264-mp4")->Text, FindBuiltInPreset("libx264-psp")->Text);
    EXPECT_EQ(FindBuiltInPreset("libx264-main")->Text, "8x8dct=0");
    EXPECT_EQ(FindBuiltInPreset("main"), nullptr);
}

// Each built-in preset set key by key on a real libx264 encoder, then opened.
class PresetOnEncoderTest : public OptionsTest, public ::testing::WithParamInterface<std::string> {
  protected:
    // The encoder's own summary line of the settings it uses.
    std::string OpenAndDescribe(const TBuiltInPreset& preset) {
        const AVCodec* codec = ff::avcodec_find_encoder_by_name("libx264");
        if (!codec) return "no libx264";
        AVCodecContext* context = ff::avcodec_alloc_context3(codec);
        // AV_OPT_SEARCH_CHILDREN lets a key reach the encoder's private options as well as the
        // generic ones; each line must be accepted on its own, and a failure names the preset and
        // the line.
        for (const auto& [name, value] : presetLines(preset))
            EXPECT_GE(ff::av_opt_set(context, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN), 0)
                << preset.Name << ": " << name << "=" << value;
        // A small 64 by 48 YUV 4:2:0 picture at 25 frames per second is enough to open the
        // encoder, and thread_count 0 lets the library choose the threads.
        context->width = 64;
        context->height = 48;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = {1, 25};
        context->thread_count = 0;
        // With global headers the encoder reports its settings line.
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Clearing first keeps earlier presets' records out of this preset's checks.
        log.Clear();
        int result;
        {
            std::lock_guard lock(CodecLock());
            result = ff::avcodec_open2(context, codec, nullptr);
        }
        EXPECT_GE(result, 0) << preset.Name;
        {
            std::lock_guard lock(CodecLock());
            ff::avcodec_free_context(&context);
        }
        std::string summary;
        // Every record must have a level above llError, and the last record containing " options:
        // " becomes the summary.
        for (const TLogRecord& r : log.Records()) {
            EXPECT_GT(r.Level, llError) << preset.Name << ": " << r.Message;
            if (r.Message.find(" options: ") != std::string::npos) summary = r.Message;
        }
        return summary;
    }
};

TEST_P(PresetOnEncoderTest, EveryKeyIsAcceptedAndTheEncoderOpens) {
    const TBuiltInPreset* preset = FindBuiltInPreset(GetParam());
    ASSERT_NE(preset, nullptr);
    EXPECT_NE(OpenAndDescribe(*preset), "");
}

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (const TBuiltInPreset& p : BuiltInPresets())
        names.push_back(p.Name);
    return names;
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_':
// libx264-veryslow_firstpass gives libx264_veryslow_firstpass. The cast to unsigned char keeps
// isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(All, PresetOnEncoderTest, ::testing::ValuesIn(presetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// What a preset means shows in the settings the encoder reports.
struct TIntentCase {
    const char* Preset;
    std::vector<std::string> Settings;
};

const TIntentCase intentCases[] = {
    {"libx264-ultrafast",
     {"cabac=0", "ref=1", "deblock=0:", "analyse=0x1:0", "me=dia", "subme=0", "trellis=0", "8x8dct=0",
      "bframes=0", "weightp=0", "mbtree=0", "aq=0"}},
    {"libx264-superfast",
     {"me=dia", "subme=1", "ref=1", "mixed_ref=0", "trellis=0", "weightp=1", "mbtree=0"}},
    {"libx264-veryfast", {"me=hex", "subme=2", "ref=1", "weightp=1", "rc_lookahead=10"}},
    {"libx264-medium",
     {"cabac=1", "me=hex", "subme=7", "ref=3", "trellis=1", "b_pyramid=2", "weightp=2", "direct=1"}},
    {"libx264-slow", {"me=umh", "subme=8", "ref=5", "b_adapt=2", "direct=3", "rc_lookahead=50"}},
    {"libx264-veryslow", {"me=umh", "subme=10", "me_range=24", "ref=16", "bframes=8", "trellis=2"}},
    {"libx264-placebo", {"me=tesa", "subme=11", "ref=16", "bframes=16", "fast_pskip=0", "trellis=2"}},
    {"libx264-slow_firstpass", {"me=dia", "subme=2", "ref=1", "trellis=0", "8x8dct=0", "analyse=0x1:0"}},
    {"libx264-baseline", {"cabac=0", "bframes=0", "8x8dct=0", "weightp=0"}},
    {"libx264-main", {"8x8dct=0"}},
    {"libx264-lossless_medium", {"qp=0"}},
    {"libx264-psp", {"me=umh", "ref=1", "trellis=2", "bframes=3", "keyint=250", "scenecut=40", "qpmin=10"}},
    {"libx264-ipod", {"cabac=0", "me=umh", "ref=1"}},
};

class PresetIntentTest : public PresetOnEncoderTest {};

TEST_F(PresetIntentTest, TheEncoderUsesWhatEachPresetSays) {
    for (const TIntentCase& c : intentCases) {
        SCOPED_TRACE(c.Preset);
        const std::string summary = OpenAndDescribe(*FindBuiltInPreset(c.Preset));
        // The leading space makes a setting match only at the start of a token, so ref=1 does not
        // match inside mixed_ref=1.
        for (const std::string& setting : c.Settings)
            EXPECT_NE(summary.find(" " + setting), std::string::npos) << setting << " in " << summary;
    }
}

// Every built-in preset through the option handler, for the H.264 encoder.
TEST_F(OptionsTest, EveryBuiltInPresetAppliesThroughTheHandler) {
    for (const TBuiltInPreset& preset : BuiltInPresets()) {
        // Resetting between presets keeps one preset's options from carrying into the next.
        job->Reset();
        Apply({{"vcodec", "libx264"}, {"vpre", preset.Name}});
    }
}

struct TLookupCase {
    TOptionList Setup;
    std::string Name;
    std::string Value;
    std::vector<TOptionPair> EncoderOptions; // expected to be among the video encoder's own options
    int64_t Bitrate;                         // expected generic "b" of the video options, -1: not checked
};

// With vcodec libx264 set, a short name such as ipod or PSP, in any case, finds the libx264-
// preset; with no codec only the full name works, and an empty name adds no codec options.
// Expected pairs use the encoder's own option names, and the bitrate appears as the generic b
// value.
const TLookupCase lookupCases[] = {
    {{{"vcodec", "libx264"}}, "vpre", "ipod", {{"coder", "0"}, {"motion-est", "umh"}}, 1000000},
    {{{"vcodec", "libx264"}},
     "vpre",
     "PSP",
     {{"coder", "1"}, {"partitions", "i4x4,i8x8,p8x8,b8x8"}},
     1250000},
    {{{"vcodec", "libx264"}}, "vpre", "LIBX264-MAIN", {{"8x8dct", "0"}}, -1},
    {{}, "vpre", "libx264-main", {{"8x8dct", "0"}}, -1},
    {{{"vcodec", "libx264"}}, "vpre", "", {}, -1},
};

class PresetLookupTest : public OptionsTest, public ::testing::WithParamInterface<TLookupCase> {};

TEST_P(PresetLookupTest, FindsTheBuiltInPreset) {
    const TLookupCase& c = GetParam();
    Apply(c.Setup);
    EXPECT_EQ(ErrorOf(c.Name, c.Value), "");
    // Each expected pair must appear with that exact value; other codec options may be there as
    // well.
    for (const TOptionPair& option : c.EncoderOptions)
        EXPECT_NE(
            std::find(job->Options.Video.CodecOptions.begin(), job->Options.Video.CodecOptions.end(), option),
            job->Options.Video.CodecOptions.end())
            << option.first;
    if (c.EncoderOptions.empty()) {
        EXPECT_TRUE(job->Options.Video.CodecOptions.empty());
    }
    if (c.Bitrate >= 0) {
        EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "b"), c.Bitrate);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PresetLookupTest, ::testing::ValuesIn(lookupCases));

TEST_F(OptionsTest, APresetNameWithoutItsCodecIsNotFoundWhenNoCodecIsSet) {
    // Without a video codec the short name is not completed, so the lookup fails with this text.
    EXPECT_EQ(ErrorOf("vpre", "ipod"), "Preset \"ipod\" not found");
}

// Preset files.
class PresetFileTest : public OptionsTest {
  protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    TScratchFolder folder{"quintor-presets"};
};

TEST_F(PresetFileTest, AFileIsReadLineByLine) {
    // Leading and trailing spaces, CRLF endings, a blank line and a last line of spaces must all
    // be trimmed or skipped.
    const std::string path = Write("good.ffpreset", "  \r\n vcodec=mpeg4 \r\n\r\nqmin=3\nbt=100000\r\n  ");
    EXPECT_EQ(ErrorOf("fpre", path), "");
    EXPECT_EQ(job->Options.Video.CodecName, "mpeg4");
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "qmin"), 3);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "bt"), 100000);
    // The key ACodec, written with capitals, still sets the audio codec.
    EXPECT_EQ(ErrorOf("apre", Write("a.ffpreset", "ACodec=mp2")), "");
    EXPECT_EQ(job->Options.Audio.CodecName, "mp2");
}

struct TFileErrorCase {
    std::string Text;
    std::string Message; // %s is the file's path
};

// A line with no '=', an empty key or an empty value is a syntax error; a well-formed line that
// the options reject is reported along with how it was split.
const TFileErrorCase fileErrorCases[] = {
    {"qmin", "%s: Invalid syntax: \"qmin\""},
    {"qmin=2\n=5", "%s: Invalid syntax: \"=5\""},
    {"qmin=", "%s: Invalid syntax: \"qmin=\""},
    {"nosuchoption=1",
     "%s: Invalid option or argument: \"nosuchoption=1\", parsed as \"nosuchoption\" = \"1\""},
    {"qmin=many", "%s: Invalid option or argument: \"qmin=many\", parsed as \"qmin\" = \"many\""},
};

TEST_F(PresetFileTest, SyntaxAndOptionErrorsNameTheFileAndTheLine) {
    int n = 0;
    for (const TFileErrorCase& c : fileErrorCases) {
        // Each case gets its own file, bad0, bad1 and so on, and that path replaces %s in the
        // expected text.
        const std::string path = Write("bad" + std::to_string(n++), c.Text);
        std::string expected = c.Message;
        expected.replace(expected.find("%s"), 2, path);
        EXPECT_EQ(ErrorOf("vpre", path), expected);
    }
}

TEST_F(PresetFileTest, AFolderIsNoPreset) {
    const std::string path = folder.Path().string();
    // A folder path is reported like an unknown preset name.
    EXPECT_EQ(ErrorOf("spre", path), "Preset \"" + path + "\" not found");
}

} // namespace
