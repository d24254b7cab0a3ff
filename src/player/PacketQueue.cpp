/*
 * Keeps a mutex-guarded deque of owned AVPacket pointers between the reader and a decoder. Put
 * stores a new reference to a packet and wakes waiters; Get moves the front packet out and blocks
 * when asked to. The flush marker is recognised by its data pointing at flushText, not by its
 * content. Before such a packet is freed its data is cleared, so it no longer points at the marker
 * text. Size counts each packet's bytes plus NodeOverhead, so a 1000-byte packet adds 1072 and a
 * marker adds 72.
 */
#include "PacketQueue.h"

namespace {
uint8_t flushText[] = "FLUSH";
} // namespace

void MakeFlushPacket(AVPacket* packet, int64_t seek) {
    ff::av_packet_unref(packet);
    packet->data = flushText;
    packet->size = 0;
    // The seek number travels in pos, and Get copies it back out.
    packet->pos = seek;
}

bool IsFlushPacket(const AVPacket* packet) {
    return packet->data == flushText;
}

TPacketQueue::~TPacketQueue() {
    Flush();
}

void TPacketQueue::Init() {
    // The order puts a flush marker first in the emptied queue, so the decoder drops its state
    // before any new packet.
    Flush();
    {
        std::lock_guard guard(lock_);
        abort_ = false;
    }
    PutFlush();
}

void TPacketQueue::Flush() {
    std::lock_guard guard(lock_);
    for (AVPacket* p : packets_) {
        if (IsFlushPacket(p)) p->data = nullptr;
        ff::av_packet_free(&p);
    }
    packets_.clear();
    size_ = 0;
}

void TPacketQueue::End() {
    Flush();
}

int TPacketQueue::Put(const AVPacket* packet) {
    AVPacket* copy = ff::av_packet_alloc();
    if (!copy) return -1;
    // A marker has no buffer to reference, so it is rebuilt rather than referenced.
    if (IsFlushPacket(packet)) {
        MakeFlushPacket(copy, packet->pos);
    } else if (ff::av_packet_ref(copy, packet) < 0) {
        ff::av_packet_free(&copy);
        return -1;
    }
    {
        std::lock_guard guard(lock_);
        packets_.push_back(copy);
        size_ += copy->size + NodeOverhead;
    }
    changed_.notify_all();
    return 0;
}

int TPacketQueue::PutFlush(int64_t seek) {
    AVPacket flush{};
    MakeFlushPacket(&flush, seek);
    return Put(&flush);
}

void TPacketQueue::Abort() {
    {
        std::lock_guard guard(lock_);
        abort_ = true;
    }
    changed_.notify_all();
}

bool TPacketQueue::Aborted() const {
    std::lock_guard guard(lock_);
    return abort_;
}

int TPacketQueue::Get(AVPacket* packet, bool block) {
    std::unique_lock guard(lock_);
    for (;;) {
        // Abort is checked before the deque, so an aborted queue returns -1 even with packets
        // left. The loop checks again after each wakeup.
        if (abort_) return -1;
        if (!packets_.empty()) {
            AVPacket* p = packets_.front();
            packets_.pop_front();
            size_ -= p->size + NodeOverhead;
            // The caller's packet is released before it is overwritten.
            ff::av_packet_unref(packet);
            if (IsFlushPacket(p)) {
                MakeFlushPacket(packet, p->pos);
                p->data = nullptr;
            } else {
                ff::av_packet_move_ref(packet, p);
            }
            ff::av_packet_free(&p);
            return 1;
        }
        if (!block) return 0;
        changed_.wait(guard);
    }
}

int TPacketQueue::Count() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(packets_.size());
}

int64_t TPacketQueue::Size() const {
    std::lock_guard guard(lock_);
    return size_;
}
