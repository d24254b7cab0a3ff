/*
 * Shows the playback on the play thread. Refresh takes the picture queue's due entry, retires the
 * subtitles up to its time, blends the current subpicture into it and hands its planes to the
 * display at the place PicturePlacement works out, then calls the position update. Without video
 * but with sound, the same refresh draws the sound's waveform instead. OpenDisplay gives the area
 * its size and runs before drawing; showPicture calls it when the area is not open yet. The
 * refresh thread only posts refresh events and touches nothing else.
 */
#include "VideoDisplay.h"

#include "PictureQueue.h"
#include "PlaybackControl.h"
#include "PlaybackHost.h"
#include "PlayerEvents.h"
#include "SoundOutput.h"
#include "SubtitleDecoder.h"

#include <cmath>

namespace {

constexpr int DefaultWidth = 640;
constexpr int DefaultHeight = 480;
constexpr std::chrono::milliseconds RefreshPeriod(5);
constexpr uint32_t Black = 0x000000;
constexpr uint32_t White = 0xffffff;

int roundEven(double value) {
    return static_cast<int>(std::lround(value)) & ~1;
}

} // namespace

// The aspect comes from the player's property when it is positive; at 0 (or NaN) it is the sample
// aspect ratio times width / height. It is the area's own ratio only when the property is negative
// and the area has a size. A 720 x 576 picture with SAR 16:15 in a 1280 x 720 area gives 1.333,
// width 960 and the rect (160, 0, 960, 720).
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
    // A NaN, zero or negative result falls back to square, so the divisions below never divide by
    // zero.
    if (!(aspect > 0)) aspect = 1;
    int height = areaHeight;
    int width = roundEven(height * aspect);
    // The picture first takes the full height; when that is too wide it takes the full width. At
    // 16:9 in 640 x 480: width 852 > 640, so width 640, height 360, top 60.
    if (width > areaWidth) {
        width = areaWidth;
        height = roundEven(width / aspect);
    }
    return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

TVideoDisplay::TVideoDisplay(TPlaybackHost& host, TPlaybackControl& control, TPlayerDisplay* display,
                             TPlayerEventQueue& events, TPictureQueue* pictures, TSubtitleDecoder& subtitles,
                             TSoundOutput& sound, std::function<void()> updatePosition)
    : host_(host), control_(control), display_(display), events_(events), pictures_(pictures),
      subtitles_(subtitles), sound_(sound), updatePosition_(std::move(updatePosition)) {}

TVideoDisplay::~TVideoDisplay() {
    JoinRefresh();
}

void TVideoDisplay::StartRefresh(int waveformPeriodMs) {
    // The period is picked again on each pass, so a switch to or from the waveform takes effect at
    // the next sleep. The loop ends when SleepFor returns false.
    refreshThread_ = std::thread([this, waveformPeriod = std::chrono::milliseconds(waveformPeriodMs)] {
        do {
            // The exchange posts an event only when no refresh is pending; RefreshDone clears the
            // flag, so the event queue holds at most one refresh from this thread.
            if (!refreshPending_.exchange(true)) events_.Push(peRefresh);
        } while (control_.SleepFor(showsWaveform() ? waveformPeriod : RefreshPeriod));
    });
}

void TVideoDisplay::JoinRefresh() {
    // The joinable check lets the destructor call this again after an explicit join, and covers a
    // refresh thread that never started.
    if (refreshThread_.joinable()) refreshThread_.join();
}

bool TVideoDisplay::showsWaveform() const {
    return sound_.Opened() && sound_.ShowsWaveform();
}

int TVideoDisplay::OpenDisplay(bool force) {
    const TPlayerSettings& settings = host_.Settings();
    int width = DefaultWidth;
    int height = DefaultHeight;
    if (settings.ScreenWidth > 0) {
        width = settings.ScreenWidth;
        height = settings.ScreenHeight;
    } else if (pictures_) {
        int pictureWidth = 0;
        int pictureHeight = 0;
        pictures_->OutputSize(pictureWidth, pictureHeight);
        if (pictureWidth > 0) {
            width = pictureWidth;
            height = pictureHeight;
        }
    }
    // When the display refuses the mode, the area keeps its old size and open state. Without a
    // display every size is accepted: the player then runs for sound and events only.
    if (!force && opened_ && width_ == width && height_ == height) return 0;
    if (display_ && !display_->SetVideoMode(width, height)) {
        host_.Log(llError, "SDL: could not set video mode.");
        return -1;
    }
    width_ = width;
    height_ = height;
    opened_ = true;
    return 0;
}

void TVideoDisplay::AllocatePicture() {
    // The area is sized before the overlay is made, so it can follow the pictures' size; a refused
    // mode does not stop the allocation.
    OpenDisplay(false);
    if (pictures_) pictures_->AllocateSlot();
}

