// One run of a job: the stream records built at its start, the transcoding loop, the per-stream output
// step, and the final report. Everything here lives from the start of Transcode to its end.
#pragma once

#include "CustomFFmpeg.h"
#include "EncodeWorker.h"
#include "FFmpegHolders.h"
#include "SubtitleBurnIn.h"
#include "TitleMotion.h"
#include "TranscodeState.h"
#include "VideoFilterChain.h"

#include <array>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

class TAudioOutput;
class TVideoOutput;

struct TFileClose {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using TFilePtr = std::unique_ptr<FILE, TFileClose>;

// Run state of one input stream.
struct TRunInputStream {
    TInputStream* In = nullptr;
    int FileIndex = 0;
    int Index = 0;
    AVStream* St = nullptr;
    AVCodecContext* Dec = nullptr;
    bool Discard = true; // not used by any output yet
    bool DecodingNeeded = false;
    int64_t Pts = 0;                  // microseconds
    int64_t NextPts = AV_NOPTS_VALUE; // microseconds
    bool IsStart = true;
    int64_t StartWallTime = 0; // rate emulation
    bool ShowedMultipleFrames = false;
    bool Flushed = false;
    bool PastRecordingTime = false;
    int Quality = 0;              // of the last decoded picture
    bool OwnDeinterlacer = false; // pictures flagged interlaced are deinterlaced before the hooks
    TMotionDecision Motion;       // decided before the run when an output asks for it
    bool MotionDecided = false;
    TVideoFilterChain Filters;
    TFramePtr Decoded;
    TFramePtr Filtered;
};

// Run state of one input file.
struct TRunInputFile {
    int FirstStream = 0; // index of its first stream in the run's input streams
    int StreamCount = 0;
    bool Eof = false;
    bool NoPacket = false;
    // The subtitle drawn into the file's encoded pictures, and the stream it comes from.
    std::unique_ptr<TSubtitleBurnIn> BurnIn;
    TRunInputStream* BurnInStream = nullptr;
    // The latest decoding time read from the file (microseconds); and, while a subtitle is drawn, its
    // video packets held back until the subpictures of their time have been read.
    int64_t ReadClock = AV_NOPTS_VALUE;
    struct THeldPacket {
        TPacketPtr Packet;
        TRunInputStream* Stream = nullptr;
        int64_t Time = AV_NOPTS_VALUE; // its decoding time, or that of the packet before it
    };
    std::deque<THeldPacket> Held;
};

// Run state of one output stream (in join mode: one per output slot and stream).
struct TOutputStream {
    TOutputStream();
    ~TOutputStream();

    int FileIndex = 0; // output slot
    int Index = 0;     // within its file
    TOutputFile* File = nullptr;
    TCreatedStream* Created = nullptr;
    AVStream* St = nullptr;
    AVCodecContext* Enc = nullptr; // none for a copied stream
    TRunInputStream* Source = nullptr;
    TRunInputStream* Sync = nullptr;
    bool EncodingNeeded = false;
    int64_t FrameNumber = 0;
    int64_t SyncOpts = 0; // in the encoder's time base
    // A copied audio stream: where its next packet is due (the stream's time base), or none yet.
    int64_t CopyNextPts = AV_NOPTS_VALUE;
    bool Reporting = false;
    std::unique_ptr<TVideoOutput> Video;
    std::unique_ptr<TAudioOutput> Audio;
    TFilePtr PassLog;
    // Quality and squared errors of the last coded picture.
    int LastQuality = 0;
    int LastPictureType = 0;
    std::array<uint64_t, 4> LastErrors{};
    std::array<uint64_t, 4> TotalErrors{};
    // Encodes the stream; goes first when the stream is freed.
    std::unique_ptr<TEncodeWorker> Worker;
};

class TTranscodeRun {
  public:
    explicit TTranscodeRun(TCustomFFmpeg& job);
    ~TTranscodeRun();
    TTranscodeRun(const TTranscodeRun&) = delete;
    TTranscodeRun& operator=(const TTranscodeRun&) = delete;

    // Set-up, loop and ending; raises FFmpegException after freeing the run.
    void Run();

    // --- used by the output step units ---
    TCustomFFmpeg& Job;
    TOptionState& Opt;
    TTranscodeState& State;

    // Writes one packet through the stream's bitstream filters, after whatever the encoders still have
    // to write before it; the packet is consumed.
    void WriteFrame(TOutputStream& ost, AVPacket* pkt);
    // Hands samples (nullptr drains) or a picture to the stream's encoder. What comes out is written in
    // the order the frames were handed in, over all streams.
    void Encode(TOutputStream& ost, AVFrame* frame);
    void Encode(TOutputStream& ost, TEncodeTask task);
    void RaiseOrLog(const std::string& text);
    void Log(TLogLevel level, const std::string& text);
    // Output time of a stream in seconds: the end of its last written packet.
    double OutputTime(const TOutputStream& ost) const;

    int64_t VideoSize = 0;
    int64_t AudioSize = 0;
    int64_t ExtraSize = 0;
    // What the status line says first: the motion of the video and the rate it converts at.
    std::string MotionStatus;
    int DupFrames = 0;
    int DropFrames = 0;
    bool DupDropChanged = false;
    std::array<int, 52> QpHistogram{};

