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
    if (!Created.Valid()) ReleaseOutputFile(LocalFilePath(FileName)); // reserved, but never opened
    if (!Ctx) return;
    const bool hasFile = !(Ctx->oformat->flags & AVFMT_NOFILE);
    if (hasFile && Ctx->pb) CloseOutputIO(&Ctx->pb);
    ff::avformat_free_context(Ctx);
    Ctx = nullptr;
    // Nothing written (no packet: a header alone plays nothing), or cut off by a failure (header without
    // trailer): no such file is left behind. Only a file the job itself created is ever removed.
    const std::string path = LocalFilePath(FileName);
    if (hasFile && Created.Valid() && (HeaderWritten || !PacketWritten)) RemoveCreatedFile(path, Created);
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
