// Opening one input file of a job with the current option state.
#include "CustomFFmpeg.h"

#include "CodecLookup.h"
#include "FFmpegLoader.h"
#include "KeyFrameSeek.h"
#include "SourceFacts.h"
#include "SourceRegistry.h"

#include <algorithm>
#include <mutex>

namespace {

// Frees a context that was allocated but not yet handed to OpenInputFile.
struct TInputContextFree {
    void operator()(AVFormatContext* p) const {
        if (p) ff::avformat_free_context(p);
    }
};

// The compliance level for looking up forced decoders: that of the set's codec context for the
// type, or normal when the set has none.
int strictness(const TOptionSets& sets, AVMediaType type) {
    const AVCodecContext* holder = sets.CodecContexts[type];
    return holder ? holder->strict_std_compliance : FF_COMPLIANCE_NORMAL;
}

// The demuxer parameters of raw and device inputs, from the option state.
void fillFormatParameters(const TOptionState& o, AVDictionary** dict) {
    // Sample rate and channel count are always set, even when zero; the other parameters only when
    // the option holds a usable value.
    ff::av_dict_set_int(dict, "sample_rate", o.AudioSampleRate, 0);
    ff::av_dict_set_int(dict, "channels", o.AudioChannels, 0);
    if (o.FrameRate.num > 0 && o.FrameRate.den > 0)
        ff::av_dict_set(dict, "framerate", FormatText("%d/%d", o.FrameRate.num, o.FrameRate.den).c_str(), 0);
    if (o.FrameWidth > 0 && o.FrameHeight > 0)
        ff::av_dict_set(dict, "video_size", FormatText("%dx%d", o.FrameWidth, o.FrameHeight).c_str(), 0);
    // The pixel format goes in by name, so an id the library cannot name is left out.
    if (o.FramePixFmt != AV_PIX_FMT_NONE) {
        if (const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(o.FramePixFmt)))
            ff::av_dict_set(dict, "pixel_format", name, 0);
    }
    if (o.VideoChannel) ff::av_dict_set_int(dict, "channel", o.VideoChannel, 0);
    if (!o.VideoStandard.empty()) ff::av_dict_set(dict, "standard", o.VideoStandard.c_str(), 0);
}

// Keeps only the streams of the program with that id; false when there is none.
bool selectProgram(AVFormatContext* ctx, int programId) {
    // Every stream starts discarded, so streams outside the chosen program stay unread; programs
    // other than the chosen one are discarded too.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = AVDISCARD_ALL;
    bool found = false;
    for (unsigned p = 0; p < ctx->nb_programs; ++p) {
        AVProgram* program = ctx->programs[p];
        if (program->id != programId) {
            program->discard = AVDISCARD_ALL;
            continue;
        }
        found = true;
        // A stream listed by several programs is kept when the chosen one lists it.
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
            ctx->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
    }
    return found;
}

// Whether the stream is one of picture subtitles; else the reason in error.
bool burnableSubtitle(const AVFormatContext* ctx, const std::string& fileName, int index,
                      std::string& error) {
    // OpenInput calls this only with an index of zero or more, so only the upper bound is checked.
    if (index >= static_cast<int>(ctx->nb_streams)) {
        error = FormatText("%s: there is no stream %d to burn in", fileName.c_str(), index);
        return false;
    }
    const AVCodecParameters* par = ctx->streams[index]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_SUBTITLE) {
        error = FormatText("%s: stream %d is not a subtitle stream", fileName.c_str(), index);
        return false;
    }
    const AVCodecDescriptor* codec = ff::avcodec_descriptor_get(par->codec_id);
    // Picture subtitles are those whose codec descriptor carries the bitmap property; text
    // subtitles and unknown codecs are refused.
    if (!codec || !(codec->props & AV_CODEC_PROP_BITMAP_SUB)) {
        error = FormatText("%s: stream %d holds %s subtitles; only picture subtitles can be burned in",
                           fileName.c_str(), index, codec ? codec->name : "unknown");
        return false;
    }
    return true;
}

} // namespace

