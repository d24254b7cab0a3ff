#include "SoundOutput.h"

#include "AudioDecoder.h"
#include "FFPlay.h"
#include "FFmpegLogger.h"
#include "PlayerClock.h"
#include "PlayerCore.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int SoundBufferSamples = 1024;
constexpr int SilenceBytes = 1024;
const uint8_t silence[SilenceBytes] = {};

// The block goes into the ring of samples that the waveform shows (the caller holds the audio lock).
void copyToSampleArray(TPlayback& pb, const uint8_t* data, int bytes) {
    const auto* samples = reinterpret_cast<const int16_t*>(data);
    int count = bytes / 2;
    while (count > 0) {
        const int n = std::min(SampleArraySize - pb.SampleArrayIndex, count);
        std::memcpy(pb.SampleArray.data() + pb.SampleArrayIndex, samples, n * sizeof(int16_t));
        samples += n;
        count -= n;
        pb.SampleArrayIndex = (pb.SampleArrayIndex + n) % SampleArraySize;
    }
}

} // namespace

bool OpenSoundDevice(TPlayback& pb, AVCodecContext* codec) {
    const int channels = codec->ch_layout.nb_channels;
    pb.AudioChannels = channels == 1 || channels == 2 ? channels : 2;
    pb.AudioSampleRate = codec->sample_rate;
    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq = codec->sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(pb.AudioChannels);
    wanted.silence = 0;
    wanted.samples = SoundBufferSamples;
    wanted.callback = SoundCallback;
    wanted.userdata = &pb;
    pb.AudioDevice = ff::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (pb.AudioDevice == 0) {
        FFLogger()->Log(&pb.Core.Owner, llError,
                        std::string("SDL_OpenAudio() failed: ") + ff::SDL_GetError());
        return false;
    }
    pb.AudioHwBufSize = static_cast<int>(obtained.size);
    pb.AudioSourceFormat = AV_SAMPLE_FMT_S16;
    return true;
}

void CloseSoundDevice(TPlayback& pb) {
    if (pb.AudioDevice) ff::SDL_CloseAudioDevice(pb.AudioDevice);
    pb.AudioDevice = 0;
}

void SoundCallback(void* opaque, uint8_t* stream, int length) {
    TPlayback& pb = *static_cast<TPlayback*>(opaque);
    const TPlayerCore& core = pb.Core;
    pb.AudioCallbackTime = ff::av_gettime();
    std::memset(stream, 0, length);
    int handed = 0; // bytes of real sound
    while (length > 0) {
        const uint8_t* buffer = nullptr;
        int left = 0;
        {
            std::lock_guard guard(pb.AudioLock);
            left = pb.AudioBufSize - pb.AudioBufIndex;
        }
        if (left <= 0) {
            const int size = DecodeAudioFrame(pb);
            if (pb.AudioQ.Aborted()) break;
            std::lock_guard guard(pb.AudioLock);
            if (size < 0) {
                pb.AudioBuf = silence;
                pb.AudioBufSize = SilenceBytes;
                pb.AudioBufIndex = 0;
            } else if (pb.ShowAudio) {
                copyToSampleArray(pb, pb.AudioBuf, size);
            }
            left = pb.AudioBufSize;
        }
        bool real = false;
        {
            std::lock_guard guard(pb.AudioLock);
            buffer = pb.AudioBuf + pb.AudioBufIndex;
            real = pb.AudioBuf != silence;
        }
        const int n = std::min(left, length);
        if (real) handed += n;
        if (!core.Mute)
            ff::SDL_MixAudioFormat(stream, buffer, AUDIO_S16SYS, static_cast<Uint32>(n), core.AudioVolume);
        length -= n;
        stream += n;
        std::lock_guard guard(pb.AudioLock);
        pb.AudioBufIndex += n;
    }
    std::lock_guard guard(pb.AudioLock);
    pb.AudioHandedClock = HandedAudioClockLocked(pb);
    pb.AudioHandedSpan = SoundSeconds(pb, handed);
    pb.AudioHandedAt = ff::av_gettime();
}
