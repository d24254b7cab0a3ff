/*
 * Keeps a job's option state and its generic option holders in step. Construction and Reset
 * rebuild the defaults, and the holders are created only once the converter libraries are loaded,
 * either there or on first use through Sets. The flag optionSetsCreated_ records whether
 * OptionSets holds live holders, so they are freed once, by ResetOptions or the destructor.
 * SetPrivateOption tests an option the generic holders lack by setting it on a throwaway encoder
 * or muxer context, and stores the accepted pair for stream or output creation to apply later.
 */
#include "CustomFFmpeg.h"

#include "FFmpegLoader.h"

#include <memory>

TCustomFFmpeg::TCustomFFmpeg() {
    ResetOptions();
}

TCustomFFmpeg::~TCustomFFmpeg() {
    // Frees only holders that were created; a job whose libraries never loaded has none.
    if (optionSetsCreated_) FreeOptionSets(OptionSets);
}

void TCustomFFmpeg::Reset() {
    // Files are closed before the option state they were opened with goes back to its defaults.
    ReleaseFiles();
    ResetOptions();
}

void TCustomFFmpeg::ResetOptions() {
    Options = TOptionState{};
    // The old holders go before the flag is cleared, so a second Reset cannot free them twice.
    if (optionSetsCreated_) FreeOptionSets(OptionSets);
    optionSetsCreated_ = false;
    // Without the libraries the holders are left for Sets to create on first need.
    if (FFLoader().LibsLoaded(ConverterLibraries)) {
        // Built with the default scaler flags that the assignment above just restored.
        CreateOptionSets(OptionSets, Options.SwsFlags);
        optionSetsCreated_ = true;
    }
    TotalDuration = -1;
    NbInputFiles = 0;
    NbOutputFiles = 0;
    RequestedNewStreams.clear();
    lastErrorText_.clear();
}

TOptionSets& TCustomFFmpeg::Sets() {
    if (!optionSetsCreated_) {
        if (!FFLoader().LibsLoaded(ConverterLibraries))
            throw FFmpegException("The codec libraries are not loaded");
        CreateOptionSets(OptionSets, Options.SwsFlags);
        optionSetsCreated_ = true;
    }
    return OptionSets;
}

// The base class only queues the value for the frame-hook chain and always succeeds.
bool TCustomFFmpeg::AddFrameHook(const std::string& Args) {
    Options.FrameHookRequests.push_back(Args);
    return true;
}

namespace {

struct TFormatContextFree {
    void operator()(AVFormatContext* p) const { ff::avformat_free_context(p); }
};

// AV_OPT_SEARCH_FAKE_OBJ lets av_opt_find search a class pointer without an allocated object; a
// null class means no private options, so the answer is false without a lookup.
bool hasOption(const AVClass* const* fakeObject, const std::string& name) {
    return *fakeObject && ff::av_opt_find(const_cast<const AVClass**>(fakeObject), name.c_str(), nullptr, 0,
                                          AV_OPT_SEARCH_FAKE_OBJ);
}

void logRefused(const std::string& name, const std::string& value) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(),
               name.c_str());
}

} // namespace

bool TCustomFFmpeg::SetPrivateOption(const std::string& name, const std::string& value,
                                     const std::vector<std::string>& encoders, bool tryMuxer, bool* known) {
    // Called for its exception alone: nothing below runs without the libraries.
    Sets(); // the libraries must be there
    if (known) *known = false;
    if (name.empty() || value.empty()) return false;
    // The first encoder that has the option decides; later names are not tried, even after a
    // refusal.
    for (const std::string& encoderName : encoders) {
        if (encoderName.empty()) continue;
        const AVCodec* codec = ff::avcodec_find_encoder_by_name(encoderName.c_str());
        if (!codec || !hasOption(&codec->priv_class, name)) continue;
        if (known) *known = true;
        // Tried on a context of that encoder, never opened.
        AVCodecContext* context = ff::avcodec_alloc_context3(codec);
        if (!context) throw FFmpegException("avcodec_alloc_context3 failed");
        // A context without private data counts as not knowing the option, so it is refused.
        const int result = context->priv_data
                               ? ff::av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0)
                               : AVERROR_OPTION_NOT_FOUND;
        // The context is freed before the result is tested, so both paths release it.
        ff::avcodec_free_context(&context);
        if (result < 0) {
            logRefused(name, value);
            return false;
        }
        // Any kind other than video or audio is filed under Subtitle.
        TStreamKindOptions* kind = codec->type == AVMEDIA_TYPE_VIDEO   ? &Options.Video
                                   : codec->type == AVMEDIA_TYPE_AUDIO ? &Options.Audio
                                                                       : &Options.Subtitle;
        kind->CodecOptions.emplace_back(name, value);
        return true;
    }
    // The muxer is tried only when asked and a format was requested earlier.
    if (!tryMuxer || Options.LastAskedFormat.empty()) return false;
    const AVOutputFormat* format = ff::av_guess_format(Options.LastAskedFormat.c_str(), nullptr, nullptr);
    if (!format || !hasOption(&format->priv_class, name)) return false;
    if (known) *known = true;
    AVFormatContext* raw = nullptr;
    if (ff::avformat_alloc_output_context2(&raw, format, nullptr, nullptr) < 0 || !raw)
        throw FFmpegException("avformat_alloc_context failed");
    // The owner frees the context on every return below.
    std::unique_ptr<AVFormatContext, TFormatContextFree> context(raw);
    const int result = context->priv_data ? ff::av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0)
                                          : AVERROR_OPTION_NOT_FOUND;
    if (result < 0) {
        logRefused(name, value);
        return false;
    }
    Options.FormatOptions.emplace_back(name, value);
    return true;
}
