#include "VideoDisplay.h"

#include "FFPlay.h"
#include "FFmpegLogger.h"
#include "PlayerClock.h"
#include "PlayerCore.h"
#include "SubpictureBlend.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr int DefaultWidth = 640;
constexpr int DefaultHeight = 480;
constexpr double LateDropMargin = 0.5;
constexpr double SkipGrowth = 1.05;
constexpr int WaveformSearch = 1000;
constexpr uint32_t Black = 0x000000;
constexpr uint32_t White = 0xffffff;

int roundEven(double value) {
    return static_cast<int>(std::lround(value)) & ~1;
}

void advanceReadIndex(TPlayback& pb) {
    pb.PictQRIndex = (pb.PictQRIndex + 1) % VideoPictureQueueSize;
    --pb.PictQSize;
    pb.PictQCond.notify_all();
}

// The subpicture to show with a picture of time pts; nullptr when none (the caller holds the subpicture
// lock).
TSubPicture* dueSubpicture(TPlayback& pb, double pts) {
    if (!pb.SubtitleSt || pb.SubpQSize == 0) return nullptr;
    TSubPicture& sp = pb.SubpQ[pb.SubpQRIndex];
    return pts >= sp.Pts + sp.Sub.start_display_time / 1000.0 ? &sp : nullptr;
}

// Subpictures whose time is over are freed (the caller holds the subpicture lock).
void retireSubpictures(TPlayback& pb, double pts) {
    if (pb.SubtitleStreamChanged) {
        while (pb.SubpQSize > 0) {
            ff::avsubtitle_free(&pb.SubpQ[pb.SubpQRIndex].Sub);
            pb.SubpQRIndex = (pb.SubpQRIndex + 1) % SubpictureQueueSize;
            --pb.SubpQSize;
        }
        pb.SubtitleStreamChanged = false;
        pb.SubpQCond.notify_all();
        return;
    }
    while (pb.SubpQSize > 0) {
        TSubPicture& sp = pb.SubpQ[pb.SubpQRIndex];
        const TSubPicture* next =
            pb.SubpQSize > 1 ? &pb.SubpQ[(pb.SubpQRIndex + 1) % SubpictureQueueSize] : nullptr;
        const bool over = pts > sp.Pts + sp.Sub.end_display_time / 1000.0 ||
                          (next && pts > next->Pts + next->Sub.start_display_time / 1000.0);
        if (!over) break;
        ff::avsubtitle_free(&sp.Sub);
        pb.SubpQRIndex = (pb.SubpQRIndex + 1) % SubpictureQueueSize;
        --pb.SubpQSize;
        pb.SubpQCond.notify_all();
    }
}

// Blends the due subpicture into the picture and hands it to the display; the caller holds vp.OverlayLock,
// and pts and the sample aspect ratio are the picture's, read under the queue lock.
void drawPicture(TPlayback& pb, TVideoPicture& vp, double pts, AVRational sampleAspectRatio) {
    if (!vp.HasOverlay()) return;
    {
        std::lock_guard subpictures(pb.SubpQLock);
        if (TSubPicture* sp = dueSubpicture(pb, pts); sp && !vp.SubtitleBlended) {
            BlendSubpicture(vp.Planes, vp.Pitches, vp.Width, vp.Height, sp->Sub);
            vp.SubtitleBlended = true;
        }
    }
    const TDisplayRect target =
        PicturePlacement(pb.Core.AspectRatio, sampleAspectRatio, vp.Width, vp.Height, pb.Width, pb.Height);
    if (!pb.Display) return;
    TDisplayPicture picture;
    for (int i = 0; i < 3; ++i) {
        picture.Planes[i] = vp.Planes[i];
        picture.LineSizes[i] = vp.Pitches[i];
    }
    picture.Width = vp.Width;
    picture.Height = vp.Height;
    pb.Display->ShowPicture(picture,
                            {target.Left + pb.XLeft, target.Top + pb.YTop, target.Width, target.Height});
}

