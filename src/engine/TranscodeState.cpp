#include "TranscodeState.h"

#include "FFmpegUtils.h"
#include "OutputReservation.h"
#include "SourceRegistry.h"

TInputFile::~TInputFile() {
    Streams.clear();
    if (Ctx) CloseInputFile(&Ctx);
}

TOutputFile::~TOutputFile() {
    Streams.clear();
    const std::string path = LocalFilePath(FileName);
    if (!Target.Created.Valid()) ReleaseOutputFile(path); // reserved, but never opened
    if (!Ctx) return;
    const bool hasFile = !(Ctx->oformat->flags & AVFMT_NOFILE);
    if (hasFile && Ctx->pb) CloseOutputIO(&Ctx->pb);
    ff::avformat_free_context(Ctx);
    Ctx = nullptr;
    if (!hasFile || Named) return;
    if (!Target.Partial.empty()) {
        // Never named: what the job wrote is no result.
        RemoveCreatedFile(Target.Partial, Target.Created);
        ForgetPartialOutput(Target.Partial);
        return;
    }
    // Written in place: nothing written (no packet: a header alone plays nothing), or cut off by a
    // failure (header without trailer), is not left behind; only a file the job created is removed.
    if (Target.Created.Valid() && (HeaderWritten || !PacketWritten)) RemoveCreatedFile(path, Target.Created);
}

TTranscodeState::TTranscodeState() = default;

TTranscodeState::~TTranscodeState() {
    Release();
}

void TTranscodeState::Release() {
    OutputSlots.clear();
    OutputFiles.clear();
    InputFiles.clear();
    JoinRequested = false;
    JoinMode = false;
}
