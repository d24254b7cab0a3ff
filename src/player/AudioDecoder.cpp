#include "AudioDecoder.h"

#include "FFPlay.h"
#include "PlayerClock.h"
#include "FFmpegLogger.h"
#include "FFmpegUtils.h"
#include "PlayerCore.h"

#include <cmath>
#include <cstring>

namespace {

void log(TPlayback& pb, TLogLevel level, const std::string& text) {
    FFLogger()->Log(&pb.Core.Owner, level, text);
}

bool sameLayout(const AVChannelLayout& a, const AVChannelLayout& b) {
    return ff::av_channel_layout_compare(&a, &b) == 0;
}

// A converter when the frame is not yet signed 16-bit of the output's channels and rate; false when it
// cannot be made.
bool prepareConverter(TPlayback& pb, const AVFrame* frame) {
    if (frame->format == pb.AudioSourceFormat && frame->sample_rate == pb.AudioSourceRate &&
        sameLayout(frame->ch_layout, pb.AudioSourceLayout))
        return true;
    pb.AudioConvert.reset();
    AVChannelLayout outLayout{};
    ff::av_channel_layout_default(&outLayout, pb.AudioChannels);
    const bool plain = frame->format == AV_SAMPLE_FMT_S16 && frame->sample_rate == pb.AudioSampleRate &&
                       frame->ch_layout.nb_channels == pb.AudioChannels;
    if (!plain) {
        SwrContext* swr = nullptr;
        if (ff::swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, pb.AudioSampleRate,
                                    const_cast<AVChannelLayout*>(&frame->ch_layout),
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                    nullptr) < 0 ||
            ff::swr_init(swr) < 0) {
            ff::swr_free(&swr);
            const char* from = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
            log(pb, llError,
                FormatText("Cannot convert %s sample format to %s sample format", from ? from : "?",
                           ff::av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)));
            ff::av_channel_layout_uninit(&outLayout);
            return false;
        }
        pb.AudioConvert.reset(swr);
    }
    ff::av_channel_layout_uninit(&outLayout);
    pb.AudioSourceFormat = frame->format;
    pb.AudioSourceRate = frame->sample_rate;
    ff::av_channel_layout_uninit(&pb.AudioSourceLayout);
    ff::av_channel_layout_copy(&pb.AudioSourceLayout, &frame->ch_layout);
    return true;
}

// The frame as signed 16-bit samples in one of the playback's buffers (decoded); bytes, or -1.
int convertFrame(TPlayback& pb, const AVFrame* frame, const uint8_t*& decoded) {
    if (!prepareConverter(pb, frame)) return -1;
    const int frameBytes = frame->nb_samples * pb.AudioChannels * 2;
    if (!pb.AudioConvert) {
        if (static_cast<int>(pb.AudioBuf1.size()) < frameBytes) pb.AudioBuf1.resize(frameBytes);
        std::memcpy(pb.AudioBuf1.data(), frame->data[0], frameBytes);
        decoded = pb.AudioBuf1.data();
        return frameBytes;
    }
    const int maxSamples =
        static_cast<int>(ff::swr_get_delay(pb.AudioConvert.get(), pb.AudioSampleRate) +
                         ff::av_rescale(frame->nb_samples, pb.AudioSampleRate, frame->sample_rate) + 256);
    const int capacity = maxSamples * pb.AudioChannels * 2;
    if (static_cast<int>(pb.AudioBuf2.size()) < capacity) pb.AudioBuf2.resize(capacity);
    uint8_t* out[1] = {pb.AudioBuf2.data()};
    const int samples = ff::swr_convert(pb.AudioConvert.get(), out, maxSamples,
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (samples < 0) {
        log(pb, llError, "av_audio_convert() failed");
        return -1;
    }
    decoded = pb.AudioBuf2.data();
    return samples * pb.AudioChannels * 2;
}

} // namespace

bool TakePacketTime(double clock, double pts, int& disagreements) {
    // A disc's packs often give a frame the time of the next one: a time that disagrees a little for
    // one packet only is the container's noise, not a gap in the sound.
    constexpr double Agreement = 0.001;
    constexpr double Jitter = 0.1;
    const double difference = std::fabs(pts - clock);
    if (disagreements < 0 || difference <= Agreement || difference >= Jitter) {
        disagreements = 0;
        return true;
    }
    if (++disagreements < 2) return false;
    disagreements = 0;
    return true;
}

int DecodeAudioFrame(TPlayback& pb) {
    AVCodecContext* ctx = pb.AudioCodec.get();
    AVPacket* pkt = pb.AudioPacket.get();
    AVFrame* frame = pb.AudioFrame.get();
    for (;;) {
        while (pb.AudioPacketPending) {
            const int ret = ff::avcodec_receive_frame(ctx, frame);
            if (ret < 0) {
                if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
                    log(pb, llInfo, "avcodec_decode_audio2() failed");
                pb.AudioPacketPending = false;
                break;
            }
            const uint8_t* decoded = nullptr;
            const int size = convertFrame(pb, frame, decoded);
            ff::av_frame_unref(frame);
            if (size <= 0) continue;
            std::lock_guard guard(pb.AudioLock);
            pb.AudioClockValue += SoundSeconds(pb, size);
            pb.AudioBuf = decoded;
            pb.AudioBufSize = size;
            pb.AudioBufIndex = 0;
            return size;
        }
        ff::av_packet_unref(pkt);
        if (pb.Paused || pb.AudioQ.Aborted()) return -1;
        if (pb.AudioQ.Get(pkt, false) <= 0) return -1;
        if (IsFlushPacket(pkt)) {
            ff::avcodec_flush_buffers(ctx);
            pb.AudioPtsDisagreements = -1;
            continue;
        }
        if (pkt->pts != AV_NOPTS_VALUE) {
            std::lock_guard guard(pb.AudioLock);
            const double pts = StreamSeconds(pb.AudioSt, pkt->pts);
            if (TakePacketTime(pb.AudioClockValue, pts, pb.AudioPtsDisagreements)) pb.AudioClockValue = pts;
        }
        if (ff::avcodec_send_packet(ctx, pkt) < 0) {
            log(pb, llInfo, "avcodec_decode_audio2() failed");
            continue;
        }
        pb.AudioPacketPending = true;
    }
}
