/*
 * Decodes the chosen video stream with a decoder of its own over the part to convert, and
 * classifies what it sees. A part that is short or of unknown length is read as one stretch from
 * Start; a longer one is read as StretchCount stretches spread evenly over it. TMotionProbe opens
 * the decoder when it is built. Run chooses the stretches, readStretch seeks and feeds packets
 * from the stream's first key packet, and receive tallies each picture's header flags and passes
 * the picture through a TInterlaceDetector, whose idet verdicts land in the same counts. endPiece
 * classifies the counts every PiecePictures pictures and at each stretch's end; Run then combines
 * the kinds and settles the coded rate and the field order.
 */
#include "MotionProbe.h"

#include "FFmpegException.h"
#include "FFmpegHolders.h"
#include "FFmpegUtils.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// A part this long is read whole from its start; a longer one in stretches spread over it.
constexpr int64_t WholePart = 12 * int64_t{AV_TIME_BASE};
// Five stretches, each a fifth of the part long, each starting a fifth further on.
constexpr int StretchCount = 5;
// Picture cap when the whole part is read as one stretch.
constexpr int WholePictures = 400;
// Picture cap of each of the spread stretches.
constexpr int StretchPictures = 72;
// Packets of every stream count here, so a stretch also ends when the stream's pictures are sparse
// or never reach the cap or the stretch's end time.
constexpr int MaxPacketsPerStretch = 6000;
// Pictures classified together: a stretch may hold film and video, told apart piece by piece.
constexpr int PiecePictures = 36;

// The buffer starts zeroed, so the text is terminated even when av_strerror writes nothing into
// it.
std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff::av_strerror(code, text, sizeof text);
    return text;
}

// Every setup failure in this file ends here; read errors do not come through here and instead end
// the probe quietly.
[[noreturn]] void fail(const std::string& what, int code) {
    throw FFmpegException("Cannot analyse the motion: " + what + ": " + errorText(code));
}

// The libraries' interlace detection over the pictures of one stretch.
class TInterlaceDetector {
  public:
    // Builds buffer, then idet, then buffersink, on one thread. The source is described by the
    // stretch's first picture, and an unset aspect (numerator 0 or less) is given as 1/1. The size
    // and format are kept so that Push can turn away pictures that no longer match. Any failing
    // step throws through fail.
    void Open(const AVFrame* first, AVRational timeBase) {
        graph_.reset(ff::avfilter_graph_alloc());
        if (!graph_) fail("filter graph", AVERROR(ENOMEM));
        graph_->nb_threads = 1;
        const AVRational sar =
            first->sample_aspect_ratio.num > 0 ? first->sample_aspect_ratio : AVRational{1, 1};
        const std::string args =
            FormatText("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", first->width,
                       first->height, first->format, timeBase.num, timeBase.den, sar.num, sar.den);
        source_ = create("buffer", "src", args.c_str());
        AVFilterContext* idet = create("idet", "idet", nullptr);
        sink_ = create("buffersink", "out", nullptr);
        int ret = ff::avfilter_link(source_, 0, idet, 0);
        if (ret >= 0) ret = ff::avfilter_link(idet, 0, sink_, 0);
        if (ret >= 0) ret = ff::avfilter_graph_config(graph_.get(), nullptr);
        if (ret < 0) fail("idet", ret);
        width_ = first->width;
        height_ = first->height;
        format_ = first->format;
    }
    bool Opened() const { return graph_ != nullptr; }
    // False when the picture does not fit the graph (its size or format changed).
    bool Push(AVFrame* frame) {
        if (frame && (frame->width != width_ || frame->height != height_ || frame->format != format_))
            return false;
        return ff::av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
    }
    // Pulls every picture the graph has ready and stops at the first negative return (nothing
    // ready yet, or the end). For each picture, idet's single-frame verdict tff or bff counts as
    // combed, tff also counts as top first, progressive counts as progressive, and a repeated top
    // or bottom field counts as a repeated field. An undetermined or missing verdict counts
    // nothing.
    void Drain(TMotionCounts& counts, AVFrame* scratch) {
        while (ff::av_buffersink_get_frame(sink_, scratch) >= 0) {
            const char* single = value(scratch, "lavfi.idet.single.current_frame");
            const char* repeated = value(scratch, "lavfi.idet.repeated.current_frame");
            if (std::strcmp(single, "tff") == 0 || std::strcmp(single, "bff") == 0) ++counts.Combed;
            if (std::strcmp(single, "tff") == 0) ++counts.CombedTopFirst;
            if (std::strcmp(single, "progressive") == 0) ++counts.Progressive;
            if (std::strcmp(repeated, "top") == 0 || std::strcmp(repeated, "bottom") == 0)
                ++counts.RepeatedFields;
            ff::av_frame_unref(scratch);
        }
    }

