/*
 * Turns decoded audio frames into encoder-sized frames for one output stream. Prepare must run
 * first, because it allocates the FIFO and the frame that every later call uses. DoAudioOut builds
 * a resampler or a sample-format converter that matches the incoming frame. When a sync method is
 * on, it then drops samples, prepends silence or sets drift compensation, comparing the input time
 * with the output counter ost_.SyncOpts plus the samples already queued. The converted samples go
 * into the FIFO, and encodeFrames cuts them into encoder frames whose pts is SyncOpts, which then
 * advances. Flush drains the resampler, pads silence up to an end time, encodes the rest and
 * drains the encoder, while TakeOver moves another instance's queued samples into this FIFO.
 */
#include "AudioOutput.h"

#include "TranscodeRun.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// av_samples_alloc puts all planes in one block that starts at planes_[0], so freeing that pointer
// frees every plane.
TSampleBuffer::~TSampleBuffer() {
    if (!planes_.empty()) ff::av_freep(&planes_[0]);
}

void TSampleBuffer::Reserve(int samples, int channels, AVSampleFormat format) {
    // The buffer is reused when it is big enough and has the same layout. Capacity never shrinks:
    // with capacity 4096, a request for 1000 samples in a new format reallocates at 4096.
    if (samples <= capacity_ && channels == channels_ && format == format_) return;
    if (!planes_.empty()) ff::av_freep(&planes_[0]);
    const int wanted = std::max(samples, capacity_);
    // At least one slot is kept, so planes_[0] exists for the destructor and for later frees.
    planes_.assign(static_cast<size_t>(std::max(channels, 1)), nullptr);
    if (ff::av_samples_alloc(planes_.data(), nullptr, channels, wanted, format, 0) < 0) {
        // Clearing on failure leaves nothing for the destructor or the next Reserve to free, and
        // capacity 0 makes the next call try again.
        planes_.clear();
        capacity_ = 0;
        throw FFmpegException("Out of memory in do_audio_out");
    }
    capacity_ = wanted;
    channels_ = channels;
    format_ = format;
}

namespace {

// The frame's layout, or the default one for its channel count when it names no channels.
AVChannelLayout layoutOf(const AVChannelLayout& layout) {
    // The caller owns the result and must release it with av_channel_layout_uninit.
    AVChannelLayout result{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        ff::av_channel_layout_default(&result, layout.nb_channels);
    else
        ff::av_channel_layout_copy(&result, &layout);
    return result;
}

// Gives error messages a printable name even for formats the library cannot name.
const char* sampleFormatName(int format) {
    const char* name = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return name ? name : "none";
}

} // namespace

TAudioOutput::TAudioOutput(TTranscodeRun& run, TOutputStream& ost) : run_(run), ost_(ost) {}

TAudioOutput::~TAudioOutput() = default;

void TAudioOutput::Prepare() {
    AVCodecContext* enc = ost_.Enc;
    AVCodecContext* dec = ost_.Source->Dec;
    // The FIFO starts at 1024 samples and grows as writes need it.
    fifo_.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
    frame_.reset(ff::av_frame_alloc());
    if (!fifo_ || !frame_) throw FFmpegException("av_fifo_alloc fail");
    converterIn_ = converterOut_ = AV_SAMPLE_FMT_NONE;
    // Only the muxer named "dv" counts as per-picture.
    perPicture_ = ost_.File && ost_.File->Ctx && ost_.File->Ctx->oformat &&
                  !std::strcmp(ost_.File->Ctx->oformat->name, "dv");
    // Up to 1 % of the rate of compensation: inaudible, and more than any drift of a disc's clocks.
    syncMethod_ =
        perPicture_ ? std::max(run_.Opt.AudioSyncMethod, enc->sample_rate / 100) : run_.Opt.AudioSyncMethod;
    // Drift compensation goes through swr_set_compensation, so any sync method above 1 needs a
    // resampler even when the rates match.
    resample_ = dec->sample_rate != enc->sample_rate || syncMethod_ > 1;
    // Decoders that can mix down do it themselves (with the stream's own mixing levels).
    ff::av_opt_set_chlayout(dec, "downmix", &enc->ch_layout, AV_OPT_SEARCH_CHILDREN);
}

int TAudioOutput::BufferedSamples() const {
    // Returns 0 before Prepare has made the FIFO.
    return fifo_ ? ff::av_audio_fifo_size(fifo_.get()) : 0;
}

void TAudioOutput::makeResampler(const AVFrame* in) {
    AVCodecContext* enc = ost_.Enc;
    AVChannelLayout inLayout = layoutOf(in->ch_layout);
    SwrContext* swr = nullptr;
    // The output side is the encoder's layout, format and rate, and the input side comes from the
    // frame.
    int ret = ff::swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout,
                                      static_cast<AVSampleFormat>(in->format), in->sample_rate, 0, nullptr);
    ff::av_channel_layout_uninit(&inLayout);
    // The context is owned even when setup failed, so the reset at the error path frees it.
    resampler_.reset(swr);
    if (ret >= 0) {
        // These options only take effect at swr_init, so they are set before it.
        ff::av_opt_set_int(swr, "filter_size", 16, 0);
        ff::av_opt_set_int(swr, "phase_shift", 10, 0);
        ff::av_opt_set_int(swr, "linear_interp", 0, 0);
        ff::av_opt_set_double(swr, "cutoff", 0.8, 0);
        ret = ff::swr_init(swr);
    }
    if (ret < 0) {
        resampler_.reset();
        throw FFmpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                         in->ch_layout.nb_channels, in->sample_rate,
                                         enc->ch_layout.nb_channels, enc->sample_rate));
    }
}

