/*
 * Connects a playback's audio decoder to an SDL device. The device's callback runs fill on SDL's
 * thread. fill pulls blocks from the decoder, mixes them into the device buffer at the chosen
 * volume, and records what it handed over. Clock interpolates from that record. WaveformSamples
 * reads the sample ring that fill writes. The clock, the current block and the ring are shared
 * between the two threads under lock_. Open must come before Start. Close aborts the packet queue
 * before it closes the device.
 */
#include "SoundOutput.h"

#include "PacketQueue.h"
#include "PlaybackControl.h"
#include "PlaybackHost.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int SoundBufferSamples = 1024;
constexpr int SilenceBytes = 1024;
constexpr int WaveformSearch = 1000;
const uint8_t silence[SilenceBytes] = {};

int ringIndex(int64_t index) {
    // Folds any index, negative ones included, into the ring: -5 becomes 131067.
    return static_cast<int>(((index % SampleArraySize) + SampleArraySize) % SampleArraySize);
}

} // namespace

TSoundOutput::TSoundOutput(TPlaybackHost& host, TPlaybackControl& control, TPacketQueue& packets)
    : host_(host), control_(control), packets_(packets), decoder_(host, control, packets) {}

TSoundOutput::~TSoundOutput() {
    Close();
}

bool TSoundOutput::Open(AVStream* stream, TCodecContextPtr codec) {
    const int channels = codec->ch_layout.nb_channels;
    // Other channel counts are asked of the device and the decoder as two.
    channels_ = channels == 1 || channels == 2 ? channels : 2;
    sampleRate_ = codec->sample_rate;
    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq = codec->sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels_);
    wanted.silence = 0;
    wanted.samples = SoundBufferSamples;
    wanted.callback = callback;
    wanted.userdata = this;
    const SDL_AudioDeviceID device = ff::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        host_.Log(llError, std::string("SDL_OpenAudio() failed: ") + ff::SDL_GetError());
        return false;
    }
    // The duration is converted to microseconds.
    duration_ = stream->duration != AV_NOPTS_VALUE
                    ? ff::av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q)
                    : -1;
    decoder_.Open(stream, std::move(codec), channels_, sampleRate_);
    device_ = device;
    return true;
}

void TSoundOutput::Start() {
    if (const SDL_AudioDeviceID device = device_) ff::SDL_PauseAudioDevice(device, 0);
}

void TSoundOutput::Close() {
    // Aborting first lets a decode blocked inside the callback return, so the device close does
    // not wait on it forever.
    packets_.Abort();
    // Closing waits for a callback that runs.
    if (const SDL_AudioDeviceID device = device_.exchange(0)) ff::SDL_CloseAudioDevice(device);
    decoder_.Close();
}

double TSoundOutput::handedClockLocked() const {
    // clock_ is where the decoded sound ends, so the unplayed rest of the block is taken off.
    return clock_ - decoder_.Seconds(bufferSize_ - bufferIndex_);
}

double TSoundOutput::Clock() const {
    std::lock_guard guard(lock_);
    if (handedAt_ == 0) return handedClockLocked();
    // The device plays the last block it was handed from the callback's return on, so the clock runs on
    // with the wall clock through that block instead of jumping a whole block at each callback.
    const double played = std::clamp((ff::av_gettime() - handedAt_) / 1000000.0, 0.0, handedSpan_);
    return handedClock_ - handedSpan_ + played;
}

void TSoundOutput::callback(void* opaque, uint8_t* stream, int length) {
    static_cast<TSoundOutput*>(opaque)->fill(stream, length);
}

// The block goes into the ring of samples that the waveform shows.
void TSoundOutput::copyToSampleArrayLocked(const uint8_t* data, int bytes) {
    const auto* samples = reinterpret_cast<const int16_t*>(data);
    int count = bytes / 2;
    while (count > 0) {
        const int n = std::min(SampleArraySize - sampleArrayIndex_, count);
        // The copy wraps at the ring's end: at index 131070, five samples go as two at the end and
        // three from 0.
        std::memcpy(sampleArray_.data() + sampleArrayIndex_, samples, n * sizeof(int16_t));
        samples += n;
        count -= n;
        sampleArrayIndex_ = (sampleArrayIndex_ + n) % SampleArraySize;
    }
}

