// The transcoder core of one conversion job: its option state and the option dispatcher.
// Input opening, output creation, the transcoding loop and the output step extend this class.
#pragma once

#include "FFmpegApi.h"
#include "FFmpegException.h"
#include "FFmpegLogger.h"
#include "FFmpegUtils.h"
#include "JobOptions.h"
#include "OptionSets.h"
#include "OutputCheck.h"
#include "TranscodeState.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

constexpr int MaxFiles = 20;        // input files, and output files, per job
constexpr int MaxStreams = 20;      // streams per file
constexpr int MaxStreamMaps = 400;  // "map"
constexpr int MaxMetaDataMaps = 20; // "map_meta_data"

using TQuantMatrix = std::array<uint16_t, 64>;

struct TBitstreamFilterRequest {
    std::string Name;
    std::string Args; // text after "=", empty when none
};

struct TStreamMap {
    int FileIndex = 0;
    int StreamIndex = 0;
    int SyncFileIndex = 0;
    int SyncStreamIndex = 0;
};

struct TMetaDataMap {
    int OutFile = 0;
    int InFile = 0;
};

// Settings for the next stream of one kind (video, audio or subtitle).
struct TStreamKindOptions {
    bool Disable = false;
    std::string CodecName; // empty: none, the format decides
    bool StreamCopy = false;
    uint32_t CodecTag = 0;
    std::string Language;
    std::vector<TBitstreamFilterRequest> BitstreamFilters; // chain for the next stream of this kind
    // Options of the chosen encoder that the generic option sets do not hold (its own AVOptions);
    // stream creation hands them to the encoder and clears them.
    std::vector<TOptionPair> CodecOptions;
};

// The option state of a job; the defaults are the values after Reset.
struct TOptionState {
    // Video frame
    int FrameWidth = 0;
    int FrameHeight = 0;
    double FrameAspectRatio = 0.0;
    bool FrameAspectRatioGiven = false; // by "aspect"; an input's own aspect is only inherited
    AVRational FrameRate = {0, 0};
    bool FrameRateGiven = false; // by "r" or a target; an input's own rate is only inherited
    // Motion of the next video streams: 0 as the pictures are flagged; 1 decided from the source before
    // it is converted (film at its own rate, interlaced video deinterlaced); 2 the same, interlaced
    // video at one picture per field.
    int Motion = 0;
    int FramePixFmt = AV_PIX_FMT_NONE;
    int FrameTopBand = 0;
    int FrameBottomBand = 0;
    int FrameLeftBand = 0;
    int FrameRightBand = 0;
    int MaxVideoFrames = std::numeric_limits<int32_t>::max();
    int MaxAudioFrames = std::numeric_limits<int32_t>::max();
    int MaxDataFrames = std::numeric_limits<int32_t>::max();
    double VideoQScale = 0.0;
    std::optional<TQuantMatrix> IntraMatrix;
    std::optional<TQuantMatrix> InterMatrix;
    std::string VideoRcOverride;
    int VideoDiscard = 0;
    bool SameQuality = false;
    bool DoDeinterlace = false;
    int TopFieldFirst = -1;
    int MeThreshold = 0;
    int IntraDcPrecision = 8;
    bool LoopInput = false;
    int LoopOutput = -1;
    bool QpHist = false;
    std::string VideoFilters;
    bool IntraOnly = false;

    // Audio
    int AudioSampleRate = 44100;
    uint64_t AudioChannelLayout = 0;
    double AudioQScale = -99999.0;
    int AudioChannels = 2;
    int AudioSampleFmt = AV_SAMPLE_FMT_NONE;
    int AudioVolume = 256;

    TStreamKindOptions Video;
    TStreamKindOptions Audio;
    TStreamKindOptions Subtitle;

