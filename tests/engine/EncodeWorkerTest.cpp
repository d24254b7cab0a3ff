// Encoders on threads of their own: the same bytes and the same live pictures as encoding on the job's
// thread, a stop in the middle that leaves whole pictures, and an encoder failure reported once.
#include "EncodeWorker.h"
#include "TranscodeTestSupport.h"

#include <fstream>
#include <iterator>

namespace {

using namespace transcode_test;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A job that notes every live picture: its time and a sum of its first plane.
class TPreviewJob : public TCustomFFmpeg {
  public:
    std::vector<std::pair<int64_t, uint64_t>> Shown;
    void PreviewFrame(const AVFrame* picture, int64_t pts) override {
        uint64_t sum = 0;
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x)
                sum = sum * 31 + picture->data[0][y * picture->linesize[0] + x];
        Shown.emplace_back(pts, sum);
    }
};

struct TSameOutputCase {
    const char* Name;
    std::vector<TInputSpec> Inputs;
    std::vector<TOptionPair> OutputOptions;
    const char* Output;
    bool Join;
};

void PrintTo(const TSameOutputCase& c, std::ostream* os) {
    *os << c.Name;
}

std::string disc() {
    return std::string(QUINTOR_SAMPLE_DVD_DIR) + "/VIDEO_TS/VTS_01_1.VOB";
}

const std::vector<TSameOutputCase> sameOutputCases = {
    // scaled, fewer pictures per second (picked before scaling), MP3 resampled
    {"FlvScaledAndThinned",
     {{Media("av.mpg"), {}}},
     {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ar", "44100"}, {"s", "160x120"}, {"r", "10"}},
     "out.flv",
     false},
    // more pictures per second than the source: duplicated pictures; louder sound
    {"Mpeg2DuplicatedAndLouder",
     {{Media("av.mpg"), {}}},
     {{"f", "vob"}, {"vcodec", "mpeg2video"}, {"acodec", "ac3"}, {"r", "50"}, {"vol", "512"}},
     "out.vob",
     false},
    // cropped, with sound that starts late filled up with silence
    {"Mp4CroppedWithAudioSync",
     {{Media("late_audio.mkv"), {}}},
     {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"croptop", "16"}, {"cropleft", "8"}, {"async", "1"}},
     "out.mp4",
     false},
    // copied sound written between encoded pictures
    {"EncodedVideoCopiedAudio",
     {{Media("long.mpg"), {}}},
     {{"vcodec", "mpeg4"}, {"acodec", "copy"}},
     "out.avi",
     false},
    // subtitles encoded on the job's thread between the encoders' output
    {"DiscWithSubtitles",
     {{disc(), {}}},
     {{"f", "mpegts"}, {"vcodec", "mpeg2video"}, {"acodec", "mp2"}, {"scodec", "dvbsub"}},
     "out.ts",
     false},
    {"Joined",
     {{Media("av.mpg"), {}}, {Media("av2.mpg"), {}}},
     {{"vcodec", "mpeg4"}, {"acodec", "aac"}},
     "joined.mp4",
     true},
};

class EncodeWorkerTest : public TranscodeTest, public ::testing::WithParamInterface<TSameOutputCase> {};

TEST_P(EncodeWorkerTest, GivesTheSameBytesAndLivePicturesAsTheJobThread) {
    const TSameOutputCase& c = GetParam();
    std::string bytes[2];
    std::vector<std::pair<int64_t, uint64_t>> shown[2];
    int frames[2] = {};
    for (int threads = 0; threads < 2; ++threads) {
        TJobSpec spec;
        spec.Inputs = c.Inputs;
        spec.OutputOptions = c.OutputOptions;
        spec.Output = Out(std::to_string(threads) + c.Output);
        spec.Join = c.Join;
        spec.BeforeRun = [threads](TCustomFFmpeg& job) {
            job.State.EncoderThreads = threads == 1;
            job.State.PreviewFlags = 2;
        };
        TPreviewJob job;
        const TJobResult result = RunJobOn(job, spec);
        ASSERT_EQ(result.Error, "") << threads;
        ASSERT_TRUE(result.Finished);
        ASSERT_FALSE(result.Reports.empty());
        frames[threads] = result.Reports.back().FrameNumber;
        bytes[threads] = fileBytes(spec.Output);
        shown[threads] = std::move(job.Shown);
    }
    ASSERT_FALSE(bytes[0].empty());
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the outputs differ";
    EXPECT_FALSE(shown[0].empty());
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(frames[0], frames[1]);
}

