// The start of a run: input stream records, output stream records and their input streams.
#include "TranscodeRun.h"

#include "AudioOutput.h"
#include "VideoOutput.h"

TOutputStream::TOutputStream() = default;
TOutputStream::~TOutputStream() = default;

// Flattens every input file's streams into inputStreams_, and inputFiles_ records each file's
// slice. With files of 3 and 2 streams, FirstStream is 0 and 3, so stream #1.1 is
// inputStreams_[4]. Throws when a frame cannot be allocated.
void TTranscodeRun::BuildInputStreams() {
    for (const auto& file : State.InputFiles) {
        TRunInputFile rf;
        rf.FirstStream = static_cast<int>(inputStreams_.size());
        rf.StreamCount = static_cast<int>(file->Streams.size());
        inputFiles_.push_back(std::move(rf));
        for (const auto& in : file->Streams) {
            auto ist = std::make_unique<TRunInputStream>();
            ist->In = in.get();
            ist->FileIndex = in->FileIndex;
            ist->Index = in->Index;
            ist->St = in->St;
            ist->Dec = in->Dec.get();
            ist->Decoded.reset(ff::av_frame_alloc());
            ist->Filtered.reset(ff::av_frame_alloc());
            if (!ist->Decoded || !ist->Filtered) throw FFmpegException("av_mallocz fail");
            inputStreams_.push_back(std::move(ist));
        }
    }
}

namespace {

// Index of the stream that the format library rates best among those of the kind, or -1.
int bestStreamOf(AVFormatContext* ctx, AVMediaType type) {
    // Returns a negative error code when no stream of the kind exists, so it never equals a valid
    // index.
    return ff::av_find_best_stream(ctx, type, -1, -1, nullptr, 0);
}

bool inProgram(const AVFormatContext* ctx, int programId, int streamIndex) {
    // Every program with the id is checked; the stream counts when any of them lists it.
    for (unsigned p = 0; p < ctx->nb_programs; ++p) {
        const AVProgram* program = ctx->programs[p];
        if (program->id != programId) continue;
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
            if (static_cast<int>(program->stream_index[k]) == streamIndex) return true;
    }
    return false;
}

} // namespace

