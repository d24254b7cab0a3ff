// The audio and subtitle tracks of an output taken stream by stream from the input, and the forced
// subtitles found at the start of a run.
#include "CustomFFmpeg.h"
#include "SourceRegistry.h"
#include "TranscodeRun.h"

#include <algorithm>

namespace {

// Times on the source clock are 33-bit counts of 90 kHz ticks. ForcedSubpicture folds a time into
// [0, 2^33), so a time that goes below zero once the offset is taken off still matches; for
// example, -90 becomes 2^33 - 90.
constexpr int64_t clockWrap = int64_t(1) << 33;
constexpr AVRational discClock = {1, 90000};

// The index of the input's stream with the id and kind, or -1.
int streamIndexOf(const AVFormatContext* ctx, int id, AVMediaType type) {
    // The stream's container id and its kind must both match. The first stream that matches wins.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->id == id && ctx->streams[i]->codecpar->codec_type == type)
            return static_cast<int>(i);
    return -1;
}

// The cap is checked before pushing, so StreamMaps never grows past MaxStreamMaps. Each entry is
// built from file index 0 and the stream index, since AddOutputTracks only reads the first input.
void addMap(TOptionState& o, int stream) {
    if (o.StreamMaps.size() >= MaxStreamMaps) throw FFmpegException("Too many stream maps");
    o.StreamMaps.push_back({0, stream, 0, stream});
}

} // namespace

// StreamMaps is a flat list with one map per output stream, in output order. This method adds one
// map for each existing stream of the last output, then one stream and one map for each track it
// keeps. That keeps a stream's map at the same flat index as the stream itself.
void TCustomFFmpeg::AddOutputTracks(const std::vector<TOutputTrack>& Tracks) {
    if (State.InputFiles.empty() || State.OutputFiles.empty())
        throw FFmpegException("Output tracks need an opened input and a created output");
    TOptionState& o = Options;
    TOutputFile& out = *State.OutputFiles.back();
    size_t streamsBefore = 0;
    for (size_t i = 0; i + 1 < State.OutputFiles.size(); ++i)
        streamsBefore += State.OutputFiles[i]->Streams.size();
    // For example, if the earlier outputs hold 2 and 1 streams, exactly 3 maps must exist already;
    // otherwise the maps added here would pair with the wrong streams.
    if (o.StreamMaps.size() != streamsBefore)
        throw FFmpegException("Output tracks need stream maps for every stream of the job's other outputs");
    AVFormatContext* in = State.InputFiles.front()->Ctx;
    for (const auto& cs : out.Streams) {
        const AVMediaType type = cs->St->codecpar->codec_type;
        // Passing -1 for both the wanted and the related stream lets the library pick. Having no
        // stream of the kind is fatal.
        const int best = ff::av_find_best_stream(in, type, -1, -1, nullptr, 0);
        if (best < 0)
            throw FFmpegException(FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                                             static_cast<int>(State.OutputFiles.size() - 1), cs->St->index,
                                             MediaTypeName(type).c_str()));
        addMap(o, best);
        cs->AddDisposition |= AV_DISPOSITION_DEFAULT;
    }
    for (const TOutputTrack& track : Tracks) {
        const AVMediaType type = track.Subtitle ? AVMEDIA_TYPE_SUBTITLE : AVMEDIA_TYPE_AUDIO;
        const int index = streamIndexOf(in, track.InputStreamId, type);
        // A missing stream gets neither a stream nor a map, so the flat alignment still holds.
        if (index < 0) {
            FFLogger()->LogFmt(this, llWarning, "%s stream 0x%02x is not in %s; its track is left out",
                               track.Subtitle ? "Subtitle" : "Audio",
                               static_cast<unsigned>(track.InputStreamId),
                               State.InputFiles.front()->FileName.c_str());
            continue;
        }
        const AVCodecParameters* par = in->streams[index]->codecpar;
        TStreamKindOptions& kind = track.Subtitle ? o.Subtitle : o.Audio;
        // All tracks of one kind share one option block. Each track overwrites what the previous
        // track of that kind set, before CreateStream for that track.
        kind.Disable = false;
        kind.StreamCopy = track.Codec == "copy";
        kind.CodecName = kind.StreamCopy ? std::string() : track.Codec;
        if (!track.Subtitle) {
            // The track's values win only when positive. For example, Channels 0 with a 6-channel
            // input gives 6. The layout mask is taken only for native order and is 0 otherwise.
            o.AudioChannels = track.Channels > 0 ? track.Channels : par->ch_layout.nb_channels;
            o.AudioChannelLayout =
                par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
            o.AudioSampleRate = track.SampleRate > 0 ? track.SampleRate : par->sample_rate;
            o.AudioSampleFmt = par->format;
        }
        CreateStream(out, type);
        TCreatedStream& cs = *out.Streams.back();
        if (track.Bitrate > 0 && cs.Enc) cs.Enc->bit_rate = track.Bitrate;
        (track.Default ? cs.AddDisposition : cs.DropDisposition) |= AV_DISPOSITION_DEFAULT;
        // Only copied subtitle tracks are flagged. SplitForcedSubtitles acts on the flag later.
        cs.SplitForced = track.Subtitle && cs.StreamCopy && track.SplitForced;
        addMap(o, index);
    }
    // The tracks say which is the default of each kind; the muxer is not to guess.
    if (out.Ctx->priv_data && ff::av_opt_find(out.Ctx->priv_data, "default_mode", nullptr, 0, 0))
        ff::av_opt_set(out.Ctx->priv_data, "default_mode", "passthrough", 0);
}

