/*
 * Runs one encoder either on a thread of its own or inline on the caller's thread. Submit queues a
 * task with its frame's byte count, run takes tasks in order, execute sends the frame and receive
 * collects the packets, and each result is queued in the order its task went in. Take waits for
 * the oldest result and releases its counts, and Full tells the caller to take results before
 * handing in more. One mutex guards the queues and counters, while the encoder state is touched
 * only by whichever thread runs execute.
 */
#include "EncodeWorker.h"

#include "FFmpegException.h"
#include "ThreadName.h"

#include <utility>

namespace {

// Some frames ahead keep the encoder busy while the job thread decodes; a bound in bytes keeps large
// pictures from adding up beyond a few.
constexpr int MaxOutstanding = 8;
// 2 << 20 bytes is 2 MiB.
constexpr int64_t MaxOutstandingBytes = 2 << 20;

// Sums the sizes of the frame's buffer references, extended ones included; a flush task with no
// frame counts 0.
int64_t frameBytes(const AVFrame* f) {
    if (!f) return 0;
    int64_t bytes = 0;
    for (const AVBufferRef* b : f->buf)
        if (b) bytes += static_cast<int64_t>(b->size);
    for (int i = 0; i < f->nb_extended_buf; ++i)
        bytes += static_cast<int64_t>(f->extended_buf[i]->size);
    return bytes;
}

} // namespace

TEncodeWorker::TEncodeWorker(AVCodecContext* enc, TConvert convert, bool threaded)
    : enc_(enc), convert_(std::move(convert)), input_(ff::av_frame_alloc()) {
    if (!input_) throw FFmpegException("av_mallocz fail");
    // Started last in the constructor, after every member it uses is set up.
    if (threaded) thread_ = std::thread([this] { run(); });
}

// run checks stop_ before the queue, so tasks still queued when the worker is destroyed are never
// encoded.
TEncodeWorker::~TEncodeWorker() {
    {
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool TEncodeWorker::Full() const {
    std::lock_guard guard(lock_);
    // Either bound fills it: eight small frames, or a single 3 MiB frame (1 task, 3 MiB ≥ 2 MiB).
    return outstanding_ >= MaxOutstanding || outstandingBytes_ >= MaxOutstandingBytes;
}

void TEncodeWorker::Submit(TEncodeTask task) {
    const int64_t bytes = frameBytes(task.Frame.get());
    // Inline: the result exists at once; 0 bytes is recorded so Take's subtraction balances, since
    // outstandingBytes_ was not raised.
    if (!thread_.joinable()) {
        auto result = std::make_unique<TEncodeResult>();
        execute(task, *result);
        std::lock_guard guard(lock_);
        results_.push_back(std::move(result));
        ++outstanding_;
        bytes_.push_back(0);
        return;
    }
    {
        std::lock_guard guard(lock_);
        tasks_.emplace_back(std::move(task), bytes);
        ++outstanding_;
        outstandingBytes_ += bytes;
        // The byte count is kept apart from the task so Take can subtract it after the task has
        // left the queue.
        bytes_.push_back(bytes);
    }
    changed_.notify_all();
}

bool TEncodeWorker::Ready() const {
    std::lock_guard guard(lock_);
    return !results_.empty();
}

std::unique_ptr<TEncodeResult> TEncodeWorker::Take() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !results_.empty(); });
    auto result = std::move(results_.front());
    results_.pop_front();
    --outstanding_;
    // Counts drop only when the result is taken, so Full also counts results waiting to be taken.
    outstandingBytes_ -= bytes_.front();
    bytes_.pop_front();
    return result;
}