void TAudioOutput::makeConverter(const AVFrame* in) {
    AVCodecContext* enc = ost_.Enc;
    // The pair is recorded first so DoAudioOut does not rebuild an identical converter, and it is
    // cleared on failure so the next frame tries again.
    converterIn_ = in->format;
    converterOut_ = enc->sample_fmt;
    AVChannelLayout layout = layoutOf(in->ch_layout);
    SwrContext* swr = nullptr;
    // Same layout and rate on both sides: only the sample format changes.
    int ret = ff::swr_alloc_set_opts2(&swr, &layout, enc->sample_fmt, in->sample_rate, &layout,
                                      static_cast<AVSampleFormat>(in->format), in->sample_rate, 0, nullptr);
    ff::av_channel_layout_uninit(&layout);
    converter_.reset(swr);
    if (ret >= 0) ret = ff::swr_init(swr);
    if (ret < 0) {
        converter_.reset();
        converterIn_ = converterOut_ = AV_SAMPLE_FMT_NONE;
        throw FFmpegException(FormatText("Cannot convert %s sample format to %s sample format",
                                         sampleFormatName(in->format), sampleFormatName(enc->sample_fmt)));
    }
}

void TAudioOutput::writeFifo(uint8_t* const* data, int count) {
    if (count <= 0) return;
    // A short write means the FIFO could not grow.
    if (ff::av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(const_cast<uint8_t**>(data)), count) <
        count)
        throw FFmpegException("av_fifo_realloc2() failed");
}

bool TAudioOutput::convert(SwrContext* swr, const uint8_t* const* data, int count, int inRate) {
    AVCodecContext* enc = ost_.Enc;
    // With no valid input rate, nothing is converted, and this counts as success.
    if (inRate <= 0) return true;
    // Room is the resampler's delay plus the input, rescaled and rounded up, then the compensation
    // bound and a fixed margin. Example: 1024 samples at 44100 to 48000 with no delay and no sync
    // give 1115 + 0 + 256 = 1371.
    const int64_t room =
        ff::av_rescale_rnd(ff::swr_get_delay(swr, inRate) + count, enc->sample_rate, inRate, AV_ROUND_UP) +
        std::abs(syncMethod_) + 256;
    if (room > INT_MAX / 16) throw FFmpegException("Buffer sizes too large in do_audio_out");
    work_.Reserve(static_cast<int>(room), enc->ch_layout.nb_channels, enc->sample_fmt);
    // With null data and count 0 (Flush, TakeOver, a changed input), swr_convert flushes the
    // samples it still holds.
    const int out =
        ff::swr_convert(swr, work_.Planes(), work_.Capacity(), const_cast<const uint8_t**>(data), count);
    if (out < 0) return false;
    writeFifo(work_.Planes(), out);
    return true;
}

