// Preparing the mapped streams of a run: copy settings, encoder pipelines, two-pass logs, codecs,
// initial times, metadata and chapters, bitstream filters and headers.
#include "TranscodeRun.h"

#include "AudioOutput.h"
#include "SourceRegistry.h"
#include "ThreadName.h"
#include "VideoOutput.h"

#include <mutex>

namespace {

// Fills a message that has two %d fields (file, stream) and one %s field for the media type's
// name.
std::string streamText(const char* fmt, int file, int stream, AVMediaType type) {
    return FormatText(fmt, file, stream, MediaTypeName(type).c_str());
}

} // namespace

// For each output stream, one-time setup (metadata, disposition, copy parameters, pass log) runs
// only on first use, while encoder preparation runs on every call. The output stream's metadata
// keeps the keys it already has, and the source only adds missing ones.
void TTranscodeRun::PrepareOutputStreams() {
    for (auto& p : outputStreams_) {
        TOutputStream& ost = *p;
        TRunInputStream& ist = *ost.Source;
        // Outside join mode every stream counts as first use; in join mode only streams of output
        // file 0 do, so later joined parts skip the one-time setup.
        const bool firstUse = !State.JoinMode || ost.FileIndex == 0;
        if (firstUse) {
            ff::av_dict_copy(&ost.St->metadata, ist.St->metadata, AV_DICT_DONT_OVERWRITE);
            // Drop bits are cleared before add bits are set, so a bit in both masks ends up set.
            ost.St->disposition =
                (ist.St->disposition & ~ost.Created->DropDisposition) | ost.Created->AddDisposition;
        }
        if (ost.Created->StreamCopy) {
            if (firstUse) PrepareCopiedStream(ost);
            continue;
        }
        PrepareEncodedStream(ost);
        // The pass flags are read after PrepareEncodedStream, and a copied stream never reaches
        // this point.
        if (firstUse && (ost.Enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) OpenPassLog(ost);
    }
}

// Streams whose frames are never decoded reject options that need decoded frames. The codec
// parameters, time base and, for video, aspect ratio and frame rate are taken straight from the
// source.
void TTranscodeRun::PrepareCopiedStream(TOutputStream& ost) {
    const AVCodecParameters* in = ost.Source->St->codecpar;
    // Only video, audio and subtitle streams can be copied; any other type throws.
    switch (in->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        if (State.CustomHook)
            throw FFmpegException("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        if (Opt.UsingVhook)
            throw FFmpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
        if (State.PreviewFlags)
            throw FFmpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        break;
    case AVMEDIA_TYPE_AUDIO:
        if (Opt.AudioVolume != 256)
            throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        break;
    default:
        throw FFmpegException("invalid codec_type of output stream");
    }
    AVCodecParameters* par = ost.St->codecpar;
    if (ff::avcodec_parameters_copy(par, in) < 0) throw FFmpegException("av_mallocz fail");
    const AVOutputFormat* format = ost.File->Ctx->oformat;
    // The source's codec tag is kept when the muxer has no tag table, when its table maps that tag
    // back to the same codec id, or when the table has no tag for that codec id. Otherwise the tag
    // is set to 0, which lets the muxer choose its own.
    const bool keepTag = !format->codec_tag ||
                         ff::av_codec_get_id(format->codec_tag, in->codec_tag) == in->codec_id ||
                         !ff::av_codec_get_tag(format->codec_tag, in->codec_id);
    if (!keepTag) par->codec_tag = 0;
    // The muxer may still replace this time base when the header is written.
    ost.St->time_base = ost.Source->St->time_base;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        ost.St->sample_aspect_ratio = par->sample_aspect_ratio;
        ost.St->avg_frame_rate = ost.Source->St->avg_frame_rate;
    }
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        // An MP3 block_align of 1 is cleared, and any AC3 block_align is cleared.
        if (par->codec_id == AV_CODEC_ID_MP3 && par->block_align == 1) par->block_align = 0;
        if (par->codec_id == AV_CODEC_ID_AC3) par->block_align = 0;
    }
}