void TEncodeWorker::run() {
    const TThreadName name(enc_->codec_type == AVMEDIA_TYPE_VIDEO   ? "qd-venc"
                           : enc_->codec_type == AVMEDIA_TYPE_AUDIO ? "qd-aenc"
                                                                    : "qd-enc");
    for (;;) {
        TEncodeTask task;
        {
            std::unique_lock guard(lock_);
            changed_.wait(guard, [this] { return stop_ || !tasks_.empty(); });
            if (stop_) return;
            task = std::move(tasks_.front().first);
            tasks_.pop_front();
        }
        auto result = std::make_unique<TEncodeResult>();
        execute(task, *result);
        task.Frame.reset(); // the frame's memory goes before the result is counted as done
        {
            std::lock_guard guard(lock_);
            results_.push_back(std::move(result));
        }
        changed_.notify_all();
    }
}

void TEncodeWorker::execute(TEncodeTask& task, TEncodeResult& result) {
    // After a failure the job ends at that task's result: later ones are just passed through.
    if (failed_) return;
    const bool video = enc_->codec_type == AVMEDIA_TYPE_VIDEO;
    const char* failure = video ? "Video encoding failed" : "Audio encoding failed";
    try {
        AVFrame* frame = nullptr;
        if (task.Picture) {
            // A repeat reuses the previous converted picture without converting again; lastFinal_
            // is cleared first so a failing convert leaves no pointer into the replaced source.
            if (!task.Repeat) {
                lastFinal_ = nullptr;
                lastSource_ = std::move(task.Frame);
                lastFinal_ = convert_ ? convert_(lastSource_.get()) : lastSource_.get();
            }
            // Convert gave nothing, or a LastCopy already dropped the picture: nothing is sent and
            // the result stays empty.
            if (!lastFinal_) return;
            frame = input_.get();
            ff::av_frame_unref(frame);
            // A fresh reference carries the per-task timestamp, quality and field order, leaving
            // lastFinal_ untouched for later repeats.
            if (ff::av_frame_ref(frame, lastFinal_) < 0) throw FFmpegException("av_mallocz fail");
            if (task.TopFieldFirst >= 0) frame->top_field_first = task.TopFieldFirst;
            frame->quality = task.Quality;
            if (task.ClearPictureType) frame->pict_type = AV_PICTURE_TYPE_NONE;
            frame->pts = task.Pts;
        } else {
            // Audio frames go as they are; a null frame asks the encoder to flush.
            frame = task.Frame.get();
        }
        const int ret = ff::avcodec_send_frame(enc_, frame);
        if (frame == input_.get()) ff::av_frame_unref(frame);
        // EOF is accepted: the encoder was already flushed.
        if (ret < 0 && ret != AVERROR_EOF) throw FFmpegException(failure);
        receive(result, failure);
        // The picture is kept only when this task made the encoder give packets.
        if (task.KeepPicture && !result.Packets.empty()) {
            result.Picture.reset(ff::av_frame_alloc());
            if (!result.Picture || ff::av_frame_ref(result.Picture.get(), lastFinal_) < 0)
                throw FFmpegException("av_mallocz fail");
            result.PictureTime = task.PictureTime;
        }
        if (task.Picture && task.LastCopy) {
            // The decoder gets its buffer back at once.
            lastFinal_ = nullptr;
            lastSource_.reset();
        }
    } catch (const std::exception& e) {
        failed_ = true;
        result.Error = e.what();
    }
}

void TEncodeWorker::receive(TEncodeResult& result, const char* failure) {
    for (;;) {
        TPacketPtr pkt(ff::av_packet_alloc());
        if (!pkt) throw FFmpegException("av_mallocz fail");
        const int ret = ff::avcodec_receive_packet(enc_, pkt.get());
        // EAGAIN means the encoder wants more input, and EOF means it is fully drained.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        if (ret < 0) throw FFmpegException(failure);
        TEncodedPacket out;
        out.Packet = std::move(pkt);
        // The first-pass statistics are copied after each packet, as they stand at that point.
        if (enc_->stats_out) out.Stats = enc_->stats_out;
        result.Packets.push_back(std::move(out));
    }
}
