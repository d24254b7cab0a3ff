/*
 * Detects the black bars of a title and caches the margins by source and title key. DetectCrop
 * checks the cache and the loaded libraries, then runs a TCropSampler. The sampler opens the input
 * and a decoder for the best video stream, seeks to 16 places spread over the title and decodes
 * the first undamaged key picture after each. Each distinct picture's luma, read in place or
 * converted to grey, is measured by MeasurePictureBars, and AgreedBars turns the measurements into
 * margins.
 */
#include "CropDetect.h"

#include "CropBars.h"
#include "FFmpegApi.h"
#include "FFmpegHolders.h"
#include "FFmpegLogger.h"
#include "FFmpegUtils.h"
#include "SourceRegistry.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int samplePoints = 16;
// The places sampled lie between these shares of the title: its first and last few percent (titles,
// credits, fades) are left out.
constexpr double firstPlace = 0.04;
constexpr double lastPlace = 0.96;
// Packets read after a seek before a place is given up: a few groups of pictures with their sound.
constexpr int packetsPerPlace = 600;

const TLibraryKind requiredLibraries[] = {lkAVCodec, lkAVFormat, lkAVUtil, lkSwScale};

struct TInputFree {
    void operator()(AVFormatContext* ctx) const { CloseInputFile(&ctx); }
};
using TInputPtr = std::unique_ptr<AVFormatContext, TInputFree>;

// Full range is taken for frames tagged JPEG range, for grey formats (one or two components) and
// for the J formats, whose range is full by definition; the rest use 16 to 235.
bool fullRange(const AVFrame* frame, const AVPixFmtDescriptor* d) {
    return frame->color_range == AVCOL_RANGE_JPEG || d->nb_components <= 2 ||
           (frame->format >= AV_PIX_FMT_YUVJ420P && frame->format <= AV_PIX_FMT_YUVJ444P) ||
           frame->format == AV_PIX_FMT_YUVJ411P || frame->format == AV_PIX_FMT_YUVJ440P;
}

// An 8-bit luma plane stored as the first plane, one byte a pixel.
bool directLuma(const AVPixFmtDescriptor* d) {
    // For example yuv420p and nv12 qualify, while yuyv422 (luma step 2) and any RGB format are
    // converted to grey first.
    constexpr uint64_t unfit =
        AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL;
    return !(d->flags & unfit) && d->nb_components >= 1 && d->comp[0].plane == 0 && d->comp[0].step == 1 &&
           d->comp[0].depth == 8 && d->comp[0].shift == 0 && d->comp[0].offset == 0;
}

// Seeks to places of one title's first video stream and decodes the first key picture after each.
class TCropSampler {
  public:
    explicit TCropSampler(std::string source) : source_(std::move(source)) {}

    TCropDetection Run() {
        TCropDetection result;
        if (!open(result.ErrorText)) return result;
        result.Ok = true;
        result.Width = dec_->width;
        result.Height = dec_->height;
        std::vector<TPictureBars> pictures;
        for (int i = 0; i < samplePoints; ++i) {
            // The centres of 16 equal slices of [0.04, 0.96]: the first at 0.06875, the last at
            // 0.93125.
            const double place = firstPlace + (lastPlace - firstPlace) * (i + 0.5) / samplePoints;
            if (!seek(place)) continue;
            TFramePtr picture = nextKeyPicture();
            // Pictures of another size than the decoder reported are left out, so every
            // measurement fits width x height.
            if (!picture || picture->width != result.Width || picture->height != result.Height) continue;
            // Places close together in a short title can meet the same picture; it is measured once.
            if (!seen_.insert({picture->pkt_pos, picture->best_effort_timestamp}).second) continue;
            // The first picture with a known sample aspect sets the aspect for the whole title.
            if (!displayAspect_) displayAspect_ = shownAspect(picture.get());
            pictures.push_back(measure(picture.get()));
        }
        result.Samples = static_cast<int>(pictures.size());
        for (const TPictureBars& picture : pictures)
            result.Votes += picture.Votes;
        result.Margins = AgreedBars(pictures, result.Width, result.Height, displayAspect_);
        return result;
    }

