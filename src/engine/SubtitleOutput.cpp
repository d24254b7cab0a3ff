// Encoding one decoded subtitle: DVB subtitles become two packets, one to show and one to clear.
#include "TranscodeRun.h"

#include <cstring>

void TTranscodeRun::DoSubtitleOut(TOutputStream& ost, TRunInputStream&, AVSubtitle* sub) {
    if (sub->pts == AV_NOPTS_VALUE) {
        RaiseOrLog("Subtitle packets must have a pts");
        return;
    }
    constexpr int SubtitleBufferSize = 1024 * 1024;
    // The one-megabyte buffer is allocated on the first subtitle and reused for later ones; its
    // size is also the encoder's output limit.
    if (subtitleBuffer_.empty()) subtitleBuffer_.resize(SubtitleBufferSize);
    AVCodecContext* enc = ost.Enc;
    // DVB subtitles are encoded twice, once to show and once to clear; other codecs are encoded
    // once.
    const int count = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    const int64_t base = sub->pts - Opt.StartTime;
    const unsigned rects = sub->num_rects;
    for (int i = 0; i < count; ++i) {
        // Display times are in milliseconds, so they are multiplied by 1000 into microseconds. For
        // example, with pts 10 s, StartTime 2 s, start 500 ms and end 3000 ms, the first pass
        // gives time 8.5 s, and end becomes 2500 ms while start becomes 0.
        const int64_t time = base + static_cast<int64_t>(sub->start_display_time) * 1000;
        sub->end_display_time -= sub->start_display_time;
        sub->start_display_time = 0;
        if (i == 1) sub->num_rects = 0; // the packet that clears the picture
        const int size = ff::avcodec_encode_subtitle(enc, subtitleBuffer_.data(), SubtitleBufferSize, sub);
        // The rectangle count is put back after encoding, so the caller's subtitle keeps its
        // rectangles.
        sub->num_rects = rects;
        if (size < 0) throw FFmpegException("Subtitle encoding failed");
        TPacketPtr pkt(ff::av_packet_alloc());
        if (!pkt || ff::av_new_packet(pkt.get(), size) < 0) throw FFmpegException("av_mallocz fail");
        std::memcpy(pkt->data, subtitleBuffer_.data(), static_cast<size_t>(size));
        pkt->pts = ff::av_rescale_q(time, AV_TIME_BASE_Q, ost.St->time_base);
        if (count == 2) {
            // In the first pass the shown offset is the start time, which is already zeroed. In
            // the second pass it is the display length: in the example the clearing packet lands
            // at 8 s plus 2.5 s.
            const uint32_t shown = i == 0 ? sub->start_display_time : sub->end_display_time;
            pkt->pts += ff::av_rescale_q(shown, AVRational{1, 1000}, ost.St->time_base);
        }
        pkt->dts = pkt->pts;
        WriteFrame(ost, pkt.get());
    }
}
