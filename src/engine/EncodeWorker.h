// The encoder of one output stream on a thread of its own. Pictures or samples go in through a queue
// bounded in frames and bytes; what each of them gave comes out in the order they went in, so the job
// thread writes the packets just as if it had encoded them itself.
#pragma once

#include "FFmpegHolders.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One frame for the encoder, or (no frame) the order to give out everything it holds.
struct TEncodeTask {
    TFramePtr Frame;
    // Pictures only: the same source as the task before (a duplicated picture), the encoder's time,
    // quality, field order (-1: the picture's own) and whether its picture type is cleared.
    bool Repeat = false;
    bool LastCopy = true; // no repetition of the picture follows
    bool Picture = false;
    int64_t Pts = 0;
    int Quality = 0;
    int TopFieldFirst = -1;
    bool ClearPictureType = false;
    // Keep the encoded picture for the live picture, shown at this time (microseconds).
    bool KeepPicture = false;
    int64_t PictureTime = 0;
};

struct TEncodedPacket {
    TPacketPtr Packet;
    std::string Stats; // the encoder's first-pass statistics after this packet
};

// What one task gave.
struct TEncodeResult {
    std::vector<TEncodedPacket> Packets;
    TFramePtr Picture; // kept when asked and the encoder gave a packet for it
    int64_t PictureTime = 0;
    std::string Error; // the encoder's failure, raised where the result is written
};

class TEncodeWorker {
  public:
    // Turns a task's frame into the picture the encoder takes (scaling); may raise FFmpegException.
    using TConvert = std::function<AVFrame*(AVFrame*)>;

    // threaded false: every task is done at once on the caller's thread.
    TEncodeWorker(AVCodecContext* enc, TConvert convert, bool threaded);
    ~TEncodeWorker();
    TEncodeWorker(const TEncodeWorker&) = delete;
    TEncodeWorker& operator=(const TEncodeWorker&) = delete;

    // Tasks handed in whose result has not been taken reached the bound.
    bool Full() const;
    void Submit(TEncodeTask task);
    // The oldest result not taken is there.
    bool Ready() const;
    // The result of the oldest task not yet taken; waits for it.
    std::unique_ptr<TEncodeResult> Take();

  private:
    void run();
    void execute(TEncodeTask& task, TEncodeResult& result);
    void receive(TEncodeResult& result, const char* failure);

    AVCodecContext* enc_;
    TConvert convert_;
    TFramePtr input_;
    TFramePtr lastSource_; // what a repeated picture is made from
    AVFrame* lastFinal_ = nullptr;
    bool failed_ = false;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::pair<TEncodeTask, int64_t>> tasks_; // with their frame's bytes
    std::deque<std::unique_ptr<TEncodeResult>> results_;
    int outstanding_ = 0; // handed in, result not taken
    int64_t outstandingBytes_ = 0;
    std::deque<int64_t> bytes_; // of the outstanding tasks, oldest first
    bool stop_ = false;
    std::thread thread_;
};
