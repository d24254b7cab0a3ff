// Encoding a picture or samples, and writing packets through the stream's bitstream filters.
#include "TranscodeRun.h"

#include "VideoOutput.h"

#include <algorithm>
#include <cmath>

namespace {

// p[3] is widened before the shift, so the top byte never shifts into an int's sign bit.
uint32_t readLe32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t readLe64(const uint8_t* p) {
    return readLe32(p) | (static_cast<uint64_t>(readLe32(p + 4)) << 32);
}

const char* codecName(const TOutputStream& ost) {
    if (!ost.Enc) return "copy";
    return ff::avcodec_get_name(ost.Enc->codec_id);
}

} // namespace

// The frame is referenced into the task, so the caller may unref its own. A null frame makes an
// empty task, which flushes. Only non-video frames are counted here.
void TTranscodeRun::Encode(TOutputStream& ost, AVFrame* frame) {
    TEncodeTask task;
    if (frame) {
        task.Frame.reset(ff::av_frame_alloc());
        if (!task.Frame || ff::av_frame_ref(task.Frame.get(), frame) < 0)
            throw FFmpegException("av_mallocz fail");
        if (ost.Enc->codec_type != AVMEDIA_TYPE_VIDEO) ++ost.FrameNumber;
    }
    Encode(ost, std::move(task));
}

void TTranscodeRun::Encode(TOutputStream& ost, TEncodeTask task) {
    // The worker is made on the first encode. Video streams convert through ScaledPicture, and
    // other streams get an empty converter.
    if (!ost.Worker) {
        TEncodeWorker::TConvert convert;
        if (TVideoOutput* video = ost.Video.get())
            convert = [video](AVFrame* f) { return video->ScaledPicture(f); };
        ost.Worker = std::make_unique<TEncodeWorker>(ost.Enc, std::move(convert), pipelined_);
    }
    // While the worker is full, the oldest tickets are written, waiting if needed, until a slot
    // frees up.
    while (ost.Worker->Full())
        writeTicket(true);
    ost.Worker->Submit(std::move(task));
    // Tickets keep muxing in submission order, with encoded results and queued copied packets in
    // one queue. When not pipelined, everything is written at once, waiting each time.
    tickets_.push_back({&ost, nullptr});
    writeTickets(!pipelined_);
}

bool TTranscodeRun::writeTicket(bool wait) {
    if (tickets_.empty()) return false;
    TTicket& head = tickets_.front();
    // Only the head is checked, so a ready result never overtakes an earlier one. A copied packet
    // is always ready.
    if (!wait && !head.Copied && !head.Ost->Worker->Ready()) return false;
    TTicket ticket = std::move(head);
    tickets_.pop_front();
    if (ticket.Copied) {
        writePacket(*ticket.Ost, ticket.Copied.get());
    } else {
        const std::unique_ptr<TEncodeResult> result = ticket.Ost->Worker->Take();
        writeEncoded(*ticket.Ost, *result);
    }
    return true;
}

void TTranscodeRun::writeTickets(bool all) {
    while (writeTicket(all)) {
    }
}

void TTranscodeRun::stopWorkers() {
    // Queued copied packets and pending results are dropped unwritten.
    tickets_.clear();
    for (auto& ost : outputStreams_)
        ost->Worker.reset();
}

void TTranscodeRun::writeEncoded(TOutputStream& ost, TEncodeResult& result) {
    if (!result.Error.empty()) throw FFmpegException(result.Error);
    AVCodecContext* enc = ost.Enc;
    const bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
    for (TEncodedPacket& encoded : result.Packets) {
        AVPacket* pkt = encoded.Packet.get();
        size_t statsSize = 0;
        // Layout: a little-endian 32-bit quality, a picture-type byte and an error-count byte,
        // then 64-bit errors from offset 8. With 24 bytes and a count of 4, only two errors are
        // read.
        if (const uint8_t* stats = ff::av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &statsSize);
            stats && statsSize >= 6) {
            // Some encoders give no quality for the pictures they drain at the end.
            const int quality = static_cast<int>(readLe32(stats));
            if (quality >= 0) ost.LastQuality = quality;
            ost.LastPictureType = stats[4];
            const int errors = std::min<int>(stats[5], 4);
            for (int i = 0; i < errors && statsSize >= 8u + 8u * (i + 1); ++i) {
                ost.LastErrors[i] = readLe64(stats + 8 + 8 * i);
                ost.TotalErrors[i] += ost.LastErrors[i];
            }
        }
        if (ost.PassLog && !encoded.Stats.empty()) std::fputs(encoded.Stats.c_str(), ost.PassLog.get());
        // Encoder times go to the stream's time base before muxing.
        ff::av_packet_rescale_ts(pkt, enc->time_base, ost.St->time_base);
        // The size is taken before writePacket, which moves the packet's data out.
        const int size = pkt->size;
        if (video)
            VideoSize += size;
        else
            AudioSize += size;
        writePacket(ost, pkt);
        if (video && !Opt.VStatsFileName.empty()) WriteVideoStats(ost, size);
    }
    if (result.Picture) Job.PreviewFrame(result.Picture.get(), result.PictureTime);
}

void TTranscodeRun::WriteFrame(TOutputStream& ost, AVPacket* pkt) {
    // With no ticket waiting, the packet is written at once. Otherwise it queues so it cannot
    // overtake results still being encoded. In both cases the caller's packet ends up moved out.
    if (tickets_.empty()) {
        writePacket(ost, pkt);
        return;
    }
    TTicket ticket{&ost, TPacketPtr(ff::av_packet_alloc())};
    if (!ticket.Copied) throw FFmpegException("av_mallocz fail");
    ff::av_packet_move_ref(ticket.Copied.get(), pkt);
    tickets_.push_back(std::move(ticket));
}

