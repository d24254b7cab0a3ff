// Deciding the motion of the sources whose encoded video asks for it, before the run reads them: the
// probe reads ahead in the input, which is then put back where the run starts reading.
#include "TranscodeRun.h"

#include "KeyFrameSeek.h"
#include "MotionProbe.h"

namespace {

bool seekable(const AVFormatContext* ctx) {
    if (ctx->iformat && (ctx->iformat->flags & AVFMT_NOFILE)) return false;
    return ctx->pb && (ctx->pb->seekable & AVIO_SEEKABLE_NORMAL);
}

// Back to where the opening left the input: the key picture before its seek target, or its first byte.
bool rewind(const TInputFile& in) {
    AVFormatContext* ctx = in.Ctx;
    if (in.SeekTarget != AV_NOPTS_VALUE) return SeekToKeyPicture(ctx, in.SeekTarget) >= 0;
    if (!(ctx->iformat->flags & AVFMT_NO_BYTE_SEEK) && ff::av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return true;
    const int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    return ff::av_seek_frame(ctx, -1, start, AVSEEK_FLAG_BACKWARD) >= 0;
}

} // namespace

void TTranscodeRun::DecideMotion() {
    for (auto& ost : outputStreams_) {
        if (!ost->Created->Motion || ost->Created->StreamCopy || !ost->Enc ||
            ost->Enc->codec_type != AVMEDIA_TYPE_VIDEO || ost->Source->MotionDecided)
            continue;
        DecideMotion(*ost->Source);
    }
}

void TTranscodeRun::DecideMotion(TRunInputStream& ist) {
    ist.MotionDecided = true;
    const TInputFile& in = *State.InputFiles[ist.FileIndex];
    if (!seekable(in.Ctx)) {
        Log(llInfo, FormatText("Input stream #%d.%d cannot be read ahead: its pictures are taken as flagged",
                               ist.FileIndex, ist.Index));
        return;
    }
    TMotionProbeParams p;
    p.Ctx = in.Ctx;
    p.StreamIndex = ist.Index;
    p.Start = in.SeekTarget != AV_NOPTS_VALUE        ? in.SeekTarget
              : in.Ctx->start_time != AV_NOPTS_VALUE ? in.Ctx->start_time
                                                     : 0;
    p.Length = Opt.RecordingTime != INT64_MAX ? Opt.RecordingTime : 0;
    p.AtStart = true;
    p.Threads = SharedThreads(ist.St->codecpar->width, ist.St->codecpar->height);
    try {
        ist.Motion = ProbeMotion(p);
    } catch (const FFmpegException& e) {
        Log(llWarning, e.what());
        ist.Motion = TMotionDecision{};
    }
    if (!rewind(in))
        throw FFmpegException(
            FormatText("%s: could not seek back after the motion analysis", in.FileName.c_str()));
    const std::string kind = ist.Motion.Kind == mkUnknown ? "motion unknown" : ist.Motion.KindText();
    Log(llInfo, FormatText("Input stream #%d.%d: %s (%s)", ist.FileIndex, ist.Index, kind.c_str(),
                           ist.Motion.Evidence().c_str()));
}
