/*
 * Turns compressed audio packets from a TPacketQueue into blocks of interleaved signed 16-bit
 * samples at the output's channel count and rate. Open installs the stream and codec and allocates
 * a packet and a frame; Decode is then called repeatedly, and Close frees everything. Each Decode
 * drains the frames of the packet last sent to the codec before taking another packet. It converts
 * each frame through a resampler that is remade only when the source format, rate or layout
 * changes. It also moves a playback clock, which packet times correct through TakePacketTime.
 */
#include "AudioDecoder.h"

#include "FFmpegUtils.h"
#include "PacketQueue.h"
#include "PlaybackControl.h"
#include "PlaybackHost.h"

#include <cmath>
#include <cstring>

namespace {

bool sameLayout(const AVChannelLayout& a, const AVChannelLayout& b) {
    return ff::av_channel_layout_compare(&a, &b) == 0;
}

} // namespace

bool TakePacketTime(double clock, double pts, int& disagreements) {
    // A disc's packs often give a frame the time of the next one: a time that disagrees a little for
    // one packet only is the container's noise, not a gap in the sound.
    constexpr double Agreement = 0.001;
    constexpr double Jitter = 0.1;
    const double difference = std::fabs(pts - clock);
    // Negative disagreements, set after a flush, take the packet's time at once. Example with
    // clock 10.000: pts 10.0005 agrees, and pts 10.5 is a real jump and is taken. Pts 10.05 is
    // ignored the first time and taken only if the next packet disagrees too.
    if (disagreements < 0 || difference <= Agreement || difference >= Jitter) {
        disagreements = 0;
        return true;
    }
    if (++disagreements < 2) return false;
    disagreements = 0;
    return true;
}

TAudioDecoder::TAudioDecoder(TPlaybackHost& host, const TPlaybackControl& control, TPacketQueue& packets)
    : host_(host), control_(control), packets_(packets) {}

TAudioDecoder::~TAudioDecoder() {
    Close();
}

void TAudioDecoder::Open(AVStream* stream, TCodecContextPtr codec, int channels, int sampleRate) {
    stream_ = stream;
    codec_ = std::move(codec);
    channels_ = channels;
    sampleRate_ = sampleRate;
    packet_.reset(ff::av_packet_alloc());
    frame_.reset(ff::av_frame_alloc());
    packetPending_ = false;
    sourceFormat_ = AV_SAMPLE_FMT_S16;
}

void TAudioDecoder::Close() {
    convert_.reset();
    codec_.reset();
    packet_.reset();
    frame_.reset();
    if (ff::av_channel_layout_uninit) ff::av_channel_layout_uninit(&sourceLayout_);
}

void TAudioDecoder::log(TLogLevel level, const std::string& text) {
    host_.Log(level, text);
}

double TAudioDecoder::Seconds(int64_t bytes) const {
    // Two bytes per sample per channel: stereo at 48000 Hz is 192000 bytes a second, so 4608 bytes
    // are 0.024 seconds.
    const int bytesPerSecond = 2 * channels_ * sampleRate_;
    return bytesPerSecond > 0 ? static_cast<double>(bytes) / bytesPerSecond : 0;
}

// A converter when the frame is not yet signed 16-bit of the output's channels and rate; false when it
// cannot be made.
bool TAudioDecoder::prepareConverter(const AVFrame* frame) {
    // When the source matches the previous frame, the converter, or its absence for plain frames,
    // stays as it was.
    if (frame->format == sourceFormat_ && frame->sample_rate == sourceRate_ &&
        sameLayout(frame->ch_layout, sourceLayout_))
        return true;
    convert_.reset();
    AVChannelLayout outLayout{};
    ff::av_channel_layout_default(&outLayout, channels_);
    // A frame already in the output's format, rate and channel count needs no converter; convert_
    // then stays empty and convertFrame copies the frame.
    const bool plain = frame->format == AV_SAMPLE_FMT_S16 && frame->sample_rate == sampleRate_ &&
                       frame->ch_layout.nb_channels == channels_;
    if (!plain) {
        SwrContext* swr = nullptr;
        if (ff::swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, sampleRate_,
                                    const_cast<AVChannelLayout*>(&frame->ch_layout),
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                    nullptr) < 0 ||
            ff::swr_init(swr) < 0) {
            ff::swr_free(&swr);
            const char* from = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
            log(llError, FormatText("Cannot convert %s sample format to %s sample format", from ? from : "?",
                                    ff::av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)));
            ff::av_channel_layout_uninit(&outLayout);
            // The cached source is not updated, so the next frame tries to build the converter
            // again.
            return false;
        }
        convert_.reset(swr);
    }
    ff::av_channel_layout_uninit(&outLayout);
    sourceFormat_ = frame->format;
    sourceRate_ = frame->sample_rate;
    ff::av_channel_layout_uninit(&sourceLayout_);
    ff::av_channel_layout_copy(&sourceLayout_, &frame->ch_layout);
    return true;
}

