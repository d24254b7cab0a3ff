#include "SubtitleBurnIn.h"

#include "SubpictureBlend.h"

#include <algorithm>
#include <climits>

TSubpictureTimes SubpictureTimes(const AVSubtitle& subtitle, int64_t time) {
    TSubpictureTimes times;
    times.Start = time + int64_t{subtitle.start_display_time} * 1000;
    // Decoders that cannot tell the end leave it at 0 or at the largest value.
    const uint32_t end = subtitle.end_display_time;
    times.End = end == 0 || end == UINT32_MAX ? INT64_MAX : time + int64_t{end} * 1000;
    return times;
}

void TSubtitleBurnIn::Add(AVSubtitle& subtitle, const TSubpictureTimes& times) {
    TSubtitlePtr taken(new AVSubtitle(subtitle));
    subtitle = AVSubtitle{};
    auto at = std::find_if(queue_.begin(), queue_.end(),
                           [&](const TQueued& q) { return q.Times.Start >= times.Start; });
    if (at != queue_.end() && at->Times.Start == times.Start) return;
    ConvertSubtitlePalette(*taken);
    queue_.insert(at, TQueued{std::move(taken), times});
}

void TSubtitleBurnIn::Shift(int64_t by) {
    for (TQueued& q : queue_) {
        q.Times.Start += by;
        if (q.Times.End != INT64_MAX) q.Times.End += by;
    }
}

bool TSubtitleBurnIn::Draw(AVFrame* picture, int64_t pts) {
    // The first is over at its end, or once the next one has started.
    while (!queue_.empty() &&
           (pts > queue_.front().Times.End || (queue_.size() > 1 && pts > queue_[1].Times.Start)))
        queue_.pop_front();
    if (queue_.empty() || queue_.front().Times.Start > pts || queue_.front().Subtitle->num_rects == 0)
        return true;
    if (ff::av_frame_make_writable(picture) < 0) return false;
    BlendSubpicture(picture->data, picture->linesize, picture->width, picture->height,
                    *queue_.front().Subtitle);
    return true;
}
