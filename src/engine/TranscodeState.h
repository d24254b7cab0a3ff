// The files of a conversion job: the opened inputs with their streams, the created outputs with their
// streams, and what the host sets on a job to drive and watch its run.
#pragma once

#include "FFmpegHolders.h"
#include "FileSource.h"
#include "JobOptions.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One stream of an opened input file.
struct TInputStream {
    int FileIndex = 0;
    int Index = 0; // within its file
    AVStream* St = nullptr;
    const AVCodec* Decoder = nullptr; // forced by name, else none
    TCodecContextPtr Dec;             // the stream's decoder settings; opened when a run decodes it
    bool DecoderOpen = false;
};

// One opened input file.
struct TInputFile {
    TInputFile() = default;
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    AVFormatContext* Ctx = nullptr; // closed with the source registry's CloseInputFile
    std::string FileName;
    int64_t TsOffset = 0; // microseconds
    // With a start time, where the wanted part begins (microseconds, offset applied); decoded pictures
    // and samples before it are what the seek had to take along and are left out.
    int64_t StartCut = AV_NOPTS_VALUE;
    int64_t SeekTarget = AV_NOPTS_VALUE; // where the file was sought to at opening (its own clock)
    int64_t Start = 0;                   // the start asked for ("ss"), microseconds
    // Its length as its source tells it, else as the demuxer found it; -1 when unknown.
    int64_t Duration = -1;
    bool FromDisc = false;    // read from a disc's title
    bool OffsetAsked = false; // its times were moved on purpose ("itsoffset")
    std::array<double, 20> TsScale{};
    // The subtitle stream drawn into the file's pictures, or -1.
    int BurnSubtitle = -1;
    std::vector<std::unique_ptr<TInputStream>> Streams;
};

// One stream created in an output file: its encoder settings, or the copy mark.
struct TCreatedStream {
    AVStream* St = nullptr;
    TCodecContextPtr Enc; // encoder settings (none for a copied stream); opened when a run encodes
    const AVCodec* Encoder = nullptr; // chosen by name, else none
    bool StreamCopy = false;
    bool EncoderOpen = false;
    bool Drained = false; // the encoder has given out everything it held
    // Picture bands cut from the decoded video before scaling (top, bottom, left, right).
    std::array<int, 4> CropBands{};
    // Display aspect of the video frame, and whether it was asked for or inherited from the input.
    double DisplayAspect = 0.0;
    bool DisplayAspectGiven = false;
    // Whether the frame rate was asked for, and how the source's motion is treated ("motion").
    bool FrameRateGiven = false;
    int Motion = 0;
    std::vector<TOptionPair> BitstreamFilters; // name and arguments, in order
    std::vector<TBsfPtr> Bsfs;                 // the chain while a run writes
    // Kept for the encoder's statistics input of a second pass.
    TAvBufferPtr<char> StatsIn;
    // Presentation time just after the last written packet, in the stream's time base.
    int64_t EndPts = AV_NOPTS_VALUE;
    // Decoding time of the last written packet, in the stream's time base.
    int64_t LastDts = AV_NOPTS_VALUE;
    // Disposition bits set and cleared over those of the input stream.
    int AddDisposition = 0;
    int DropDisposition = 0;
    // A copied subtitle track to be marked forced, or joined by a forced-only one, at the start of the run.
    bool SplitForced = false;
    // A copied subtitle track of the forced subpictures alone: their presentation times (90 kHz, modulo
    // 2^33), sorted.
    std::vector<int64_t> ForcedOnly;
};

// One created output file.
struct TOutputFile {
    TOutputFile() = default;
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    AVFormatContext* Ctx = nullptr;
    std::string FileName;
    // Where the output is written; only a file this job created is ever removed.
    TOutputTarget Target;
    bool HeaderWritten = false;
    bool PacketWritten = false;
    bool TrailerWritten = false;
    // An output that is not done (stopped, or short of what was asked) is kept as "..._(incomplete)";
    // otherwise under its own name.
    bool IncompleteName = false;
    // Given its name, or kept as incomplete (KeptAs): nothing of it is removed any more.
    bool Named = false;
    std::string KeptAs;
    std::vector<std::unique_ptr<TCreatedStream>> Streams;
};

// How the outputs of a run ended (TCustomFFmpeg::FinishOutputs).
struct TOutputsEnd {
    // What an output lacks that the check found short: the first one's short form, and for each what is
    // missing and why. Empty when every output passed (or none was checked).
    std::string Shortfall;
    std::string Text;
    // Where the first output was kept under its incomplete name; empty when it was not.
    std::string KeptAs;
};

// The progress of a running job, as the loop delivers it.
struct TProgressReport {
    int FileIndex = -1;
    int FrameNumber = -1;
    int FPS = -1;
    float Quality = -1.0f;
    float BitRate = 0.0f;
    int64_t CurrentSize = 0;
    int64_t CurrentDuration = 0;
    int64_t TotalDuration = -1;
    std::string StatusLine; // the status line these numbers came with
    std::string Motion;     // what the status line says of the video's motion, or empty
};

struct TTranscodeState {
    TTranscodeState();
    ~TTranscodeState();
    TTranscodeState(const TTranscodeState&) = delete;
    TTranscodeState& operator=(const TTranscodeState&) = delete;
    // Closes every output (removing a file the job created that stayed empty or unfinished) and every
    // input.
    void Release();

    std::vector<std::unique_ptr<TInputFile>> InputFiles;
    // Output slots: in join mode the one output occupies one slot per input file.
    std::vector<TOutputFile*> OutputSlots;
    std::vector<std::unique_ptr<TOutputFile>> OutputFiles;
    bool JoinRequested = false; // an output was created with Join
    bool JoinMode = false;      // ... and the job has more than one input

    // Set by other threads to stop the run; the output is still finished.
    std::atomic<bool> BreakRequested{false};
    // The last run reached its normal end without a stop request.
    bool Finished = false;
    // How the outputs of the last run ended.
    TOutputsEnd OutputsEnd;
    // Encoders run on threads of their own, fed through bounded queues; off, every frame is encoded on the
    // job's thread as it is handed over. The output is the same either way.
    bool EncoderThreads = true;
    // Least time between two progress deliveries, microseconds.
    int64_t ProgressInterval = 500000;
    std::function<void(const TProgressReport&)> OnProgress;
    // Frame hooks that need decoded pictures (a copied video stream cannot have them).
    bool CustomHook = false;
    int PreviewFlags = 0; // bit 0: preview window, bit 1: preview bitmap
};