// The sample at which the waveform starts: a rising zero crossing near what the device plays now.
int waveformStart(TPlayback& pb) {
    const int channels = pb.AudioChannels;
    std::lock_guard guard(pb.AudioLock);
    if (pb.Paused) return pb.LastWaveStart;
    int64_t delay = (pb.AudioBufSize - pb.AudioBufIndex) / (2 * channels);
    if (const int64_t callbackTime = pb.AudioCallbackTime; callbackTime)
        delay -= pb.AudioSampleRate * (ff::av_gettime() - callbackTime) / 1000000;
    delay += 2 * pb.Width;
    delay = std::max<int64_t>(delay, pb.Width);
    const auto at = [&](int64_t index) {
        return static_cast<int>(
            pb.SampleArray[((index % SampleArraySize) + SampleArraySize) % SampleArraySize]);
    };
    int start = static_cast<int>(
        ((pb.SampleArrayIndex - delay * channels) % SampleArraySize + SampleArraySize) % SampleArraySize);
    const int searchFrom = start;
    int best = INT_MIN;
    for (int i = 0; i < WaveformSearch; i += channels) {
        const int64_t index = searchFrom - i;
        const int a = at(index);
        const int b = at(index + 4 * channels);
        const int c = at(index + 5 * channels);
        const int d = at(index + 9 * channels);
        if ((b ^ c) < 0 && best < a - d) {
            best = a - d;
            start = static_cast<int>((index % SampleArraySize + SampleArraySize) % SampleArraySize);
        }
    }
    pb.LastWaveStart = start;
    return start;
}

void drawWaveform(TPlayback& pb) {
    const int channels = pb.AudioChannels;
    TPlayerDisplay* display = pb.Display;
    if (channels <= 0 || pb.Width <= 0 || pb.Height <= 0 || !display) return;
    const int start = waveformStart(pb);
    std::vector<int16_t> samples(static_cast<size_t>(pb.Width) * channels);
    {
        std::lock_guard guard(pb.AudioLock);
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = pb.SampleArray[(start + k) % SampleArraySize];
    }
    const int bandHeight = pb.Height / channels;
    const int scale = bandHeight * 9 / 20;
    display->FillRect({pb.XLeft, pb.YTop, pb.Width, pb.Height}, Black);
    for (int ch = 0; ch < channels; ++ch) {
        const int centre = pb.YTop + ch * bandHeight + bandHeight / 2;
        for (int x = 0; x < pb.Width; ++x) {
            const int y = samples[static_cast<size_t>(x) * channels + ch] * scale / 32768;
            if (y < 0)
                display->FillRect({pb.XLeft + x, centre, 1, -y}, White);
            else if (y > 0)
                display->FillRect({pb.XLeft + x, centre - y, 1, y}, White);
        }
    }
    for (int ch = 1; ch < channels; ++ch)
        display->FillRect({pb.XLeft, pb.YTop + ch * bandHeight, pb.Width, 1}, White);
    display->UpdateRect({pb.XLeft, pb.YTop, pb.Width, pb.Height});
}

} // namespace