void TTranscodeRun::writePacket(TOutputStream& ost, AVPacket* pkt) {
    TCreatedStream& cs = *ost.Created;
    pkt->stream_index = ost.St->index;
    std::vector<TPacketPtr> pending;
    if (!cs.Bsfs.empty()) {
        // Each filter takes every packet the previous one gave; a failing filter keeps its input.
        std::vector<TPacketPtr> current;
        current.emplace_back(ff::av_packet_alloc());
        ff::av_packet_move_ref(current.back().get(), pkt);
        for (size_t i = 0; i < cs.Bsfs.size(); ++i) {
            AVBSFContext* bsf = cs.Bsfs[i].get();
            std::vector<TPacketPtr> next;
            for (TPacketPtr& in : current) {
                // The clone is made before sending, because a successful send takes the packet's
                // data.
                TPacketPtr kept(ff::av_packet_clone(in.get()));
                int ret = ff::av_bsf_send_packet(bsf, in.get());
                // EAGAIN or EOF ends the draining normally.
                while (ret >= 0) {
                    TPacketPtr out(ff::av_packet_alloc());
                    ret = ff::av_bsf_receive_packet(bsf, out.get());
                    if (ret >= 0) next.push_back(std::move(out));
                }
                if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
                    RaiseOrLog(ErrorText(FormatText("%s failed for stream %d, codec %s", bsf->filter->name,
                                                    ost.St->index, codecName(ost)),
                                         ret));
                    if (kept) next.push_back(std::move(kept));
                }
            }
            current = std::move(next);
        }
        pending = std::move(current);
    } else {
        pending.emplace_back(ff::av_packet_alloc());
        ff::av_packet_move_ref(pending.back().get(), pkt);
    }
    const bool nonStrict = ost.File->Ctx->oformat->flags & AVFMT_TS_NONSTRICT;
    for (TPacketPtr& p : pending) {
        p->stream_index = ost.St->index;
        // Muxers refuse decoding times that go back; such a packet is moved just after the last one.
        if (p->dts != AV_NOPTS_VALUE && cs.LastDts != AV_NOPTS_VALUE) {
            // Example: with LastDts 100, a strict muxer and a packet with dts 98 and pts 99, both
            // become 101. A non-strict muxer allows 100.
            const int64_t least = cs.LastDts + (nonStrict ? 0 : 1);
            if (p->dts < least) {
                if (Opt.Verbose > 1)
                    Log(llVerbose, FormatText("Non-monotonic time stamp %lld in stream %d moved to %lld",
                                              static_cast<long long>(p->dts), ost.St->index,
                                              static_cast<long long>(least)));
                if (p->pts != AV_NOPTS_VALUE && p->pts < least) p->pts = least;
                p->dts = least;
            }
        }
        if (p->dts != AV_NOPTS_VALUE) cs.LastDts = p->dts;
        const int64_t start = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (start != AV_NOPTS_VALUE) {
            // EndPts keeps the furthest end seen: start plus the duration, with a negative
            // duration counted as 0.
            const int64_t end = start + std::max<int64_t>(p->duration, 0);
            if (cs.EndPts == AV_NOPTS_VALUE || end > cs.EndPts) cs.EndPts = end;
        }
        const int ret = ff::av_interleaved_write_frame(ost.File->Ctx, p.get());
        if (ret < 0) throw FFmpegException(WriteErrorText(ost.File->FileName, ret));
        // FinishOutputs skips an output for which this was never set.
        ost.File->PacketWritten = true;
    }
}

void TTranscodeRun::WriteVideoStats(TOutputStream& ost, int frameSize) {
    if (!vstatsFile_) {
        // The file is opened once per run and truncated.
        vstatsFile_.reset(std::fopen(Opt.VStatsFileName.c_str(), "w"));
        if (!vstatsFile_) throw FFmpegException("fopen fail: " + Opt.VStatsFileName);
    }
    FILE* f = vstatsFile_.get();
    AVCodecContext* enc = ost.Enc;
    std::fprintf(f, "frame= %5d q= %2.1f ", static_cast<int>(ost.FrameNumber),
                 static_cast<double>(ost.LastQuality) / FF_QP2LAMBDA);
    if (enc->flags & AV_CODEC_FLAG_PSNR)
        std::fprintf(f, "PSNR= %6.2f ",
                     -10.0 * std::log10(static_cast<double>(ost.LastErrors[0]) /
                                        (static_cast<double>(enc->width) * enc->height * 255.0 * 255.0)));
    std::fprintf(f, "f_size= %6d ", frameSize);
    // For example, time base 1/25 and SyncOpts 50 give 2 s. The 0.01 floor keeps the average from
    // dividing by zero.
    double time = ost.SyncOpts * av_q2d(enc->time_base);
    if (time < 0.01) time = 0.01;
    // This frame's rate, as if one frame came per tick: 5000 bytes at 1/25 gives 1000 kbit/s.
    const double bitrate = frameSize * 8 / av_q2d(enc->time_base) / 1000.0;
    const double average = VideoSize * 8.0 / time / 1000.0;
    std::fprintf(f, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ", VideoSize / 1024.0,
                 time, bitrate, average);
    // '?' is written when no picture type was reported.
    const char type = ost.LastPictureType
                          ? ff::av_get_picture_type_char(static_cast<AVPictureType>(ost.LastPictureType))
                          : '?';
    std::fprintf(f, "type= %c\n", type);
}