    // Muxing, timing and run behaviour
    double MuxPreload = 0.5;                                     // seconds
    double MuxMaxDelay = 0.7;                                    // seconds
    int64_t RecordingTime = std::numeric_limits<int64_t>::max(); // microseconds, no limit
    int64_t StartTime = 0;                                       // microseconds
    int64_t RecordingTimestamp = 0;                              // seconds since 1970
    int64_t InputTsOffset = 0;                                   // microseconds
    int BurnSubtitle = -1; // stream of the next input whose subtitles are drawn into the pictures
    bool DoHexDump = false;
    bool DoPktDump = false;
    bool DoPsnr = false;
    int DoPass = 0;
    std::string PassLogFileName;
    int VideoSyncMethod = -1;
    int AudioSyncMethod = 0;
    double AudioDriftThreshold = 0.1;
    bool CopyTs = false;
    bool OptShortest = false;
    int VideoGlobalHeader = 0;
    std::string VStatsFileName;
    int OptProgramId = 0;
    bool CopyInitialNonkeyframes = false;
    bool RateEmu = false;
    int VideoChannel = 0;
    std::string VideoStandard;
    bool ExitOnError = false;
    bool UsingVhook = false;
    int Verbose = 1;
    int ThreadCount = 0; // 0: the libraries choose from the processor count
    bool InputSync = false;
    int64_t LimitFileSize = 0;
    bool ForceFps = false;
    double DtsDeltaThreshold = 10.0; // seconds
    int SwsFlags = SWS_BICUBIC;
    int VideoBufferSize = 262144;

    std::vector<TStreamMap> StreamMaps;     // at most MaxStreamMaps
    std::vector<TMetaDataMap> MetaDataMaps; // at most MaxMetaDataMaps
    std::array<int, MaxStreams> StreamIdMap{};
    std::vector<TOptionPair> Metadata; // tags for the next output file, in the order given
    // Time-stamp scale per input file and stream; 0.0 means unscaled.
    std::array<std::array<double, MaxStreams>, MaxFiles> InputFilesTsScale{};
    std::string LastAskedFormat;
    bool PgmyuvCompatibility = false;
    // Options of the requested muxer that the generic option sets do not hold; output creation hands them
    // to the muxer and clears them.
    std::vector<TOptionPair> FormatOptions;

    // "vhook" values not yet taken by the frame-hook chain.
    std::vector<std::string> FrameHookRequests;
};

class TCustomFFmpeg : public TFFBaseComponent {
  public:
    TCustomFFmpeg();
    ~TCustomFFmpeg() override;
    TCustomFFmpeg(const TCustomFFmpeg&) = delete;
    TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

    // Back to the defaults. Derived classes free their own resources first, then call this.
    virtual void Reset();

    // Applies one option (names compared exactly). Raises FFmpegOptionException.
    void ParseOption(const std::string& Name, const std::string& Value);
    // An option no handler, library or chosen encoder knows, or whose value they refuse, raises instead of
    // having no effect. Kept by Reset.
    bool RefuseUnknownOptions = false;
    // The names the dispatcher handles itself, in the order it tests them.
    static std::vector<std::string> OptionNames();

    // The disc target handler: type "vcd", "svcd", "dvd", "dv" or "dv50"; norm "pal", "ntsc", "film" or
    // anything else for automatic; the default norm decides when automatic finds nothing.
    void ApplyTarget(const std::string& Type, const std::string& Norm, const std::string& DefaultNorm);

    const std::string& LastErrorText() const { return lastErrorText_; }

    // Opens one input file with the current options; false with LastErrorText set on failure.
    bool OpenInput(const std::string& FileName);
    // Creates one output file with its first streams; the number of output slots, or -1 with LastErrorText.
    int OpenOutput(const std::string& FileName, bool Join);
    // Why the job must not write name: it is one of its inputs (a disc's files included) or already one
    // of its outputs. Empty when it may.
    std::string WriteConflict(const std::string& name, bool withOutputs) const;
    // The output tracks of an output record, for the last output created with its audio and subtitle
    // streams left out: one stream per track, each mapped to the input stream with the track's id, and
    // the video mapped to the input's. A track whose input stream is missing is left out and said so in
    // the log. Raises FFmpegException.
    void AddOutputTracks(const std::vector<TOutputTrack>& Tracks);
    // Adds a stream of the kind with the current settings to an output file.
    void CreateStream(TOutputFile& File, AVMediaType Kind);
    // Runs the job on the calling thread: set-up, loop, trailers, then FinishOutputs (how the outputs ended
    // is in State.OutputsEnd, also after a failure). Raises FFmpegException.
    void Transcode();
    // Closes every input and output of the job (an output left empty is deleted).
    void ReleaseFiles();
    // After a run (done: it reached its end unstopped and without failure): every output written to its
    // end is flushed to the disk, checked against what the job asked of it when the run was done, and
    // named: its own name when it passed, or when it keeps its name whatever happens; else its incomplete
    // name. Outputs not written to their end are left to ReleaseFiles.
    TOutputsEnd FinishOutputs(bool done);
    // What the job asks of an output: the inputs' length (or the range), and its streams.
    TOutputRequest OutputRequest(const TOutputFile& file) const;
    // The job's files and what drives and watches its run.
    TTranscodeState State;