// Builds the audio or video output helper, or sizes a subtitle encoder. Then it sets the flags
// that OpenDecoders and OpenEncoders check before opening codecs.
void TTranscodeRun::PrepareEncodedStream(TOutputStream& ost) {
    TRunInputStream& ist = *ost.Source;
    AVCodecContext* enc = ost.Enc;
    switch (enc->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        ost.Audio = std::make_unique<TAudioOutput>(*this, ost);
        ost.Audio->Prepare();
        break;
    case AVMEDIA_TYPE_VIDEO: {
        // These decoder values are set on the encoder before the video output is prepared.
        enc->bits_per_raw_sample = ist.Dec->bits_per_raw_sample;
        enc->chroma_sample_location = ist.Dec->chroma_sample_location;
        ost.Video = std::make_unique<TVideoOutput>(*this, ost);
        const auto& b = ost.Created->CropBands;
        ost.Video->Prepare(TCropBands{b[0], b[1], b[2], b[3]}, Opt.VideoFilters);
        break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
        // Subtitle times are handed over in microseconds; picture subtitles keep the source's frame size.
        enc->time_base = AV_TIME_BASE_Q;
        // The source's size is used only when both width and height are still 0; a size with
        // either value set is kept.
        if (!enc->width && !enc->height) {
            enc->width = ist.St->codecpar->width;
            enc->height = ist.St->codecpar->height;
        }
        // Disc subpictures have no size of their own: they lie on the pictures of their file.
        for (int i = 0; !enc->width && !enc->height && i < inputFiles_[ist.FileIndex].StreamCount; ++i) {
            const AVCodecParameters* par =
                inputStreams_[inputFiles_[ist.FileIndex].FirstStream + i]->St->codecpar;
            if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            enc->width = par->width;
            enc->height = par->height;
        }
        break;
    default:
        throw FFmpegException("invalid codec_type of output stream");
    }
    // Without these flags, neither codec would be opened for this stream.
    ist.DecodingNeeded = true;
    ost.EncodingNeeded = true;
}

// Pass 1 opens the log for writing. Pass 2 reads the whole log into a buffer that the encoder
// reads as stats_in. When both flags are set, the pass 1 branch wins.
void TTranscodeRun::OpenPassLog(TOutputStream& ost) {
    // The log number is the stream's position among all output streams of the run, not its index
    // within its file. With the default prefix, the third stream uses "ffmpeg2pass-2.log".
    size_t flat = 0;
    while (flat < outputStreams_.size() && outputStreams_[flat].get() != &ost)
        ++flat;
    std::string name = (Opt.PassLogFileName.empty() ? std::string("ffmpeg2pass") : Opt.PassLogFileName) +
                       "-" + std::to_string(flat) + ".log";
    // The name is cut to 1023 characters.
    if (name.size() > 1023) name.resize(1023);
    if (ost.Enc->flags & AV_CODEC_FLAG_PASS1) {
        ost.PassLog.reset(std::fopen(name.c_str(), "wb"));
        if (!ost.PassLog)
            throw FFmpegException(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
        return;
    }
    uint8_t* buffer = nullptr;
    int64_t size = 0;
    const int ret = ReadFileToBuffer(name, &buffer, &size);
    // A result of -12 gets its own message; any other negative result is reported as a read
    // failure.
    if (ret == -12)
        throw FFmpegException(
            FormatText("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
                       name.c_str()));
    if (ret < 0)
        throw FFmpegException(
            FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    // StatsIn owns the buffer and the encoder only points into it. CloseCodecs therefore clears
    // stats_in before the encoder goes away.
    ost.Created->StatsIn.reset(reinterpret_cast<char*>(buffer));
    ost.Enc->stats_in = ost.Created->StatsIn.get();
}

// Uses the chosen encoder, or the default one for the codec id. Once the encoder is open, its
// final parameters, time base and, for video, frame rate and aspect ratio are copied to the
// stream.
void TTranscodeRun::OpenEncoder(TOutputStream& ost) {
    TCreatedStream& cs = *ost.Created;
    AVCodecContext* enc = ost.Enc;
    const AVMediaType type = enc->codec_type;
    const AVCodec* codec = cs.Encoder ? cs.Encoder : ff::avcodec_find_encoder(enc->codec_id);
    if (!codec)
        throw FFmpegException(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                         static_cast<int>(enc->codec_id), ost.FileIndex, ost.Index,
                                         MediaTypeName(type).c_str()));
    int ret = 0;
    {
        const TThreadName name(type == AVMEDIA_TYPE_VIDEO ? "qd-venc-lib" : "qd-aenc-lib");
        // The lock covers only avcodec_open2, which keeps this open from running alongside other
        // holders of CodecLock().
        std::lock_guard lock(CodecLock());
        ret = ff::avcodec_open2(enc, codec, nullptr);
    }
    if (ret < 0)
        throw FFmpegException(
            streamText("Error while opening encoder for output stream #%d.%d (%s) - maybe "
                       "incorrect parameters such as bit_rate, rate, width or height. Please check "
                       "error log message to find out more detail information.",
                       ost.FileIndex, ost.Index, type));
    // The flag is set before the parameter copy, so a later throw still leaves the encoder marked
    // open for CloseCodecs.
    cs.EncoderOpen = true;
    // The copy happens after opening because opening can fill in extradata and adjust the time
    // base.
    if (ff::avcodec_parameters_from_context(ost.St->codecpar, enc) < 0)
        throw FFmpegException("av_mallocz fail");
    ost.St->time_base = enc->time_base;
    if (type == AVMEDIA_TYPE_VIDEO) {
        ost.St->avg_frame_rate = enc->framerate;
        ost.St->sample_aspect_ratio = enc->sample_aspect_ratio;
    }
    // ExtraSize is a running total over every encoder this method opens.
    ExtraSize += enc->extradata_size;
}

// EncoderOpen lives on the created stream, so an encoder already opened is not opened again. In
// join mode only output file 0's encoders are opened.
void TTranscodeRun::OpenEncoders() {
    for (auto& p : outputStreams_) {
        TOutputStream& ost = *p;
        if (!ost.EncodingNeeded || ost.Created->EncoderOpen) continue;
        if (State.JoinMode && ost.FileIndex != 0) continue;
        OpenEncoder(ost);
    }
}

// Only streams marked DecodingNeeded whose decoder is not yet open are handled. A missing codec or
// a missing context throws.
void TTranscodeRun::OpenDecoders() {
    for (auto& p : inputStreams_) {
        TRunInputStream& ist = *p;
        if (!ist.DecodingNeeded || ist.In->DecoderOpen) continue;
        const AVMediaType type = ist.St->codecpar->codec_type;
        const AVCodec* codec =
            ist.In->Decoder ? ist.In->Decoder : ff::avcodec_find_decoder(ist.St->codecpar->codec_id);
        if (!codec || !ist.Dec)
            throw FFmpegException(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                                             static_cast<int>(ist.St->codecpar->codec_id), ist.FileIndex,
                                             ist.Index, MediaTypeName(type).c_str()));
        // Only a thread count of 0 is replaced; any explicit value is kept.
        if (ist.Dec->thread_count == 0)
            ist.Dec->thread_count = SharedThreads(ist.Dec->width, ist.Dec->height);
        int ret = 0;
        {
            const TThreadName name("qd-dec-lib");
            std::lock_guard lock(CodecLock());
            ret = ff::avcodec_open2(ist.Dec, codec, nullptr);
        }
        if (ret < 0)
            throw FFmpegException(streamText("Error while opening decoder for input stream #%d.%d (%s)",
                                             ist.FileIndex, ist.Index, type));
        ist.In->DecoderOpen = true;
    }
}

// Each stream starts its clock before 0 by the decoder's reorder delay turned into microseconds.
// With has_b_frames 2 at 25 fps, that gives -2 * 1,000,000 / 25 = -80,000. A frame rate with a
// zero part gives 0. All streams share one wall-clock start.
void TTranscodeRun::InitInputTimes() {
    const int64_t now = ff::av_gettime();
    for (auto& p : inputStreams_) {
        TRunInputStream& ist = *p;
        const AVRational rate = ist.St->avg_frame_rate;
        const int delay = ist.Dec ? ist.Dec->has_b_frames : 0;
        ist.Pts = rate.num && rate.den ? -static_cast<int64_t>(delay * 1000000.0 / av_q2d(rate)) : 0;
        ist.NextPts = AV_NOPTS_VALUE;
        ist.IsStart = true;
        ist.StartWallTime = now;
    }
}

// Both indexes are checked before the copy. Keys already on the output are kept, so among maps to
// one output, the first to set a key wins.
void TTranscodeRun::ApplyMetadataMaps() {
    for (const TMetaDataMap& m : Opt.MetaDataMaps) {
        if (m.OutFile < 0 || m.OutFile >= static_cast<int>(State.OutputSlots.size()))
            throw FFmpegException(FormatText("Invalid output file index %d map_meta_data(%d,%d)", m.OutFile,
                                             m.OutFile, m.InFile));
        if (m.InFile < 0 || m.InFile >= static_cast<int>(State.InputFiles.size()))
            throw FFmpegException(FormatText("Invalid input file index %d map_meta_data(%d,%d)", m.InFile,
                                             m.OutFile, m.InFile));
        ff::av_dict_copy(&State.OutputSlots[m.OutFile]->Ctx->metadata,
                         State.InputFiles[m.InFile]->Ctx->metadata, AV_DICT_DONT_OVERWRITE);
    }
}

// Chapters are moved so that the wanted part starts at 0 and are clipped to the recording time. In
// join mode only input 0's chapters go into output slot 0.
void TTranscodeRun::CopyChapters() {
    for (size_t f = 0; f < State.InputFiles.size(); ++f) {
        // Joined inputs get their place in the output only while they run.
        if (State.JoinMode && f > 0) break;
        const TInputFile& in = *State.InputFiles[f];
        for (TOutputFile* out : State.OutputSlots) {
            if (State.JoinMode && out != State.OutputSlots.front()) break;
            for (unsigned c = 0; c < in.Ctx->nb_chapters; ++c) {
                const AVChapter* ch = in.Ctx->chapters[c];
                // With StartTime 10 s, TsOffset 0 and a 1/1000 time base, offset is 10000. A
                // chapter from 5000 to 15000 becomes 0 to 5000.
                const int64_t offset =
                    ff::av_rescale_q(Opt.StartTime - in.TsOffset, AV_TIME_BASE_Q, ch->time_base);
                const int64_t limit =
                    Opt.RecordingTime == INT64_MAX
                        ? INT64_MAX
                        : ff::av_rescale_q(Opt.RecordingTime, AV_TIME_BASE_Q, ch->time_base);
                // A chapter that ends where the part begins, or begins where it ends, is not in it.
                if (ch->end <= offset) continue;
                // With a 30 s recording time, limit is 30000, so the first chapter starting at or
                // after 40000 ends the loop, and later chapters are not checked.
                if (limit != INT64_MAX && ch->start >= limit + offset) break;
                auto* copy = static_cast<AVChapter*>(ff::av_mallocz(sizeof(AVChapter)));
                if (!copy) throw FFmpegException("av_mallocz fail");
                copy->id = ch->id;
                copy->time_base = ch->time_base;
                copy->start = std::max<int64_t>(0, ch->start - offset);
                // The end is clipped to limit, which is a length measured from the part's start.
                copy->end = std::min(limit, ch->end - offset);
                ff::av_dict_copy(&copy->metadata, ch->metadata, 0);
                // av_dynarray_add takes an int count. On failure it frees the whole array and sets
                // it to null, so the new chapter is freed here and the count is reset to match the
                // empty array.
                int count = static_cast<int>(out->Ctx->nb_chapters);
                ff::av_dynarray_add(&out->Ctx->chapters, &count, copy);
                if (!out->Ctx->chapters) {
                    ff::av_dict_free(&copy->metadata);
                    ff::av_free(copy);
                    out->Ctx->nb_chapters = 0;
                    throw FFmpegException("av_realloc fail");
                }
                out->Ctx->nb_chapters = static_cast<unsigned>(count);
            }
        }
    }
}

// Each requested filter takes the previous filter's output parameters and time base, so the
// requests form a chain in their listed order. Only the last output parameters are written back to
// the stream. Streams that already have filters, or that request none, are skipped.
void TTranscodeRun::InitBitstreamFilters() {
    for (auto& p : outputStreams_) {
        TCreatedStream& cs = *p->Created;
        if (!cs.Bsfs.empty() || cs.BitstreamFilters.empty()) continue;
        const AVCodecParameters* par = cs.St->codecpar;
        AVRational timeBase = cs.St->time_base;
        for (const TOptionPair& request : cs.BitstreamFilters) {
            const AVBitStreamFilter* filter = ff::av_bsf_get_by_name(request.first.c_str());
            if (!filter)
                throw FFmpegException(FormatText("Unknown bitstream filter %s", request.first.c_str()));
            AVBSFContext* raw = nullptr;
            if (ff::av_bsf_alloc(filter, &raw) < 0) throw FFmpegException("av_mallocz fail");
            TBsfPtr bsf(raw);
            if (ff::avcodec_parameters_copy(bsf->par_in, par) < 0) throw FFmpegException("av_mallocz fail");
            bsf->time_base_in = timeBase;
            // Options use the "key=value:key=value" form and are applied only when given and when
            // the filter has private options.
            if (!request.second.empty() && bsf->priv_data &&
                ff::av_set_options_string(bsf->priv_data, request.second.c_str(), "=", ":") < 0)
                throw FFmpegException(ErrorText(request.first + "=" + request.second, AVERROR(EINVAL)));
            const int ret = ff::av_bsf_init(bsf.get());
            if (ret < 0) throw FFmpegException(ErrorText(request.first, ret));
            par = bsf->par_out;
            timeBase = bsf->time_base_out;
            cs.Bsfs.push_back(std::move(bsf));
        }
        if (ff::avcodec_parameters_copy(cs.St->codecpar, par) < 0) throw FFmpegException("av_mallocz fail");
    }
}

// Opens each output's IO unless the format needs no file or the IO is already set, then writes
// each header only once. When at least one output exists and every output is RTP, it logs the SDP
// for all of them together.
void TTranscodeRun::WriteHeaders() {
    bool allRtp = !State.OutputSlots.empty();
    for (size_t i = 0; i < State.OutputSlots.size(); ++i) {
        TOutputFile& out = *State.OutputSlots[i];
        // The RTP check runs before the skip, so outputs whose headers are already written still
        // count.
        allRtp &= std::string(out.Ctx->oformat->name) == "rtp";
        if (out.HeaderWritten) continue;
        // EBUSY gets the in-use message; any other failure gets the generic write error.
        if (!(out.Ctx->oformat->flags & AVFMT_NOFILE) && !out.Ctx->pb) {
            const int opened = OpenOutputIO(&out.Ctx->pb, out.FileName, &out.Target);
            if (opened == AVERROR(EBUSY)) throw FFmpegException(out.FileName + InUseText);
            if (opened < 0) throw FFmpegException(WriteErrorText(out.FileName, opened));
        }
        const int ret = ff::avformat_write_header(out.Ctx, nullptr);
        if (ret < 0) {
            // A failing file says so; otherwise the muxer refused the streams' parameters.
            if (out.Ctx->pb && out.Ctx->pb->error < 0)
                throw FFmpegException(WriteErrorText(out.FileName, ret));
            throw FFmpegException(
                FormatText("Could not write header for output file #%d (incorrect codec parameters ?): %s",
                           static_cast<int>(i), ErrorReason(ret).c_str()));
        }
        out.HeaderWritten = true;
    }
    if (allRtp) {
        std::vector<AVFormatContext*> contexts;
        for (TOutputFile* out : State.OutputSlots)
            contexts.push_back(out->Ctx);
        char sdp[16384] = {};
        ff::av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof sdp);
        Log(llInfo, std::string("SDP:\r\n") + sdp);
    }
}

// Frees only encoder and decoder contexts that were opened and clears their flags. It then
// refreshes the run streams' raw Enc and Dec pointers from their owners, so a freed context leaves
// a null pointer behind, never a dangling one.
void TTranscodeRun::CloseCodecs() {
    for (const auto& file : State.OutputFiles)
        for (const auto& cs : file->Streams) {
            if (!cs->Enc || !cs->EncoderOpen) continue;
            cs->Enc->stats_in = nullptr;
            cs->Enc.reset();
            cs->EncoderOpen = false;
        }
    for (const auto& file : State.InputFiles)
        for (const auto& in : file->Streams) {
            if (!in->DecoderOpen) continue;
            in->Dec.reset();
            in->DecoderOpen = false;
        }
    for (auto& ost : outputStreams_)
        ost->Enc = ost->Created->Enc.get();
    for (auto& ist : inputStreams_)
        ist->Dec = ist->In->Dec.get();
}