INSTANTIATE_TEST_SUITE_P(Outputs, EncodeWorkerTest, ::testing::ValuesIn(sameOutputCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A stop while the encoders still hold pictures: what they hold is written, and the file decodes to the
// end without a damaged picture.
TEST_F(TranscodeTest, StopWithEncoderThreadsLeavesWholePictures) {
    TJobSpec spec;
    spec.Inputs = {{Media("long.mpg"), {}}};
    spec.OutputOptions = {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ar", "44100"}};
    spec.Output = Out("out.flv");
    int lastFrame = -1;
    spec.BeforeRun = [&lastFrame](TCustomFFmpeg& job) {
        job.State.ProgressInterval = 0;
        job.State.OnProgress = [&job, &lastFrame](const TProgressReport& r) {
            lastFrame = r.FrameNumber;
            if (r.FrameNumber >= 40) job.State.BreakRequested = true;
        };
    };
    const TJobResult result = RunJob(spec);
    ASSERT_EQ(result.Error, "");
    EXPECT_FALSE(result.Finished);
    const TProgramResult decoded = RunProgram("ffmpeg -nostdin -v error -i " + Quoted(spec.Output) + " -f null -");
    EXPECT_EQ(decoded.Err, "");
    const std::string counts = RunCommand("ffprobe -v error -count_frames -count_packets -select_streams v "
                                          "-show_entries stream=nb_read_frames,nb_read_packets -of csv=p=0 " +
                                          Quoted(spec.Output));
    const auto comma = counts.find(',');
    ASSERT_NE(comma, std::string::npos) << counts;
    const int pictures = std::atoi(counts.c_str());
    EXPECT_GE(pictures, 40);
    EXPECT_EQ(pictures, std::atoi(counts.c_str() + comma + 1));
    EXPECT_EQ(lastFrame, pictures);
}

// An encoder that refuses a frame: its result carries the failure, the results before it are whole, and
// the ones after it carry nothing, on a thread of its own as on the caller's.
TEST_F(TranscodeTest, EncoderFailureIsInTheResultOfItsFrameOnly) {
    for (const bool threaded : {false, true}) {
        const AVCodec* codec = ff::avcodec_find_encoder(AV_CODEC_ID_MP2);
        ASSERT_TRUE(codec);
        TCodecContextPtr enc(ff::avcodec_alloc_context3(codec));
        enc->sample_rate = 48000;
        enc->sample_fmt = AV_SAMPLE_FMT_S16;
        enc->bit_rate = 128000;
        enc->time_base = AVRational{1, 48000};
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        ASSERT_EQ(ff::av_channel_layout_copy(&enc->ch_layout, &stereo), 0);
        ASSERT_EQ(ff::avcodec_open2(enc.get(), codec, nullptr), 0);
        TEncodeWorker worker(enc.get(), nullptr, threaded);
        // Frames of the encoder's size, one too large for it, and another of its size.
        const int sizes[] = {enc->frame_size, enc->frame_size, enc->frame_size * 2, enc->frame_size};
        int64_t pts = 0;
        for (const int samples : sizes) {
            TEncodeTask task;
            task.Frame.reset(ff::av_frame_alloc());
            AVFrame* f = task.Frame.get();
            f->nb_samples = samples;
            f->format = enc->sample_fmt;
            f->sample_rate = enc->sample_rate;
            ASSERT_EQ(ff::av_channel_layout_copy(&f->ch_layout, &enc->ch_layout), 0);
            ASSERT_EQ(ff::av_frame_get_buffer(f, 0), 0);
            ff::av_samples_set_silence(f->extended_data, 0, samples, 2, enc->sample_fmt);
            f->pts = pts;
            pts += samples;
            worker.Submit(std::move(task));
        }
        std::vector<std::string> errors;
        int packets = 0;
        for (size_t i = 0; i < std::size(sizes); ++i) {
            const auto result = worker.Take();
            errors.push_back(result->Error);
            if (i < 2) packets += static_cast<int>(result->Packets.size());
            else EXPECT_TRUE(result->Packets.empty()) << i;
        }
        EXPECT_EQ(errors, (std::vector<std::string>{"", "", "Audio encoding failed", ""})) << threaded;
        EXPECT_EQ(packets, 2) << threaded;
    }
}

} // namespace
