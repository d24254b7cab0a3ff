// The transcoder's edge cases that catch real faults, each on a real conversion of small test media.
#include "TranscodeTestSupport.h"

#include <cstring>
#include <fstream>

namespace {

using namespace transcode_test;

// The 16-bit samples of a canonical WAV file.
std::vector<int16_t> wavSamples(const std::string& file) {
    // Reads the whole file; a missing file gives no bytes and so no samples.
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    // Skips the 12-byte RIFF header, then walks the chunks. Each chunk is an identifier and a
    // 4-byte size read in host byte order, which matches WAV's little-endian sizes on
    // little-endian machines.
    for (size_t pos = 12; pos + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[pos + 4], 4);
        if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            // A data size past the end of the file is cut to what the file holds, and an odd
            // trailing byte is dropped by the division by two.
            const size_t end = std::min(bytes.size(), pos + 8 + size);
            samples.resize((end - pos - 8) / 2);
            std::memcpy(samples.data(), &bytes[pos + 8], samples.size() * 2);
            break;
        }
        // RIFF pads each chunk to an even size, so an odd size skips one more byte; a file without
        // a data chunk gives an empty vector.
        pos += 8 + size + (size & 1);
    }
    return samples;
}

bool exists(const std::string& file) {
    return std::filesystem::exists(file);
}

// --- set-up failures: the text, and no output left behind ---

struct TFailureCase {
    const char* Name;
    std::vector<TInputSpec> Inputs;
    std::vector<TOptionPair> OutputOptions;
    const char* Output;
    // Changes the job before it runs, for states that no option sets; nullptr when none is needed.
    std::function<void(TCustomFFmpeg&)> BeforeRun;
    // Only has to be found somewhere in the job's error text.
    const char* Message;
};

