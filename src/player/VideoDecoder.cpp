/*
 * Decodes one video stream on its own thread: run waits while paused, decode moves packets from
 * the queue into the codec and frames out of it, and takePicture picks each frame's time stamp.
 * outputPicture then stamps the picture, waits for a free slot, deinterlaces the frame, copies or
 * scales it into the slot's YUV420P planes, runs the host's hook and publishes the slot with its
 * aspect ratio and the audio clock. Flush packets reset the codec, the picture queue and the fault
 * counters. Stop aborts both queues before joining the thread, and the thread is joined only when
 * it is joinable.
 */
#include "VideoDecoder.h"

#include "Deinterlace.h"
#include "PacketQueue.h"
#include "PlaybackControl.h"
#include "PlaybackHost.h"

#include <cmath>
#include <limits>

namespace {

// Starting from the smallest value means the first stamp after a flush is never counted as a
// fault.
constexpr int64_t NoFaultValue = std::numeric_limits<int64_t>::min();

} // namespace

// The picture queue takes the start time in seconds; for example, 2500000 µs becomes 2.5.
TVideoDecoder::TVideoDecoder(TPlaybackHost& host, TPlaybackControl& control, TPacketQueue& packets,
                             int64_t startTime, bool dropLate, TVideoDecoderLinks links)
    : host_(host), control_(control), packets_(packets), startTime_(startTime), links_(std::move(links)),
      pictures_(control, dropLate, links_.RefreshPending, startTime / 1000000.0) {}

TVideoDecoder::~TVideoDecoder() {
    Stop();
}

void TVideoDecoder::Start(AVStream* stream, TCodecContextPtr codec, AVRational sampleAspectRatio,
                          AVRational frameRate) {
    stream_ = stream;
    codec_ = std::move(codec);
    sampleAspectRatio_ = sampleAspectRatio;
    frameRate_ = frameRate;
    pictures_.SetOutputSize(codec_->width, codec_->height);
    // The thread starts only after every field it reads has been set.
    thread_ = std::thread(&TVideoDecoder::run, this);
}

void TVideoDecoder::Stop() {
    // Both aborts come before the join so that run leaves a blocking packet Get or slot wait; the
    // codec is freed only after the thread has ended.
    packets_.Abort();
    pictures_.Abort();
    if (thread_.joinable()) thread_.join();
    codec_.reset();
}

void TVideoDecoder::flush(int64_t seek) {
    ff::avcodec_flush_buffers(codec_.get());
    drained_ = false;
    drainRequested_ = false;
    pictures_.Flush();
    lastDts_ = NoFaultValue;
    lastPts_ = NoFaultValue;
    // The seek target travels in the flush packet's pos field.
    control_.VideoFlushedAt(seek);
}

// The decoded frame's time stamp by the fault-detection rule, and whether it is shown or skipped.
TVideoDecoder::TGetResult TVideoDecoder::takePicture(AVFrame* frame, int64_t& pts) {
    const int64_t dts = frame->pkt_dts;
    const int64_t reordered = frame->pts;
    if (dts != AV_NOPTS_VALUE) {
        // A stamp that does not increase counts as a fault; the counters pick which stamp to
        // trust.
        if (dts <= lastDts_) ++faultyDts_;
        lastDts_ = dts;
    }
    if (reordered != AV_NOPTS_VALUE) {
        if (reordered <= lastPts_) ++faultyPts_;
        lastPts_ = reordered;
    }
    const int reorder = host_.Options().DecoderReorderPts;
    // Mode 1 always uses frame pts when present; mode -1 uses it when it has fewer faults, for
    // example 0 against 3 for dts. Equal counts fall back to dts, and with neither stamp the
    // result is 0.
    if (reordered != AV_NOPTS_VALUE &&
        (reorder == 1 || (reorder == -1 && faultyPts_ < faultyDts_) || dts == AV_NOPTS_VALUE))
        pts = reordered;
    else if (dts != AV_NOPTS_VALUE)
        pts = dts;
    else
        pts = 0;
    // When CountPicture returns false, the picture is skipped.
    return pictures_.CountPicture() ? grPicture : grNothing;
}

// One step of decoding: a picture to show, nothing (flushed, skipped, or more input needed), or the end.
TVideoDecoder::TGetResult TVideoDecoder::decode(AVFrame* frame, AVPacket* pkt, int64_t& pts) {
    AVCodecContext* ctx = codec_.get();
    if (!drained_) {
        // Frames are taken before more input is fed; any failure other than end of stream falls
        // through to read a packet.
        const int ret = ff::avcodec_receive_frame(ctx, frame);
        if (ret >= 0) return takePicture(frame, pts);
        if (ret == AVERROR_EOF) drained_ = true;
    }
    ff::av_packet_unref(pkt);
    // A blocking read; a negative result means the queue was aborted.
    if (packets_.Get(pkt, true) < 0) return grAborted;
    if (IsFlushPacket(pkt)) {
        flush(pkt->pos);
        return grNothing;
    }
    // The first empty packet starts draining; a later one, once the codec is drained, signals the
    // end unless the end was already reported.
    const bool endOfInput = !pkt->data && pkt->size == 0;
    if (endOfInput) {
        if (!drainRequested_) {
            drainRequested_ = true;
            ff::avcodec_send_packet(ctx, nullptr);
            return grNothing;
        }
        // Nothing more comes out: the end is reached.
        if (drained_ && !control_.EndReported()) links_.EndOfInput();
        return grNothing;
    }
    // New data after draining requires a flush before the codec accepts input again.
    if (drainRequested_) {
        ff::avcodec_flush_buffers(ctx);
        drainRequested_ = false;
        drained_ = false;
    }
    ff::avcodec_send_packet(ctx, pkt);
    return grNothing;
}

