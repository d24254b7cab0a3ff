#include "SubtitleDecoder.h"

#include "FFPlay.h"
#include "SubpictureBlend.h"

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

void SubtitleThread(TPlayback& pb) {
    TPacketPtr pkt(ff::av_packet_alloc());
    if (!pkt) return;
    for (;;) {
        while (pb.Paused && !pb.SubtitleQ.Aborted() && !pb.PausedAtSeek)
            std::this_thread::sleep_for(10ms);
        if (pb.SubtitleQ.Get(pkt.get(), true) < 0) break;
        if (IsFlushPacket(pkt.get())) {
            ff::avcodec_flush_buffers(pb.SubtitleCodec.get());
            continue;
        }
        TSubPicture* sp = nullptr;
        {
            std::unique_lock lock(pb.SubpQLock);
            pb.SubpQCond.wait(lock,
                              [&] { return pb.SubpQSize < SubpictureQueueSize || pb.SubtitleQ.Aborted(); });
            if (pb.SubtitleQ.Aborted()) break;
            sp = &pb.SubpQ[pb.SubpQWIndex];
        }
        int gotSubtitle = 0;
        ff::avsubtitle_free(&sp->Sub);
        ff::avcodec_decode_subtitle2(pb.SubtitleCodec.get(), &sp->Sub, &gotSubtitle, pkt.get());
        sp->Pts = pkt->pts != AV_NOPTS_VALUE ? StreamSeconds(pb.SubtitleSt, pkt->pts) : 0;
        if (gotSubtitle && sp->Sub.format == 0) {
            ConvertSubtitlePalette(sp->Sub);
            std::lock_guard lock(pb.SubpQLock);
            pb.SubpQWIndex = (pb.SubpQWIndex + 1) % SubpictureQueueSize;
            ++pb.SubpQSize;
        } else if (gotSubtitle) {
            ff::avsubtitle_free(&sp->Sub);
        }
        ff::av_packet_unref(pkt.get());
    }
}
