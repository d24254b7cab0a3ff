// The cost of drawing a subtitle into the picture: converts an input whose subtitle is on screen nearly
// all the time to FLV and to H.264, each once plainly and once with the subtitle burned in, and prints
// the processor time of both and the extra as a ratio; then the drawing alone (the picture copied out of
// the decoder's buffer and the subtitle blended into it) per picture, as a ratio to the plain conversion.
//
//   burnin_bench INPUT SUBTITLE_STREAM [RUNS]

#include "CustomFFmpeg.h"
#include "FFmpegHolders.h"
#include "FFmpegLogger.h"
#include "SourceRegistry.h"
#include "SubtitleBurnIn.h"

#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Processor seconds of this thread so far.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Processor seconds of the whole process so far (the codecs' own threads included).
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TConversion {
    const char* Name;
    std::vector<TOptionPair> Options;
    const char* Extension;
};

// Processor seconds of one conversion.
double convert(const std::string& input, const std::string& burn, const TConversion& c) {
    TCustomFFmpeg job;
    job.Reset();
    const std::string output =
        (std::filesystem::temp_directory_path() / (std::string("quintor_burnin_bench") + c.Extension))
            .string();
    const double start = processorSeconds();
    try {
        if (!burn.empty()) job.ParseOption("burn_subtitle", burn);
        if (!job.OpenInput(input)) throw FFmpegException(job.LastErrorText());
        for (const auto& [name, value] : c.Options)
            job.ParseOption(name, value);
        if (job.OpenOutput(output, false) < 0) throw FFmpegException(job.LastErrorText());
        job.Transcode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::exit(1);
    }
    job.ReleaseFiles();
    std::filesystem::remove(output);
    return processorSeconds() - start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The first picture and the first subtitle of the input, decoded, and the number of its pictures.
bool firstPictureAndSubtitle(const std::string& input, int subtitleStream, AVFrame* picture, AVSubtitle& sub,
                             double& pictures) {
    AVFormatContext* ctx = nullptr;
    if (OpenInputFile(&ctx, input, nullptr, nullptr) < 0 || ff::avformat_find_stream_info(ctx, nullptr) < 0)
        return false;
    const int videoStream = ff::av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoStream >= 0)
        pictures = static_cast<double>(ctx->duration) / AV_TIME_BASE *
                   av_q2d(ctx->streams[videoStream]->avg_frame_rate);
    TCodecContextPtr decoders[2];
    const int streams[2] = {videoStream, subtitleStream};
    for (int k = 0; k < 2; ++k) {
        if (streams[k] < 0 || streams[k] >= static_cast<int>(ctx->nb_streams)) return false;
        const AVCodecParameters* par = ctx->streams[streams[k]]->codecpar;
        decoders[k].reset(ff::avcodec_alloc_context3(ff::avcodec_find_decoder(par->codec_id)));
        if (!decoders[k] || ff::avcodec_parameters_to_context(decoders[k].get(), par) < 0 ||
            ff::avcodec_open2(decoders[k].get(), nullptr, nullptr) < 0)
            return false;
    }
    TPacketPtr pkt(ff::av_packet_alloc());
    bool gotPicture = false, gotSubtitle = false;
    while ((!gotPicture || !gotSubtitle) && ff::av_read_frame(ctx, pkt.get()) >= 0) {
        if (pkt->stream_index == videoStream && !gotPicture) {
            ff::avcodec_send_packet(decoders[0].get(), pkt.get());
            gotPicture = ff::avcodec_receive_frame(decoders[0].get(), picture) >= 0;
        } else if (pkt->stream_index == subtitleStream && !gotSubtitle) {
            int got = 0;
            ff::avcodec_decode_subtitle2(decoders[1].get(), &sub, &got, pkt.get());
            gotSubtitle = got != 0 && sub.num_rects > 0;
        }
        ff::av_packet_unref(pkt.get());
    }
    CloseInputFile(&ctx);
    return gotPicture && gotSubtitle;
}

// Seconds per picture of the drawing alone: the picture is shared (as decoders keep theirs), so each
// drawing copies it first.
double drawingSeconds(const std::string& input, int subtitleStream, double& inputPictures) {
    TFramePtr decoded(ff::av_frame_alloc());
    AVSubtitle sub{};
    if (!firstPictureAndSubtitle(input, subtitleStream, decoded.get(), sub, inputPictures)) {
        std::fprintf(stderr, "cannot decode a picture and a subtitle of %s\n", input.c_str());
        std::exit(1);
    }
    TSubtitleBurnIn burnIn;
    burnIn.Add(sub, TSubpictureTimes{0, INT64_MAX});
    TFramePtr picture(ff::av_frame_alloc());
    constexpr int pictures = 2000;
    const double start = threadSeconds();
    for (int i = 0; i < pictures; ++i) {
        ff::av_frame_ref(picture.get(), decoded.get());
        burnIn.Draw(picture.get(), 0);
        ff::av_frame_unref(picture.get());
    }
    return (threadSeconds() - start) / pictures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: burnin_bench INPUT SUBTITLE_STREAM [RUNS]\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::string stream = argv[2];
    const int runs = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 3;
    if (!FFLoader().LoadLibs(ConverterLibraries)) {
        std::fprintf(stderr, "%s\n", FFLoader().LastErrorText().c_str());
        return 1;
    }
    FFLogger()->SetLogLevel(llQuiet);
    const TConversion conversions[] = {
        {"FLV 320x240",
         {{"vcodec", "flv"},
          {"b", "800000"},
          {"s", "320x240"},
          {"acodec", "libmp3lame"},
          {"ab", "128000"},
          {"ar", "44100"}},
         ".flv"},
        {"H.264 640x480",
         {{"vcodec", "libx264"},
          {"b", "1500000"},
          {"s", "640x480"},
          {"acodec", "aac"},
          {"ab", "128000"},
          {"ar", "44100"}},
         ".mp4"},
    };
    std::printf("processor seconds, median of %d runs\n", runs);
    std::printf("  %-14s %10s %10s %8s\n", "output", "plain", "burned in", "extra");
    double cheapest = 0;
    for (const TConversion& c : conversions) {
        std::vector<double> plain, burned;
        for (int i = 0; i < runs; ++i) {
            plain.push_back(convert(input, "", c));
            burned.push_back(convert(input, stream, c));
        }
        const double p = median(plain), b = median(burned);
        if (cheapest == 0 || p < cheapest) cheapest = p;
        std::printf("  %-14s %10.2f %10.2f %7.1f%%\n", c.Name, p, b, (b - p) * 100 / p);
    }
    double pictures = 0;
    const double drawing = drawingSeconds(input, std::atoi(stream.c_str()), pictures);
    std::printf("drawing alone: %.3f ms per picture, %.1f%% of the cheapest plain conversion when every "
                "picture has a subtitle\n",
                drawing * 1000, drawing * pictures * 100 / cheapest);
    return 0;
}
