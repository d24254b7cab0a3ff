#include "TranscodeState.h"

#include "FFmpegUtils.h"
#include "SourceRegistry.h"

#include <cstdio>

TInputFile::~TInputFile() {
    Streams.clear();
    if (Ctx) CloseInputFile(&Ctx);
}

TOutputFile::~TOutputFile() {
    Streams.clear();
    if (!Ctx) return;
    const bool hasFile = !(Ctx->oformat->flags & AVFMT_NOFILE);
    if (hasFile && Ctx->pb) CloseOutputIO(&Ctx->pb);
    ff::avformat_free_context(Ctx);
    Ctx = nullptr;
    // Nothing written (no packet: a header alone plays nothing), or cut off by a failure (header without
    // trailer): no such file is left behind. A file the job never opened is not its own.
    if (hasFile && Created && !IsSourceName(FileName) && (HeaderWritten || !PacketWritten))
        std::remove(FileName.c_str());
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