  private:
    // Set-up (StreamMapping.cpp, StreamPreparation.cpp)
    void SplitForcedSubtitles();
    void BuildInputStreams();
    void MapOutputStreams();
    // Decides the motion of the input streams whose encoded video outputs ask for it (MotionDecision.cpp).
    void DecideMotion();
    void DecideMotion(TRunInputStream& ist);
    void PrepareOutputStreams();
    void PrepareCopiedStream(TOutputStream& ost);
    void PrepareEncodedStream(TOutputStream& ost);
    void PrepareSubtitleBurnIn();
    void PrimeSubtitleBurnIn(int fileIndex);
    // Keeps a video packet of a file with a burn-in back (true), or leaves it to be output now.
    bool HoldForBurnIn(TRunInputFile& file, TRunInputStream& ist, const AVPacket* pkt);
    // Outputs the held packets whose time the file's reading has passed far enough, or all of them.
    void ReleaseHeldPackets(TRunInputFile& file, bool all);
    void OpenPassLog(TOutputStream& ost);
    void OpenEncoders();
    void OpenEncoder(TOutputStream& ost);
    void OpenDecoders();
    void InitInputTimes();
    void ApplyMetadataMaps();
    void CopyChapters();
    void InitBitstreamFilters();
    void WriteHeaders();
    void LogMapping();
    void CloseCodecs();

    // Loop (TranscodeLoop.cpp)
    void Loop();
    int ChooseInputFile(bool& frameLimitReached);
    // Moves the packet's times onto the job's clock: the file's offset and the stream's scale.
    void ApplyInputTimes(TInputFile& in, const TRunInputStream& ist, AVPacket* pkt);
    void DumpPacket(const AVPacket* pkt);
    bool EndSegment(int fileIndex);
    void FlushDecoders(int onlyFile);
    // The output step for one packet; a decoding failure is raised with "xerror", else logged.
    void OutputStreamPacket(TRunInputStream& ist, AVPacket* pkt);
    double PictureEnd(const TOutputFile* file) const;
    void FinishEncoders();
    void WriteTrailers();
    void ClipChapters(TOutputFile& out) const;

    // Output step (OutputStep.cpp)
    int OutputPacket(TRunInputStream& ist, AVPacket* pkt);
    int DecodePacket(TRunInputStream& ist, const AVPacket* pkt, bool& gotFrame);
    void DeliverFrame(TRunInputStream& ist, AVFrame* frame);
    bool PictureWanted(TRunInputStream& ist);
    // Decodes a subtitle packet for the outputs that encode it and for the file's burn-in.
    int DecodeSubtitle(TRunInputStream& ist, AVPacket* pkt);
    void CopyPacket(TOutputStream& ost, TRunInputStream& ist, const AVPacket* pkt);
    void FollowCopiedAudio(TOutputStream& ost, AVPacket& out) const;
    // The packet is a subpicture the forced-only track ost takes.
    bool ForcedSubpicture(const TOutputStream& ost, const TRunInputStream& ist, const AVPacket* pkt) const;
    void FlushEncoders(TRunInputStream& ist);
    void DoSubtitleOut(TOutputStream& ost, TRunInputStream& ist, AVSubtitle* sub);
    void WriteVideoStats(TOutputStream& ost, int frameSize);

    // Encoded output in order (PacketWriting.cpp)
    void writePacket(TOutputStream& ost, AVPacket* pkt);
    void writeEncoded(TOutputStream& ost, TEncodeResult& result);
    // Writes the oldest pending output; without wait only when it is ready. False when none was written.
    bool writeTicket(bool wait);
    // Writes what is ready, or with all everything handed in so far.
    void writeTickets(bool all);
    void stopWorkers();

  public:
    // Status line and progress delivery (PrintReport.cpp)
    void PrintReport(bool last, int fileIndex);
    // Threads for a decoder or filters left to choose, for pictures of the size (0: the libraries choose).
    int SharedThreads(int width, int height) const;

  private:
    std::vector<std::unique_ptr<TRunInputStream>> inputStreams_;
    std::vector<TRunInputFile> inputFiles_;
    std::vector<std::unique_ptr<TOutputStream>> outputStreams_;
    // Chapters given to the muxer with the trailer, where it can take them there (see HoldChapters).
    struct THeldChapters {
        TOutputFile* Out = nullptr;
        AVChapter** Chapters = nullptr;
        unsigned Count = 0;
    };
    std::vector<THeldChapters> heldChapters_;
    void HoldChapters();
    void ReleaseChapters(TOutputFile& out);
    int segment_ = 0;
    int64_t timerStart_ = 0;
    int64_t lastReportTime_ = 0;
    TFilePtr vstatsFile_;
    std::vector<uint8_t> subtitleBuffer_;
    TPacketPtr packet_;
    // Encoders run on threads of their own (else each frame is encoded as it is handed in).
    bool pipelined_ = false;
    // What SharedThreads gives for pictures up to standard definition (chosen by chooseThreads).
    int sharedThreads_ = 0;
    void chooseThreads();
    struct TTicket {
        TOutputStream* Ost = nullptr;
        TPacketPtr Copied; // a packet written without the encoder; else the encoder's next result
    };
    std::deque<TTicket> tickets_;

    friend class TVideoOutput;
    friend class TAudioOutput;
};
