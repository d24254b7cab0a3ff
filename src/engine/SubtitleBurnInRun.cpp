// Drawing a file's chosen subtitle into its encoded pictures: which files and streams take part, and
// the subpictures that are already on screen where a file's wanted part starts.
#include "TranscodeRun.h"

#include "KeyFrameSeek.h"

namespace {

// How far before a start time the subpictures still shown there are looked for.
constexpr int64_t burnInLookBack = 10 * AV_TIME_BASE;
// Program streams carry a picture up to about 0.7 s before the other packets of its time (the video
// buffer's delay), and a subpicture comes no later than its time: once the reading is this far past a
// video packet, the subpictures of its pictures have been read.
constexpr int64_t videoLead = 3 * AV_TIME_BASE / 2;

bool blendable(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

} // namespace

void TTranscodeRun::PrepareSubtitleBurnIn() {
    for (size_t f = 0; f < inputFiles_.size(); ++f) {
        TRunInputFile& file = inputFiles_[f];
        const int index = State.InputFiles[f]->BurnSubtitle;
        if (index < 0 || index >= file.StreamCount) continue;
        bool encoded = false;
        for (const auto& ost : outputStreams_) {
            const TRunInputStream& source = *ost->Source;
            if (source.FileIndex != static_cast<int>(f) ||
                source.St->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            if (!ost->EncodingNeeded) {
                Log(llWarning, FormatText("The subtitle of input #%d is not drawn into copied video",
                                          static_cast<int>(f)));
                continue;
            }
            if (!blendable(source.Dec->pix_fmt))
                throw FFmpegException(FormatText("Cannot burn subtitles into %s pictures",
                                                 ff::av_get_pix_fmt_name(source.Dec->pix_fmt)));
            encoded = true;
        }
        // Audio-only outputs have no pictures to draw into.
        if (!encoded) continue;
        TRunInputStream& ist = *inputStreams_[file.FirstStream + index];
        ist.Discard = false;
        ist.St->discard = AVDISCARD_DEFAULT;
        ist.DecodingNeeded = true;
        file.BurnIn = std::make_unique<TSubtitleBurnIn>();
        file.BurnInStream = &ist;
    }
}

// A file opened at a start time was sought there; subpictures that began a little earlier are still on
// screen at the start. Reads back over the look-back span for them, then seeks to the start again (to its
// key picture, as the opening did).
void TTranscodeRun::PrimeSubtitleBurnIn(int fileIndex) {
    TRunInputFile& file = inputFiles_[fileIndex];
    TInputFile& in = *State.InputFiles[fileIndex];
    if (!file.BurnIn || in.SeekTarget == AV_NOPTS_VALUE) return;
    AVFormatContext* ctx = in.Ctx;
    const int64_t first = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    const int64_t from = std::max(first, in.SeekTarget - burnInLookBack);
    if (ff::av_seek_frame(ctx, -1, from, AVSEEK_FLAG_BACKWARD) < 0) return;
    TRunInputStream& ist = *file.BurnInStream;
    AVPacket* pkt = packet_.get();
    while (ff::av_read_frame(ctx, pkt) >= 0) {
        const AVRational tb = ctx->streams[pkt->stream_index]->time_base;
        const bool past =
            pkt->dts != AV_NOPTS_VALUE && ff::av_compare_ts(pkt->dts, tb, in.SeekTarget, AV_TIME_BASE_Q) >= 0;
        if (pkt->stream_index == ist.Index) {
            ApplyInputTimes(in, ist, pkt);
            DecodeSubtitle(ist, pkt);
        }
        ff::av_packet_unref(pkt);
        if (past) break;
    }
    ff::avcodec_flush_buffers(ist.Dec);
    if (SeekToKeyPicture(ctx, in.SeekTarget) < 0)
        throw FFmpegException(FormatText("%s: could not seek to position %0.3f", in.FileName.c_str(),
                                         static_cast<double>(in.SeekTarget) / AV_TIME_BASE));
}

bool TTranscodeRun::HoldForBurnIn(TRunInputFile& file, TRunInputStream& ist, const AVPacket* pkt) {
    if (!file.BurnIn || ist.St->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !ist.DecodingNeeded)
        return false;
    TRunInputFile::THeldPacket held;
    held.Packet.reset(ff::av_packet_clone(pkt));
    if (!held.Packet) throw FFmpegException("av_mallocz fail");
    held.Stream = &ist;
    held.Time = pkt->dts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->dts, ist.St->time_base, AV_TIME_BASE_Q)
                : file.Held.empty()        ? AV_NOPTS_VALUE
                                           : file.Held.back().Time;
    file.Held.push_back(std::move(held));
    return true;
}

void TTranscodeRun::ReleaseHeldPackets(TRunInputFile& file, bool all) {
    while (!file.Held.empty()) {
        TRunInputFile::THeldPacket& front = file.Held.front();
        if (!all && front.Time != AV_NOPTS_VALUE &&
            (file.ReadClock == AV_NOPTS_VALUE || front.Time > file.ReadClock - videoLead))
            break;
        TRunInputFile::THeldPacket held = std::move(front);
        file.Held.pop_front();
        OutputStreamPacket(*held.Stream, held.Packet.get());
    }
}