  private:
    bool open(std::string& error) {
        AVFormatContext* ctx = nullptr;
        int ret = OpenInputFile(&ctx, source_, nullptr, nullptr);
        if (ret < 0) {
            error = ErrorText(source_, ret);
            return false;
        }
        input_.reset(ctx);
        {
            std::lock_guard lock(CodecLock());
            ret = ff::avformat_find_stream_info(ctx, nullptr);
        }
        if (ret < 0) {
            error = ErrorText(source_, ret);
            return false;
        }
        const AVCodec* decoder = nullptr;
        video_ = ff::av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (video_ < 0 || !decoder) {
            error =
                source_ + ": " +
                (video_ == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video stream" : "no video stream");
            return false;
        }
        dec_.reset(ff::avcodec_alloc_context3(decoder));
        // frame_ and packet_ were allocated with the object and are checked here together with the
        // context.
        if (!dec_ || !frame_ || !packet_) {
            error = ErrorText(source_, AVERROR(ENOMEM));
            return false;
        }
        ret = ff::avcodec_parameters_to_context(dec_.get(), ctx->streams[video_]->codecpar);
        if (ret >= 0) {
            // With one thread a picture can come out right after its packet; frame threading would
            // delay output by several packets.
            dec_->thread_count = 1;
            // Pictures no other picture refers to are never the ones measured.
            dec_->skip_frame = AVDISCARD_NONREF;
            std::lock_guard lock(CodecLock());
            ret = ff::avcodec_open2(dec_.get(), decoder, nullptr);
        }
        if (ret < 0) {
            error = ErrorText(source_, ret);
            return false;
        }
        if (dec_->width <= 0 || dec_->height <= 0) {
            error = source_ + ": the video stream has no picture size";
            return false;
        }
        // Formats whose clocks may jump (program streams of discs) are sought by bytes, the rest by time.
        const int64_t size = ctx->pb ? ff::avio_size(ctx->pb) : -1;
        // Byte seeking needs a known size and a format that allows it; when neither bytes_ nor
        // duration_ is set, seek does nothing.
        const bool byBytes = !(ctx->iformat->flags & AVFMT_NO_BYTE_SEEK) && size > 0;
        if (byBytes && ((ctx->iformat->flags & AVFMT_TS_DISCONT) || ctx->duration <= 0))
            bytes_ = size;
        else if (ctx->duration > 0)
            duration_ = ctx->duration;
        return true;
    }

    // False when the place cannot be reached; without sizes or times the pictures are taken as they come.
    bool seek(double place) {
        AVFormatContext* ctx = input_.get();
        int ret = 0;
        if (bytes_ > 0) {
            // A share of the file's bytes: place 0.5 of 2,000,000,000 bytes seeks to byte
            // 1,000,000,000.
            ret = ff::av_seek_frame(ctx, -1, static_cast<int64_t>(place * static_cast<double>(bytes_)),
                                    AVSEEK_FLAG_BYTE);
        } else if (duration_ > 0) {
            const int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
            const int64_t target = start + static_cast<int64_t>(place * static_cast<double>(duration_));
            // Stream index -1 takes the target in AV_TIME_BASE units; backward aims at a key point
            // at or before it, and if that fails any point near it is accepted.
            ret = ff::av_seek_frame(ctx, -1, target, AVSEEK_FLAG_BACKWARD);
            if (ret < 0) ret = ff::av_seek_frame(ctx, -1, target, 0);
        } else {
            // Without a way to seek, each place takes the next key picture after the one before.
            return true;
        }
        if (ret < 0) return false;
        // Pictures buffered from before the seek must not come out for the new place.
        ff::avcodec_flush_buffers(dec_.get());
        return true;
    }

    // The first whole key picture decoded from the next key packet on; nullptr when none comes soon.
    TFramePtr nextKeyPicture() {
        // Video packets before the first key packet are not sent, as decoding cannot start from
        // them; after it every video packet is sent.
        bool keySeen = false;
        for (int packets = 0; packets < packetsPerPlace; ++packets) {
            if (ff::av_read_frame(input_.get(), packet_.get()) < 0) {
                // At the end of input the decoder is drained with a null packet, so pictures it
                // still holds can be returned.
                ff::avcodec_send_packet(dec_.get(), nullptr);
                return receiveKeyPicture();
            }
            const bool wanted =
                packet_->stream_index == video_ && (keySeen || (packet_->flags & AV_PKT_FLAG_KEY));
            if (wanted) {
                keySeen = true;
                ff::avcodec_send_packet(dec_.get(), packet_.get()); // a damaged packet is passed over
            }
            ff::av_packet_unref(packet_.get());
            if (!wanted) continue;
            if (TFramePtr picture = receiveKeyPicture()) return picture;
        }
        return nullptr;
    }

    TFramePtr receiveKeyPicture() {
        while (ff::avcodec_receive_frame(dec_.get(), frame_.get()) >= 0) {
            const bool key = frame_->key_frame || frame_->pict_type == AV_PICTURE_TYPE_I;
            // Only undamaged key pictures are kept; others are unreferenced and the loop reads on.
            if (key && !frame_->decode_error_flags && !(frame_->flags & AV_FRAME_FLAG_CORRUPT)) {
                TFramePtr picture(ff::av_frame_alloc());
                if (picture) ff::av_frame_move_ref(picture.get(), frame_.get());
                return picture;
            }
            ff::av_frame_unref(frame_.get());
        }
        return nullptr;
    }

    double shownAspect(AVFrame* picture) const {
        const AVRational sar =
            ff::av_guess_sample_aspect_ratio(input_.get(), input_->streams[video_], picture);
        if (sar.num <= 0 || sar.den <= 0) return 0.0;
        // The width as shown over the height: 720x576 with SAR 16:15 gives 720*16/15/576 = 1.333;
        // 0 when the ratio is unknown, which AgreedBars reads as square pixels.
        return static_cast<double>(picture->width) * sar.num / sar.den / picture->height;
    }

    TPictureBars measure(const AVFrame* picture) {
        const auto format = static_cast<AVPixelFormat>(picture->format);
        const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(format);
        if (!d) return {};
        TLumaPlane plane{picture->data[0], picture->width, picture->height, picture->linesize[0]};
        if (fullRange(picture, d)) {
            plane.Black = 0;
            plane.White = 255;
        }
        if (directLuma(d)) return MeasurePictureBars(plane);
        // Other formats are turned into grey first.
        scaler_.reset(ff::sws_getCachedContext(scaler_.release(), picture->width, picture->height, format,
                                               picture->width, picture->height, AV_PIX_FMT_GRAY8, SWS_POINT,
                                               nullptr, nullptr, nullptr));
        // A conversion context that cannot be made for this format leaves the picture unmeasured
        // and not voting.
        if (!scaler_) return {};
        // grey_ is reused across pictures and packed, one byte a pixel, matching the stride of
        // width given below.
        grey_.resize(static_cast<size_t>(picture->width) * picture->height);
        uint8_t* planes[4] = {grey_.data()};
        int strides[4] = {picture->width};
        ff::sws_scale(scaler_.get(), picture->data, picture->linesize, 0, picture->height, planes, strides);
        plane.Data = grey_.data();
        plane.Stride = picture->width;
        return MeasurePictureBars(plane);
    }

    std::string source_;
    TInputPtr input_;
    TCodecContextPtr dec_;
    TFramePtr frame_{ff::av_frame_alloc()};
    TPacketPtr packet_{ff::av_packet_alloc()};
    TSwsPtr scaler_;
    std::vector<uint8_t> grey_;
    int video_ = -1;
    int64_t bytes_ = 0;
    int64_t duration_ = 0;
    double displayAspect_ = 0.0;
    std::set<std::pair<int64_t, int64_t>> seen_;
};

// Results by source and title key, shared by all callers under cacheLock.
std::mutex cacheLock;
std::map<std::string, TCropDetection> cache;

} // namespace