void TAudioOutput::DoAudioOut(TRunInputStream& ist, AVFrame* in, double inputTime) {
    TOptionState& o = run_.Opt;
    AVCodecContext* enc = ost_.Enc;
    const int inChannels = in->ch_layout.nb_channels;
    const int inRate = in->sample_rate;
    const int outRate = enc->sample_rate;
    // Once set, resample_ never turns off again for this stream.
    if (inChannels != enc->ch_layout.nb_channels || inRate != outRate) resample_ = true;
    // A source that changes its rate, format or channels on the way gets a resampler made for it.
    const bool inputChanged =
        inRate != resamplerRate_ || in->format != resamplerFormat_ || inChannels != resamplerChannels_;
    if (resample_ && (!resampler_ || inputChanged)) {
        // The old resampler is drained first, so its delayed samples reach the FIFO before those
        // of the new one.
        if (resampler_) convert(resampler_.get(), nullptr, 0, resamplerRate_);
        makeResampler(in);
        resamplerRate_ = inRate;
        resamplerFormat_ = in->format;
        resamplerChannels_ = inChannels;
    }
    // A converter is used only when not resampling, and it is rebuilt only when the format pair
    // changes.
    if (!resample_ && in->format != enc->sample_fmt &&
        (converterIn_ != in->format || converterOut_ != enc->sample_fmt))
        makeConverter(in);

    const uint8_t* const* data = in->extended_data;
    int count = in->nb_samples;
    const auto inFormat = static_cast<AVSampleFormat>(in->format);
    // Planar formats step one sample per plane, while packed ones step a whole interleaved sample
    // frame. Example: packed S16 stereo advances 4 bytes per sample, so dropping 10 skips 40
    // bytes.
    const int planes = ff::av_sample_fmt_is_planar(inFormat) ? inChannels : 1;
    const int bytesPerSample = ff::av_get_bytes_per_sample(inFormat) * (planes == 1 ? inChannels : 1);
    std::vector<const uint8_t*> shifted;

    const int fifoSamples = BufferedSamples();
    if (syncMethod_ > 0) {
        // Delta is how far, in output samples, the input time is ahead of everything already
        // stamped or queued. Example: inputTime 1.0 at 48000, SyncOpts 47000 and 500 queued give
        // delta 500, which at 44100 Hz input is 459 samples of silence.
        const double delta = inputTime * outRate - static_cast<double>(ost_.SyncOpts) - fifoSamples;
        const double idelta = delta * inRate / outRate;
        const int sampleDelta = static_cast<int>(idelta);
        // Sound counted sample by sample is evened out at its very start only.
        const bool atStart = perPicture_ ? !started_ : ist.IsStart;
        // Gaps of up to 50 samples are left alone.
        if (std::fabs(delta) > 50) {
            // The threshold is in seconds, so it is multiplied by the rate to compare it in
            // samples.
            if (atStart || std::fabs(delta) > o.AudioDriftThreshold * outRate) {
                if (sampleDelta < 0) {
                    const int drop = std::min(-sampleDelta, count);
                    if (o.Verbose > 2) run_.Log(llVerbose, FormatText("discarding %d audio samples", drop));
                    count -= drop;
                    // A frame that is dropped whole returns before IsStart and started_ are
                    // updated.
                    if (count <= 0) return;
                    // Only the pointers are shifted: the frame's own data is left as it is.
                    shifted.resize(static_cast<size_t>(planes));
                    for (int p = 0; p < planes; ++p)
                        shifted[p] = data[p] + static_cast<size_t>(drop) * bytesPerSample;
                    data = shifted.data();
                } else if (sampleDelta > 0) {
                    if (o.Verbose > 2)
                        run_.Log(llVerbose, FormatText("adding %d audio samples of silence", sampleDelta));
                    // Silence is counted in input samples, in the input format, because it goes
                    // through conversion along with the frame.
                    const int total = sampleDelta + count;
                    padded_.Reserve(total, inChannels, inFormat);
                    ff::av_samples_set_silence(padded_.Planes(), 0, sampleDelta, inChannels, inFormat);
                    ff::av_samples_copy(padded_.Planes(), const_cast<uint8_t* const*>(data), sampleDelta, 0,
                                        count, inChannels, inFormat);
                    data = padded_.Planes();
                    count = total;
                }
                // After one hard correction, later frames are corrected only past the drift
                // threshold.
                ist.IsStart = false;
            } else if (syncMethod_ > 1) {
                // Example: delta 1200 with syncMethod_ 480 asks for 480 samples spread over the
                // next outRate output samples.
                const int compensation = std::clamp(static_cast<int>(delta), -syncMethod_, syncMethod_);
                if (!resampler_) throw FFmpegException("Assertion resample_ failed in do_audio_out");
                if (o.Verbose > 2)
                    run_.Log(llVerbose,
                             FormatText("compensating audio timestamp drift:%f compensation:%d in:%d", delta,
                                        compensation, count));
                ff::swr_set_compensation(resampler_.get(), compensation, outRate);
            }
        }
    } else {
        // Input times that step back (a demuxer may give two frames one time) must not make the
        // output's times step back.
        const int64_t counter = std::llrint(inputTime * outRate) - fifoSamples;
        ost_.SyncOpts = started_ ? std::max(counter, ost_.SyncOpts) : counter;
    }
    started_ = true;

    if (resample_) {
        if (!convert(resampler_.get(), data, count, inRate))
            throw FFmpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                             inChannels, inRate, enc->ch_layout.nb_channels, outRate));
    } else if (converter_ && in->format != enc->sample_fmt) {
        // A failed conversion is raised or logged, and the frame is dropped.
        if (!convert(converter_.get(), data, count, inRate)) {
            run_.RaiseOrLog("av_audio_convert() failed");
            return;
        }
    } else {
        writeFifo(const_cast<uint8_t* const*>(data), count);
    }
    // Only whole frames are encoded here, and the remainder waits in the FIFO.
    encodeFrames(false);
}