void TTranscodeRun::MapOutputStreams() {
    const auto& slots = State.OutputSlots;
    for (size_t i = 0; i < slots.size(); ++i) {
        // All outputs are checked before any record is built. Each is dumped before the throw, so
        // the log shows every output.
        if (slots[i]->Ctx->nb_streams == 0) {
            for (size_t k = 0; k < slots.size(); ++k)
                ff::av_dump_format(slots[k]->Ctx, static_cast<int>(k), slots[k]->FileName.c_str(), 1);
            throw FFmpegException(
                FormatText("Output file #%d does not contain any stream", static_cast<int>(i)));
        }
    }
    // outputStreams_ is in file order, then stream order; its index n lines up with
    // Opt.StreamMaps[n].
    for (size_t i = 0; i < slots.size(); ++i) {
        TOutputFile* file = slots[i];
        for (size_t k = 0; k < file->Streams.size(); ++k) {
            auto ost = std::make_unique<TOutputStream>();
            ost->FileIndex = static_cast<int>(i);
            ost->Index = static_cast<int>(k);
            ost->File = file;
            ost->Created = file->Streams[k].get();
            ost->St = ost->Created->St;
            ost->Enc = ost->Created->Enc.get();
            outputStreams_.push_back(std::move(ost));
        }
    }

    const auto& maps = Opt.StreamMaps;
    // Returns null for an out-of-range file or stream, which lets the checks below validate maps.
    auto inputStream = [&](int file, int stream) -> TRunInputStream* {
        if (file < 0 || file >= static_cast<int>(inputFiles_.size())) return nullptr;
        if (stream < 0 || stream >= inputFiles_[file].StreamCount) return nullptr;
        return inputStreams_[inputFiles_[file].FirstStream + stream].get();
    };
    if (!maps.empty()) {
        // Explicit maps give one entry per output stream, in order. All are checked before any
        // input is marked used, so a bad map changes nothing.
        if (maps.size() != outputStreams_.size())
            throw FFmpegException("Number of stream maps must match number of output streams");
        for (const TStreamMap& m : maps) {
            if (!inputStream(m.FileIndex, m.StreamIndex))
                throw FFmpegException(
                    FormatText("Could not find input stream #%d.%d", m.FileIndex, m.StreamIndex));
            if (!inputStream(m.SyncFileIndex, m.SyncStreamIndex))
                throw FFmpegException(
                    FormatText("Could not find sync stream #%d.%d", m.SyncFileIndex, m.SyncStreamIndex));
        }
    }

    for (size_t n = 0; n < outputStreams_.size(); ++n) {
        TOutputStream& ost = *outputStreams_[n];
        const AVMediaType type = ost.St->codecpar->codec_type;
        if (!maps.empty()) {
            const TStreamMap& m = maps[n];
            TRunInputStream* ist = inputStream(m.FileIndex, m.StreamIndex);
            // ist is non-null here, because every map passed the check above.
            if (ist->St->codecpar->codec_type != type)
                throw FFmpegException(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                                 m.FileIndex, m.StreamIndex,
                                                 MediaTypeName(ist->St->codecpar->codec_type).c_str(),
                                                 ost.FileIndex, ost.Index, MediaTypeName(type).c_str()));
            ost.Source = ist;
            ost.Sync = inputStream(m.SyncFileIndex, m.SyncStreamIndex);
            // Clearing Discard marks the input used; with explicit maps one input may feed several
            // outputs.
            ist->Discard = false;
            continue;
        }
        TRunInputStream* chosen = nullptr;
        bool chosenBest = false;
        for (size_t f = 0; f < inputFiles_.size(); ++f) {
            // In JoinMode, output file f takes only from input file f.
            if (State.JoinMode && static_cast<int>(f) != ost.FileIndex) continue;
            AVFormatContext* ctx = State.InputFiles[f]->Ctx;
            const int best = bestStreamOf(ctx, type);
            for (int s = 0; s < inputFiles_[f].StreamCount; ++s) {
                TRunInputStream* ist = inputStreams_[inputFiles_[f].FirstStream + s].get();
                // Only streams not yet used are candidates, so automatic mapping gives outputs
                // different inputs; streams already set to AVDISCARD_ALL are skipped.
                if (ist->St->codecpar->codec_type != type || !ist->Discard ||
                    ist->St->discard == AVDISCARD_ALL)
                    continue;
                if (Opt.OptProgramId && !inProgram(ctx, Opt.OptProgramId, s)) continue;
                const bool isBest = s == best;
                // The first match is kept unless a later one is its file's best. With audio
                // streams 1 and 2 and best 2, stream 1 is taken and then replaced by 2. Once a
                // best is chosen, nothing replaces it.
                if (!chosen || (isBest && !chosenBest)) {
                    chosen = ist;
                    chosenBest = isBest;
                }
            }
        }
        // The fallback ignores Discard, so an already used stream may be reused; it takes the last
        // matching stream of any file.
        if (!chosen && !Opt.OptProgramId && !State.JoinMode) {
            for (const auto& ist : inputStreams_)
                if (ist->St->codecpar->codec_type == type && ist->St->discard != AVDISCARD_ALL)
                    chosen = ist.get();
        }
        if (!chosen)
            throw FFmpegException(FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                                             ost.FileIndex, ost.Index, MediaTypeName(type).c_str()));
        chosen->Discard = false;
        ost.Source = chosen;
        ost.Sync = chosen;
    }
    // Reporting is turned on only once every output stream has its source.
    for (auto& ost : outputStreams_)
        ost->Reporting = true;
    // Streams that feed no output need not even be parsed.
    for (auto& ist : inputStreams_)
        if (ist->Discard) ist->St->discard = AVDISCARD_ALL;
}

void TTranscodeRun::LogMapping() {
    for (size_t i = 0; i < State.OutputSlots.size(); ++i) {
        // In JoinMode only the first output is dumped.
        if (State.JoinMode && i > 0) break;
        ff::av_dump_format(State.OutputSlots[i]->Ctx, static_cast<int>(i),
                           State.OutputSlots[i]->FileName.c_str(), 1);
    }
    // A negative Verbose hides the mapping list; the dumps above are still written.
    if (Opt.Verbose < 0) return;
    Log(llVerbose, "Stream mapping:");
    for (const auto& ost : outputStreams_) {
        std::string line =
            FormatText("  Stream #%d.%d -> #%d.%d (%s)", ost->Source->FileIndex, ost->Source->Index,
                       ost->FileIndex, ost->Index, MediaTypeName(ost->St->codecpar->codec_type).c_str());
        // Only an explicit map can give a sync stream different from the source.
        if (ost->Sync != ost->Source)
            line += FormatText(" [sync #%d.%d (%s)]", ost->Sync->FileIndex, ost->Sync->Index,
                               MediaTypeName(ost->Sync->St->codecpar->codec_type).c_str());
        Log(llVerbose, line);
    }
}
