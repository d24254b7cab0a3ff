/*
 * Keeps decoded subpictures in a queue ordered by start time and draws the current one into each
 * picture. SubpictureTimes turns a packet's time plus its display offsets (milliseconds) into
 * microsecond start and end times. Add takes the subtitle over, converts its palettes to YUVA
 * once, and inserts it in start order. Draw first drops every subpicture that has ended, then
 * blends the front one, after makeWritable has copied a shared picture into a pooled buffer. Shift
 * moves every queued time by the same amount.
 */
#include "SubtitleBurnIn.h"

#include "SubpictureBlend.h"

#include <algorithm>
#include <climits>

TSubpictureTimes SubpictureTimes(const AVSubtitle& subtitle, int64_t time) {
    TSubpictureTimes times;
    // Display offsets are milliseconds: a packet at 2,000,000 µs with start_display_time 500
    // starts at 2,500,000.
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
    // The subtitle has already been taken over, so a duplicate start leaves the caller's subtitle
    // empty and is released here.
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
    // A subpicture starting exactly at pts is shown; one with no rectangles draws nothing, and the
    // picture is left untouched.
    if (queue_.empty() || queue_.front().Times.Start > pts || queue_.front().Subtitle->num_rects == 0)
        return true;
    if (!makeWritable(picture)) return false;
    BlendSubpicture(picture->data, picture->linesize, picture->width, picture->height,
                    *queue_.front().Subtitle);
    return true;
}

bool TSubtitleBurnIn::makeWritable(AVFrame* picture) {
    if (ff::av_frame_is_writable(picture)) return true;
    const auto format = static_cast<AVPixelFormat>(picture->format);
    const int size = ff::av_image_get_buffer_size(format, picture->width, picture->height, 32);
    if (size <= 0) return false;
    // The pool is built again only when the picture size changes, so pictures of one size keep
    // reusing buffers.
    if (!pool_ || size != poolSize_) {
        pool_.reset(ff::av_buffer_pool_init(static_cast<size_t>(size), nullptr));
        poolSize_ = size;
    }
    if (!copy_) copy_.reset(ff::av_frame_alloc());
    AVBufferRef* buffer = pool_ && copy_ ? ff::av_buffer_pool_get(pool_.get()) : nullptr;
    if (!buffer) return false;
    AVFrame* copy = copy_.get();
    copy->buf[0] = buffer;
    copy->format = format;
    copy->width = picture->width;
    copy->height = picture->height;
    ff::av_image_fill_arrays(copy->data, copy->linesize, buffer->data, format, picture->width,
                             picture->height, 32);
    // On failure the pooled buffer goes back with the unref, and the caller's picture is left as
    // it was.
    if (ff::av_frame_copy(copy, picture) < 0 || ff::av_frame_copy_props(copy, picture) < 0) {
        ff::av_frame_unref(copy);
        return false;
    }
    ff::av_frame_unref(picture);
    // After the move, copy_ is empty again and can take the next picture.
    ff::av_frame_move_ref(picture, copy);
    return true;
}