  private:
    AVFilterContext* create(const char* filterName, const char* name, const char* args) {
        const AVFilter* filter = ff::avfilter_get_by_name(filterName);
        if (!filter) fail(std::string("no filter \"") + filterName + "\"", AVERROR_FILTER_NOT_FOUND);
        AVFilterContext* ctx = nullptr;
        const int ret = ff::avfilter_graph_create_filter(&ctx, filter, name, args, nullptr, graph_.get());
        if (ret < 0) fail(filterName, ret);
        return ctx;
    }
    // Never returns null: a missing key reads as an empty text, which matches none of Drain's
    // comparisons.
    static const char* value(const AVFrame* frame, const char* key) {
        const AVDictionaryEntry* e = ff::av_dict_get(frame->metadata, key, nullptr, 0);
        return e && e->value ? e->value : "";
    }

    TFilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int format_ = -1;
};

class TMotionProbe {
  public:
    // Keeps a reference to the parameters, so they must outlive the probe. Allocation failures
    // throw before the decoder is opened.
    explicit TMotionProbe(const TMotionProbeParams& p) : p_(p), st_(p.Ctx->streams[p.StreamIndex]) {
        packet_.reset(ff::av_packet_alloc());
        frame_.reset(ff::av_frame_alloc());
        scratch_.reset(ff::av_frame_alloc());
        if (!packet_ || !frame_ || !scratch_) fail("pictures", AVERROR(ENOMEM));
        openDecoder();
    }

    // Without a given Length, the part runs from Start to the file's end. Example: duration 60 s,
    // start_time 2 s and Start 2 s give 60 s, which is above WholePart, so five 12 s stretches
    // start at 2, 14, 26, 38 and 50 s, each with up to 72 pictures. An unknown duration leaves 0,
    // which gives one WholePart stretch of up to 400 pictures.
    TMotionDecision Run() {
        int64_t length = p_.Length;
        const AVFormatContext* ctx = p_.Ctx;
        if (length <= 0 && ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
            const int64_t origin = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
            length = std::max<int64_t>(ctx->duration - (p_.Start - origin), 0);
        }
        if (length <= 0 || length <= WholePart) {
            // The first stretch seeks only when the file is not already positioned at Start.
            readStretch(p_.Start, length > 0 ? length : WholePart, WholePictures, !p_.AtStart);
        } else {
            for (int i = 0; i < StretchCount; ++i) {
                const int64_t begin = p_.Start + length / StretchCount * i;
                readStretch(begin, length / StretchCount, StretchPictures, i > 0 || !p_.AtStart);
                // A failed read or seek ends the probe; the stretches left are skipped and the
                // counts so far are kept.
                if (ended_) break;
            }
        }
        decision_.Kind = CombineMotion(kinds_);
        // The decoder's frame rate when both of its terms are positive, else the stream's average
        // rate when it is positive, else the stream's r_frame_rate as it is.
        decision_.CodedRate = dec_->framerate.num > 0 && dec_->framerate.den > 0 ? dec_->framerate
                              : st_->avg_frame_rate.num > 0                      ? st_->avg_frame_rate
                                                                                 : st_->r_frame_rate;
        // The field order as the pictures are flagged; where none is flagged interlaced (encoders that
        // code woven fields as progressive pictures), as the combs show it.
        const TMotionCounts& c = decision_.Counts;
        // Flags decide by majority, with ties going to top first. Otherwise the combs decide: top
        // first when at least half of the combed pictures were top first, e.g. 5 of 10. With no
        // flags and no combs, 0 >= 0 gives top first.
        decision_.TopFieldFirst =
            topFirst_ + bottomFirst_ > 0 ? topFirst_ >= bottomFirst_ : 2 * c.CombedTopFirst >= c.Combed;
        return decision_;
    }

  private:
    // pkt_timebase tells the decoder which time base the stream's packets use, and receive
    // rescales from that same base. avcodec_open2 runs while the mutex from CodecLock() is held.
    void openDecoder() {
        const AVCodec* codec = ff::avcodec_find_decoder(st_->codecpar->codec_id);
        if (!codec) fail("no decoder", AVERROR_DECODER_NOT_FOUND);
        dec_.reset(ff::avcodec_alloc_context3(codec));
        if (!dec_) fail("decoder", AVERROR(ENOMEM));
        int ret = ff::avcodec_parameters_to_context(dec_.get(), st_->codecpar);
        if (ret < 0) fail("decoder", ret);
        dec_->pkt_timebase = st_->time_base;
        dec_->thread_count = p_.Threads;
        {
            std::lock_guard lock(CodecLock());
            ret = ff::avcodec_open2(dec_.get(), codec, nullptr);
        }
        if (ret < 0) fail("decoder", ret);
    }