TCropDetection DetectCrop(const std::string& source, const std::string& titleKey) {
    const std::string key = source + '\n' + titleKey;
    // An empty title key neither reads nor fills the cache.
    if (!titleKey.empty()) {
        std::lock_guard guard(cacheLock);
        if (const auto found = cache.find(key); found != cache.end()) {
            TCropDetection kept = found->second;
            // Only the returned copy is marked Cached; the stored entry stays unmarked.
            kept.Cached = true;
            return kept;
        }
    }
    // Libraries are checked after the cache, so a cached result is returned even when they are not
    // loaded.
    for (TLibraryKind kind : requiredLibraries)
        if (!FFLoader().LibLoaded(kind)) {
            TCropDetection failed;
            failed.ErrorText = "The codec libraries are not loaded.";
            return failed;
        }
    TCropDetection result = TCropSampler(source).Run();
    if (result.Ok)
        FFLogger()->LogFmt(nullptr, llVerbose,
                           "%s: crop %d,%d,%d,%d (top, left, bottom, right) from %d pictures, %d voting",
                           source.c_str(), result.Margins.Top, result.Margins.Left, result.Margins.Bottom,
                           result.Margins.Right, result.Samples, result.Votes);
    // Failed detections are not cached, so a later call tries again.
    if (result.Ok && !titleKey.empty()) {
        std::lock_guard guard(cacheLock);
        // The sampler runs without cacheLock, so two callers with the same key may both sample;
        // emplace keeps whichever entry was stored first.
        cache.emplace(key, result);
    }
    return result;
}

void ForgetCropDetections() {
    std::lock_guard guard(cacheLock);
    cache.clear();
}
