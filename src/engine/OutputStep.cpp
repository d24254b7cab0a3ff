// The per-stream output step: one packet of one input stream (or none, to flush) becomes decoded
// pictures, samples or subtitles for the encoding outputs, and rewritten packets for the copying ones.
#include "TranscodeRun.h"

#include "AudioOutput.h"
#include "AudioVolume.h"
#include "VideoOutput.h"

namespace {

int64_t toMicroseconds(int64_t ts, AVRational tb) {
    return ff::av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

// Duration of one picture of the stream in microseconds.
int64_t pictureDuration(const TRunInputStream& ist, const AVFrame* frame) {
    AVRational rate = ist.St->avg_frame_rate;
    if (!rate.num || !rate.den) rate = ist.St->r_frame_rate;
    if ((!rate.num || !rate.den) && ist.Dec) rate = ist.Dec->framerate;
    if (!rate.num || !rate.den) return 0;
    const int repeat = frame ? frame->repeat_pict : 0;
    return static_cast<int64_t>(AV_TIME_BASE / av_q2d(rate) * (2 + repeat) / 2);
}

// Leaves out what lies before the start of an input that was opened at a start time: whole pictures,
// and the samples of a frame that reach over the start. False when nothing of the frame is left.
bool cutBeforeStart(TRunInputStream& ist, AVFrame* frame, int64_t start) {
    if (start == AV_NOPTS_VALUE || ist.Pts >= start) return true;
    if (ist.St->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || frame->sample_rate <= 0) return false;
    const int64_t skip = ff::av_rescale(start - ist.Pts, frame->sample_rate, AV_TIME_BASE);
    if (skip >= frame->nb_samples) return false;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = ff::av_sample_fmt_is_planar(format);
    const int step = ff::av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    for (int p = 0; p < (planar ? channels : 1); ++p)
        frame->extended_data[p] += skip * step;
    frame->nb_samples -= static_cast<int>(skip);
    ist.Pts = start;
    return true;
}

} // namespace

int TTranscodeRun::OutputPacket(TRunInputStream& ist, AVPacket* pkt) {
    if (ist.NextPts == AV_NOPTS_VALUE) ist.NextPts = ist.Pts;
    if (pkt && pkt->dts != AV_NOPTS_VALUE)
        ist.NextPts = ist.Pts = toMicroseconds(pkt->dts, ist.St->time_base);
    const AVMediaType type = ist.St->codecpar->codec_type;

    if (!pkt) {
        // End of the input stream: what the decoder and the filter chain still hold.
        if (ist.DecodingNeeded && type != AVMEDIA_TYPE_SUBTITLE && ist.Dec) {
            ff::avcodec_send_packet(ist.Dec, nullptr);
            while (ff::avcodec_receive_frame(ist.Dec, ist.Decoded.get()) >= 0)
                DeliverFrame(ist, ist.Decoded.get());
            if (ist.Filters.Built()) {
                ist.Filters.Push(nullptr);
                DeliverFrame(ist, nullptr);
            }
        }
        ist.Flushed = true;
        return 0;
    }

    if (ist.DecodingNeeded) {
        if (type == AVMEDIA_TYPE_SUBTITLE) {
            if (DecodeSubtitle(ist, pkt) < 0) return -1;
        } else {
            if (ff::avcodec_send_packet(ist.Dec, pkt) < 0) return -1;
            int frames = 0;
            int ret = 0;
            while ((ret = ff::avcodec_receive_frame(ist.Dec, ist.Decoded.get())) >= 0) {
                ++frames;
                DeliverFrame(ist, ist.Decoded.get());
            }
            if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) return -1;
            if (frames > 1 && type == AVMEDIA_TYPE_AUDIO &&
                ((Opt.Verbose > 0 && !ist.ShowedMultipleFrames) || Opt.Verbose > 1)) {
                Log(llError, FormatText("Multiple frames in a packet from stream %d", ist.Index));
                ist.ShowedMultipleFrames = true;
            }
        }
    } else {
        const AVCodecParameters* par = ist.St->codecpar;
        if (type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0)
            ist.NextPts += static_cast<int64_t>(AV_TIME_BASE) * par->frame_size / par->sample_rate;
        else if (type == AVMEDIA_TYPE_VIDEO)
            ist.NextPts += pictureDuration(ist, nullptr);
    }

