// The transcoding loop: read the input that is furthest behind, correct its time stamps, hand the packet to
// the output step; in join mode one input after another; at the end flush, write trailers and report.
#include "TranscodeRun.h"

#include "AudioOutput.h"
#include "VideoOutput.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Returns the frame cap for each media type. Types without a cap option get INT_MAX, so the
// frame-count checks in ChooseInputFile never trip for them.
int frameLimit(const TOptionState& o, AVMediaType type) {
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return o.MaxVideoFrames;
    case AVMEDIA_TYPE_AUDIO:
        return o.MaxAudioFrames;
    case AVMEDIA_TYPE_DATA:
        return o.MaxDataFrames;
    default:
        return INT_MAX;
    }
}

} // namespace

// The packet's payload is printed in rows of 16 bytes, each row prefixed with its hex offset. For
// example, 20 bytes give a full row at 00000000 and a 4-byte row at 00000010.
void TTranscodeRun::DumpPacket(const AVPacket* pkt) {
    Log(llInfo,
        FormatText("stream #%d: keyframe=%d size=%d pts=%lld dts=%lld duration=%lld", pkt->stream_index,
                   (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0, pkt->size, static_cast<long long>(pkt->pts),
                   static_cast<long long>(pkt->dts), static_cast<long long>(pkt->duration)));
    if (!Opt.DoHexDump) return;
    for (int offset = 0; offset < pkt->size; offset += 16) {
        std::string line = FormatText("%08x ", offset);
        for (int i = offset; i < offset + 16 && i < pkt->size; ++i)
            line += FormatText(" %02x", pkt->data[i]);
        Log(llInfo, line);
    }
}

void TTranscodeRun::ApplyInputTimes(TInputFile& in, const TRunInputStream& ist, AVPacket* pkt) {
    // The file offset is kept in microseconds and converted into the stream's time base before it
    // is added. Missing stamps stay missing.
    const int64_t offset = ff::av_rescale_q(in.TsOffset, AV_TIME_BASE_Q, ist.St->time_base);
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
    // A scale applies only when the stream has an entry; 0 or no entry means no scaling. The
    // offset is added first, so it is scaled too: dts 1000 with scale 1.001 becomes 1001.
    const double scale = ist.Index < static_cast<int>(in.TsScale.size()) ? in.TsScale[ist.Index] : 0;
    if (scale != 0.0) {
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = std::llrint(pkt->dts * scale);
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = std::llrint(pkt->pts * scale);
    }
}

// Returns the file to read next. A return of -1 with frameLimitReached set means a stream hit its
// frame cap; -1 without it means no file could be chosen.
int TTranscodeRun::ChooseInputFile(bool& frameLimitReached) {
    frameLimitReached = false;
    int fileIndex = -1;
    // In join mode only the current segment's file is read, and only that segment's output streams
    // count against the caps.
    if (State.JoinMode) {
        fileIndex = segment_;
        for (const auto& ost : outputStreams_) {
            if (ost->FileIndex != segment_) continue;
            if (ost->FrameNumber >= frameLimit(Opt, ost->St->codecpar->codec_type)) {
                frameLimitReached = true;
                return -1;
            }
        }
        return fileIndex;
    }
    // Otherwise the file whose stream is furthest behind is chosen. 1e10 seconds is a start that
    // real times stay below. With InputSync the input clock is compared; without it, the time
    // already written is compared.
    double smallest = 1e10;
    for (const auto& ost : outputStreams_) {
        const TRunInputStream& ist = *ost->Source;
        const TRunInputFile& file = inputFiles_[ist.FileIndex];
        // Streams past the recording time, and streams of files that last answered EAGAIN, are
        // skipped: neither their time nor their frame cap counts.
        if (ist.PastRecordingTime || file.NoPacket) continue;
        const double outputTime = OutputTime(*ost);
        const double inputTime = static_cast<double>(ist.Pts) / AV_TIME_BASE;
        // A file at its end cannot be chosen, but its stream's frame cap is still checked below.
        if (!file.Eof) {
            const double time = Opt.InputSync ? inputTime : outputTime;
            if (time < smallest) {
                smallest = time;
                fileIndex = ist.FileIndex;
            }
        }
        // One stream at its cap ends the choice for every file.
        if (ost->FrameNumber >= frameLimit(Opt, ost->St->codecpar->codec_type)) {
            frameLimitReached = true;
            return -1;
        }
    }
    return fileIndex;
}

// Reads packets until a stop, the end of input, a frame cap or the size limit, then finishes the
// outputs in order. Decoders are flushed before encoders so their last frames are encoded.
// Encoders are drained before the trailers are written. Worker threads are stopped before the
// codecs are closed.
void TTranscodeRun::Loop() {
    timerStart_ = lastReportTime_ = ff::av_gettime();
    // NoPacket marks a file that answered EAGAIN. It is cleared at the start and after every
    // packet read, so such files are tried again.
    for (TRunInputFile& f : inputFiles_)
        f.NoPacket = false;
    AVPacket* pkt = ff::av_packet_alloc();
    TPacketPtr holder(pkt);
    if (!pkt) throw FFmpegException("av_mallocz fail");

    while (!State.BreakRequested) {
        // A stop may be requested during the pause, so it is checked again before reading.
        Job.WaitIfPaused();
        if (State.BreakRequested) break;
        bool limitReached = false;
        const int fileIndex = ChooseInputFile(limitReached);
        if (fileIndex < 0) {
            bool anyNoPacket = false;
            for (const TRunInputFile& f : inputFiles_)
                anyNoPacket |= f.NoPacket;
            // When no file was chosen, the loop ends in join mode or when no file is waiting on
            // EAGAIN. Otherwise every waiting file is cleared and the loop sleeps 10 ms before
            // trying again.
            if (State.JoinMode || !anyNoPacket) break;
            for (TRunInputFile& f : inputFiles_)
                f.NoPacket = false;
            ff::av_usleep(10000);
            continue;
        }
        if (Opt.LimitFileSize) {
            // The current write position of the first output is read with a zero SEEK_CUR seek,
            // which moves nothing. Without a pb the check is skipped.
            AVIOContext* pb = State.OutputSlots.front()->Ctx->pb;
            if (pb && ff::avio_seek(pb, 0, SEEK_CUR) > Opt.LimitFileSize) break;
        }

        TRunInputFile& file = inputFiles_[fileIndex];
        AVFormatContext* ctx = State.InputFiles[fileIndex]->Ctx;
        const int ret = ff::av_read_frame(ctx, pkt);
        if (ret == AVERROR(EAGAIN)) {
            // This file is skipped by ChooseInputFile until a packet is read from any file or
            // until every file is waiting.
            file.NoPacket = true;
            continue;
        }
        if (ret < 0) {
            // The medium failed: the rest of the input is lost, so the job must not end as a success.
            if (ret == AVERROR(EIO))
                throw FFmpegException(ErrorText(State.InputFiles[fileIndex]->FileName, ret));
            // Any other error counts as the end of this file. With -shortest outside join mode,
            // the loop ends. In join mode, EndSegment moves on to the next segment, and true means
            // the last segment has ended.
            file.Eof = true;
            if (Opt.OptShortest && !State.JoinMode) break;
            if (State.JoinMode && EndSegment(fileIndex)) break;
            continue;
        }
        for (TRunInputFile& f : inputFiles_)
            f.NoPacket = false;
        if (Opt.DoPktDump) DumpPacket(pkt);
        // A packet from a stream beyond those counted for this file has no record and is dropped.
        if (pkt->stream_index >= file.StreamCount) {
            ff::av_packet_unref(pkt);
            continue;
        }
        // The input streams of all files lie in one list, and FirstStream is where this file's
        // streams begin.
        TRunInputStream& ist = *inputStreams_[file.FirstStream + pkt->stream_index];
        if (ist.Discard) {
            ff::av_packet_unref(pkt);
            continue;
        }
        TInputFile& in = *State.InputFiles[fileIndex];
        const AVRational tb = ist.St->time_base;
        // Offset and scale are applied first, so the jump check below compares corrected times
        // with NextPts.
        ApplyInputTimes(in, ist, pkt);

        // Subtitles come seldom: a long gap between two is no jump of the clock.
        if (pkt->dts != AV_NOPTS_VALUE && ist.NextPts != AV_NOPTS_VALUE &&
            (ctx->iformat->flags & AVFMT_TS_DISCONT) &&
            ist.St->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) {
            // For formats flagged AVFMT_TS_DISCONT, a jump larger than DtsDeltaThreshold seconds,
            // or a dts behind the stream's clock, is absorbed into the file's offset unless CopyTs
            // is set. For example, with NextPts 10 s, a dts of 40 s and a threshold of 10 s, delta
            // is 30 s: the offset drops by 30 s and this packet moves back to 10 s.
            const int64_t pktDts = ff::av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
            const int64_t delta = pktDts - ist.NextPts;
            if ((std::llabs(delta) > static_cast<int64_t>(Opt.DtsDeltaThreshold * AV_TIME_BASE) ||
                 pktDts + 1 < ist.Pts) &&
                !Opt.CopyTs) {
                in.TsOffset -= delta;
                if (Opt.Verbose >= 3)
                    Log(llVerbose,
                        FormatText("timestamp discontinuity %lld, new offset= %lld",
                                   static_cast<long long>(delta), static_cast<long long>(in.TsOffset)));
                // This packet already carries the old offset, so it is shifted by the same delta
                // directly.
                const int64_t shift = ff::av_rescale_q(delta, AV_TIME_BASE_Q, tb);
                pkt->dts -= shift;
                if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
            }
        }

        if (pkt->dts != AV_NOPTS_VALUE) {
            // ReadClock keeps the highest dts read from the file, in microseconds; an earlier dts
            // never moves it back.
            const int64_t read = ff::av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
            if (file.ReadClock == AV_NOPTS_VALUE || read > file.ReadClock) file.ReadClock = read;
        }

        // Stamps are absolute, so the limit is the start plus the recording time. With StartTime 5
        // s and RecordingTime 60 s, the first dts at or after 65 s marks the stream, and
        // ChooseInputFile then skips it.
        if (Opt.RecordingTime != INT64_MAX && pkt->dts != AV_NOPTS_VALUE &&
            ff::av_compare_ts(pkt->dts, tb, Opt.RecordingTime + Opt.StartTime, AV_TIME_BASE_Q) >= 0) {
            ist.PastRecordingTime = true;
            ff::av_packet_unref(pkt);
            continue;
        }

        // A packet held for burning in subtitles goes out later through ReleaseHeldPackets; any
        // other packet is passed on at once. Held packets that can now go follow, and the packet
        // is unreferenced so the next read can reuse it.
        if (!HoldForBurnIn(file, ist, pkt)) OutputStreamPacket(ist, pkt);
        ReleaseHeldPackets(file, false);
        ff::av_packet_unref(pkt);
        writeTickets(false);

        const int64_t now = ff::av_gettime();
        // av_gettime counts microseconds, so a report is printed at most once per ProgressInterval
        // microseconds.
        if (now - lastReportTime_ > State.ProgressInterval) {
            lastReportTime_ = now;
            PrintReport(false, fileIndex);
        }
    }

    // A stop that arrives after the input ran out meets a job that completes its output.
    const bool stopped = State.BreakRequested;
    FlushDecoders(-1);
    FinishEncoders();
    WriteTrailers();
    PrintReport(true, -1);
    stopWorkers();
    CloseCodecs();
    // Finished stays false when a stop had been requested by the time the loop ended, even though
    // the outputs were completed.
    State.Finished = !stopped;
}

void TTranscodeRun::OutputStreamPacket(TRunInputStream& ist, AVPacket* pkt) {
    // A failed decode ends the job only with ExitOnError; otherwise it is logged if verbosity
    // allows, and reading goes on.
    if (OutputPacket(ist, pkt) >= 0) return;
    const std::string text = FormatText("Error while decoding stream #%d.%d (%s)", ist.FileIndex, ist.Index,
                                        MediaTypeName(ist.St->codecpar->codec_type).c_str());
    if (Opt.ExitOnError) throw FFmpegException(text);
    if (Opt.Verbose >= 0) Log(llVerbose, text);
}

void TTranscodeRun::FlushDecoders(int onlyFile) {
    // An onlyFile of -1 flushes every file, and an index flushes only that file. Held packets are
    // released before the empty packet that drains each decoder, and Flushed prevents a second
    // drain.
    for (size_t f = 0; f < inputFiles_.size(); ++f)
        if (onlyFile < 0 || static_cast<int>(f) == onlyFile) ReleaseHeldPackets(inputFiles_[f], true);
    for (auto& ist : inputStreams_) {
        if (onlyFile >= 0 && ist->FileIndex != onlyFile) continue;
        if (ist->DecodingNeeded && !ist->Flushed) OutputPacket(*ist, nullptr);
    }
}

// Where the pictures of an output file end, in seconds (0 without encoded video).
double TTranscodeRun::PictureEnd(const TOutputFile* file) const {
    double end = 0;
    for (const auto& p : outputStreams_)
        if (p->File == file && p->Video && p->EncodingNeeded && p->Enc)
            end = std::max(end, p->SyncOpts * av_q2d(p->Enc->time_base));
    return end;
}

void TTranscodeRun::FinishEncoders() {
    for (auto& p : outputStreams_) {
        TOutputStream& ost = *p;
        // Each encoder is drained once, because Drained is set before draining; in join mode only
        // the current segment's encoders are drained.
        if (!ost.EncodingNeeded || !ost.Created->EncoderOpen || ost.Created->Drained) continue;
        if (State.JoinMode && ost.FileIndex != segment_) continue;
        ost.Created->Drained = true;
        // DV muxes sound into every picture's frame: sound that ends first is filled up with silence.
        const bool soundForEveryPicture = !std::strcmp(ost.File->Ctx->oformat->name, "dv");
        // For DV, audio is flushed up to the end of the pictures; otherwise it is given 0. Video
        // is drained with a null frame.
        if (ost.Audio)
            ost.Audio->Flush(soundForEveryPicture ? PictureEnd(ost.File) : 0);
        else if (ost.Video)
            Encode(ost, nullptr);
    }
    writeTickets(true);
}

// Ends the current join segment. It flushes the segment's file and measures where its outputs end.
// It hands each stream's counters and buffered sound to the stream with the same index in the next
// segment, then moves the next file's times past that end. Returns true when the segment was the
// last.
bool TTranscodeRun::EndSegment(int fileIndex) {
    FlushDecoders(fileIndex);
    writeTickets(true);
    const bool last = segment_ + 1 >= static_cast<int>(State.OutputSlots.size());
    double endTime = 0;
    for (auto& p : outputStreams_) {
        TOutputStream& ost = *p;
        if (ost.FileIndex != segment_) continue;
        double time = OutputTime(ost);
        if (ost.EncodingNeeded && ost.Enc) {
            // For encoded streams, the end is what was given to the encoder rather than the last
            // written stamp. For audio, buffered samples count too: 480000 sent plus 1024 buffered
            // at 48000 Hz is about 10.021 s.
            if (ost.Video) time = ost.SyncOpts * av_q2d(ost.Enc->time_base);
            if (ost.Audio)
                time =
                    static_cast<double>(ost.SyncOpts + ost.Audio->BufferedSamples()) / ost.Enc->sample_rate;
        }
        endTime = std::max(endTime, time);
        if (last) continue;
        // The ended segment's streams stop reporting. Their successors continue the sample
        // position and frame number, so the output's time and frame count run on.
        ost.Reporting = false;
        for (auto& q : outputStreams_) {
            TOutputStream& next = *q;
            if (next.FileIndex != segment_ + 1 || next.Index != ost.Index) continue;
            next.SyncOpts = ost.SyncOpts;
            next.FrameNumber = ost.FrameNumber;
            if (next.Audio && ost.Audio) next.Audio->TakeOver(*ost.Audio);
        }
    }
    if (last) return true;
    ++segment_;
    // The latest end over all streams, in microseconds, moves both the next file and its burn-in
    // subtitles. For example, 10.5 s becomes 10500000.
    const int64_t shift = std::llrint(endTime * AV_TIME_BASE);
    State.InputFiles[segment_]->TsOffset += shift;
    if (TSubtitleBurnIn* burnIn = inputFiles_[segment_].BurnIn.get()) burnIn->Shift(shift);
    return false;
}

// Chapters past what was written (a stopped job, an input that ended early) would make the file claim
// a length it does not have: they are cut at the end of its longest stream.
void TTranscodeRun::ClipChapters(TOutputFile& out) const {
    double end = 0;
    for (const auto& p : outputStreams_) {
        const TOutputStream& ost = *p;
        // Only streams of this file that have been created count, matched by the stream pointer at
        // their index.
        if (!ost.St || !ost.Created || ost.St->index >= static_cast<int>(out.Ctx->nb_streams) ||
            out.Ctx->streams[ost.St->index] != ost.St)
            continue;
        end = std::max(end, OutputTime(ost));
    }
    // When nothing was written, the chapters are left as they are.
    if (end <= 0) return;
    unsigned kept = 0;
    for (unsigned c = 0; c < out.Ctx->nb_chapters; ++c) {
        AVChapter* chapter = out.Ctx->chapters[c];
        // The end is converted into each chapter's own time base: 90.5 s at 1/1000 gives 90500.
        const int64_t limit =
            ff::av_rescale_q(std::llround(end * AV_TIME_BASE), AV_TIME_BASE_Q, chapter->time_base);
        // Chapters starting at or after the end are freed. The others are cut to end no later than
        // it and packed to the front in their order.
        if (chapter->start >= limit) {
            ff::av_dict_free(&chapter->metadata);
            ff::av_free(chapter);
            continue;
        }
        chapter->end = std::min(chapter->end, limit);
        out.Ctx->chapters[kept++] = chapter;
    }
    out.Ctx->nb_chapters = kept;
}

// MP4 and Matroska take their chapters with the trailer when the header had none: held back until then,
// they can be cut to what was written (a QuickTime chapter track written with the header keeps the
// whole title's length in a stopped file).
void TTranscodeRun::HoldChapters() {
    for (TOutputFile* out : State.OutputSlots) {
        if (!out || !out->Ctx || !out->Ctx->oformat || out->Ctx->nb_chapters == 0) continue;
        const std::string muxer = out->Ctx->oformat->name;
        static const char* const trailerMuxers[] = {"mov", "mp4", "ipod", "ismv", "matroska", "webm"};
        if (std::none_of(std::begin(trailerMuxers), std::end(trailerMuxers),
                         [&](const char* name) { return muxer == name; }))
            continue;
        // The file keeps no chapters while its header is written; ReleaseChapters hands them back
        // before the trailer.
        heldChapters_.push_back({out, out->Ctx->chapters, out->Ctx->nb_chapters});
        out->Ctx->chapters = nullptr;
        out->Ctx->nb_chapters = 0;
    }
}

void TTranscodeRun::ReleaseChapters(TOutputFile& out) {
    for (auto it = heldChapters_.begin(); it != heldChapters_.end(); ++it) {
        if (it->Out != &out) continue;
        // The held chapters go back only if the file gained none meanwhile. The entry is removed
        // either way, and only the first entry for this file is handled.
        if (out.Ctx && out.Ctx->nb_chapters == 0) {
            out.Ctx->chapters = it->Chapters;
            out.Ctx->nb_chapters = it->Count;
        }
        heldChapters_.erase(it);
        return;
    }
}

void TTranscodeRun::WriteTrailers() {
    for (size_t i = 0; i < State.OutputSlots.size(); ++i) {
        // In join mode only the first output gets a trailer.
        if (State.JoinMode && i > 0) break;
        TOutputFile& out = *State.OutputSlots[i];
        if (!out.HeaderWritten) continue;
        ReleaseChapters(out);
        // Chapters are clipped only outside join mode.
        if (!State.JoinMode) ClipChapters(out);
        const int ret = ff::av_write_trailer(out.Ctx);
        if (ret < 0) throw FFmpegException(WriteErrorText(out.FileName, ret)); // unfinished: not kept
        out.HeaderWritten = false;
        out.TrailerWritten = true;
        // A file with nothing in it is no result; after a stop it is just not kept.
        if (!out.PacketWritten && !State.BreakRequested)
            throw FFmpegException("Nothing was written to " + out.FileName +
                                  ": no picture or sound of the input lies in the chosen range");
    }
}
