/*
 * Builds and runs one libavfilter graph for a video stream. The graph goes from a buffer source,
 * through optional field matching or deinterlacing, cropping, scaling and the user's filter text,
 * to a buffersink held to one pixel format. Build frees any earlier graph first and must come
 * before Push, Pull and the Output queries, which all use the source and sink contexts it sets.
 * Any set-up failure is raised as FFmpegException starting "Error opening filters".
 */
#include "VideoFilterChain.h"

#include "FFmpegException.h"
#include "ThreadName.h"

#include <cstdio>
#include <cstring>

namespace {

std::string errorString(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff::av_strerror(code, text, sizeof text);
    return text;
}

// An empty reason gives the bare message; it is used where an allocation failed.
[[noreturn]] void fail(const std::string& reason) {
    if (reason.empty()) throw FFmpegException("Error opening filters!");
    throw FFmpegException("Error opening filters: " + reason);
}

// Text beyond 255 characters is cut off by snprintf.
std::string format(const char* fmt, auto... args) {
    char text[256];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

AVFilterContext* createFilter(AVFilterGraph* graph, const char* filterName, const char* name,
                              const std::string& args) {
    const AVFilter* filter = ff::avfilter_get_by_name(filterName);
    if (!filter) fail(std::string("no filter \"") + filterName + "\"");
    AVFilterContext* ctx = nullptr;
    // Empty args are passed as nullptr, so the filter keeps its defaults.
    int ret = ff::avfilter_graph_create_filter(&ctx, filter, name, args.empty() ? nullptr : args.c_str(),
                                               nullptr, graph);
    if (ret < 0) fail(std::string(filterName) + " " + args + ": " + errorString(ret));
    return ctx;
}

// Each filter in this chain has one input and one output, so pad 0 is always linked to pad 0.
void link(AVFilterContext* from, AVFilterContext* to) {
    int ret = ff::avfilter_link(from, 0, to, 0);
    if (ret < 0) fail("link: " + errorString(ret));
}

} // namespace

void TVideoFilterChain::Build(const TVideoFilterParams& p) {
    Free();
    const TThreadName name("qd-filter-lib"); // the graph's slice threads
    graph_.reset(ff::avfilter_graph_alloc());
    if (!graph_) fail("");
    AVFilterGraph* graph = graph_.get();
    graph->nb_threads = p.Threads;
    // These flags are used for the scalers the graph inserts by itself during format negotiation,
    // not only for the explicit scale filter.
    graph->scale_sws_opts = ff::av_strdup(format("flags=0x%X", p.ScalerFlags).c_str());

    // An invalid sample aspect becomes 0/1, which the buffer source reads as unknown.
    AVRational sar = p.SampleAspect.num > 0 && p.SampleAspect.den > 0 ? p.SampleAspect : AVRational{0, 1};
    std::string sourceArgs =
        format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", p.InWidth, p.InHeight,
               static_cast<int>(p.InFormat), p.TimeBase.num, p.TimeBase.den, sar.num, sar.den);
    if (p.FrameRate.num > 0 && p.FrameRate.den > 0)
        sourceArgs += format(":frame_rate=%d/%d", p.FrameRate.num, p.FrameRate.den);
    source_ = createFilter(graph, "buffer", "src", sourceArgs);
    sink_ = createFilter(graph, "buffersink", "out", "");
    // Only the bytes of the one output format are set, so the sink accepts just p.OutFormat and
    // the graph must convert to it.
    const AVPixelFormat formats[] = {p.OutFormat, AV_PIX_FMT_NONE};
    int ret = ff::av_opt_set_bin(sink_, "pix_fmts", reinterpret_cast<const uint8_t*>(formats),
                                 sizeof formats[0], AV_OPT_SEARCH_CHILDREN);
    if (ret < 0) fail("pix_fmts: " + errorString(ret));