    // What a seek to the start took along before the start is left out, as decoding leaves it out.
    const int64_t cut = State.InputFiles[ist.FileIndex]->StartCut;
    const bool beforeCut =
        cut != AV_NOPTS_VALUE &&
        (pkt->pts != AV_NOPTS_VALUE ? toMicroseconds(pkt->pts, ist.St->time_base) : ist.Pts) < cut;
    if ((Opt.StartTime == 0 || ist.Pts >= Opt.StartTime) && !beforeCut) {
        for (auto& ost : outputStreams_)
            if (ost->Source == &ist && !ost->EncodingNeeded) CopyPacket(*ost, ist, pkt);
    }
    return 0;
}

int TTranscodeRun::DecodeSubtitle(TRunInputStream& ist, AVPacket* pkt) {
    AVSubtitle sub{};
    struct TFree {
        AVSubtitle& Sub;
        ~TFree() { ff::avsubtitle_free(&Sub); } // nothing left once the burn-in took it
    } freeSub{sub};
    int got = 0;
    if (ff::avcodec_decode_subtitle2(ist.Dec, &sub, &got, pkt) < 0) return -1;
    if (!got) return 0;
    // The encoders change the display times, so the burn-in takes its times first.
    TRunInputFile& file = inputFiles_[ist.FileIndex];
    const bool burnIn = file.BurnInStream == &ist;
    const TSubpictureTimes times = SubpictureTimes(sub, sub.pts != AV_NOPTS_VALUE ? sub.pts : ist.Pts);
    if (Opt.StartTime == 0 || ist.Pts >= Opt.StartTime)
        for (auto& ost : outputStreams_)
            if (ost->Source == &ist && ost->EncodingNeeded) DoSubtitleOut(*ost, ist, &sub);
    if (burnIn) file.BurnIn->Add(sub, times);
    return 0;
}

// One decoded frame (or, with nullptr, the end of the filter chain): hooks, volume and the encoding outputs.
void TTranscodeRun::DeliverFrame(TRunInputStream& ist, AVFrame* frame) {
    const AVMediaType type = ist.St->codecpar->codec_type;
    if (frame) {
        const int64_t best = frame->best_effort_timestamp;
        ist.Pts = best != AV_NOPTS_VALUE ? toMicroseconds(best, ist.St->time_base) : ist.NextPts;
        if (!cutBeforeStart(ist, frame, State.InputFiles[ist.FileIndex]->StartCut)) {
            ff::av_frame_unref(frame);
            return;
        }
        if (type == AVMEDIA_TYPE_AUDIO) {
            if (frame->sample_rate > 0)
                ist.NextPts =
                    ist.Pts + static_cast<int64_t>(AV_TIME_BASE) * frame->nb_samples / frame->sample_rate;
            if (Opt.AudioVolume != 256) {
                if (ff::av_frame_make_writable(frame) < 0) throw FFmpegException("av_mallocz fail");
                ApplyVolume(frame, Opt.AudioVolume);
            }
        } else if (type == AVMEDIA_TYPE_VIDEO) {
            ist.NextPts = ist.Pts + pictureDuration(ist, frame);
            ist.Quality = frame->quality;
            if (!PictureWanted(ist)) {
                ff::av_frame_unref(frame);
                return;
            }
            Job.PreProcessFrame(frame, ist.Pts, ist.OwnDeinterlacer && frame->interlaced_frame);
            if (TSubtitleBurnIn* burnIn = inputFiles_[ist.FileIndex].BurnIn.get())
                if (!burnIn->Draw(frame, ist.Pts)) RaiseOrLog("Cannot draw the subtitle: out of memory");
            if (ist.Filters.Built()) {
                frame->pts = ist.Pts;
                if (ist.Filters.Push(frame) < 0) RaiseOrLog("Error while feeding the video filters");
            }
        }
        if (Opt.RateEmu) {
            const int64_t ahead = ist.Pts - (ff::av_gettime() - ist.StartWallTime);
            if (ahead > 1000) ff::av_usleep(static_cast<unsigned>(ahead / 1000 * 1000));
        }
    }
    if (Opt.StartTime != 0 && ist.Pts < Opt.StartTime) {
        if (type == AVMEDIA_TYPE_VIDEO && ist.Filters.Built())
            while (ist.Filters.Pull(ist.Filtered.get()))
                ff::av_frame_unref(ist.Filtered.get());
        if (frame) ff::av_frame_unref(frame);
        return;
    }

    if (type == AVMEDIA_TYPE_VIDEO && ist.Filters.Built()) {
        while (ist.Filters.Pull(ist.Filtered.get())) {
            AVFrame* picture = ist.Filtered.get();
            for (auto& ost : outputStreams_) {
                if (ost->Source != &ist || !ost->EncodingNeeded || !ost->Video) continue;
                const int64_t pts =
                    ost->Sync == &ist
                        ? ff::av_rescale_q(picture->pts, ist.Filters.OutputTimeBase(), AV_TIME_BASE_Q)
                        : ost->Sync->Pts;
                ost->Video->DoVideoOut(ist, picture, pts);
            }
            ff::av_frame_unref(picture);
        }
    } else if (frame) {
        for (auto& ost : outputStreams_) {
            if (ost->Source != &ist || !ost->EncodingNeeded) continue;
            if (type == AVMEDIA_TYPE_AUDIO && ost->Audio)
                ost->Audio->DoAudioOut(ist, frame,
                                       static_cast<double>(ost->Sync->Pts - Opt.StartTime) / AV_TIME_BASE);
            else if (type == AVMEDIA_TYPE_VIDEO && ost->Video)
                ost->Video->DoVideoOut(ist, frame, ost->Sync->Pts);
        }
    }
    if (frame) ff::av_frame_unref(frame);
}

