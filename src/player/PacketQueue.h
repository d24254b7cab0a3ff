// A queue of demultiplexed packets between the reader and a decoder.
#pragma once

#include "FFmpegApi.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

// The marker that tells a decoder to drop what it holds (after a seek): a packet without a buffer whose
// data is the text "FLUSH"; its pos is the number of the seek it belongs to.
void MakeFlushPacket(AVPacket* packet, int64_t seek = 0);
bool IsFlushPacket(const AVPacket* packet);

class TPacketQueue {
  public:
    TPacketQueue() = default;
    ~TPacketQueue();
    TPacketQueue(const TPacketQueue&) = delete;
    TPacketQueue& operator=(const TPacketQueue&) = delete;

    // Empties the queue, clears the abort flag and puts the flush marker.
    void Init();
    // Frees every queued packet.
    void Flush();
    // Flushes; the queue may be used again after Init.
    void End();
    // Appends a reference to the packet (the flush marker as it is); -1 when no memory.
    int Put(const AVPacket* packet);
    int PutFlush(int64_t seek = 0);
    void Abort();
    bool Aborted() const;
    // 1: got a packet (moved into packet), 0: empty and not blocking, -1: aborted.
    int Get(AVPacket* packet, bool block);

    int Count() const;
    // Data bytes of the queued packets, each counting 72 bytes more.
    int64_t Size() const;

  private:
    static constexpr int64_t NodeOverhead = 72;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<AVPacket*> packets_;
    int64_t size_ = 0;
    bool abort_ = false;
};