TDisplayRect PicturePlacement(float aspectRatio, AVRational sampleAspectRatio, int pictureWidth,
                              int pictureHeight, int areaWidth, int areaHeight) {
    double aspect = aspectRatio;
    if (aspectRatio >= 0 || areaWidth == 0 || areaHeight == 0) {
        if (!(aspect > 0)) {
            double sar =
                sampleAspectRatio.num > 0 && sampleAspectRatio.den > 0 ? av_q2d(sampleAspectRatio) : 1;
            if (!(sar > 0)) sar = 1;
            aspect = pictureHeight > 0 ? sar * pictureWidth / pictureHeight : 1;
        }
    } else {
        aspect = static_cast<double>(areaWidth) / areaHeight;
    }
    if (!(aspect > 0)) aspect = 1;
    int height = areaHeight;
    int width = roundEven(height * aspect);
    if (width > areaWidth) {
        width = areaWidth;
        height = roundEven(width / aspect);
    }
    return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

int OpenDisplay(TPlayback& pb, bool force) {
    TPlayerCore& core = pb.Core;
    int width = DefaultWidth;
    int height = DefaultHeight;
    if (core.ScreenWidth > 0) {
        width = core.ScreenWidth;
        height = core.ScreenHeight;
    } else {
        std::lock_guard guard(pb.PictQLock);
        if (pb.OutputWidth > 0) {
            width = pb.OutputWidth & ~1;
            height = pb.OutputHeight & ~1;
        }
    }
    if (!force && pb.DisplayOpened && pb.Width == width && pb.Height == height) return 0;
    if (pb.Display && !pb.Display->SetVideoMode(width, height)) {
        FFLogger()->Log(&core.Owner, llError, "SDL: could not set video mode.");
        return -1;
    }
    pb.Width = width;
    pb.Height = height;
    pb.DisplayOpened = true;
    return 0;
}

void AllocatePicture(TPlayback& pb) {
    OpenDisplay(pb, false);
    std::lock_guard lock(pb.PictQLock);
    TVideoPicture& vp = pb.PictQ[pb.PictQWIndex];
    {
        std::lock_guard overlay(vp.OverlayLock);
        const int width = pb.OutputWidth;
        const int height = pb.OutputHeight;
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        vp.Buffer.assign(
            static_cast<size_t>(width) * height + 2 * static_cast<size_t>(chromaWidth) * chromaHeight, 0);
        vp.Planes[0] = vp.Buffer.data();
        vp.Planes[1] = vp.Planes[0] + static_cast<size_t>(width) * height;
        vp.Planes[2] = vp.Planes[1] + static_cast<size_t>(chromaWidth) * chromaHeight;
        vp.Pitches[0] = width;
        vp.Pitches[1] = chromaWidth;
        vp.Pitches[2] = chromaWidth;
        vp.Width = width;
        vp.Height = height;
        vp.PixFmt = AV_PIX_FMT_YUV420P;
        vp.SubtitleBlended = false;
    }
    vp.Allocated = true;
    pb.PictQCond.notify_all();
}

void ShowPicture(TPlayback& pb) {
    if (!pb.DisplayOpened) OpenDisplay(pb, false);
    if (pb.AudioSt && pb.ShowAudio) {
        drawWaveform(pb);
        return;
    }
    if (!pb.VideoSt) return;
    std::unique_lock lock(pb.PictQLock);
    // With nothing queued the picture on screen is shown again, as long as its slot still holds it.
    const int index = pb.PictQSize > 0 ? pb.PictQRIndex : pb.LastShownIndex;
    if (index < 0) return;
    TVideoPicture& vp = pb.PictQ[index];
    const double pts = vp.Pts;
    const AVRational sampleAspectRatio = vp.SampleAspectRatio;
    // The slot stays ours while it is drawn: the decoder writes into it only under its overlay lock.
    std::lock_guard overlay(vp.OverlayLock);
    lock.unlock();
    if (pb.SubtitleSt) {
        std::lock_guard subpictures(pb.SubpQLock);
        retireSubpictures(pb, pts);
    }
    drawPicture(pb, vp, pts, sampleAspectRatio);
}

void VideoRefresh(TPlayback& pb, bool consume) {
    if (pb.VideoSt) {
        bool dropped = false;
        for (;;) {
            std::unique_lock lock(pb.PictQLock);
            // Read for each picture: the decoder ends the after-seek state before it queues the first
            // picture after the seek, which must not be dropped.
            const bool afterSeek = pb.AfterSeek;
            if (pb.PictQSize == 0) {
                lock.unlock();
                if (!consume) ShowPicture(pb);
                break;
            }
            const double now = NowSeconds();
            TVideoPicture& vp = pb.PictQ[pb.PictQRIndex];
            if (now < vp.TargetClock) return;
            pb.VideoCurrentPts = vp.Pts;
            pb.VideoCurrentPtsDrift = vp.Pts - now;
            pb.VideoCurrentPos = vp.Pos;
            const double nextTarget =
                pb.PictQSize > 1
                    ? std::max(pb.PictQ[(pb.PictQRIndex + 1) % VideoPictureQueueSize].TargetClock,
                               vp.TargetClock)
                    : vp.TargetClock + pb.VideoClockValue - vp.Pts;
            // Late pictures are dropped while the clock runs; while paused each one is shown as it comes.
            const bool late = pb.Core.Options.FrameDrop && now > nextTarget && !pb.CaptureInput && !pb.Paused;
            if (late || afterSeek) {
                pb.SkipFrames *= SkipGrowth;
                if (pb.PictQSize > 1 || now > nextTarget + LateDropMargin || afterSeek) {
                    advanceReadIndex(pb);
                    dropped = true;
                    ++pb.DroppedPictures;
                    continue;
                }
            }
            const int shown = pb.PictQRIndex;
            const double pts = vp.Pts;
            const AVRational sampleAspectRatio = vp.SampleAspectRatio;
            lock.unlock();
            if (pb.SubtitleSt) {
                std::lock_guard subpictures(pb.SubpQLock);
                retireSubpictures(pb, pts);
            }
            {
                std::lock_guard overlay(vp.OverlayLock);
                drawPicture(pb, vp, pts, sampleAspectRatio);
            }
            ++pb.ShownPictures;
            if (consume) {
                lock.lock();
                pb.LastShownIndex = shown;
                advanceReadIndex(pb);
            }
            if (dropped) return;
            break;
        }
    } else if (pb.AudioSt) {
        ShowPicture(pb);
    } else {
        return;
    }
    pb.Core.PositionUpdate(pb);
}