void PrintTo(const TFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

// Each case must fail before anything is written. The causes are a bad input, program or format,
// an unknown or wrongly typed encoder, maps that do not fit the streams, or stream copying
// combined with a feature that needs decoded frames.
const std::vector<TFailureCase> failureCases = {
    {"NotMedia", {{Media("noise.bin"), {}}}, {}, "out.mp4", nullptr, "noise.bin: "},
    {"MissingInput",
     {{Media("missing.mpg"), {}}},
     {},
     "out.mp4",
     nullptr,
     "missing.mpg: No such file or directory"},
    {"MissingProgram",
     {{Media("jump.ts"), {{"programid", "7"}}}},
     {},
     "out.mp4",
     nullptr,
     "Specified program id not found"},
    {"UnknownInputFormat",
     {{Media("av.mpg"), {{"f", "nosuchformat"}}}},
     {},
     "out.mp4",
     nullptr,
     "Unknown input format: \"nosuchformat\""},
    {"NoOutputFormatForName",
     {{Media("av.mpg"), {}}},
     {},
     "out.nosuchextension",
     nullptr,
     "Unable to find a suitable output format for '"},
    {"UnknownOutputFormat",
     {{Media("av.mpg"), {}}},
     {{"f", "nosuchformat"}},
     "out.mp4",
     nullptr,
     "Requested output format 'nosuchformat' is not a suitable output format"},
    {"UnknownEncoder",
     {{Media("av.mpg"), {}}},
     {{"vcodec", "nosuchcodec"}},
     "out.mp4",
     nullptr,
     "new_video_stream fail: Unknown encoder 'nosuchcodec'"},
    {"EncoderOfWrongKind",
     {{Media("av.mpg"), {}}},
     {{"vcodec", "mp2"}},
     "out.mp4",
     nullptr,
     "new_video_stream fail: Invalid encoder type 'mp2'"},
    {"TooFewMaps",
     {{Media("av.mpg"), {}}},
     {{"map", "0.0"}},
     "out.mp4",
     nullptr,
     "Number of stream maps must match number of output streams"},
    {"MapOfMissingStream",
     {{Media("av.mpg"), {}}},
     {{"map", "0.0"}, {"map", "0.7"}},
     "out.mp4",
     nullptr,
     "Could not find input stream #0.7"},
    {"MapOfMissingSyncStream",
     {{Media("av.mpg"), {}}},
     {{"map", "0.0:1.0"}, {"map", "0.1"}},
     "out.mp4",
     nullptr,
     "Could not find sync stream #1.0"},
    {"MapOfOtherKind",
     {{Media("av.mpg"), {}}},
     {{"map", "0.1"}, {"map", "0.0"}},
     "out.mp4",
     nullptr,
     "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
    {"CopiedVideoWithCustomHook",
     {{Media("av.mpg"), {}}},
     {{"vcodec", "copy"}, {"an", ""}},
     "out.mpg",
     [](TCustomFFmpeg& job) { job.State.CustomHook = true; },
     "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
    {"CopiedVideoWithHookModules",
     {{Media("av.mpg"), {}}},
     {{"vcodec", "copy"}, {"an", ""}},
     "out.mpg",
     [](TCustomFFmpeg& job) { job.Options.UsingVhook = true; },
     "-vcodec copy and -vhook are incompatible (frames are not decoded)"},
    {"CopiedVideoWithPreview",
     {{Media("av.mpg"), {}}},
     {{"vcodec", "copy"}, {"an", ""}},
     "out.mpg",
     [](TCustomFFmpeg& job) { job.State.PreviewFlags = 2; },
     "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
    {"CopiedAudioWithVolume",
     {{Media("av.mpg"), {}}},
     {{"acodec", "copy"}, {"vn", ""}, {"vol", "512"}},
     "out.mpg",
     nullptr,
     "-acodec copy and -vol are incompatible (frames are not decoded)"},
};

class TranscodeFailureTest : public TranscodeTest, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(TranscodeFailureTest, FailsWithItsTextAndLeavesNoEmptyOutput) {
    const TFailureCase& c = GetParam();
    TJobSpec spec;
    spec.Inputs = c.Inputs;
    spec.OutputOptions = c.OutputOptions;
    spec.Output = Out(c.Output);
    spec.BeforeRun = c.BeforeRun;
    const TJobResult result = RunJob(spec);
    // The message is searched for as a part of the error, so a file name or other text around it
    // does not matter.
    EXPECT_NE(result.Error.find(c.Message), std::string::npos) << result.Error;
    EXPECT_FALSE(result.Finished);
    // Not even an empty file may remain after a failed set-up.
    EXPECT_FALSE(exists(spec.Output)) << "an empty output was left behind";
}

INSTANTIATE_TEST_SUITE_P(SetUp, TranscodeFailureTest, ::testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- limits: "t" with "ss", "vframes", "fs", "shortest" ---

TEST_F(TranscodeTest, RecordingTimeAfterAStartTimeKeepsThatManySeconds) {
    // Seeking on the input and skipping after it must both give four seconds that start at time 0.
    const struct {
        const char* Name;
        bool StartOnInput; // "ss" before the input (seek) or after it (skip)
    } cases[] = {{"seek", true}, {"skip", false}};
    for (const auto& c : cases) {
        TJobSpec spec;
        spec.Inputs = {{Media("long.mpg"),
                        c.StartOnInput ? std::vector<TOptionPair>{{"ss", "5"}} : std::vector<TOptionPair>{}}};
        spec.OutputOptions = {{"t", "4"}, {"vcodec", "mpeg4"}, {"acodec", "aac"}};
        if (!c.StartOnInput) spec.OutputOptions.insert(spec.OutputOptions.begin(), {"ss", "5"});
        spec.Output = Out(std::string(c.Name) + ".mp4");
        const TJobResult result = RunJob(spec);
        ASSERT_EQ(result.Error, "") << c.Name;
        EXPECT_TRUE(result.Finished);
        // TotalDuration is in microseconds, so 4 s is 4000000: the t value, not what is left of
        // the file after the start.
        EXPECT_EQ(result.TotalDuration, 4000000) << c.Name;
        const TProbed out = Probe(spec.Output);
        ASSERT_TRUE(out.OfType("video") && out.OfType("audio")) << c.Name;
        EXPECT_NEAR(out.OfType("video")->Span(), 4.0, 0.041) << c.Name;
        EXPECT_NEAR(out.OfType("audio")->Span(), 4.0, 0.05) << c.Name;
        // The output's time starts at 0 whichever way the start was reached.
        EXPECT_NEAR(out.OfType("video")->FirstTime, 0.0, 0.041) << c.Name;
    }
}

TEST_F(TranscodeTest, VideoFrameLimitEndsTheJob) {
    TJobSpec spec;
    spec.Inputs = {{Media("long.mpg"), {}}};
    // an drops the audio, so every packet counted below is a video picture.
    spec.OutputOptions = {{"vframes", "30"}, {"vcodec", "mpeg4"}, {"an", ""}};
    spec.Output = Out("out.avi");
    const TJobResult result = RunJob(spec);
    ASSERT_EQ(result.Error, "");
    EXPECT_TRUE(result.Finished);
    const std::string count =
        RunCommand("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of "
                   "csv=p=0 " +
                   Quoted(spec.Output));
    EXPECT_EQ(std::atoi(count.c_str()), 30);
    ASSERT_FALSE(result.Reports.empty());
    // The last progress report shows the same 30 pictures that the file holds.
    EXPECT_EQ(result.Reports.back().FrameNumber, 30);
}

TEST_F(TranscodeTest, FileSizeLimitStopsOnceThePositionPassesIt) {
    TJobSpec spec;
    spec.Inputs = {{Media("long.mpg"), {}}};
    // The limit is compared with the write position after data is written, so the file ends past
    // 100000 bytes but far short of holding all of long.mpg.
    spec.OutputOptions = {{"fs", "100000"}, {"vcodec", "mpeg1video"}, {"vb", "800000"}, {"acodec", "mp2"}};
    spec.Output = Out("out.mpg");
    const TJobResult result = RunJob(spec);
    ASSERT_EQ(result.Error, "");
    const auto size = std::filesystem::file_size(spec.Output);
    EXPECT_GT(size, 100000u);
    EXPECT_LT(size, 400000u);
    EXPECT_LT(Probe(spec.Output).OfType("video")->Span(), 6.0);
}

TEST_F(TranscodeTest, ShortestEndsWithTheFirstInputThatEnds) {
    for (const bool shortest : {false, true}) {
        TJobSpec spec;
        // As the expectations below show, tone.wav lasts 2 s and the video of long.mpg 12 s; the
        // maps take one stream from each.
        spec.Inputs = {{Media("long.mpg"), {}}, {Media("tone.wav"), {}}};
        spec.OutputOptions = {{"map", "0.0"}, {"map", "1.0"}, {"vcodec", "mpeg4"}, {"acodec", "aac"}};
        if (shortest) spec.OutputOptions.push_back({"shortest", ""});
        spec.Output = Out(shortest ? "shortest.mp4" : "longest.mp4");
        const TJobResult result = RunJob(spec);
        ASSERT_EQ(result.Error, "");
        const TProbed out = Probe(spec.Output);
        ASSERT_TRUE(out.OfType("video"));
        // With shortest, the end of the audio ends the job, so the video stops near 2 s. Without
        // it, the video runs its full 12 s while the audio still stops at 2 s.
        if (shortest)
            EXPECT_LT(out.OfType("video")->Span(), 3.0);
        else
            EXPECT_NEAR(out.OfType("video")->Span(), 12.0, 0.041);
        EXPECT_NEAR(out.OfType("audio")->Span(), 2.0, 0.05);
    }
}

TEST_F(TranscodeTest, CopiedVideoStartsAtAKeyFrameUnlessInitialPicturesAreKept) {
    auto videoPackets = [](const std::string& file) {
        return std::atoi(RunCommand("ffprobe -v error -count_packets -select_streams v -show_entries "
                                    "stream=nb_read_packets -of csv=p=0 " +
                                    Quoted(file))
                             .c_str());
    };
    int counts[2] = {};
    // counts is indexed by the bool: 0 for the copy that waits for a key frame, 1 for the copy
    // with copyinkf.
    for (const bool keep : {false, true}) {
        TJobSpec spec;
        spec.Inputs = {{Media("cut.mpg"), {}}};
        spec.OutputOptions = {{"vcodec", "copy"}, {"an", ""}};
        if (keep) spec.OutputOptions.push_back({"copyinkf", ""});
        spec.Output = Out(keep ? "kept.mpg" : "skipped.mpg");
        const TJobResult result = RunJob(spec);
        ASSERT_EQ(result.Error, "");
        counts[keep] = videoPackets(spec.Output);
        if (!keep) {
            const std::string first =
                RunCommand("ffprobe -v error -select_streams v -show_entries packet=flags -of "
                           "csv=p=0 " +
                           Quoted(spec.Output) + " | head -1");
            // ffprobe prints a key frame's packet flags starting with K, so the first character of
            // the first packet's line tells.
            EXPECT_EQ(first.substr(0, 1), "K") << "the copy starts at a key frame";
        }
    }
    EXPECT_GT(counts[0], 0);
    // Keeping the pictures before the first key frame must give more packets than skipping them.
    EXPECT_GT(counts[1], counts[0]);
}

TEST_F(TranscodeTest, TwoPassEncodingReadsTheFirstPassLog) {
    const std::string prefix = Out("passes");
    // Pass 1 must leave its log as the prefix followed by -0.log, and pass 2 reads it back; both
    // runs use the same prefix.
    for (const char* pass : {"1", "2"}) {
        TJobSpec spec;
        spec.Inputs = {{Media("av.mpg"), {}}};
        spec.OutputOptions = {
            {"vcodec", "mpeg4"}, {"vb", "300000"}, {"an", ""}, {"pass", pass}, {"passlogfile", prefix}};
        spec.Output = Out(std::string("pass") + pass + ".avi");
        const TJobResult result = RunJob(spec);
        ASSERT_EQ(result.Error, "") << pass;
        EXPECT_TRUE(std::filesystem::exists(prefix + "-0.log"));
    }
    EXPECT_GT(std::filesystem::file_size(prefix + "-0.log"), 0u);

    TJobSpec second;
    second.Inputs = {{Media("av.mpg"), {}}};
    // A pass 2 whose prefix has no log must fail at set-up with this exact text and leave no
    // output.
    second.OutputOptions = {{"vcodec", "mpeg4"}, {"an", ""}, {"pass", "2"}, {"passlogfile", Out("missing")}};
    second.Output = Out("nolog.avi");
    EXPECT_EQ(RunJob(second).Error, "Cannot read file: Error reading log file \"" + Out("missing") +
                                        "-0.log\" for pass-2 encoding");
    EXPECT_FALSE(std::filesystem::exists(second.Output));
}

TEST_F(TranscodeTest, VideoStatisticsGiveOneLinePerPicture) {
    TJobSpec spec;
    spec.Inputs = {{Media("av.mpg"), {}}};
    // vstats_file writes a line per encoded picture, starting with frame= and holding the
    // picture's size and type.
    spec.OutputOptions = {{"vcodec", "mpeg4"}, {"an", ""}, {"vstats_file", Out("stats.log")}};
    spec.Output = Out("out.avi");
    ASSERT_EQ(RunJob(spec).Error, "");
    std::ifstream stats(Out("stats.log"));
    std::string line;
    int lines = 0;
    while (std::getline(stats, line)) {
        ++lines;
        EXPECT_EQ(line.rfind("frame= ", 0), 0u) << line;
        EXPECT_NE(line.find(" f_size= "), std::string::npos) << line;
        EXPECT_NE(line.find(" type= "), std::string::npos) << line;
    }
    // One line for each of the 75 pictures of av.mpg.
    EXPECT_EQ(lines, 75);
}

// --- a stop request ---

TEST_F(TranscodeTest, StopRequestStillWritesThePlayableEnd) {
    TJobSpec spec;
    spec.Inputs = {{Media("long.mpg"), {}}};
    spec.OutputOptions = {{"vcodec", "mpeg4"}, {"acodec", "aac"}};
    spec.Output = Out("out.mp4");
    spec.BeforeRun = [](TCustomFFmpeg& job) {
        // A zero interval runs OnProgress on each report, so the stop is requested as soon as
        // picture 50 is reported.
        job.State.ProgressInterval = 0;
        job.State.OnProgress = [&job](const TProgressReport& r) {
            // The flag is set from inside the progress callback while the job runs; job is
            // captured by reference and outlives the run.
            if (r.FrameNumber >= 50) job.State.BreakRequested = true;
        };
    };
    const TJobResult result = RunJob(spec);
    ASSERT_EQ(result.Error, "");
    // A stop is not an error but leaves Finished false, and the file must still probe as media
    // lasting between 1 and 6 s.
    EXPECT_FALSE(result.Finished);
    const TProbed out = Probe(spec.Output);
    ASSERT_TRUE(out.OfType("video"));
    EXPECT_GT(out.Duration, 1.0);
    EXPECT_LT(out.Duration, 6.0);
}

// --- joining inputs ---

TEST_F(TranscodeTest, JoinedInputsFollowEachOther) {
    TJobSpec spec;
    spec.Inputs = {{Media("av.mpg"), {}}, {Media("av2.mpg"), {}}};
    spec.OutputOptions = {{"vcodec", "mpeg4"}, {"acodec", "aac"}};
    spec.Output = Out("joined.mp4");
    spec.Join = true;
    const TJobResult result = RunJob(spec);
    ASSERT_EQ(result.Error, "");
    EXPECT_TRUE(result.Finished);
    // One output joined over two inputs gives two output slots.
    EXPECT_EQ(result.OutputSlots, 2);
    const TProbed first = Probe(Media("av.mpg"));
    const TProbed second = Probe(Media("av2.mpg"));
    // TotalDuration in microseconds must equal the two inputs' durations added up, within 10 ms.
    EXPECT_NEAR(static_cast<double>(result.TotalDuration) / 1e6, first.Duration + second.Duration, 0.01);
    const TProbed out = Probe(spec.Output);
    ASSERT_TRUE(out.OfType("video") && out.OfType("audio"));
    // 125 pictures over 5 s is 25 per second, so 0.081 s allows two pictures' worth of slack at
    // the join.
    EXPECT_NEAR(out.OfType("video")->Span(), 5.0, 0.081);
    EXPECT_NEAR(out.OfType("audio")->Span(), 5.0, 0.05);
    const std::string count = RunCommand("ffprobe -v error -count_packets -select_streams v -show_entries "
                                         "stream=nb_read_packets -of csv=p=0 " +
                                         Quoted(spec.Output));
    EXPECT_NEAR(std::atoi(count.c_str()), 125, 1);
    ASSERT_FALSE(result.Reports.empty());
    // The last report carries file index -1, and its picture count runs across both inputs instead
    // of restarting at the second.
    EXPECT_EQ(result.Reports.back().FileIndex, -1);
    EXPECT_NEAR(result.Reports.back().FrameNumber, 125, 1);
}

TEST_F(TranscodeTest, OnlyOneOutputMayJoin) {
    TCustomFFmpeg job;
    job.Reset();
    ASSERT_TRUE(job.OpenInput(Media("av.mpg")));
    ASSERT_TRUE(job.OpenInput(Media("av2.mpg")));
    // With two inputs joined, the first output returns 2; a second joining output is refused with
    // -1 and the reason text.
    EXPECT_EQ(job.OpenOutput(Out("a.mp4"), true), 2);
    EXPECT_EQ(job.OpenOutput(Out("b.mp4"), true), -1);
    EXPECT_EQ(job.LastErrorText(), "Cannot join more than one output file.");
    job.ReleaseFiles();
    // ReleaseFiles without a run leaves no file behind.
    EXPECT_FALSE(exists(Out("a.mp4")));
}

// --- time stamps ---

TEST_F(TranscodeTest, DiscontinuityIsShiftedBackUnlessTimeStampsAreCopied) {
    for (const bool copyts : {false, true}) {
        TLogCapture log;
        TJobSpec spec;
        // v 3 raises the log level so the discontinuity message is captured; copyts is the only
        // difference between the two runs.
        spec.Inputs = {{Media("jump.ts"), copyts ? std::vector<TOptionPair>{{"copyts", ""}, {"v", "3"}}
                                                 : std::vector<TOptionPair>{{"v", "3"}}}};
        // vsync 2 passes pictures on with their own times instead of filling the jump with copies.
        spec.OutputOptions = {{"vcodec", "mpeg4"}, {"vsync", "2"}};
        spec.Output = Out(copyts ? "copyts.mkv" : "shifted.mkv");
        const TJobResult result = RunJob(spec);
        ASSERT_EQ(result.Error, "");
        const TProbed out = Probe(spec.Output);
        ASSERT_TRUE(out.OfType("video"));
        // Copied time stamps keep the jump, so the video spans over 20 s and no discontinuity is
        // logged. Otherwise the jump is shifted out and the 4 s of pictures remain.
        if (copyts) {
            EXPECT_GT(out.OfType("video")->Span(), 20.0);
            EXPECT_FALSE(log.Contains("timestamp discontinuity"));
        } else {
            EXPECT_NEAR(out.OfType("video")->Span(), 4.0, 0.1);
            EXPECT_TRUE(log.Contains("timestamp discontinuity")) << log.All();
        }
    }
}

// --- audio ---

TEST_F(TranscodeTest, VolumeScalesAndClipsSixteenBitSamples) {
    const struct {
        const char* Volume;
        int16_t Left;
        int16_t Right;
    } cases[] = {{"256", 20000, -20000}, {"512", 32767, -32768}, {"128", 10000, -10000}, {"0", 0, 0}};
    for (const auto& c : cases) {
        TJobSpec spec;
        spec.Inputs = {{Media("level.wav"), {}}};
        spec.OutputOptions = {{"vol", c.Volume}};
        spec.Output = Out(std::string("vol") + c.Volume + ".wav");
        const TJobResult result = RunJob(spec);
        ASSERT_EQ(result.Error, "") << c.Volume;
        const std::vector<int16_t> samples = wavSamples(spec.Output);
        // 2 * 44100 interleaved samples; the first and last pairs are each checked as left, then
        // right.
        ASSERT_EQ(samples.size(), 2u * 44100) << c.Volume;
        EXPECT_EQ(samples[0], c.Left) << c.Volume;
        EXPECT_EQ(samples[1], c.Right) << c.Volume;
        EXPECT_EQ(samples[samples.size() - 2], c.Left) << c.Volume;
        EXPECT_EQ(samples.back(), c.Right) << c.Volume;
    }
}

TEST_F(TranscodeTest, LateAudioGetsSilenceAtTheStartWithAudioSync) {
    for (const bool sync : {false, true}) {
        TJobSpec spec;
        spec.Inputs = {{Media("late_audio.mkv"), {}}};
        // async 1 must fill the two seconds before the late audio with silence, while async 0
        // leaves the gap.
        spec.OutputOptions = {{"vcodec", "mpeg4"}, {"acodec", "pcm_s16le"}, {"async", sync ? "1" : "0"}};
        spec.Output = Out(sync ? "sync.mov" : "nosync.mov");
        const TJobResult result = RunJob(spec);
        ASSERT_EQ(result.Error, "");
        const TProbed out = Probe(spec.Output);
        ASSERT_TRUE(out.OfType("audio"));
        if (sync) {
            EXPECT_NEAR(out.OfType("audio")->FirstTime, 0.0, 0.01);
            EXPECT_NEAR(out.OfType("audio")->Span(), 4.0, 0.05);
            // The first two seconds are silence.
            const std::string silence = RunCommand("ffmpeg -nostdin -v info -i " + Quoted(spec.Output) +
                                                   " -af silencedetect=n=-60dB:d=0.5 -f null - 2>&1");
            const auto at = silence.find("silence_end: ");
            ASSERT_NE(at, std::string::npos) << silence;
            // 13 is the length of "silence_end: ", so the number after it is where the leading
            // silence ends.
            EXPECT_NEAR(std::atof(silence.c_str() + at + 13), 2.0, 0.05);
        } else {
            // Without sync, the audio keeps its 2 s start and lasts only its own 2 s.
            EXPECT_NEAR(out.OfType("audio")->FirstTime, 2.0, 0.05);
            EXPECT_NEAR(out.OfType("audio")->Span(), 2.0, 0.05);
        }
    }
}

TEST_F(TranscodeTest, SlowAudioDriftIsCompensatedOnlyWithAudioSyncAboveOne) {
    // Audio times stretched by 1 %: the audio falls behind slowly.
    for (const char* sync : {"1", "100"}) {
        TLogCapture log;
        TJobSpec spec;
        // itsscale 1:1.01 stretches the times of stream 1, the audio, by 1 %, so 12 s of audio
        // spans 12.12 s.
        spec.Inputs = {{Media("long.mpg"), {{"itsscale", "1:1.01"}}}};
        spec.OutputOptions = {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"async", sync}, {"v", "3"}};
        spec.Output = Out(std::string("async") + sync + ".mp4");
        const TJobResult result = RunJob(spec);
        ASSERT_EQ(result.Error, "") << sync;
        // The drift message appears only with async 100, never with async 1, while the span is
        // 12.12 s in both runs.
        EXPECT_EQ(log.Contains("compensating audio timestamp drift:"), std::string(sync) == "100") << sync;
        const TProbed out = Probe(spec.Output);
        ASSERT_TRUE(out.OfType("audio")) << sync;
        EXPECT_NEAR(out.OfType("audio")->Span(), 12.12, 0.1) << sync;
    }
}

TEST_F(TranscodeTest, SourceThatChangesItsSampleRateIsResampledThroughout) {
    TJobSpec spec;
    spec.Inputs = {{Media("rates.ts"), {}}};
    spec.OutputOptions = {{"acodec", "pcm_s16le"}, {"ar", "48000"}};
    spec.Output = Out("out.wav");
    ASSERT_EQ(RunJob(spec).Error, "");
    // rates.ts holds one channel, so the sample count over 48000 is the length in seconds: all 4 s
    // must come out resampled, not only the part before the rate changes.
    EXPECT_NEAR(static_cast<double>(wavSamples(spec.Output).size()) / 48000, 4.0, 0.05); // one channel
}

TEST_F(TranscodeTest, UnsupportedSampleRateTakesTheClosestOne) {
    TLogCapture log;
    TJobSpec spec;
    spec.Inputs = {{Media("tone.wav"), {}}};
    spec.OutputOptions = {{"acodec", "mp2"}, {"ar", "44000"}};
    spec.Output = Out("out.mp2");
    const TJobResult result = RunJob(spec);
    ASSERT_EQ(result.Error, "");
    // mp2 cannot code 44000 Hz, so the job logs and uses the closest rate, 44100.
    EXPECT_TRUE(log.Contains("Requested sampling rate unsupported using closest supported (44100)"))
        << log.All();
    EXPECT_EQ(Probe(spec.Output).OfType("audio")->SampleRate, 44100);
}

TEST_F(TranscodeTest, RepeatedInputTimeDoesNotMakeOutputTimesStepBack) {
    const struct {
        const char* Name;
        const char* AudioCodec;
    } cases[] = {{"encoded", "aac"}, {"copied", "copy"}};
    for (const auto& c : cases) {
        TJobSpec spec;
        spec.Inputs = {{Media("repeated_time.mkv"), {}}};
        spec.OutputOptions = {{"acodec", c.AudioCodec}};
        spec.Output = Out(std::string(c.Name) + ".mp4");
        const TJobResult result = RunJob(spec);
        ASSERT_EQ(result.Error, "") << c.Name;
        EXPECT_TRUE(result.Finished) << c.Name;
        const TProbed out = Probe(spec.Output);
        ASSERT_TRUE(out.OfType("audio")) << c.Name;
        EXPECT_NEAR(out.OfType("audio")->Span(), 3.0, 0.05) << c.Name;
    }
}

// --- subtitles ---

TEST_F(TranscodeTest, SubtitlesAreEncodedDvbAsTwoPackets) {
    // The sample disc's first title-set file is the source, and its subtitle packet count is the
    // reference for both encoders.
    const std::string disc = std::string(QUINTOR_SAMPLE_DVD_DIR) + "/VIDEO_TS/VTS_01_1.VOB";
    const struct {
        const char* Encoder;
        const char* Output;
        const char* Format;
        int PacketsPerSubtitle;
    } cases[] = {{"dvbsub", "out.ts", "mpegts", 2}, {"dvdsub", "out.mkv", "matroska", 1}};
    const std::string count =
        "ffprobe -v error -count_packets -select_streams s -show_entries stream=nb_read_packets "
        "-of csv=p=0 ";
    const int subtitles = std::atoi(RunCommand(count + Quoted(disc)).c_str());
    ASSERT_GT(subtitles, 0);
    for (const auto& c : cases) {
        TJobSpec spec;
        spec.Inputs = {{disc, {}}};
        spec.OutputOptions = {
            {"f", c.Format}, {"vcodec", "mpeg2video"}, {"acodec", "mp2"}, {"scodec", c.Encoder}};
        spec.Output = Out(c.Output);
        const TJobResult result = RunJob(spec);
        ASSERT_EQ(result.Error, "") << c.Encoder;
        EXPECT_EQ(std::atoi(RunCommand(count + Quoted(spec.Output)).c_str()),
                  subtitles * c.PacketsPerSubtitle)
            << c.Encoder;
    }
}

// --- drawing picture subtitles into the pictures of plain files ---

// Mean luma of the output picture at the time over the rectangle [left, right) x [top, bottom).
double lumaAt(const std::string& file, double seconds, int width, int left, int top, int right, int bottom) {
    // With -ss after -i the input is decoded up to that time, and gray raw output gives one byte
    // per pixel, so width is the row length in bytes.
    const std::string picture =
        RunCommand("ffmpeg -nostdin -v error -i " + Quoted(file) + " -ss " + std::to_string(seconds) +
                   " -frames:v 1 -f rawvideo -pix_fmt gray -");
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            sum += static_cast<uint8_t>(picture.at(static_cast<size_t>(y * width + x)));
    // The rectangle must not be empty, or the mean divides by zero.
    return sum / ((right - left) * (bottom - top));
}

// The subtitle (a white bar at x 100 to 220, y 160 to 200, from 1 s to 3 s) is drawn where and while it is
// shown, in a program stream and in Matroska; the bar's place keeps the source's picture otherwise.
TEST_F(TranscodeTest, BurnSubtitleDrawsThePictureSubtitleOfAPlainFile) {
    for (const char* file : {"picture_sub.mpg", "picture_sub.mkv"}) {
        SCOPED_TRACE(file);
        TJobSpec spec;
        spec.Inputs = {{Media(file), {{"burn_subtitle", "1"}}}};
        spec.OutputOptions = {{"vcodec", "mpeg4"}, {"qscale", "2"}};
        spec.Output = Out(std::string(file) + ".avi");
        ASSERT_EQ(RunJob(spec).Error, "");
        // The same file converted without burn_subtitle gives the reference pictures.
        spec.Inputs = {{Media(file), {}}};
        spec.Output = Out(std::string(file) + ".plain.avi");
        ASSERT_EQ(RunJob(spec).Error, "");
        // The measured rectangle sits 4 pixels inside the bar on each side, clear of its edges. At
        // 2 s the burned bar is near white and the plain picture is not.
        EXPECT_GT(lumaAt(Out(std::string(file) + ".avi"), 2, 320, 104, 164, 216, 196), 250);
        EXPECT_LT(lumaAt(spec.Output, 2, 320, 104, 164, 216, 196), 200);
        // At 3.5 s, after the subtitle ends, the burned output must match the plain one within 2
        // luma steps.
        EXPECT_NEAR(lumaAt(Out(std::string(file) + ".avi"), 3.5, 320, 104, 164, 216, 196),
                    lumaAt(spec.Output, 3.5, 320, 104, 164, 216, 196), 2);
    }
}

TEST_F(TranscodeTest, BurnSubtitleNamesAPictureSubtitleStreamOfPicturesItCanDrawInto) {
    // Each stream that cannot be burned in is refused before an output is created: a picture
    // stream, a stream that does not exist, a text subtitle, or pictures in yuv422p.
    const struct {
        const char* File;
        const char* Stream;
        const char* Error;
    } cases[] = {
        {"av.mpg", "0", "stream 0 is not a subtitle stream"},
        {"av.mpg", "5", "there is no stream 5 to burn in"},
        {"text_sub.mkv", "1", "stream 1 holds subrip subtitles; only picture subtitles can be burned in"},
        {"picture_sub_422.mkv", "1", "Cannot burn subtitles into yuv422p pictures"},
    };
    for (const auto& c : cases) {
        TJobSpec spec;
        spec.Inputs = {{Media(c.File), {{"burn_subtitle", c.Stream}}}};
        spec.OutputOptions = {{"vcodec", "mpeg4"}};
        spec.Output = Out("refused.avi");
        const TJobResult result = RunJob(spec);
        EXPECT_NE(result.Error.find(c.Error), std::string::npos) << c.File << ": " << result.Error;
        EXPECT_FALSE(exists(spec.Output)) << c.File;
    }
}

// An audio-only output of a disc title reads its one audio stream: the pictures, the other audio track and
// the subpictures (even the one asked to be drawn into pictures) are dropped by the demuxer and never
// decoded.
TEST_F(TranscodeTest, AnAudioOnlyOutputDecodesOnlyItsAudio) {
    const std::string disc = std::string(QUINTOR_SAMPLE_DVD_DIR) + "/VIDEO_TS/VTS_01_1.VOB";
    // ffprobe lists the indices of the disc's subtitle streams one per line, and the first one is
    // asked to be burned in.
    const std::string subtitle = RunCommand(
        "ffprobe -v error -select_streams s -show_entries stream=index -of csv=p=0 " + Quoted(disc));
    ASSERT_FALSE(subtitle.empty());
    TJobSpec audioJob;
    audioJob.Inputs = {{disc, {{"burn_subtitle", subtitle.substr(0, subtitle.find('\n'))}}}};
    audioJob.OutputOptions = {{"vn", ""}, {"acodec", "libmp3lame"}};
    audioJob.Output = Out("audio.mp3");
    struct TSeen {
        AVMediaType Type;
        AVDiscard Discard;
        bool Decoded;
    };
    std::vector<TSeen> seen;
    audioJob.BeforeRun = [&seen](TCustomFFmpeg& job) {
        job.State.ProgressInterval = 0;
        job.State.OnProgress = [&seen, &job](const TProgressReport&) {
            // The streams are recorded only once, at the first progress report.
            if (!seen.empty()) return;
            for (const auto& ist : job.State.InputFiles[0]->Streams)
                seen.push_back({ist->St->codecpar->codec_type, ist->St->discard, ist->DecoderOpen});
        };
    };
    const TJobResult result = RunJob(audioJob);
    ASSERT_EQ(result.Error, "");
    EXPECT_TRUE(result.Finished);
    ASSERT_GE(seen.size(), 4u); // the picture, two audio tracks, a subtitle
    int decodedAudio = 0;
    for (const TSeen& s : seen) {
        if (s.Decoded) {
            EXPECT_EQ(s.Type, AVMEDIA_TYPE_AUDIO);
            EXPECT_NE(s.Discard, AVDISCARD_ALL);
            ++decodedAudio;
        } else {
            // A stream that is not decoded must have been discarded entirely, so the demuxer drops
            // its packets.
            EXPECT_EQ(s.Discard, AVDISCARD_ALL) << ff::av_get_media_type_string(s.Type);
        }
    }
    // Only the output's one audio stream is decoded; the other audio track is among the discarded
    // streams.
    EXPECT_EQ(decodedAudio, 1);
}

// --- releasing files ---

TEST_F(TranscodeTest, AnOutputIsCreatedWhenTheJobStartsAndKeptOnlyWhenItHoldsPictures) {
    // Set up and never run: no file.
    TCustomFFmpeg job;
    job.Reset();
    ASSERT_TRUE(job.OpenInput(Media("av.mpg")));
    // OpenOutput returns 1 here, and the file is not created until the job runs.
    ASSERT_EQ(job.OpenOutput(Out("never.mp4"), false), 1);
    EXPECT_FALSE(exists(Out("never.mp4")));
    job.ReleaseFiles();
    EXPECT_FALSE(exists(Out("never.mp4")));

    // A job that fails before it writes leaves an existing file of that name as it was.
    { std::ofstream(Out("old.mp4")) << "old"; }
    TJobSpec spec;
    spec.Inputs = {{Media("av.mpg"), {}}};
    // Stream 0.9 does not exist in av.mpg, so set-up fails and the existing three-byte file is
    // left as it was.
    spec.OutputOptions = {{"map", "0.9"}};
    spec.Output = Out("old.mp4");
    EXPECT_NE(RunJob(spec).Error, "");
    ASSERT_TRUE(exists(Out("old.mp4")));
    EXPECT_EQ(std::filesystem::file_size(Out("old.mp4")), 3u);

    // A run that writes no packet (a start past the end) leaves no header-only file; a written one stays.
    spec.Inputs = {{Media("av.mpg"), {{"ss", "100"}}}};
    spec.OutputOptions = {{"vcodec", "mpeg4"}};
    spec.Output = Out("nothing.mp4");
    // The result is not checked; only the absent file matters.
    RunJob(spec);
    EXPECT_FALSE(exists(Out("nothing.mp4")));
    spec.Inputs = {{Media("av.mpg"), {}}};
    spec.Output = Out("written.mp4");
    EXPECT_EQ(RunJob(spec).Error, "");
    EXPECT_GT(std::filesystem::file_size(Out("written.mp4")), 0u);
}

TEST_F(TranscodeTest, AnOutputThatCannotBeWrittenIsRefusedAtSetUp) {
    const struct {
        std::string Output;
        std::string Error;
    } cases[] = {
        {Out("missing-folder/a.mp4"), Out("missing-folder/a.mp4") + ": No such file or directory"},
        {Out("plain-file/a.mp4"), Out("plain-file/a.mp4") + ": Not a directory"},
    };
    { std::ofstream(Out("plain-file")) << "x"; }
    for (const auto& c : cases) {
        TCustomFFmpeg job;
        job.Reset();
        ASSERT_TRUE(job.OpenInput(Media("av.mpg")));
        // OpenOutput itself refuses both outputs, with the path and the system's error text.
        EXPECT_EQ(job.OpenOutput(c.Output, false), -1) << c.Output;
        EXPECT_EQ(job.LastErrorText(), c.Error);
    }
}

// --- DV: its frames need sound to the end of the picture ---

TEST_F(TranscodeTest, DvOutputsPadSoundThatEndsBeforeThePicture) {
    for (const char* target : {"ntsc-dv", "pal-dv"}) {
        TJobSpec spec;
        // The sound must be padded to the picture's length: both spans must agree within one 1/25
        // s picture plus a millisecond.
        spec.Inputs = {{Media("short_audio.mpg"), {}}};
        spec.OutputOptions = {{"target", target}};
        spec.Output = Out(std::string(target) + ".dv");
        const TJobResult result = RunJob(spec);
        EXPECT_EQ(result.Error, "") << target;
        EXPECT_TRUE(result.Finished) << target;
        const TProbed in = Probe(Media("short_audio.mpg"));
        const TProbed out = Probe(spec.Output);
        const TProbedStream* video = out.OfType("video");
        const TProbedStream* audio = out.OfType("audio");
        ASSERT_TRUE(video && audio && in.OfType("video")) << target;
        // The video span must match the source's, so the padding is added to the sound, not taken
        // from the picture.
        EXPECT_NEAR(video->Span(), in.OfType("video")->Span(), 1.0 / 25 + 1e-3) << target;
        EXPECT_NEAR(audio->Span(), video->Span(), 1.0 / 25 + 1e-3) << target;
    }
}

// --- ranges that hold nothing, and outputs that get nothing ---

TEST_F(TranscodeTest, NothingToConvertIsAFailureAndLeavesNoFile) {
    // Each case must fail with its text, not finish, and leave no file: a start past the end, a
    // length at or below 0, or an output that no packet reaches.
    const struct {
        const char* Name;
        std::vector<TOptionPair> InputOptions;
        std::vector<TOptionPair> OutputOptions;
        const char* Error;
    } cases[] = {
        {"StartPastTheEnd", {{"ss", "100"}}, {}, "Start 100 s is past the end of "},
        {"NegativeLength", {}, {{"t", "-5"}}, "The recording time -5 s is not above 0"},
        {"ZeroLength", {}, {{"t", "0"}}, "The recording time 0 s is not above 0"},
        {"NoPacketReachesTheOutput", {}, {{"an", ""}, {"vframes", "0"}}, "Nothing was written to "},
    };
    for (const auto& c : cases) {
        TJobSpec spec;
        spec.Inputs = {{Media("av.mpg"), c.InputOptions}};
        spec.OutputOptions = c.OutputOptions;
        spec.Output = Out(std::string(c.Name) + ".mp4");
        const TJobResult result = RunJob(spec);
        EXPECT_NE(result.Error.find(c.Error), std::string::npos) << c.Name << ": " << result.Error;
        EXPECT_FALSE(result.Finished) << c.Name;
        EXPECT_FALSE(exists(spec.Output)) << c.Name << ": a file without packets was left";
    }
}

TEST_F(TranscodeTest, AStopBeforeTheFirstPacketLeavesNoFile) {
    TJobSpec spec;
    spec.Inputs = {{Media("av.mpg"), {}}};
    spec.OutputOptions = {{"vcodec", "mpeg4"}};
    spec.Output = Out("stopped.mp4");
    // The stop is requested before the run starts, so the job ends without writing. This is not an
    // error, but no file may remain.
    spec.BeforeRun = [](TCustomFFmpeg& job) { job.State.BreakRequested = true; };
    const TJobResult result = RunJob(spec);
    EXPECT_EQ(result.Error, "");
    EXPECT_FALSE(result.Finished);
    EXPECT_FALSE(exists(spec.Output));
}

} // namespace