// The frame as signed 16-bit samples in one of the decoder's buffers (decoded); bytes, or -1.
int TAudioDecoder::convertFrame(const AVFrame* frame, const uint8_t*& decoded) {
    if (!prepareConverter(frame)) return -1;
    const int frameBytes = frame->nb_samples * channels_ * 2;
    if (!convert_) {
        if (static_cast<int>(plain_.size()) < frameBytes) plain_.resize(frameBytes);
        std::memcpy(plain_.data(), frame->data[0], frameBytes);
        decoded = plain_.data();
        return frameBytes;
    }
    // Leaves room for the samples held in the converter plus this frame rescaled to the output
    // rate, with 256 to spare. For example, 1152 samples from 44100 to 48000 Hz give 1254, plus
    // the delay, plus 256.
    const int maxSamples =
        static_cast<int>(ff::swr_get_delay(convert_.get(), sampleRate_) +
                         ff::av_rescale(frame->nb_samples, sampleRate_, frame->sample_rate) + 256);
    const int capacity = maxSamples * channels_ * 2;
    if (static_cast<int>(converted_.size()) < capacity) converted_.resize(capacity);
    uint8_t* out[1] = {converted_.data()};
    const int samples = ff::swr_convert(convert_.get(), out, maxSamples,
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (samples < 0) {
        log(llError, "av_audio_convert() failed");
        return -1;
    }
    decoded = converted_.data();
    return samples * channels_ * 2;
}

TAudioBlock TAudioDecoder::Decode(double clock) {
    TAudioBlock block;
    block.Clock = clock;
    AVCodecContext* ctx = codec_.get();
    AVPacket* pkt = packet_.get();
    AVFrame* frame = frame_.get();
    if (!ctx || !pkt || !frame) return block;
    for (;;) {
        // Frames of the packet already sent are taken first; one packet can give several, and each
        // call returns one frame.
        while (packetPending_) {
            const int ret = ff::avcodec_receive_frame(ctx, frame);
            if (ret < 0) {
                if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
                    log(llInfo, "avcodec_decode_audio2() failed");
                packetPending_ = false;
                break;
            }
            const uint8_t* decoded = nullptr;
            const int size = convertFrame(frame, decoded);
            ff::av_frame_unref(frame);
            // A frame that cannot be converted, or that gives no bytes, is skipped and the next
            // frame is tried.
            if (size <= 0) continue;
            block.Data = decoded;
            block.Size = size;
            block.Clock += Seconds(size);
            return block;
        }
        ff::av_packet_unref(pkt);
        // While paused or aborted, an empty block is returned.
        if (control_.Paused() || packets_.Aborted()) return block;
        if (packets_.Get(pkt, false) <= 0) return block;
        if (IsFlushPacket(pkt)) {
            ff::avcodec_flush_buffers(ctx);
            // After a flush the next packet time is taken without the jitter check.
            ptsDisagreements_ = -1;
            continue;
        }
        if (pkt->pts != AV_NOPTS_VALUE) {
            const double pts = pkt->pts * av_q2d(stream_->time_base);
            if (TakePacketTime(block.Clock, pts, ptsDisagreements_)) block.Clock = pts;
        }
        if (ff::avcodec_send_packet(ctx, pkt) < 0) {
            log(llInfo, "avcodec_decode_audio2() failed");
            continue;
        }
        packetPending_ = true;
    }
}
