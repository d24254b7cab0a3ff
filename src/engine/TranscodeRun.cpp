#include "TranscodeRun.h"

#include "AudioOutput.h"
#include "ThreadName.h"
#include "VideoOutput.h"

#include <algorithm>
#include <thread>

TTranscodeRun::TTranscodeRun(TCustomFFmpeg& job)
    : Job(job), Opt(job.Options), State(job.State), packet_(ff::av_packet_alloc()) {
    if (!packet_) throw FFmpegException("av_mallocz fail");
}

TTranscodeRun::~TTranscodeRun() {
    // Stream records go first, their encoding threads before anything: they refer to the codecs and
    // the input streams' filter chains.
    stopWorkers();
    // Held chapters go back to their files, which free them.
    while (!heldChapters_.empty()) ReleaseChapters(*heldChapters_.front().Out);
    outputStreams_.clear();
    CloseCodecs();
    for (const auto& file : State.OutputFiles)
        for (const auto& cs : file->Streams) {
            cs->Bsfs.clear();
            cs->Drained = false;
        }
    inputStreams_.clear();
}

void TTranscodeRun::Run() {
    if (!Opt.VStatsFileName.empty())
        if (const std::string conflict = Job.WriteConflict(Opt.VStatsFileName, true); !conflict.empty())
            throw FFmpegException(conflict);
    SplitForcedSubtitles();
    BuildInputStreams();
    MapOutputStreams();
    chooseThreads();
    DecideMotion();
    PrepareOutputStreams();
    PrepareSubtitleBurnIn();
    std::string openError;
    try {
        OpenEncoders();
        OpenDecoders();
    } catch (const FFmpegException& e) {
        openError = e.what();
    }
    if (!openError.empty()) {
        LogMapping();
        Log(llError, openError);
        throw FFmpegException(openError);
    }
    InitInputTimes();
    ApplyMetadataMaps();
    CopyChapters();
    HoldChapters();
    InitBitstreamFilters();
    WriteHeaders();
    LogMapping();
    for (size_t f = 0; f < inputFiles_.size(); ++f)
        PrimeSubtitleBurnIn(static_cast<int>(f));
    Loop();
}

// Encoders get threads of their own unless the loop's choices read what has been written: the size
// limit, the statistics file, and the choice between inputs read side by side. Those threads take their
// cores, and so do jobs running beside this one; decoders and filters that may choose share the rest.
void TTranscodeRun::chooseThreads() {
    pipelined_ = State.EncoderThreads && !Opt.LimitFileSize && Opt.VStatsFileName.empty() &&
                 (inputFiles_.size() == 1 || State.JoinMode);
    sharedThreads_ = State.EncoderThreads ? 0 : 1;
    if (!pipelined_) return;
    int encoders = 0;
    for (const auto& ost : outputStreams_)
        if (ost->Enc &&
            (ost->Enc->codec_type == AVMEDIA_TYPE_VIDEO || ost->Enc->codec_type == AVMEDIA_TYPE_AUDIO))
            ++encoders;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    sharedThreads_ = std::max(1, cores - encoders);
}

// Standard-definition pictures decode and filter about as fast as the cheapest encoders take them, so
// slice or frame threads of their own would only wait on the encoders' and cost switching; larger ones
// keep the libraries' choice.
int TTranscodeRun::SharedThreads(int width, int height) const {
    constexpr int64_t StandardDefinition = 720 * 576;
    return static_cast<int64_t>(width) * height <= StandardDefinition ? sharedThreads_ : 0;
}

void TTranscodeRun::RaiseOrLog(const std::string& text) {
    if (Opt.ExitOnError) throw FFmpegException(text);
    Log(llError, text);
}

void TTranscodeRun::Log(TLogLevel level, const std::string& text) {
    FFLogger()->Log(&Job, level, text);
}

double TTranscodeRun::OutputTime(const TOutputStream& ost) const {
    const int64_t end = ost.Created->EndPts;
    return end == AV_NOPTS_VALUE ? 0.0 : end * av_q2d(ost.St->time_base);
}

void TCustomFFmpeg::Transcode() {
    State.Finished = false;
    State.OutputsEnd = {};
    const TThreadName name("qd-job");
    try {
        TTranscodeRun run(*this);
        run.Run();
    } catch (const std::exception&) {
        // What was written to its end before the failure is kept.
        try {
            State.OutputsEnd = FinishOutputs(false);
        } catch (const std::exception& e) {
            FFLogger()->Log(this, llError, e.what());
        }
        throw;
    }
    State.OutputsEnd = FinishOutputs(State.Finished);
}

void TCustomFFmpeg::ReleaseFiles() {
    State.Release();
    NbInputFiles = 0;
    NbOutputFiles = 0;
}

void TCustomFFmpeg::PreProcessFrame(AVFrame*, int64_t, bool) {}

void TCustomFFmpeg::PreviewFrame(const AVFrame*, int64_t) {}

void TCustomFFmpeg::WaitIfPaused() {}