// Blends the due subpicture into the picture and hands it to the display.
void TVideoDisplay::drawPicture(TPictureToDraw& draw) {
    TVideoPicture& picture = *draw.Picture;
    if (!picture.HasOverlay()) return;
    // Subtitles are blended into the picture even without a display.
    subtitles_.BlendInto(picture, draw.Pts);
    if (!display_) return;
    const TDisplayRect target = PicturePlacement(host_.Settings().AspectRatio, draw.SampleAspectRatio,
                                                 picture.Width, picture.Height, width_, height_);
    TDisplayPicture shown;
    // Only plane pointers are passed; by the display interface's rule, ShowPicture copies what it
    // needs before it returns.
    for (int i = 0; i < 3; ++i) {
        shown.Planes[i] = picture.Planes[i];
        shown.LineSizes[i] = picture.Pitches[i];
    }
    shown.Width = picture.Width;
    shown.Height = picture.Height;
    display_->ShowPicture(shown, target);
}

void TVideoDisplay::drawWaveform() {
    const int channels = sound_.Channels();
    if (channels <= 0 || width_ <= 0 || height_ <= 0 || !display_) return;
    // The samples are read interleaved, channel after channel for each of width_ columns, so the
    // vector must hold at least width_ * channels values.
    const std::vector<int16_t> samples = sound_.WaveformSamples(width_);
    const int bandHeight = height_ / channels;
    // A full-scale sample reaches 45% of the band each way from its centre. At height 480 with 2
    // channels: bands of 240, centres 120 and 360, scale 108.
    const int scale = bandHeight * 9 / 20;
    display_->FillRect({0, 0, width_, height_}, Black);
    for (int ch = 0; ch < channels; ++ch) {
        const int centre = ch * bandHeight + bandHeight / 2;
        for (int x = 0; x < width_; ++x) {
            const int y = samples[static_cast<size_t>(x) * channels + ch] * scale / 32768;
            // Negative samples are drawn below the centre line, positive ones above, one pixel
            // wide per column.
            if (y < 0)
                display_->FillRect({x, centre, 1, -y}, White);
            else if (y > 0)
                display_->FillRect({x, centre - y, 1, y}, White);
        }
    }
    // One-pixel lines separate the channels' bands.
    for (int ch = 1; ch < channels; ++ch)
        display_->FillRect({0, ch * bandHeight, width_, 1}, White);
    display_->UpdateRect({0, 0, width_, height_});
}

void TVideoDisplay::showPicture() {
    if (!opened_) OpenDisplay(false);
    if (showsWaveform()) {
        drawWaveform();
        return;
    }
    if (!pictures_) return;
    // With nothing queued the picture on screen is shown again, as long as its slot still holds it.
    TPictureToDraw draw = pictures_->PictureOnScreen();
    if (!draw) return;
    // Subtitles that ended before this picture's time are retired first, so only those due are
    // blended.
    subtitles_.Retire(draw.Pts);
    drawPicture(draw);
}

void TVideoDisplay::Refresh(bool consume) {
    if (pictures_) {
        for (;;) {
            // dkNotDue ends the refresh without a position update; dkNone means nothing new is
            // queued, and the picture on screen is drawn again only when nothing is to be
            // consumed.
            TPictureQueue::TDue due = pictures_->TakeDue();
            if (due.Kind == TPictureQueue::dkNotDue) return;
            if (due.Kind == TPictureQueue::dkNone) {
                if (!consume) showPicture();
                break;
            }
            subtitles_.Retire(due.Draw.Pts);
            drawPicture(due.Draw);
            // The overlay stays locked while it is drawn and is unlocked before the entry is
            // consumed.
            due.Draw.Overlay.unlock();
            ++shown_;
            if (consume) pictures_->Consume(due.Draw.Index);
            // An entry marked Dropped ends the refresh without the position update.
            if (due.Dropped) return;
            break;
        }
    } else if (sound_.Opened()) {
        showPicture();
    } else {
        return;
    }
    updatePosition_();
}

void TVideoDisplay::Resize(int width, int height) {
    if (display_ && !display_->SetVideoMode(width, height)) {
        host_.Log(llError, "SDL: could not set video mode.");
        return;
    }
    // The size goes into the settings, so a later OpenDisplay keeps it instead of returning to the
    // pictures' size.
    host_.Settings().ScreenWidth = width;
    host_.Settings().ScreenHeight = height;
    width_ = width;
    height_ = height;
    opened_ = true;
    // While paused no new picture becomes due, so the picture on screen is drawn again at the new
    // size.
    if (control_.Paused()) Refresh(false);
}

void TVideoDisplay::Expose() {
    // Paused, a refresh that consumes nothing redraws; playing, the picture on screen is drawn
    // again and the next refresh event moves on.
    if (control_.Paused())
        Refresh(false);
    else
        showPicture();
}

void TVideoDisplay::Relayout() {
    // Forced, because the area's size may be unchanged while the aspect ratio, and so the
    // placement, is not.
    OpenDisplay(true);
    showPicture();
}
