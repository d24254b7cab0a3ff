#include "VideoDecoder.h"

#include "FFPlay.h"
#include "FFmpegLogger.h"
#include "PlayerClock.h"
#include "PlayerCore.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int64_t NoFaultValue = std::numeric_limits<int64_t>::min();

enum TGetResult { grAborted = -1, grNothing = 0, grPicture = 1 };

void flushDecoder(TPlayback& pb) {
    ff::avcodec_flush_buffers(pb.VideoCodec.get());
    pb.DecoderDrained = false;
    pb.DrainRequested = false;
    std::unique_lock lock(pb.PictQLock);
    for (TVideoPicture& vp : pb.PictQ)
        vp.TargetClock = 0;
    pb.PictQCond.wait(lock, [&] { return pb.PictQSize == 0 || pb.VideoQ.Aborted(); });
    pb.VideoCurrentPos = -1;
    pb.LastDtsForFaultDetection = NoFaultValue;
    pb.LastPtsForFaultDetection = NoFaultValue;
    pb.FrameLastPts = static_cast<double>(AV_NOPTS_VALUE);
    pb.FrameLastDelay = 0;
    pb.FrameTimer = ff::av_gettime() / 1000000.0;
    pb.SkipFrames = 1;
    pb.SkipFramesIndex = 0;
    pb.VideoFlushed = true;
}

// The decoded frame's time stamp by the fault-detection rule, and whether it is shown or skipped.
TGetResult takePicture(TPlayback& pb, AVFrame* frame, int64_t& pts) {
    const int64_t dts = frame->pkt_dts;
    const int64_t reordered = frame->pts;
    if (dts != AV_NOPTS_VALUE) {
        if (dts <= pb.LastDtsForFaultDetection) ++pb.FaultyDts;
        pb.LastDtsForFaultDetection = dts;
    }
    if (reordered != AV_NOPTS_VALUE) {
        if (reordered <= pb.LastPtsForFaultDetection) ++pb.FaultyPts;
        pb.LastPtsForFaultDetection = reordered;
    }
    const int reorder = pb.Core.Options.DecoderReorderPts;
    if (reordered != AV_NOPTS_VALUE &&
        (reorder == 1 || (reorder == -1 && pb.FaultyPts < pb.FaultyDts) || dts == AV_NOPTS_VALUE))
        pts = reordered;
    else if (dts != AV_NOPTS_VALUE)
        pts = dts;
    else
        pts = 0;

    std::lock_guard lock(pb.PictQLock);
    pb.SkipFramesIndex += 1;
    if (pb.SkipFramesIndex >= pb.SkipFrames) {
        pb.SkipFramesIndex -= std::max(pb.SkipFrames, 1.0f);
        return grPicture;
    }
    ++pb.SkippedPictures;
    return grNothing;
}

// One step of decoding: a picture to show, nothing (flushed, skipped, or more input needed), or the end.
TGetResult getVideoFrame(TPlayback& pb, AVFrame* frame, AVPacket* pkt, int64_t& pts) {
    AVCodecContext* ctx = pb.VideoCodec.get();
    if (!pb.DecoderDrained) {
        const int ret = ff::avcodec_receive_frame(ctx, frame);
        if (ret >= 0) return takePicture(pb, frame, pts);
        if (ret == AVERROR_EOF) pb.DecoderDrained = true;
    }
    ff::av_packet_unref(pkt);
    if (pb.VideoQ.Get(pkt, true) < 0) return grAborted;
    if (IsFlushPacket(pkt)) {
        flushDecoder(pb);
        return grNothing;
    }
    const bool endOfInput = !pkt->data && pkt->size == 0;
    if (endOfInput) {
        if (!pb.DrainRequested) {
            pb.DrainRequested = true;
            ff::avcodec_send_packet(ctx, nullptr);
            return grNothing;
        }
        // Nothing more comes out: the end is reached.
        if (pb.DecoderDrained && !pb.EndReported) pb.Core.PositionUpdate(pb);
        return grNothing;
    }
    if (pb.DrainRequested) {
        ff::avcodec_flush_buffers(ctx);
        pb.DrainRequested = false;
        pb.DecoderDrained = false;
    }
    ff::avcodec_send_packet(ctx, pkt);
    return grNothing;
}

// Seconds one picture lasts, from the frame rate and the picture's repeat count.
double frameDelay(const TPlayback& pb, const AVFrame* frame) {
    AVRational rate = pb.VideoCodec->framerate;
    if (rate.num <= 0 || rate.den <= 0) rate = pb.StreamFrameRate;
    double delay = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
    delay += frame->repeat_pict * (delay * 0.5);
    return delay;
}