// A copied subtitle track of a source that can tell its forced subpictures: when all are forced the
// track is marked so; when some are, a track of those alone is added after the output's other tracks.
void TTranscodeRun::SplitForcedSubtitles() {
    // flat is the StreamMaps index of the current file's first stream.
    size_t flat = 0;
    for (TOutputFile* file : State.OutputSlots) {
        for (size_t k = 0; k < file->Streams.size(); ++k) {
            TCreatedStream& cs = *file->Streams[k];
            const size_t mapIndex = flat + k;
            if (!cs.SplitForced || mapIndex >= Opt.StreamMaps.size()) continue;
            // The flag is cleared before the checks, so each stream is examined at most once.
            cs.SplitForced = false;
            const TStreamMap map = Opt.StreamMaps[mapIndex];
            if (map.FileIndex < 0 || map.FileIndex >= static_cast<int>(State.InputFiles.size())) continue;
            const AVFormatContext* ctx = State.InputFiles[map.FileIndex]->Ctx;
            if (map.StreamIndex < 0 || map.StreamIndex >= static_cast<int>(ctx->nb_streams)) continue;
            const int id = ctx->streams[map.StreamIndex]->id;
            TSubpictureEvents events;
            if (!InputSubpictureEvents(ctx, id, events) || events.ForcedTimes.empty()) continue;
            // If, for example, 12 of 12 subpictures are forced, the track is only marked. If 5 of
            // 12 are, a second track is added.
            if (static_cast<int>(events.ForcedTimes.size()) >= events.Events) {
                cs.AddDisposition |= AV_DISPOSITION_FORCED;
                Log(llInfo, FormatText("Subtitle stream 0x%02x: all %d subpictures are forced; its track is "
                                       "marked forced",
                                       static_cast<unsigned>(id), events.Events));
                continue;
            }
            // The flag stays set after this call.
            Opt.Subtitle.StreamCopy = true;
            Job.CreateStream(*file, AVMEDIA_TYPE_SUBTITLE);
            TCreatedStream& forced = *file->Streams.back();
            forced.ForcedOnly = events.ForcedTimes;
            // Sorted because ForcedSubpicture searches it with lower_bound.
            std::sort(forced.ForcedOnly.begin(), forced.ForcedOnly.end());
            forced.AddDisposition = AV_DISPOSITION_FORCED;
            forced.DropDisposition = AV_DISPOSITION_DEFAULT;
            ff::av_dict_set(&forced.St->metadata, "title", "Forced only", 0);
            // The position is the new stream's index: it is the last stream of this file. For
            // example, flat 3 and 4 streams now give 6. Later maps shift by one and stay aligned
            // with their streams.
            Opt.StreamMaps.insert(
                Opt.StreamMaps.begin() + static_cast<std::ptrdiff_t>(flat + file->Streams.size() - 1), map);
            Log(llInfo, FormatText("Subtitle stream 0x%02x: %d of its %d subpictures are forced; they get a "
                                   "track of their own",
                                   static_cast<unsigned>(id), static_cast<int>(events.ForcedTimes.size()),
                                   events.Events));
        }
        // This count includes any forced-only stream just added.
        flat += file->Streams.size();
    }
}

// The packet's time on the source's own clock is compared: the input's offset is taken off again (the
// loop may have moved it by a tick's rounding since).
bool TTranscodeRun::ForcedSubpicture(const TOutputStream& ost, const TRunInputStream& ist,
                                     const AVPacket* pkt) const {
    // A packet without a time is never taken as forced, so the forced-only track drops it.
    if (pkt->pts == AV_NOPTS_VALUE) return false;
    const TInputFile& in = *State.InputFiles[ist.FileIndex];
    const int64_t offset = ff::av_rescale_q(in.TsOffset, AV_TIME_BASE_Q, ist.St->time_base);
    const int64_t pts = ff::av_rescale_q(pkt->pts - offset, ist.St->time_base, discClock);
    const int64_t wrapped = (pts % clockWrap + clockWrap) % clockWrap;
    const auto& times = ost.Created->ForcedOnly;
    // A match within ±2 ticks counts. For example, a packet at 900000 matches a forced time of
    // 900002 but not one of 900003.
    const auto at = std::lower_bound(times.begin(), times.end(), wrapped - 2);
    return at != times.end() && *at <= wrapped + 2;
}