void TAudioOutput::encodeSamples(int count) {
    AVCodecContext* enc = ost_.Enc;
    AVFrame* f = frame_.get();
    // The buffer of the last frame is used again once the encoder has let it go.
    if (!(f->buf[0] && f->nb_samples == count && ff::av_frame_is_writable(f))) {
        ff::av_frame_unref(f);
        f->nb_samples = count;
        f->format = enc->sample_fmt;
        f->sample_rate = enc->sample_rate;
        if (ff::av_channel_layout_copy(&f->ch_layout, &enc->ch_layout) < 0 ||
            ff::av_frame_get_buffer(f, 0) < 0)
            throw FFmpegException("Out of memory in do_audio_out");
    }
    // A short read is padded with silence. Example: a frame size of 1024 with 300 samples left
    // reads 300 and silences 724.
    const int got = ff::av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(f->data), count);
    if (got < count)
        ff::av_samples_set_silence(f->extended_data, std::max(got, 0), count - std::max(got, 0),
                                   enc->ch_layout.nb_channels, enc->sample_fmt);
    // The pts counts output samples, so each frame adds its sample count.
    f->pts = ost_.SyncOpts;
    run_.Encode(ost_, f);
    ost_.SyncOpts += count;
}

void TAudioOutput::encodeFrames(bool all) {
    AVCodecContext* enc = ost_.Enc;
    const int frameSize = enc->frame_size;
    // A frame size of 0 or 1 means the encoder takes any count, so everything queued goes out as
    // one frame.
    if (frameSize > 1) {
        while (BufferedSamples() >= frameSize)
            encodeSamples(frameSize);
        // Without all, a partial frame stays queued for the next input.
        if (!all || BufferedSamples() == 0) return;
        const bool smallLast =
            enc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        encodeSamples(smallLast ? BufferedSamples() : frameSize);
    } else if (BufferedSamples() > 0) {
        encodeSamples(BufferedSamples());
    }
}

void TAudioOutput::Flush(double soundUntil) {
    if (resampler_) convert(resampler_.get(), nullptr, 0, resamplerRate_);
    AVCodecContext* enc = ost_.Enc;
    // Example: soundUntil 2.0 at 48000 is 96000; with SyncOpts 95000 and 200 queued, 800 samples
    // of silence are added. The default 0 adds none.
    const int64_t end = static_cast<int64_t>(std::ceil(soundUntil * enc->sample_rate));
    const int64_t missing = end - ost_.SyncOpts - BufferedSamples();
    if (missing > 0 && missing <= INT_MAX / 16) {
        const int count = static_cast<int>(missing);
        work_.Reserve(count, enc->ch_layout.nb_channels, enc->sample_fmt);
        ff::av_samples_set_silence(work_.Planes(), 0, count, enc->ch_layout.nb_channels, enc->sample_fmt);
        writeFifo(work_.Planes(), count);
    }
    encodeFrames(true);
    // The null frame makes the encoder emit the packets it still holds.
    run_.Encode(ost_, nullptr);
}

void TAudioOutput::TakeOver(TAudioOutput& previous) {
    // The previous resampler is drained first, so its delayed samples are carried over too.
    if (previous.resampler_) previous.convert(previous.resampler_.get(), nullptr, 0, previous.resamplerRate_);
    const int count = previous.BufferedSamples();
    if (count <= 0) return;
    AVCodecContext* enc = ost_.Enc;
    work_.Reserve(count, enc->ch_layout.nb_channels, enc->sample_fmt);
    // The read removes the samples from the previous FIFO, so they are not encoded twice.
    ff::av_audio_fifo_read(previous.fifo_.get(), reinterpret_cast<void**>(work_.Planes()), count);
    writeFifo(work_.Planes(), count);
}