// Each failing return clears the forced codec names through freeNames, as success does, so they
// never carry over to the next input. The asked format, program id, burn-in stream and start time
// are reset as soon as they are read.
bool TCustomFFmpeg::OpenInput(const std::string& FileName) {
    TOptionState& o = Options;
    TOptionSets& sets = Sets();
    auto freeNames = [&o] {
        o.Video.CodecName.clear();
        o.Audio.CodecName.clear();
        o.Subtitle.CodecName.clear();
    };
    // Checked before anything is allocated, so reaching the limit leaves the options untouched
    // apart from the codec names.
    if (NbInputFiles >= MaxFiles) {
        lastErrorText_ = FormatText("max input files %d reached", MaxFiles);
        freeNames();
        return false;
    }

    const AVInputFormat* format = nullptr;
    // An unknown format name throws rather than returning false, and the name then stays set.
    if (!o.LastAskedFormat.empty()) {
        format = ff::av_find_input_format(o.LastAskedFormat.c_str());
        if (!format)
            throw FFmpegException(FormatText("Unknown input format: \"%s\"", o.LastAskedFormat.c_str()));
        o.LastAskedFormat.clear();
    }

    std::unique_ptr<AVFormatContext, TInputContextFree> allocated(ff::avformat_alloc_context());
    if (!allocated) throw FFmpegException("avformat_alloc_context failed");
    TDictionaryPtr parameters;
    {
        AVDictionary* dict = nullptr;
        fillFormatParameters(o, &dict);
        parameters.reset(dict);
    }
    // Format-context options go onto the fresh context before the open so the demuxer sees them.
    ApplyOptions(sets, sets.FormatContext, allocated.get(), AV_OPT_FLAG_DECODING_PARAM);

    // Indexes 0, 1 and 2 are video, audio and subtitle; the codec ids below and the per-stream
    // decoder choice rely on that order.
    const TCodecLookup forced[] = {
        FindCodec(o.Video.CodecName, AVMEDIA_TYPE_VIDEO, strictness(sets, AVMEDIA_TYPE_VIDEO), false),
        FindCodec(o.Audio.CodecName, AVMEDIA_TYPE_AUDIO, strictness(sets, AVMEDIA_TYPE_AUDIO), false),
        FindCodec(o.Subtitle.CodecName, AVMEDIA_TYPE_SUBTITLE, strictness(sets, AVMEDIA_TYPE_SUBTITLE),
                  false)};
    for (const TCodecLookup& lookup : forced) {
        if (!lookup.Ok()) {
            lastErrorText_ = lookup.ErrorText;
            freeNames();
            return false;
        }
    }
    allocated->flags |= AVFMT_FLAG_NONBLOCK;
    if (forced[0].Codec) allocated->video_codec_id = forced[0].Codec->id;
    if (forced[1].Codec) allocated->audio_codec_id = forced[1].Codec->id;
    if (forced[2].Codec) allocated->subtitle_codec_id = forced[2].Codec->id;
    // Applied last, so this wins over a forced video codec.
    if (o.PgmyuvCompatibility) allocated->video_codec_id = AV_CODEC_ID_PGMYUV;

    // Released because OpenInputFile takes both by address; whatever dictionary is left afterwards
    // is freed here, whatever the result.
    AVFormatContext* ctx = allocated.release();
    AVDictionary* dict = parameters.release();
    std::string sourceError;
    const int opened = OpenInputFile(&ctx, FileName, format, &dict, &sourceError);
    ff::av_dict_free(&dict);
    if (opened < 0) {
        // A message from the source layer wins; otherwise the library error code is turned into
        // text.
        lastErrorText_ = sourceError.empty() ? ErrorText(FileName, opened) : sourceError;
        freeNames();
        return false;
    }
    auto file = std::make_unique<TInputFile>();
    file->Ctx = ctx;
    file->FileName = FileName;

    // Zero means no program was asked for; the id is cleared even when it is not found.
    if (o.OptProgramId) {
        const bool found = selectProgram(ctx, o.OptProgramId);
        o.OptProgramId = 0;
        if (!found) {
            lastErrorText_ = "Specified program id not found";
            freeNames();
            return false;
        }
    }

    int probed = 0;
    {
        std::lock_guard lock(CodecLock());
        probed = ff::avformat_find_stream_info(ctx, nullptr);
    }
    // With Verbose below zero a failed probe is ignored and opening goes on with what is known.
    if (probed < 0 && o.Verbose >= 0) {
        lastErrorText_ = FormatText("%s: could not find codec parameters", FileName.c_str());
        FFLogger()->Log(this, llVerbose, lastErrorText_);
        freeNames();
        return false;
    }

    // The value from ApplySourceFacts becomes the burn-in stream unless one was asked for; only an
    // asked-for stream is checked.
    const int shown = ApplySourceFacts(ctx);
    const int burn = o.BurnSubtitle;
    o.BurnSubtitle = -1;
    file->BurnSubtitle = burn >= 0 ? burn : shown;
    if (burn >= 0 && !burnableSubtitle(ctx, FileName, burn, lastErrorText_)) {
        freeNames();
        return false;
    }

    // A disc title's length comes from its tables: a demuxer guesses from the first and last packets.
    const int64_t told = InputSourceFacts(ctx).Duration;
    // A disc title's length is used even when the demuxer reports another; with neither, Duration
    // is -1 and both the start check and the total below are skipped.
    file->FromDisc = told > 0;
    file->Duration = told > 0                                               ? told
                     : ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0 ? ctx->duration
                                                                            : -1;
    file->Start = o.StartTime;
    // For example a start of 90 s on a 60 s file is refused, and so is a start equal to the
    // length.
    if (o.StartTime > 0 && file->Duration > 0 && o.StartTime >= file->Duration) {
        lastErrorText_ =
            FormatText("Start %s s is past the end of %s (%s s)", SecondsText(o.StartTime).c_str(),
                       FileName.c_str(), SecondsText(file->Duration).c_str());
        freeNames();
        return false;
    }

    // The asked start counts from the file's first timestamp, so the container's start time is
    // added: a 10 s start on a file beginning at 1.4 s seeks to 11.4 s.
    int64_t seekTarget = o.StartTime;
    if (ctx->start_time != AV_NOPTS_VALUE) seekTarget += ctx->start_time;
    if (o.StartTime != 0) {
        // A failed seek is only logged, and only when Verbose is above zero; opening goes on from
        // wherever the file stands.
        if (SeekToKeyPicture(ctx, seekTarget) < 0 && o.Verbose > 0)
            FFLogger()->LogFmt(this, llVerbose, "%s: could not seek to position %0.3f", FileName.c_str(),
                               static_cast<double>(seekTarget) / AV_TIME_BASE);
    }
    const bool seeked = o.StartTime != 0;
    o.StartTime = 0;

    // Streams take the file count from before this file is added as their file index.
    const int fileIndex = NbInputFiles;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        AVCodecParameters* par = st->codecpar;
        if (par->codec_type < AVMEDIA_TYPE_UNKNOWN || par->codec_type > AVMEDIA_TYPE_ATTACHMENT)
            throw FFmpegException("invalid codec_type");
        auto ist = std::make_unique<TInputStream>();
        ist->FileIndex = fileIndex;
        ist->Index = static_cast<int>(i);
        ist->St = st;
        const AVCodec* named = par->codec_type == AVMEDIA_TYPE_VIDEO      ? forced[0].Codec
                               : par->codec_type == AVMEDIA_TYPE_AUDIO    ? forced[1].Codec
                               : par->codec_type == AVMEDIA_TYPE_SUBTITLE ? forced[2].Codec
                                                                          : nullptr;
        ist->Decoder = named;
        // The decoder context is built from the forced codec when one exists, else from the
        // decoder for the stream's codec id; Decoder itself stays null unless a codec was forced.
        const AVCodec* decoder = named ? named : ff::avcodec_find_decoder(par->codec_id);
        ist->Dec.reset(ff::avcodec_alloc_context3(decoder));
        if (!ist->Dec) throw FFmpegException("avcodec_alloc_context3 failed");
        AVCodecContext* dec = ist->Dec.get();
        if (ff::avcodec_parameters_to_context(dec, par) < 0)
            throw FFmpegException("avcodec_parameters_to_context failed");
        dec->pkt_timebase = st->time_base;
        dec->thread_count = o.ThreadCount;

        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            ApplyOptions(sets, sets.CodecContexts[AVMEDIA_TYPE_VIDEO], dec,
                         AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
            // Video facts are written back into the option state, so after the loop they describe
            // the last video stream of the file.
            o.FrameWidth = par->width;
            o.FrameHeight = par->height;
            AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
            // Aspect is 4:3 without a size, else width over height scaled by the sample aspect
            // ratio, from the stream when set, else from the codec parameters: 720x576 with 16/15
            // gives 1.0667 * 720 / 576 = 1.333.
            if (par->width == 0 || par->height == 0)
                o.FrameAspectRatio = 4.0 / 3.0;
            else if (sar.num == 0)
                o.FrameAspectRatio = static_cast<double>(par->width) / par->height;
            else
                o.FrameAspectRatio = av_q2d(sar) * par->width / par->height;
            o.FrameAspectRatioGiven = false;
            o.FramePixFmt = par->format == AV_PIX_FMT_NONE ? 0 : par->format;
            // Each lowres level halves both sides: 1920x1080 at level 1 becomes 960x540.
            if (dec->lowres) {
                o.FrameWidth >>= dec->lowres;
                o.FrameHeight >>= dec->lowres;
            }
            const AVRational real = st->r_frame_rate;
            const AVRational average = st->avg_frame_rate;
            // The warning shows both rates, but the option state takes the real frame rate.
            if (real.num && real.den && average.num && average.den && av_cmp_q(real, average) != 0 &&
                o.Verbose >= 0)
                FFLogger()->LogFmt(
                    this, llInfo,
                    "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) "
                    "-> %2.2f (%d/%d)",
                    static_cast<int>(i), av_q2d(average), average.num, average.den, av_q2d(real), real.num,
                    real.den);
            o.FrameRate = real;
            o.FrameRateGiven = false;
            // Disable wins over the discard level option.
            if (o.Video.Disable)
                st->discard = AVDISCARD_ALL;
            else if (o.VideoDiscard)
                st->discard = static_cast<AVDiscard>(o.VideoDiscard);
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            ApplyOptions(sets, sets.CodecContexts[AVMEDIA_TYPE_AUDIO], dec,
                         AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
            // Only a native-order layout yields a mask, other orders give zero; channels and rate
            // keep their earlier values when the stream gives none.
            o.AudioChannelLayout =
                par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : uint64_t{0};
            if (par->ch_layout.nb_channels > 0) o.AudioChannels = par->ch_layout.nb_channels;
            if (par->sample_rate > 0) o.AudioSampleRate = par->sample_rate;
            o.AudioSampleFmt = par->format;
            if (o.Audio.Disable) st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (o.Subtitle.Disable) st->discard = AVDISCARD_ALL;
            break;
        default:
            break;
        }
        file->Streams.push_back(std::move(ist));
    }

    // The remainder counts from the start time, a negative start counting as zero; the longest
    // remainder of all inputs becomes TotalDuration, so a 60 s file started at 20 s offers 40 s.
    const int64_t left = file->Duration - std::max<int64_t>(file->Start, 0);
    if (file->Duration > 0 && left > TotalDuration) TotalDuration = left;
    // Without timestamp copying the seek target is subtracted, so it lands on the asked offset;
    // with CopyTs only that offset applies.
    file->TsOffset = o.InputTsOffset - (o.CopyTs ? 0 : seekTarget);
    file->OffsetAsked = o.InputTsOffset != 0;
    if (seeked) {
        // StartCut is the seek target on the shifted clock: a target of 11.4 s with an offset of
        // -11.4 s gives 0.
        file->StartCut = seekTarget + file->TsOffset;
        file->SeekTarget = seekTarget;
    }
    file->TsScale = o.InputFilesTsScale[fileIndex];
    if (o.Verbose >= 0) ff::av_dump_format(ctx, fileIndex, FileName.c_str(), 0);

    State.InputFiles.push_back(std::move(file));
    ++NbInputFiles;
    // The video channel is cleared only on success.
    o.VideoChannel = 0;
    freeNames();
    return true;
}

// One rate per video stream of every opened input, in file and stream order: the average rate when
// both its parts are non-zero, else the real rate.
std::vector<AVRational> TCustomFFmpeg::InputVideoFrameRates() const {
    std::vector<AVRational> rates;
    for (const auto& file : State.InputFiles)
        for (const auto& ist : file->Streams) {
            if (ist->St->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            const AVRational average = ist->St->avg_frame_rate;
            rates.push_back(average.num && average.den ? average : ist->St->r_frame_rate);
        }
    return rates;
}