// Seconds one picture lasts, from the frame rate and the picture's repeat count.
double TVideoDecoder::frameDuration(const AVFrame* frame) const {
    // At 25 fps a picture lasts 0.04 s, and repeat_pict 1 makes it 0.06 s; with no known rate,
    // 0.04 s is used.
    AVRational rate = codec_->framerate;
    if (rate.num <= 0 || rate.den <= 0) rate = frameRate_;
    double delay = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
    delay += frame->repeat_pict * (delay * 0.5);
    return delay;
}

const AVFrame* TVideoDecoder::deinterlace(const AVFrame* frame) {
    if (!frame->interlaced_frame) return frame;
    AVFrame* out = deinterlaced_.get();
    // The output buffer is reallocated only when the size or format changes; if any step fails,
    // the interlaced frame is shown as it is.
    if (!out || out->width != frame->width || out->height != frame->height || out->format != frame->format) {
        deinterlaced_.reset(ff::av_frame_alloc());
        out = deinterlaced_.get();
        if (!out) return frame;
        out->width = frame->width;
        out->height = frame->height;
        out->format = frame->format;
        if (ff::av_frame_get_buffer(out, 0) < 0) {
            deinterlaced_.reset();
            return frame;
        }
    }
    if (!DeinterlacePicture(out->data, out->linesize, frame->data, frame->linesize, frame->format,
                            frame->width, frame->height))
        return frame;
    return out;
}

bool TVideoDecoder::writePicture(const AVFrame* frame, TVideoPicture& slot) {
    uint8_t* dst[4] = {slot.Planes[0], slot.Planes[1], slot.Planes[2], nullptr};
    int dstLines[4] = {slot.Pitches[0], slot.Pitches[1], slot.Pitches[2], 0};
    const bool planar420 = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
    // Same-format frames at least as large as the slot are copied directly and cropped to the
    // slot's size; everything else is scaled with a cached context.
    if (planar420 && frame->width >= slot.Width && frame->height >= slot.Height) {
        const uint8_t* src[4] = {frame->data[0], frame->data[1], frame->data[2], nullptr};
        const int srcLines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], 0};
        ff::av_image_copy(dst, dstLines, src, srcLines, AV_PIX_FMT_YUV420P, slot.Width, slot.Height);
        return true;
    }
    convert_.reset(ff::sws_getCachedContext(
        convert_.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        slot.Width, slot.Height, AV_PIX_FMT_YUV420P, host_.Options().SwsFlags, nullptr, nullptr, nullptr));
    if (!convert_) return false;
    ff::sws_scale(convert_.get(), frame->data, frame->linesize, 0, frame->height, dst, dstLines);
    return true;
}

bool TVideoDecoder::outputPicture(const AVFrame* frame, double pts) {
    // WaitForSlot blocks and returns null once the queue is aborted.
    pts = pictures_.StampPicture(pts, frameDuration(frame));
    TVideoPicture* slot = pictures_.WaitForSlot(frame->width, frame->height, links_.RequestAllocation);
    if (!slot) return false;
    {
        // The overlay lock covers both the write and the hook; SubtitleBlended is cleared so that
        // a subtitle is blended again into the new content.
        std::lock_guard overlay(slot->OverlayLock);
        const AVFrame* shown = deinterlace(frame);
        if (slot->HasOverlay() && writePicture(shown, *slot)) {
            slot->SubtitleBlended = false;
            // The hook gets microseconds from the start: pts 12.5 with startTime 2500000 gives
            // 10000000.
            host_.RunHook(shown, *slot, std::llround(pts * 1000000.0) - startTime_);
        }
    }
    // The stream's shape comes first: for a disc title it is the one the title set states.
    const AVRational sampleAspectRatio = stream_->sample_aspect_ratio.num > 0 ? stream_->sample_aspect_ratio
                                         : frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio
                                                                              : sampleAspectRatio_;
    pictures_.Publish(*slot, pts, frame->pkt_pos, sampleAspectRatio, links_.AudioClock());
    return true;
}

void TVideoDecoder::run() {
    TFramePtr frame(ff::av_frame_alloc());
    TPacketPtr pkt(ff::av_packet_alloc());
    // The thread ends at once if either allocation fails.
    if (!frame || !pkt) return;
    for (;;) {
        // A false return means playback is ending.
        if (!control_.WaitWhilePaused(true, true)) break;
        int64_t pts = 0;
        const TGetResult got = decode(frame.get(), pkt.get(), pts);
        if (got == grAborted) break;
        if (got == grNothing) continue;
        control_.PictureAfterFlush();
        const bool queued = outputPicture(frame.get(), pts * av_q2d(stream_->time_base));
        ff::av_frame_unref(frame.get());
        if (!queued) break;
        control_.SetPictureAfterSeek(true);
        control_.SetEndReported(false);
        // While the open-paused counter is set, each picture advances it; starting from 1, the
        // second picture clears it and reports psPause.
        if (const int counter = control_.OpenPausedCounter()) {
            if (counter > 1) {
                control_.SetOpenPausedCounter(0);
                host_.ReportState(psPause);
            } else {
                control_.SetOpenPausedCounter(counter + 1);
            }
        }
    }
}
