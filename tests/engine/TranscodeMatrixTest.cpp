// Every container and encoder the catalogue formats need: real conversions of generated media and of the
// sample disc, checked with ffprobe for container, codecs, picture size and duration.
#include "TranscodeTestSupport.h"

#include <cmath>

namespace {

using namespace transcode_test;

// One row of the parameterised matrix. The test passes Options as the job's output options, which
// take effect before the output is opened, and the remaining fields are what ffprobe must then
// report for the output file.
struct TMatrixCase {
    const char* Name;
    const char* Source; // test media name, or "dvd:" + a file of the sample disc's VIDEO_TS folder
    const char* Output; // file name; its extension picks the container unless "f" is given
    std::vector<TOptionPair> Options;
    const char* Format;     // ffprobe's format name (first of its list)
    const char* VideoCodec; // empty: no video stream
    const char* AudioCodec; // empty: no audio stream
    // Width and Height are only compared when VideoCodec is non-empty, so audio-only rows give 0
    // for both.
    int Width;
    int Height;
    // The test turns this into an audio duration tolerance of two frames. For example, 1152
    // samples at 44100 Hz gives 2 × 1152 / 44100 ≈ 0.0522 s, plus 0.001 s.
    int AudioFrame; // samples per frame of the audio encoder (the duration tolerance)
};

// GoogleTest uses this overload to print the parameter in failure messages, so only the case name
// appears instead of a dump of the struct's bytes.
void PrintTo(const TMatrixCase& c, std::ostream* os) {
    *os << c.Name;
}

// rfind with start position 0 can only match at the very beginning, so this is a prefix test.
// "dvd:VTS_01_1.VOB" loses its four prefix characters and becomes <sample
// disc>/VIDEO_TS/VTS_01_1.VOB.
std::string sourcePath(const std::string& source) {
    if (source.rfind("dvd:", 0) == 0)
        return std::string(QUINTOR_SAMPLE_DVD_DIR) + "/VIDEO_TS/" + source.substr(4);
    // Any name without the prefix is looked up in the test media folder.
    return Media(source);
}

// Format is compared with the first item of ffprobe's comma list, which is why the mp4 and m4a
// rows expect "mov". The rows with "vn" and an empty VideoCodec require that no video stream
// exists at all. The Swf and Mp4FromAudioOnlyInput rows name no encoders, so their expected codecs
// are whatever the job picks for that container.
const std::vector<TMatrixCase> matrixCases = {
    {"FlvFlashVideoMp3",
     "av.mpg",
     "out.flv",
     {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ar", "44100"}},
     "flv",
     "flv1",
     "mp3",
     320,
     240,
     1152},
    {"Swf", "av.mpg", "out.swf", {{"ar", "22050"}}, "swf", "flv1", "mp3", 320, 240, 576},
    {"Mpeg1ProgramStream",
     "av.mpg",
     "out.mpg",
     {{"vcodec", "mpeg1video"}, {"acodec", "mp2"}},
     "mpeg",
     "mpeg1video",
     "mp2",
     320,
     240,
     1152},
    {"Mpeg2ProgramStream",
     "av.mpg",
     "out.vob",
     {{"f", "vob"}, {"vcodec", "mpeg2video"}, {"acodec", "ac3"}},
     "mpeg",
     "mpeg2video",
     "ac3",
     320,
     240,
     1536},
    {"Mp4Mpeg4Aac",
     "av.mpg",
     "out.mp4",
     {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"s", "176x144"}},
     "mov",
     "mpeg4",
     "aac",
     176,
     144,
     1024},
    {"Mp4X264Aac",
     "av.mpg",
     "out.mp4",
     {{"vcodec", "libx264"}, {"vpre", "libx264-mp4"}, {"acodec", "libfaac"}, {"ab", "96000"}},
     "mov",
     "h264",
     "aac",
     320,
     240,
     1024},
    {"AviMpeg4Mp3",
     "av.mpg",
     "out.avi",
     {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}},
     "avi",
     "mpeg4",
     "mp3",
     320,
     240,
     1152},
    {"AviXvidMp3",
     "av.mpg",
     "out.avi",
     {{"vcodec", "libxvid"}, {"acodec", "libmp3lame"}},
     "avi",
     "mpeg4",
     "mp3",
     320,
     240,
     1152},
    {"AsfWmv2Wma2",
     "av.mpg",
     "out.wmv",
     {{"vcodec", "wmv2"}, {"acodec", "wmav2"}},
     "asf",
     "wmv2",
     "wmav2",
     320,
     240,
     2048},
    {"DvNtsc", "av.mpg", "out.dv", {{"target", "ntsc-dv"}}, "dv", "dvvideo", "pcm_s16le", 720, 480, 1602},
    {"DvPal", "av.mpg", "out.dv", {{"target", "pal-dv"}}, "dv", "dvvideo", "pcm_s16le", 720, 576, 1920},
    {"Mp3",
     "av.mpg",
     "out.mp3",
     {{"vn", ""}, {"sn", ""}, {"acodec", "libmp3lame"}},
     "mp3",
     "",
     "mp3",
     0,
     0,
     1152},
    {"AdtsAac", "av.mpg", "out.aac", {{"vn", ""}, {"acodec", "libfaac"}}, "aac", "", "aac", 0, 0, 1024},
    {"M4a", "av.mpg", "out.m4a", {{"vn", ""}, {"acodec", "aac"}}, "mov", "", "aac", 0, 0, 1024},
    {"Wma", "av.mpg", "out.wma", {{"vn", ""}, {"acodec", "wmav2"}}, "asf", "", "wmav2", 0, 0, 2048},
    {"Wav", "av.mpg", "out.wav", {{"vn", ""}}, "wav", "", "pcm_s16le", 0, 0, 1024},
    {"OggVorbis", "av.mpg", "out.ogg", {{"vn", ""}, {"acodec", "vorbis"}}, "ogg", "", "vorbis", 0, 0, 2048},
    {"Ac3", "av.mpg", "out.ac3", {{"vn", ""}, {"acodec", "ac3"}}, "ac3", "", "ac3", 0, 0, 1536},
    {"Mp4FromAudioOnlyInput", "tone.wav", "out.mp4", {}, "mov", "", "aac", 0, 0, 1024},
    {"SampleDiscToMp4",
     "dvd:VTS_01_1.VOB",
     "out.mp4",
     {{"vcodec", "libx264"}, {"vpre", "libx264-mp4"}, {"acodec", "aac"}, {"s", "320x240"}, {"ac", "2"}},
     "mov",
     "h264",
     "aac",
     320,
     240,
     1024},
    {"SampleDiscToFlv",
     "dvd:VTS_01_1.VOB",
     "out.flv",
     {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ar", "44100"}, {"s", "320x240"}, {"ac", "2"}},
     "flv",
     "flv1",
     "mp3",
     320,
     240,
     1152},
    {"SampleDiscPalToMpeg1",
     "dvd:VTS_02_1.VOB",
     "out.mpg",
     {{"vcodec", "mpeg1video"}, {"acodec", "mp2"}, {"s", "352x288"}},
     "mpeg",
     "mpeg1video",
     "mp2",
     352,
     288,
     1152},
};

// TranscodeTest's SetUp loads the converter libraries and gives each instantiated case its own
// emptied output folder.
class TranscodeMatrixTest : public TranscodeTest, public ::testing::WithParamInterface<TMatrixCase> {};

TEST_P(TranscodeMatrixTest, ConvertsWithContainerCodecsSizeAndDuration) {
    const TMatrixCase& c = GetParam();
    const std::string source = sourcePath(c.Source);
    // Because SetUp empties the folder first, a file left over from an earlier run cannot satisfy
    // the checks.
    const std::string output = Out(c.Output);
    TJobSpec spec;
    // Each case has a single input with no input options.
    spec.Inputs = {{source, {}}};
    spec.OutputOptions = c.Options;
    spec.Output = output;
    const TJobResult result = RunJob(spec);
    // ASSERT stops the case here, because probing an output that was never written would only
    // produce misleading failures.
    ASSERT_EQ(result.Error, "");
    EXPECT_TRUE(result.Finished);

    // The source is probed as well, since the expected durations are the source streams' packet
    // spans rather than fixed numbers.
    const TProbed in = Probe(source);
    const TProbed out = Probe(output);
    // ffprobe reports a list such as "mov,mp4,m4a,3gp,3g2,mj2", and the text before the first
    // comma is "mov". With no comma, find returns npos and substr keeps the whole name.
    EXPECT_EQ(out.Format.substr(0, out.Format.find(',')), c.Format);
    const TProbedStream* video = out.OfType("video");
    // An empty expected codec has '\0' as its first character, which selects the branch that
    // requires no stream of this type.
    if (*c.VideoCodec) {
        ASSERT_TRUE(video);
        // OfType only returns the first match, so CountOf is what rules out a second video stream.
        EXPECT_EQ(out.CountOf("video"), 1);
        EXPECT_EQ(video->Codec, c.VideoCodec);
        EXPECT_EQ(video->Width, c.Width);
        EXPECT_EQ(video->Height, c.Height);
        const TProbedStream* source = in.OfType("video");
        ASSERT_TRUE(source);
        // The tolerance is one frame period at the output's average rate. The source's rate is
        // used when ffprobe gives 0 (for example "0/0"). At 25 fps this is 0.04 s, plus 0.001 s.
        const double frame = 1.0 / (video->FrameRate > 0 ? video->FrameRate : source->FrameRate);
        EXPECT_NEAR(video->Span(), source->Span(), frame + 1e-3) << "video duration";
    } else {
        EXPECT_FALSE(video);
    }
    const TProbedStream* audio = out.OfType("audio");
    if (*c.AudioCodec) {
        ASSERT_TRUE(audio);
        EXPECT_EQ(out.CountOf("audio"), 1);
        EXPECT_EQ(audio->Codec, c.AudioCodec);
        // The source must have an audio stream too, because its span is the reference.
        const TProbedStream* source = in.OfType("audio");
        ASSERT_TRUE(source);
        // One frame, and the encoder's start-up delay that some containers cannot mark.
        const double frames = 2.0 * c.AudioFrame / audio->SampleRate;
        // The extra 0.001 s absorbs the rounding of the times ffprobe prints.
        EXPECT_NEAR(audio->Span(), source->Span(), frames + 1e-3) << "audio duration";
    } else {
        EXPECT_FALSE(audio);
    }
}

// The generator names each case after its Name, for example
// Formats/TranscodeMatrixTest.ConvertsWithContainerCodecsSizeAndDuration/Mp4X264Aac. GoogleTest
// requires these names to be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, TranscodeMatrixTest, ::testing::ValuesIn(matrixCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