    // Hand-offs of the run to the frame hooks and the pause control; these do nothing here.
    // A decoded picture before any filtering, cropping or scaling (pts in microseconds); Deinterlace:
    // the run wants this picture deinterlaced by the engine's own deinterlacer.
    virtual void PreProcessFrame(AVFrame* Picture, int64_t Pts, bool Deinterlace);
    // A picture just handed to the encoder while a preview flag is set.
    virtual void PreviewFrame(const AVFrame* Picture, int64_t Pts);
    // Called at the top of each loop pass and between duplicated pictures; a paused job waits here.
    virtual void WaitIfPaused();

    TOptionState Options;
    // The generic option holders (codec, format, scaler); created by Reset once the libraries are loaded.
    TOptionSets OptionSets;
    // Expected duration of the job in microseconds; -1 when unknown.
    int64_t TotalDuration = -1;
    // Files opened and created so far; kept by input opening and output creation.
    int NbInputFiles = 0;
    int NbOutputFiles = 0;
    // Stream-adding requests, in the order NewStream received them.
    std::vector<AVMediaType> RequestedNewStreams;

  protected:
    // "newvideo", "newaudio", "newsubtitle" once an output exists: adds a stream of the kind to the last
    // output file (OutputCreation.cpp), and records the request in RequestedNewStreams.
    virtual void NewStream(AVMediaType Kind);
    // "vhook": adds a frame-hook module; false when it cannot be added. This class records the value.
    virtual bool AddFrameHook(const std::string& Args);
    // Frame rates of the video streams of the opened input files, in order (target norm guessing).
    virtual std::vector<AVRational> InputVideoFrameRates() const;

    // An option that the generic option sets do not know but one of the named encoders (or, with
    // tryMuxer, the requested output format) does: stored for that encoder's kind, or for the muxer.
    // known (when given) tells whether one of them has an option of that name.
    bool SetPrivateOption(const std::string& name, const std::string& value,
                          const std::vector<std::string>& encoders, bool tryMuxer, bool* known = nullptr);

    // The generic option holders, created on first need; raises when the libraries are not loaded.
    TOptionSets& Sets();
    // The generic option setter, then the chosen encoders' and the requested muxer's own options.
    bool SetGenericOption(const std::string& name, const std::string& value, bool* known = nullptr);

    std::string lastErrorText_;

  private:
    using THandler = void (*)(TCustomFFmpeg& job, const std::string& name, const std::string& value);
    struct TOptionEntry {
        const char* Name;
        THandler Handler;
    };
    static const std::vector<TOptionEntry>& OptionTable();
    static const TOptionEntry* FindOption(const std::string& name);

    void ResetOptions();
    TStreamKindOptions* KindOf(char prefix);

    void OptFormat(const std::string& value);
    void OptMap(const std::string& name, const std::string& value);
    void OptMapMetaData(const std::string& name, const std::string& value);
    int64_t ParseTime(const std::string& name, const std::string& value, bool duration);
    void OptInputTsScale(const std::string& name, const std::string& value);
    void OptMetadata(const std::string& value);
    void OptTarget(const std::string& value);
    void OptBitrate(const std::string& name, const std::string& value);
    void OptFrameRate(const std::string& value);
    void OptMotion(const std::string& value);
    void OptFrameSize(const std::string& value);
    void OptFrameAspectRatio(const std::string& name, const std::string& value);
    void OptPixelFormat(const std::string& value);
    void OptCrop(const std::string& name, const std::string& value);
    void OptCropDetect(const std::string& value);
    // Sets the band the crop option of the name cuts, and takes it off the frame.
    void SetCropBand(const std::string& name, int band);
    void OptQScale(const std::string& name, const std::string& value);
    void OptCodecName(TStreamKindOptions& kind, const std::string& value);
    void OptPass(const std::string& name, const std::string& value);
    void OptVStats();
    void OptVHook(const std::string& value);
    void OptMatrix(const std::string& name, const std::string& value);
    void OptCodecTag(const std::string& name, const std::string& value);
    void OptNewStream(AVMediaType kind);
    void OptStreamId(const std::string& name, const std::string& value);
    void OptSampleFmt(const std::string& value);
    void OptBitstreamFilter(const std::string& name, const std::string& value);
    void OptPreset(const std::string& name, const std::string& value);

    bool optionSetsCreated_ = false;
};
