/*
 * Runs a thread that decodes subtitle packets into a fixed ring of TSubPicture slots. The video
 * side calls Retire and BlendInto on that ring. The writer fills queue_[writeIndex_] and the
 * reader frees from readIndex_. size_, stopped_ and streamChanged_ are shared under lock_, and
 * changed_ wakes the writer when a slot frees or decoding stops. Start must run before Stop, and
 * Stop joins the thread before the destructor frees the slots.
 */
#include "SubtitleDecoder.h"

#include "PacketQueue.h"
#include "PictureQueue.h"
#include "PlaybackControl.h"
#include "SubpictureBlend.h"

TSubtitleDecoder::TSubtitleDecoder(TPlaybackControl& control, TPacketQueue& packets)
    : control_(control), packets_(packets) {}

TSubtitleDecoder::~TSubtitleDecoder() {
    Stop();
    for (TSubPicture& sp : queue_)
        ff::avsubtitle_free(&sp.Sub);
}

void TSubtitleDecoder::Start(AVStream* stream, TCodecContextPtr codec) {
    stream_ = stream;
    codec_ = std::move(codec);
    thread_ = std::thread(&TSubtitleDecoder::run, this);
}

void TSubtitleDecoder::Stop() {
    // Aborting the packets ends a blocked Get, and stopped_ ends a wait for a free slot.
    packets_.Abort();
    {
        std::lock_guard guard(lock_);
        stopped_ = true;
        // The queued subtitles are dropped on the next Retire.
        streamChanged_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    codec_.reset();
}

void TSubtitleDecoder::run() {
    TPacketPtr pkt(ff::av_packet_alloc());
    if (!pkt) return;
    for (;;) {
        // A false result ends the thread, like a failed Get.
        if (!control_.WaitWhilePaused(true, false)) break;
        if (packets_.Get(pkt.get(), true) < 0) break;
        // A flush packet resets the codec and takes no slot.
        if (IsFlushPacket(pkt.get())) {
            ff::avcodec_flush_buffers(codec_.get());
            continue;
        }
        TSubPicture* sp = nullptr;
        {
            std::unique_lock guard(lock_);
            // Waits for a free slot; freeFirstLocked notifies when the reader frees one.
            changed_.wait(guard, [&] { return size_ < SubpictureQueueSize || stopped_; });
            if (stopped_) break;
            // The slot is used outside the lock; since size_ is below capacity, the reader never
            // touches it.
            sp = &queue_[writeIndex_];
        }
        int gotSubtitle = 0;
        // This frees whatever a discarded decode left in the slot.
        ff::avsubtitle_free(&sp->Sub);
        ff::avcodec_decode_subtitle2(codec_.get(), &sp->Sub, &gotSubtitle, pkt.get());
        // Converts the packet pts to seconds; a packet without one gets 0.
        sp->Pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts * av_q2d(stream_->time_base) : 0;
        // Only format-0 subtitles are committed; anything else is freed and the slot reused.
        if (gotSubtitle && sp->Sub.format == 0) {
            ConvertSubtitlePalette(sp->Sub);
            std::lock_guard guard(lock_);
            writeIndex_ = (writeIndex_ + 1) % SubpictureQueueSize;
            ++size_;
        } else if (gotSubtitle) {
            ff::avsubtitle_free(&sp->Sub);
        }
        ff::av_packet_unref(pkt.get());
    }
}

void TSubtitleDecoder::freeFirstLocked() {
    ff::avsubtitle_free(&queue_[readIndex_].Sub);
    readIndex_ = (readIndex_ + 1) % SubpictureQueueSize;
    --size_;
    changed_.notify_all();
}

void TSubtitleDecoder::Retire(double pts) {
    if (!Opened()) return;
    std::lock_guard guard(lock_);
    // After a stream change, the queue is emptied once and nothing else is retired that call.
    if (streamChanged_) {
        while (size_ > 0)
            freeFirstLocked();
        streamChanged_ = false;
        return;
    }
    while (size_ > 0) {
        const TSubPicture& sp = queue_[readIndex_];
        const TSubPicture* next = size_ > 1 ? &queue_[(readIndex_ + 1) % SubpictureQueueSize] : nullptr;
        // A subtitle at 10 s ending at 3000 ms expires after 13 s. It also expires earlier if the
        // next one, at 12 s with start 0, is already due.
        const bool over = pts > sp.Pts + sp.Sub.end_display_time / 1000.0 ||
                          (next && pts > next->Pts + next->Sub.start_display_time / 1000.0);
        if (!over) break;
        freeFirstLocked();
    }
}

void TSubtitleDecoder::BlendInto(TVideoPicture& picture, double pts) {
    // SubtitleBlended keeps a picture shown again from being blended twice.
    if (!Opened() || picture.SubtitleBlended) return;
    std::lock_guard guard(lock_);
    if (size_ == 0) return;
    const TSubPicture& sp = queue_[readIndex_];
    // Only the oldest subtitle is blended, and only once its start time has come.
    if (pts < sp.Pts + sp.Sub.start_display_time / 1000.0) return;
    BlendSubpicture(picture.Planes, picture.Pitches, picture.Width, picture.Height, sp.Sub);
    picture.SubtitleBlended = true;
}