// A picture at or after the start that no output of the stream wants is dropped before the hooks
// and the filters.
bool TTranscodeRun::PictureWanted(TRunInputStream& ist) {
    if (Opt.StartTime != 0 && ist.Pts < Opt.StartTime) return true;
    for (auto& ost : outputStreams_)
        if (ost->Source == &ist && ost->EncodingNeeded && ost->Video && !ost->Video->Wanted(ist.Pts))
            return false;
    return true;
}

// Copied audio runs on without gaps or overlaps: a packet within the drift threshold of where the one
// before ended is put there (a program stream's packet times may name a neighbouring frame's time, which
// would repeat a time or leave a hole); a larger jump is the source's own and is kept.
void TTranscodeRun::FollowCopiedAudio(TOutputStream& ost, AVPacket& out) const {
    if (out.pts == AV_NOPTS_VALUE || out.duration <= 0) {
        ost.CopyNextPts = AV_NOPTS_VALUE;
        return;
    }
    if (ost.CopyNextPts != AV_NOPTS_VALUE) {
        const int64_t drift = ost.CopyNextPts - out.pts;
        const int64_t threshold = static_cast<int64_t>(Opt.AudioDriftThreshold / av_q2d(ost.St->time_base));
        if (drift != 0 && std::llabs(drift) <= threshold) {
            out.pts += drift;
            if (out.dts != AV_NOPTS_VALUE) out.dts += drift;
        }
    }
    ost.CopyNextPts = out.pts + out.duration;
}

void TTranscodeRun::CopyPacket(TOutputStream& ost, TRunInputStream& ist, const AVPacket* pkt) {
    if (!(ost.FrameNumber > 0 || (pkt->flags & AV_PKT_FLAG_KEY) || Opt.CopyInitialNonkeyframes)) return;
    if (!ost.Created->ForcedOnly.empty() && !ForcedSubpicture(ost, ist, pkt)) return;
    TPacketPtr out(ff::av_packet_alloc());
    if (!out || ff::av_packet_ref(out.get(), pkt) < 0) throw FFmpegException("av_mallocz fail");
    const AVRational inTb = ist.St->time_base;
    const AVRational outTb = ost.St->time_base;
    const int64_t start = ff::av_rescale_q(Opt.StartTime, AV_TIME_BASE_Q, outTb);
    out->pts = pkt->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->pts, inTb, outTb) - start : AV_NOPTS_VALUE;
    out->dts = (pkt->dts == AV_NOPTS_VALUE ? ff::av_rescale_q(ist.Pts, AV_TIME_BASE_Q, outTb)
                                           : ff::av_rescale_q(pkt->dts, inTb, outTb)) -
               start;
    // A muxer refuses a packet without a presentation time; the decoding time is the nearest there is.
    if (out->pts == AV_NOPTS_VALUE) out->pts = out->dts;
    out->duration = ff::av_rescale_q(pkt->duration, inTb, outTb);
    const AVMediaType type = ist.St->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO) FollowCopiedAudio(ost, *out);
    if (type == AVMEDIA_TYPE_AUDIO) AudioSize += pkt->size;
    if (type == AVMEDIA_TYPE_VIDEO) {
        VideoSize += pkt->size;
        ++ost.SyncOpts;
    }
    WriteFrame(ost, out.get());
    ++ost.FrameNumber;
}