bool copyIntoOverlay(TPlayback& pb, const AVFrame* frame, TVideoPicture& vp) {
    const bool planar420 = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
    if (planar420 && frame->width >= vp.Width && frame->height >= vp.Height) {
        const uint8_t* src[4] = {frame->data[0], frame->data[1], frame->data[2], nullptr};
        const int srcLines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], 0};
        uint8_t* dst[4] = {vp.Planes[0], vp.Planes[1], vp.Planes[2], nullptr};
        int dstLines[4] = {vp.Pitches[0], vp.Pitches[1], vp.Pitches[2], 0};
        ff::av_image_copy(dst, dstLines, src, srcLines, AV_PIX_FMT_YUV420P, vp.Width, vp.Height);
        return true;
    }
    pb.ImgConvert = ff::sws_getCachedContext(
        pb.ImgConvert, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), vp.Width,
        vp.Height, AV_PIX_FMT_YUV420P, pb.Core.Options.SwsFlags, nullptr, nullptr, nullptr);
    if (!pb.ImgConvert) return false;
    uint8_t* dst[4] = {vp.Planes[0], vp.Planes[1], vp.Planes[2], nullptr};
    const int dstLines[4] = {vp.Pitches[0], vp.Pitches[1], vp.Pitches[2], 0};
    ff::sws_scale(pb.ImgConvert, frame->data, frame->linesize, 0, frame->height, dst, dstLines);
    return true;
}

int queuePicture(TPlayback& pb, const AVFrame* frame, double pts, int64_t pos) {
    std::unique_lock lock(pb.PictQLock);
    if (pb.PictQSize >= VideoPictureQueueSize && !pb.RefreshPending)
        pb.SkipFrames = std::max(0.95f, pb.SkipFrames * 0.95f);
    pb.PictQCond.wait(lock, [&] { return pb.PictQSize < VideoPictureQueueSize || pb.VideoQ.Aborted(); });
    if (pb.VideoQ.Aborted()) return -1;
    TVideoPicture& vp = pb.PictQ[pb.PictQWIndex];
    // The picture on screen is about to be replaced in its slot: a redraw must not show the new one early.
    if (pb.LastShownIndex == pb.PictQWIndex) pb.LastShownIndex = -1;
    pb.OutputWidth = frame->width & ~1;
    pb.OutputHeight = frame->height & ~1;
    if (!vp.HasOverlay() || vp.Width != pb.OutputWidth || vp.Height != pb.OutputHeight) {
        vp.Allocated = false;
        pb.Session.Events->Push(peAllocatePicture);
        pb.PictQCond.wait(lock, [&] { return vp.Allocated || pb.VideoQ.Aborted(); });
        if (pb.VideoQ.Aborted()) return -1;
    }
    lock.unlock();
    {
        std::lock_guard overlay(vp.OverlayLock);
        if (vp.HasOverlay() && copyIntoOverlay(pb, frame, vp)) {
            vp.SubtitleBlended = false;
            pb.Core.RunHook(pb, frame, vp, pts);
        }
    }
    lock.lock();
    vp.Pts = pts;
    vp.Pos = pos;
    vp.SampleAspectRatio =
        frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : pb.StreamSampleAspect;
    pb.PictQWIndex = (pb.PictQWIndex + 1) % VideoPictureQueueSize;
    vp.TargetClock = ComputeTargetTime(pb, vp.Pts);
    ++pb.PictQSize;
    return 0;
}

int outputPicture(TPlayback& pb, const AVFrame* frame, double pts, int64_t pos) {
    {
        std::lock_guard lock(pb.PictQLock);
        if (pts != 0)
            pb.VideoClockValue = pts;
        else
            pts = pb.VideoClockValue;
        pb.VideoClockValue += frameDelay(pb, frame);
    }
    return queuePicture(pb, frame, pts, pos);
}

} // namespace

void VideoThread(TPlayback& pb) {
    TPlayerCore& core = pb.Core;
    TFramePtr frame(ff::av_frame_alloc());
    TPacketPtr pkt(ff::av_packet_alloc());
    if (!frame || !pkt) return;
    for (;;) {
        while (pb.Paused && !pb.VideoQ.Aborted() && !pb.PausedAtSeek && !pb.OpenPausedCounter)
            std::this_thread::sleep_for(10ms);
        int64_t pts = 0;
        const TGetResult got = getVideoFrame(pb, frame.get(), pkt.get(), pts);
        if (got == grAborted) break;
        if (got == grNothing) continue;
        if (pb.AfterSeek && pb.VideoFlushed) {
            pb.AfterSeek = false;
            pb.PausedAtSeek = false;
        }
        const double time = StreamSeconds(pb.VideoSt, pts);
        const int ret = outputPicture(pb, frame.get(), time, frame->pkt_pos);
        ff::av_frame_unref(frame.get());
        if (ret < 0) break;
        core.PictureAfterSeekShown.Set();
        pb.EndReported = false;
        if (core.SeekInProgress && !pb.SeekRequest) core.SeekInProgress = false;
        if (pb.OpenPausedCounter) {
            if (pb.OpenPausedCounter > 1) {
                pb.OpenPausedCounter = 0;
                core.ReportState(pb.Session, psPause);
            } else {
                ++pb.OpenPausedCounter;
            }
        }
    }
}