    AVFilterContext* last = source_;
    auto append = [&](const char* filterName, const char* name, const std::string& args) {
        AVFilterContext* next = createFilter(graph, filterName, name, args);
        link(last, next);
        last = next;
    };
    // The order the title's motion was found in; else each picture's own flag.
    const char* parity = !p.OrderKnown ? "auto" : p.TopFieldFirst ? "tff" : "bff";
    // Inverse telecine: fieldmatch rebuilds whole frames from fields, the deinterlacer only
    // touches frames still flagged interlaced, and decimate drops the duplicate in each cycle.
    // When the order is unknown and TopFieldFirst is false, fieldmatch gets "bff".
    if (p.Motion == mfInverseTelecine) {
        append("fieldmatch", "fieldmatch", format("order=%s:mchroma=0", p.TopFieldFirst ? "tff" : "bff"));
        if (p.Deinterlacer)
            append(p.Deinterlacer, "deinterlace",
                   format("mode=send_frame:parity=%s:deint=interlaced", parity));
        append("decimate", "decimate", "chroma=0");
    } else if (p.Deinterlacer && p.Motion != mfNone) {
        // send_field gives one picture per field and doubles the rate; "all" deinterlaces every
        // picture, "interlaced" only those flagged.
        append(p.Deinterlacer, "deinterlace",
               format("mode=%s:parity=%s:deint=%s", p.FieldRate ? "send_field" : "send_frame", parity,
                      p.Motion == mfDeinterlaceAll ? "all" : "interlaced"));
    }
    // For example, 720x576 with left and right bands of 8 gives a 704x576 crop.
    const int cropWidth = p.InWidth - p.LeftBand - p.RightBand;
    const int cropHeight = p.InHeight - p.TopBand - p.BottomBand;
    if (p.TopBand || p.BottomBand || p.LeftBand || p.RightBand) {
        AVFilterContext* crop =
            createFilter(graph, "crop", "crop",
                         format("x=%d:y=%d:w=%d:h=%d", p.LeftBand, p.TopBand, cropWidth, cropHeight));
        link(last, crop);
        last = crop;
    }
    // Scaling is added only when the target differs from the cropped size; 704x576 to 720x576 adds
    // it.
    if (p.OutWidth != cropWidth || p.OutHeight != cropHeight) {
        AVFilterContext* scale = createFilter(
            graph, "scale", "scale", format("w=%d:h=%d:flags=0x%X", p.OutWidth, p.OutHeight, p.ScalerFlags));
        link(last, scale);
        last = scale;
    }

    if (!p.UserText.empty()) {
        TFilterInOutPtr outputs(ff::avfilter_inout_alloc());
        TFilterInOutPtr inputs(ff::avfilter_inout_alloc());
        if (!outputs || !inputs) fail("");
        outputs->name = ff::av_strdup("in");
        outputs->filter_ctx = last;
        outputs->pad_idx = 0;
        inputs->name = ff::av_strdup("out");
        inputs->filter_ctx = sink_;
        inputs->pad_idx = 0;
        // Ownership passes to the parser, which may rewrite both lists; whatever is left is freed
        // afterwards, whether or not parsing succeeded.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        ret = ff::avfilter_graph_parse_ptr(graph, p.UserText.c_str(), &in, &out, nullptr);
        ff::avfilter_inout_free(&in);
        ff::avfilter_inout_free(&out);
        if (ret < 0) fail(p.UserText + ": " + errorString(ret));
    } else {
        link(last, sink_);
    }
    // Configuration negotiates formats and sizes; link sizes are only known after it.
    ret = ff::avfilter_graph_config(graph, nullptr);
    if (ret < 0) fail(errorString(ret));
}

int TVideoFilterChain::OutputWidth() const {
    return ff::av_buffersink_get_w(sink_);
}

int TVideoFilterChain::OutputHeight() const {
    return ff::av_buffersink_get_h(sink_);
}

AVRational TVideoFilterChain::OutputTimeBase() const {
    return ff::av_buffersink_get_time_base(sink_);
}

AVRational TVideoFilterChain::OutputSampleAspect() const {
    return ff::av_buffersink_get_sample_aspect_ratio(sink_);
}

// Also finds scalers inserted during configuration; false when no graph is built.
bool TVideoFilterChain::ScalesDownVertically() const {
    const AVFilterGraph* graph = graph_.get();
    for (unsigned i = 0; graph && i < graph->nb_filters; ++i) {
        const AVFilterContext* f = graph->filters[i];
        if (std::strcmp(f->filter->name, "scale") != 0 || f->nb_inputs < 1 || f->nb_outputs < 1) continue;
        if (f->outputs[0]->h < f->inputs[0]->h) return true;
    }
    return false;
}

const char* TVideoFilterChain::BetterDeinterlacer() {
    // bwdif is preferred over yadif; nullptr when neither is available in the library.
    for (const char* name : {"bwdif", "yadif"})
        if (ff::avfilter_get_by_name(name)) return name;
    return nullptr;
}

int TVideoFilterChain::Push(AVFrame* frame) {
    // KEEP_REF leaves the caller's frame intact; the source takes its own reference.
    return ff::av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

bool TVideoFilterChain::Pull(AVFrame* out) {
    ff::av_frame_unref(out);
    // False on any negative result, including no frame ready yet and end of stream.
    return ff::av_buffersink_get_frame(sink_, out) >= 0;
}

void TVideoFilterChain::Free() {
    // Resetting the graph frees its filter contexts, so the source and sink pointers are cleared
    // with it.
    graph_.reset();
    source_ = nullptr;
    sink_ = nullptr;
}
