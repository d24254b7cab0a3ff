/*
 * Scales decoded audio in place by volume/256. ApplyVolume maps planar formats to their packed
 * counterpart and calls scalePlane once per channel plane, or once over the interleaved buffer
 * with samples times channels. scalePlane picks the arithmetic for each format: integers are
 * rounded and clipped, and floats are multiplied and clipped to [-1, 1]. Formats it does not list
 * are left unchanged.
 */
#include "AudioVolume.h"

#include "FFmpegApi.h"

#include <algorithm>
#include <cmath>

int16_t ScaleSample16(int16_t sample, int volume) {
    // Example: 1000 at volume 384 gives (384000 + 128) >> 8 = 1500, and 30000 at 512 clips to
    // 32767.
    const int64_t v = (int64_t{sample} * volume + 128) >> 8;
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

namespace {

template <typename T> void scaleFloat(uint8_t* data, int count, int volume) {
    T* p = reinterpret_cast<T*>(data);
    const T factor = static_cast<T>(volume) / 256;
    for (int i = 0; i < count; ++i)
        p[i] = std::clamp(p[i] * factor, T(-1), T(1));
}

void scalePlane(AVSampleFormat format, uint8_t* data, int count, int volume) {
    switch (format) {
    case AV_SAMPLE_FMT_U8: {
        for (int i = 0; i < count; ++i) {
            // Unsigned 8-bit samples are centred on 128 before scaling. Example: 200 at volume 512
            // becomes 144, which clips to 127 and is stored as 255.
            const int64_t v = (int64_t{data[i] - 128} * volume + 128) >> 8;
            data[i] = static_cast<uint8_t>(std::clamp<int64_t>(v, -128, 127) + 128);
        }
        break;
    }
    case AV_SAMPLE_FMT_S16: {
        auto* p = reinterpret_cast<int16_t*>(data);
        for (int i = 0; i < count; ++i)
            p[i] = ScaleSample16(p[i], volume);
        break;
    }
    case AV_SAMPLE_FMT_S32: {
        auto* p = reinterpret_cast<int32_t*>(data);
        for (int i = 0; i < count; ++i) {
            const int64_t v = (static_cast<int64_t>(p[i]) * volume + 128) >> 8;
            p[i] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        }
        break;
    }
    case AV_SAMPLE_FMT_S64: {
        auto* p = reinterpret_cast<int64_t*>(data);
        for (int i = 0; i < count; ++i) {
            // long double avoids the overflow that an int64 product could reach.
            const long double v = static_cast<long double>(p[i]) * volume / 256;
            p[i] = static_cast<int64_t>(std::clamp<long double>(v, INT64_MIN, INT64_MAX));
        }
        break;
    }
    case AV_SAMPLE_FMT_FLT:
        scaleFloat<float>(data, count, volume);
        break;
    case AV_SAMPLE_FMT_DBL:
        scaleFloat<double>(data, count, volume);
        break;
    default:
        break;
    }
}

} // namespace

void ApplyVolume(AVFrame* frame, int volume) {
    // 256 leaves samples unchanged, so the loop is skipped.
    if (volume == 256 || !frame) return;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    // Using the packed counterpart lets one switch serve both layouts.
    const AVSampleFormat packed = ff::av_get_packed_sample_fmt(format);
    if (ff::av_sample_fmt_is_planar(format)) {
        for (int c = 0; c < channels; ++c)
            scalePlane(packed, frame->extended_data[c], frame->nb_samples, volume);
    } else {
        scalePlane(packed, frame->extended_data[0], frame->nb_samples * channels, volume);
    }
}
