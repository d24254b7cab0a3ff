#include "KeyFrameSeek.h"

#include "FFmpegApi.h"
#include "FFmpegHolders.h"

#include <algorithm>

namespace {

// How far before the start a key picture is looked for, one step after the other (microseconds).
constexpr int64_t stepsBack[] = {0, 500000, 1000000, 2000000, 4000000, 8000000, 16000000};
// Packets read after a seek to find the first picture.
constexpr int packetsToLook = 2000;

enum TFirstPicture { fpKey, fpOther, fpNone };

// Whether the first picture packet of stream video after the current place is a key picture.
TFirstPicture firstPicture(AVFormatContext* ctx, int video, AVPacket* pkt) {
    for (int n = 0; n < packetsToLook && ff::av_read_frame(ctx, pkt) >= 0; ++n) {
        const bool found = pkt->stream_index == video;
        const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        ff::av_packet_unref(pkt);
        if (found) return key ? fpKey : fpOther;
    }
    return fpNone;
}

} // namespace

int SeekToKeyPicture(AVFormatContext* ctx, int64_t target) {
    const int video = ff::av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    TPacketPtr pkt(ff::av_packet_alloc());
    const int64_t first = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    if (video >= 0 && pkt) {
        for (const int64_t back : stepsBack) {
            const int64_t place = std::max(first, target - back);
            if (ff::av_seek_frame(ctx, -1, place, AVSEEK_FLAG_BACKWARD) < 0) break;
            const TFirstPicture picture = firstPicture(ctx, video, pkt.get());
            if (picture == fpKey) return ff::av_seek_frame(ctx, -1, place, AVSEEK_FLAG_BACKWARD);
            if (place == first) break;
        }
    }
    return ff::av_seek_frame(ctx, -1, target, AVSEEK_FLAG_BACKWARD);
}