void TSoundOutput::fill(uint8_t* stream, int length) {
    TPlayerSettings& settings = host_.Settings();
    // Read by waveformStartLocked to estimate what has played since.
    callbackTime_ = ff::av_gettime();
    // Zeroed first, so an abort or mute leaves silence in whatever is not mixed.
    std::memset(stream, 0, length);
    int handed = 0; // bytes of real sound
    while (length > 0) {
        int left = 0;
        double clock = 0;
        {
            std::lock_guard guard(lock_);
            left = bufferSize_ - bufferIndex_;
            // The state is read under the lock but decoded outside it, so Clock and the waveform
            // are not blocked by a slow decode.
            clock = clock_;
        }
        if (left <= 0) {
            const TAudioBlock block = decoder_.Decode(clock);
            if (packets_.Aborted()) break;
            std::lock_guard guard(lock_);
            clock_ = block.Clock;
            // A negative size plays 1024 bytes of silence, keeping the device fed without
            // advancing the sound.
            if (block.Size < 0) {
                buffer_ = silence;
                bufferSize_ = SilenceBytes;
            } else {
                buffer_ = block.Data;
                bufferSize_ = block.Size;
                if (showWaveform_) copyToSampleArrayLocked(block.Data, block.Size);
            }
            bufferIndex_ = 0;
            left = bufferSize_;
        }
        const uint8_t* buffer = nullptr;
        bool real = false;
        {
            std::lock_guard guard(lock_);
            buffer = buffer_ + bufferIndex_;
            real = buffer_ != silence;
        }
        const int n = std::min(left, length);
        // Only real sound counts toward the span, so the clock does not run on through silence.
        if (real) handed += n;
        // Muted, nothing is mixed but the index still advances, so the clock keeps moving.
        if (!settings.Mute)
            ff::SDL_MixAudioFormat(stream, buffer, AUDIO_S16SYS, static_cast<Uint32>(n),
                                   settings.AudioVolume);
        length -= n;
        stream += n;
        std::lock_guard guard(lock_);
        bufferIndex_ += n;
    }
    std::lock_guard guard(lock_);
    // This records the clock, span and return time that Clock interpolates from until the next
    // callback.
    handedClock_ = handedClockLocked();
    handedSpan_ = decoder_.Seconds(handed);
    handedAt_ = ff::av_gettime();
}

int TSoundOutput::waveformStartLocked(int width) {
    const int channels = channels_;
    // While paused, the same start is returned, so the waveform stays still.
    if (control_.Paused()) return lastWaveStart_;
    // The delay is the sample frames still buffered, less those played since the callback, plus
    // two widths, but at least one width back.
    int64_t delay = (bufferSize_ - bufferIndex_) / (2 * channels);
    if (const int64_t callbackTime = callbackTime_; callbackTime)
        delay -= sampleRate_ * (ff::av_gettime() - callbackTime) / 1000000;
    delay += 2 * width;
    delay = std::max<int64_t>(delay, width);
    const auto at = [&](int64_t index) { return static_cast<int>(sampleArray_[ringIndex(index)]); };
    int start = ringIndex(sampleArrayIndex_ - delay * channels);
    const int searchFrom = start;
    int best = INT_MIN;
    // Searches up to 1000 samples back, one frame at a time. It looks for a sign change between
    // the samples 4 and 5 frames ahead, preferring the largest a - d. Without one, the delayed
    // start stands.
    for (int i = 0; i < WaveformSearch; i += channels) {
        const int64_t index = searchFrom - i;
        const int a = at(index);
        const int b = at(index + 4 * channels);
        const int c = at(index + 5 * channels);
        const int d = at(index + 9 * channels);
        if ((b ^ c) < 0 && best < a - d) {
            best = a - d;
            start = ringIndex(index);
        }
    }
    lastWaveStart_ = start;
    return start;
}

std::vector<int16_t> TSoundOutput::WaveformSamples(int width) {
    // The buffer holds width × channels zeros; it is returned as is when no device set the
    // channels.
    std::vector<int16_t> samples(static_cast<size_t>(std::max(width, 0)) * channels_);
    std::lock_guard guard(lock_);
    if (channels_ <= 0) return samples;
    const int start = waveformStartLocked(width);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = sampleArray_[(start + k) % SampleArraySize];
    return samples;
}