    // Reads pictures from begin (microseconds) until the stretch's length or picture count is reached,
    // classifying them piece by piece.
    void readStretch(int64_t begin, int64_t length, int maxPictures, bool seek) {
        // Stream -1 makes begin count in AV_TIME_BASE units, and BACKWARD asks for a key point at
        // or before it. Flushing drops what the decoder held from before the jump.
        if (seek) {
            if (ff::av_seek_frame(p_.Ctx, -1, begin, AVSEEK_FLAG_BACKWARD) < 0) {
                ended_ = true;
                return;
            }
            ff::avcodec_flush_buffers(dec_.get());
        }
        TMotionCounts counts;
        // Each stretch gets a new detector, so idet never compares pictures across a jump; the
        // detector opens on the stretch's first picture.
        TInterlaceDetector detector;
        pictures_ = 0;
        const int64_t end = begin + length;
        bool keySeen = false;
        bool done = false;
        for (int packets = 0; !done && packets < MaxPacketsPerStretch; ++packets) {
            const int ret = ff::av_read_frame(p_.Ctx, packet_.get());
            // End of input or a read error: the decoder is drained with a null packet and its last
            // pictures are counted. It is then flushed so that it accepts packets again.
            if (ret < 0) {
                ended_ = true;
                ff::avcodec_send_packet(dec_.get(), nullptr);
                receive(counts, detector, end, maxPictures);
                ff::avcodec_flush_buffers(dec_.get());
                break;
            }
            const bool ours = packet_->stream_index == p_.StreamIndex;
            // Packets of the stream that come before its first key packet are skipped, so decoding
            // starts where it can; once a key packet is seen, every later packet of the stream is
            // sent.
            if (ours && !keySeen) keySeen = packet_->flags & AV_PKT_FLAG_KEY;
            if (ours && keySeen) {
                // A refused packet is dropped. receive runs after every accepted packet, so the
                // decoder's output never piles up.
                if (ff::avcodec_send_packet(dec_.get(), packet_.get()) >= 0)
                    done = receive(counts, detector, end, maxPictures);
            }
            ff::av_packet_unref(packet_.get());
        }
        // A null push flushes idet, so the pictures it still holds reach this stretch's counts.
        if (detector.Opened()) {
            detector.Push(nullptr);
            detector.Drain(counts, scratch_.get());
        }
        // The remaining pictures form a last piece, even when it is part-filled or empty.
        endPiece(counts);
        ++decision_.Stretches;
    }

    // Classifies one piece, adds its counts to the totals and starts the next piece from zero.
    void endPiece(TMotionCounts& counts) {
        kinds_.push_back(ClassifyMotion(counts));
        decision_.Counts += counts;
        counts = TMotionCounts{};
    }

    // Takes the decoded pictures; true once the stretch has what it needs.
    bool receive(TMotionCounts& counts, TInterlaceDetector& detector, int64_t end, int maxPictures) {
        bool done = false;
        while (ff::avcodec_receive_frame(dec_.get(), frame_.get()) >= 0) {
            AVFrame* f = frame_.get();
            const int64_t ts = f->best_effort_timestamp;
            if (done ||
                (ts != AV_NOPTS_VALUE && ff::av_rescale_q(ts, st_->time_base, AV_TIME_BASE_Q) >= end)) {
                done = true;
                ff::av_frame_unref(f);
                continue;
            }
            ++counts.Pictures;
            if (f->repeat_pict > 0) ++counts.RepeatFlagged;
            // The field-order tallies span all stretches, because topFirst_ and bottomFirst_ are
            // never reset.
            if (f->interlaced_frame) {
                ++counts.InterlaceFlagged;
                ++(f->top_field_first ? topFirst_ : bottomFirst_);
            }
            if (!detector.Opened()) detector.Open(f, st_->time_base);
            // A picture of another size or format is left out of idet, but its flags still count.
            if (detector.Push(f)) detector.Drain(counts, scratch_.get());
            ff::av_frame_unref(f);
            // The cap counts the pictures of the whole stretch across its pieces. A 72-picture
            // stretch closes two full pieces here, and its end then adds a last piece with no
            // pictures of its own.
            done = ++pictures_ >= maxPictures;
            if (counts.Pictures >= PiecePictures) endPiece(counts);
        }
        return done;
    }

    const TMotionProbeParams& p_;
    AVStream* st_;
    TCodecContextPtr dec_;
    TPacketPtr packet_;
    TFramePtr frame_;
    TFramePtr scratch_;
    TMotionDecision decision_;
    std::vector<TMotionKind> kinds_; // of each piece read
    int pictures_ = 0;               // read in the current stretch
    int topFirst_ = 0;
    int bottomFirst_ = 0;
    bool ended_ = false;
};

} // namespace

// A missing context, or an index outside the streams, gives the default decision without reading
// anything.
TMotionDecision ProbeMotion(const TMotionProbeParams& params) {
    if (!params.Ctx || params.StreamIndex < 0 ||
        params.StreamIndex >= static_cast<int>(params.Ctx->nb_streams))
        return {};
    TMotionProbe probe(params);
    return probe.Run();
}
