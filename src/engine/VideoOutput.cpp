/*
 * Sets up the video path of one output stream and then hands it decoded pictures. Prepare picks
 * between two paths and fixes the encoder's size, format, rate and sample aspect. The direct path
 * crops with cropPicture and scales with a scaler and a picture pool in ScaledPicture. The filter
 * path uses the input stream's shared filter chain. DoVideoOut runs the frame-rate sync and queues
 * one encode task per copy, and ScaledPicture later runs on the encoding thread. Prepare must come
 * before Wanted and DoVideoOut, which read the state it leaves.
 */
#include "VideoOutput.h"

#include "EncodeWorker.h"
#include "TranscodeRun.h"
#include "VideoSync.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether the picture has a buffer of this format that no one else holds.
bool reusable(AVFrame* f, int width, int height, AVPixelFormat format) {
    // buf[0] tells an allocated picture from an empty one; av_frame_is_writable holds only when
    // every buffer has a single reference, so a picture the encoder still holds is passed over.
    return f->buf[0] && f->width == width && f->height == height && f->format == format &&
           ff::av_frame_is_writable(f);
}

// What the encoder reads of a picture besides its pixels (side data stays with the decoded picture).
void copyPictureProperties(AVFrame* to, const AVFrame* from) {
    to->interlaced_frame = from->interlaced_frame;
    to->top_field_first = from->top_field_first;
    to->sample_aspect_ratio = from->sample_aspect_ratio;
    to->quality = from->quality;
    to->color_primaries = from->color_primaries;
    to->color_trc = from->color_trc;
    to->colorspace = from->colorspace;
    to->color_range = from->color_range;
    to->chroma_location = from->chroma_location;
    // The scaled picture carries the source's time, so the encoder sees the time of the picture it
    // came from.
    to->pts = from->pts;
}

// DV takes only the pixel formats of its profiles: the one for the size and rate, else current.
AVPixelFormat dvPixelFormat(int width, int height, AVPixelFormat current, AVRational rate) {
    // The current format is tried first, so a format that already fits a profile is kept; size and
    // format are checked again because only an exact profile match counts.
    for (AVPixelFormat f : {current, AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P}) {
        const AVDVProfile* profile = ff::av_dv_codec_profile2(width, height, f, rate);
        if (profile && profile->width == width && profile->height == height && profile->pix_fmt == f)
            return f;
    }
    return current;
}

// The unref drops this picture's own references and properties first, since av_frame_get_buffer
// needs a picture without buffers; align 0 lets the library choose the alignment.
void allocatePicture(AVFrame* f, int width, int height, AVPixelFormat format) {
    ff::av_frame_unref(f);
    f->width = width;
    f->height = height;
    f->format = format;
    if (ff::av_frame_get_buffer(f, 0) < 0)
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
}

int scalerFlags(const TTranscodeRun& run) {
    // The run's flags are the default; when an option holder exists, its "sws_flags" value
    // replaces them.
    int64_t flags = run.Opt.SwsFlags;
    if (run.Job.OptionSets.ScalerHolder)
        ff::av_opt_get_int(run.Job.OptionSets.ScalerHolder, "sws_flags", 0, &flags);
    return static_cast<int>(flags);
}

} // namespace

TVideoOutput::TVideoOutput(TTranscodeRun& run, TOutputStream& ost) : run_(run), ost_(ost) {}

void TVideoOutput::Prepare(const TCropBands& bands, const std::string& filterText) {
    AVCodecContext* enc = ost_.Enc;
    AVCodecContext* dec = ost_.Source->Dec;
    // The encoder's pixel format is needed below: it is compared with the decoder's and is the
    // scaler's or the sink's target.
    if (enc->pix_fmt == AV_PIX_FMT_NONE)
        throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
    crop_ = bands.Any();
    bands_ = firstBands_ = bands;
    firstWidth_ = dec->width;
    firstHeight_ = dec->height;
    // The size after cropping, e.g. 720x576 with top and bottom bands of 8 gives 720x560.
    resampleWidth_ = dec->width - bands.Left - bands.Right;
    resampleHeight_ = dec->height - bands.Top - bands.Bottom;
    resampleFormat_ = dec->pix_fmt;
    const bool motion = ost_.Created->Motion != 0;
    // applyMotion may change the encoder's time base, so it runs before the DV fit and the
    // selection, which read it.
    if (motion) applyMotion();
    // Without "motion", pictures flagged interlaced are deinterlaced where a scaler would mix their fields.
    const bool interlaced = !motion && interlacedToProgressive();
    const char* deinterlacer =
        interlaced || motionFilter_ != mfNone ? TVideoFilterChain::BetterDeinterlacer() : nullptr;
    // Without a library deinterlacer the deinterlacing motion filters give way to the engine's
    // own; inverse telecine keeps its chain.
    if (!deinterlacer && (motionFilter_ == mfDeinterlaceAll || motionFilter_ == mfDeinterlaceFlagged)) {
        motionFilter_ = mfNone;
        useOwnDeinterlacer();
    }
    const bool motionChain = motionFilter_ != mfNone;
    // A library deinterlacer on a shorter output needs the chain, so that it deinterlaces before
    // the scaler.
    if (filterText.empty() && !motionChain && !(deinterlacer && enc->height < resampleHeight_)) {
        // Reached only when no library deinterlacer exists, because otherwise the test above would
        // have chosen the chain.
        if (interlaced && enc->height < resampleHeight_) useOwnDeinterlacer();
        // The DV fit may change the encoder's format before it is compared below.
        fitDvProfile(enc->width, enc->height);
        resample_ =
            resampleWidth_ != enc->width || resampleHeight_ != enc->height || resampleFormat_ != enc->pix_fmt;
        if (resample_) {
            // Makes the first pooled picture ahead of the first scaled picture.
            scaledPicture();
            scalerWidth_ = resampleWidth_;
            scalerHeight_ = resampleHeight_;
            scalerFormat_ = resampleFormat_;
            replaceScaler();
            enc->bits_per_raw_sample = 0;
        }
    } else {
        usesFilters_ = true;
        buildFilters(bands, filterText, deinterlacer, interlaced);
    }
    // The sample aspect uses the final size, so it follows both paths.
    fitSampleAspect();
    chooseSelection();
    // Only a known motion kind gets a status line; its rate is the inverse time base, e.g.
    // 1001/30000 gives 30000/1001.
    if (motion && ost_.Source->Motion.Kind != mkUnknown)
        run_.MotionStatus =
            ost_.Source->Motion.KindText() + " \u2192 " + RateText(av_inv_q(enc->time_base)) + " fps";
}

void TVideoOutput::applyMotion() {
    AVCodecContext* enc = ost_.Enc;
    const TMotionDecision& m = ost_.Source->Motion;
    const AVCodecContext* dec = ost_.Source->Dec;
    // Outputs coded as fields, and MPEG-2 or DV at the source's size and frame rate, keep the source's
    // fields as they are.
    const bool fieldCodec = enc->codec_id == AV_CODEC_ID_MPEG2VIDEO || enc->codec_id == AV_CODEC_ID_DVVIDEO;
    // The coded rate must be known, since a zero rate never counts as the same.
    const bool sameFrames = enc->width == dec->width && enc->height == dec->height && m.CodedRate.num > 0 &&
                            av_cmp_q(av_inv_q(enc->time_base), m.CodedRate) == 0;
    // Either the encoder codes interlaced, or MPEG-2 or DV keeps the source's frames unchanged.
    const bool fieldsKept = (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) ||
                            (fieldCodec && sameFrames);
    switch (m.Kind) {
    case mkHardTelecine:
        motionFilter_ = mfInverseTelecine;
        break;
    case mkInterlaced:
        motionFilter_ = mfDeinterlaceAll;
        // Only interlaced sources with Motion 2 make a picture of every field.
        fieldRate_ = ost_.Created->Motion == 2;
        break;
    case mkMixed:
    case mkUnknown:
        // The safe way: each picture flagged interlaced is deinterlaced, no picture is left out.
        motionFilter_ = mfDeinterlaceFlagged;
        break;
    default:
        motionFilter_ = mfNone;
        break;
    }
    // Kept fields override any filter chosen above, including the field rate.
    if (fieldsKept) {
        motionFilter_ = mfNone;
        fieldRate_ = false;
    }
    // An unknown kind leaves the rate alone and motionRate_ at 0, so chooseSelection falls back to
    // the stream's rates.
    if (m.Kind == mkUnknown) return;
    // Telecined fields that are kept get no decimation, so the rate is reckoned as for interlaced
    // pictures.
    const TMotionKind rateKind = fieldsKept && m.Kind == mkHardTelecine ? mkInterlaced : m.Kind;
    motionRate_ = MotionRate(rateKind, m.CodedRate, fieldRate_);
    // A rate the user gave is never replaced, nor is a rate with a zero part.
    if (!ost_.Created->FrameRateGiven && motionRate_.num > 0 && motionRate_.den > 0) setRate(motionRate_);
    const char* step = motionFilter_ == mfInverseTelecine  ? "field matching and decimation"
                       : motionFilter_ == mfDeinterlaceAll ? "deinterlacing"
                       : motionFilter_ == mfDeinterlaceFlagged
                           ? "deinterlacing of the pictures flagged interlaced"
                       : fieldsKept ? "fields kept"
                                    : "pictures as they are";
    run_.Log(llInfo, FormatText("Output stream #%d.%d: %s, %s at %s fps", ost_.FileIndex, ost_.Index,
                                m.KindText().c_str(), step, RateText(av_inv_q(enc->time_base)).c_str()));
}

void TVideoOutput::setRate(AVRational rate) {
    AVCodecContext* enc = ost_.Enc;
    const AVCodec* codec =
        ost_.Created->Encoder ? ost_.Created->Encoder : ff::avcodec_find_encoder(enc->codec_id);
    // A codec with a fixed list of rates gets the nearest listed one unless ForceFps is set.
    if (codec && codec->supported_framerates && !run_.Opt.ForceFps)
        rate = codec->supported_framerates[ff::av_find_nearest_q_idx(rate, codec->supported_framerates)];
    enc->framerate = rate;
    // The time base is the inverse of the rate, e.g. 30000/1001 gives 1001/30000.
    enc->time_base = av_inv_q(rate);
}

void TVideoOutput::buildFilters(const TCropBands& bands, const std::string& filterText,
                                const char* deinterlacer, bool interlaced) {
    AVCodecContext* enc = ost_.Enc;
    AVCodecContext* dec = ost_.Source->Dec;
    TVideoFilterChain& chain = ost_.Source->Filters;
    // The chain belongs to the input stream and is built once; another output of the same source
    // only reads its output size below.
    if (!chain.Built()) {
        TVideoFilterParams p;
        p.InWidth = dec->width;
        p.InHeight = dec->height;
        p.InFormat = dec->pix_fmt;
        // Microseconds, the unit of the picture times that DoVideoOut and Wanted take.
        p.TimeBase = AVRational{1, AV_TIME_BASE};
        p.SampleAspect = dec->sample_aspect_ratio;
        const TMotionDecision& motion = ost_.Source->Motion;
        p.FrameRate = motion.CodedRate.num > 0 ? motion.CodedRate : ost_.Source->St->avg_frame_rate;
        p.Motion = motionFilter_;
        p.FieldRate = fieldRate_;
        p.TopFieldFirst = motion.TopFieldFirst;
        p.OrderKnown = motion.Kind != mkUnknown;
        // Without a motion filter the first build has no deinterlacer; one is added below only if
        // the chain turns out to shorten the pictures.
        if (motionFilter_ != mfNone) p.Deinterlacer = deinterlacer;
        p.TopBand = bands.Top;
        p.BottomBand = bands.Bottom;
        p.LeftBand = bands.Left;
        p.RightBand = bands.Right;
        p.OutWidth = enc->width;
        p.OutHeight = enc->height;
        p.OutFormat = enc->pix_fmt;
        p.ScalerFlags = scalerFlags(run_);
        p.UserText = filterText;
        p.Threads = run_.SharedThreads(dec->width, dec->height);
        chain.Build(p);
        bool rebuild = false;
        // Interlaced pictures are deinterlaced before a scaler makes them shorter.
        if (interlaced && chain.ScalesDownVertically()) {
            if (deinterlacer) {
                p.Deinterlacer = deinterlacer;
                p.Motion = mfDeinterlaceFlagged;
                rebuild = true;
            } else {
                useOwnDeinterlacer();
            }
        }
        // The filters may give DV another size than the one its pixel format was chosen for.
        if (fitDvProfile(chain.OutputWidth(), chain.OutputHeight())) {
            p.OutFormat = enc->pix_fmt;
            rebuild = true;
        }
        // Both changes are folded into a single rebuild.
        if (rebuild) {
            chain.Free();
            chain.Build(p);
        }
        // The motion filter's own step was logged by applyMotion, so this logs only the
        // deinterlacer added for scaling.
        if (p.Deinterlacer && motionFilter_ == mfNone) logDeinterlacer(p.Deinterlacer);
    }
    // Every output of the source takes its size from the chain.
    enc->width = chain.OutputWidth();
    enc->height = chain.OutputHeight();
}

bool TVideoOutput::interlacedToProgressive() const {
    const AVFieldOrder order = ost_.Source->Dec->field_order;
    // Only the four field orders count; progressive and unknown order do not.
    const bool interlaced =
        order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
    const bool progressiveOut =
        !(ost_.Enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME));
    // False whenever the DoDeinterlace option is set.
    return interlaced && progressiveOut && !run_.Opt.DoDeinterlace;
}

void TVideoOutput::useOwnDeinterlacer() {
    ost_.Source->OwnDeinterlacer = true;
    logDeinterlacer("the engine's own");
}

void TVideoOutput::logDeinterlacer(const char* name) {
    run_.Log(llInfo, FormatText("Input stream #%d.%d is interlaced: deinterlacing before scaling (%s)",
                                ost_.Source->FileIndex, ost_.Source->Index, name));
}

bool TVideoOutput::fitDvProfile(int width, int height) {
    AVCodecContext* enc = ost_.Enc;
    // Non-DV encoders are left untouched.
    if (enc->codec_id != AV_CODEC_ID_DVVIDEO) return false;
    const AVPixelFormat format = dvPixelFormat(width, height, enc->pix_fmt, av_inv_q(enc->time_base));
    const bool changed = format != enc->pix_fmt;
    enc->pix_fmt = format;
    // Its frames have the rate of its profile: other rates are met by dropping or repeating pictures.
    const AVDVProfile* profile = ff::av_dv_codec_profile2(width, height, format, av_inv_q(enc->time_base));
    if (profile && profile->width == width && profile->height == height) {
        enc->time_base = profile->time_base;
        enc->framerate = av_inv_q(profile->time_base);
    }
    return changed;
}

void TVideoOutput::fitSampleAspect() {
    AVCodecContext* enc = ost_.Enc;
    const TCreatedStream& cs = *ost_.Created;
    // A given display aspect wins over the filters, e.g. 16/9 at 720x576 gives 16/9 x 576/720 =
    // 1.4222, which av_d2q with at most 255 turns into 64/45.
    if (cs.DisplayAspectGiven && cs.DisplayAspect > 0 && enc->width > 0 && enc->height > 0) {
        enc->sample_aspect_ratio = ff::av_d2q(cs.DisplayAspect * enc->height / enc->width, 255);
        return;
    }
    // The direct path keeps the encoder's sample aspect as it is.
    if (!usesFilters_) return;
    const AVRational sar = ost_.Source->Filters.OutputSampleAspect();
    if (sar.num > 0 && sar.den > 0) enc->sample_aspect_ratio = sar;
}

void TVideoOutput::chooseSelection() {
    TRunInputStream& ist = *ost_.Source;
    // Pictures the chain makes or leaves out are counted after it, by the sync.
    if (motionFilter_ == mfInverseTelecine || fieldRate_) return;
    // The input rate falls back from the motion rate to the average rate to r_frame_rate.
    AVRational in = motionRate_.num > 0 ? motionRate_ : ist.St->avg_frame_rate;
    if (!in.num || !in.den) in = ist.St->r_frame_rate;
    const AVRational out = av_inv_q(ost_.Enc->time_base);
    // Selection needs a sync method other than 0, this source as the output's sync source, a known
    // input rate and an output rate below it, e.g. 50 in and 25 out.
    if (run_.Opt.VideoSyncMethod == 0 || ost_.Sync != &ist || !in.num || !in.den || av_cmp_q(out, in) >= 0)
        return;
    // Pictures are left out for every output of the source at once: only when it has no other.
    for (const auto& other : run_.outputStreams_)
        if (other.get() != &ost_ && other->Source == &ist) return;
    selecting_ = true;
}

bool TVideoOutput::Wanted(int64_t pts) {
    if (!selecting_) return true;
    // The slot is the output frame nearest to the time: at time base 1/25, pictures at 0, 16667,
    // 33333 and 50000 us fall in slots 0, 0, 1 and 1.
    const double slot = std::floor(
        static_cast<double>(pts - run_.Opt.StartTime) / AV_TIME_BASE / av_q2d(ost_.Enc->time_base) + 0.5);
    // A picture in a slot already taken is dropped, so the example keeps the first and third;
    // hasSlot_ keeps the very first picture.
    if (hasSlot_ && slot <= lastSlot_) {
        countDrop();
        return false;
    }
    hasSlot_ = true;
    lastSlot_ = slot;
    return true;
}

void TVideoOutput::countDrop() {
    ++run_.DropFrames;
    // DupDropChanged marks the counters as changed since they were last shown.
    run_.DupDropChanged = true;
    if (run_.Opt.Verbose > 2) run_.Log(llVerbose, "*** drop!");
}

AVFrame* TVideoOutput::scaledPicture() {
    // Encoders may hold on to a few pictures; the buffers they gave back are used again.
    AVCodecContext* enc = ost_.Enc;
    for (const TFramePtr& f : scaled_)
        if (reusable(f.get(), enc->width, enc->height, enc->pix_fmt)) return f.get();
    // A picture of the wrong size or without buffers is reallocated; the unref drops only its own
    // reference, so an encoder that holds the old buffer keeps it.
    for (const TFramePtr& f : scaled_)
        if (!f->buf[0] || f->width != enc->width || f->height != enc->height || f->format != enc->pix_fmt) {
            allocatePicture(f.get(), enc->width, enc->height, enc->pix_fmt);
            return f.get();
        }
    constexpr size_t MaxPooled = 32;
    // The pool grows to 32 pictures; past that, the last one gets new buffers each time.
    if (scaled_.size() < MaxPooled) {
        scaled_.emplace_back(ff::av_frame_alloc());
        if (!scaled_.back()) throw FFmpegException("av_mallocz fail");
    }
    AVFrame* f = scaled_.back().get();
    allocatePicture(f, enc->width, enc->height, enc->pix_fmt);
    return f;
}

void TVideoOutput::replaceScaler() {
    AVCodecContext* enc = ost_.Enc;
    // The scaler fields must be set before this call; reset replaces the previous scaler.
    scaler_.reset(ff::sws_getContext(scalerWidth_, scalerHeight_, scalerFormat_, enc->width, enc->height,
                                     enc->pix_fmt, scalerFlags(run_), nullptr, nullptr, nullptr));
    if (!scaler_) throw FFmpegException("Cannot get resampling context");
}

TFramePtr TVideoOutput::cropPicture(TRunInputStream& ist, AVFrame* picture) {
    TFramePtr out(ff::av_frame_alloc());
    if (!out || ff::av_frame_ref(out.get(), picture) < 0) throw FFmpegException("av_mallocz fail");
    // The chain crops, so the filter path takes the picture unchanged.
    if (usesFilters_) return out;
    AVCodecContext* enc = ost_.Enc;
    const auto format = static_cast<AVPixelFormat>(picture->format);
    const int width = picture->width - bands_.Left - bands_.Right;
    const int height = picture->height - bands_.Top - bands_.Bottom;
    // A change of size or format redoes the crop and scaling state; the log depends only on the
    // old resample_.
    if (width != resampleWidth_ || height != resampleHeight_ || format != resampleFormat_) {
        if (resample_)
            run_.Log(llQuiet,
                     FormatText("Input Stream #%d.%d frame size changed to %dx%d, %s", ist.FileIndex,
                                ist.Index, picture->width, picture->height,
                                ff::av_get_pix_fmt_name(format) ? ff::av_get_pix_fmt_name(format) : "none"));
        if (crop_ && firstWidth_ > 0 && firstHeight_ > 0) {
            // Bands follow the new size in proportion and round down to even, e.g. top 16 at first
            // height 576 with a 480-line picture: 16x480/576 = 13, then 12.
            bands_.Top = (firstBands_.Top * picture->height / firstHeight_) & ~1;
            bands_.Bottom = (firstBands_.Bottom * picture->height / firstHeight_) & ~1;
            bands_.Left = (firstBands_.Left * picture->width / firstWidth_) & ~1;
            bands_.Right = (firstBands_.Right * picture->width / firstWidth_) & ~1;
        }
        resampleWidth_ = picture->width - bands_.Left - bands_.Right;
        resampleHeight_ = picture->height - bands_.Top - bands_.Bottom;
        resampleFormat_ = format;
        // The scaler itself is rebuilt in ScaledPicture, from the size it receives.
        resample_ =
            resampleWidth_ != enc->width || resampleHeight_ != enc->height || resampleFormat_ != enc->pix_fmt;
    }
    if (crop_) {
        out->crop_top = bands_.Top;
        out->crop_bottom = bands_.Bottom;
        out->crop_left = bands_.Left;
        out->crop_right = bands_.Right;
        // Unaligned cropping keeps the exact bands instead of rounding them to alignment; a
        // failure skips the picture.
        if (ff::av_frame_apply_cropping(out.get(), AV_FRAME_CROP_UNALIGNED) < 0) {
            run_.RaiseOrLog("error cropping picture");
            return nullptr;
        }
    }
    return out;
}

AVFrame* TVideoOutput::ScaledPicture(AVFrame* source) {
    // The chain's sink already gives the encoder's size and format.
    if (usesFilters_) return source;
    AVCodecContext* enc = ost_.Enc;
    if (source->width == enc->width && source->height == enc->height && source->format == enc->pix_fmt)
        return source;
    const auto format = static_cast<AVPixelFormat>(source->format);
    // The scaler is rebuilt whenever the source's size or format differs from the one it was made
    // for.
    if (!scaler_ || source->width != scalerWidth_ || source->height != scalerHeight_ ||
        format != scalerFormat_) {
        scalerWidth_ = source->width;
        scalerHeight_ = source->height;
        scalerFormat_ = format;
        replaceScaler();
    }
    AVFrame* scaled = scaledPicture();
    // One slice covers the whole height.
    ff::sws_scale(scaler_.get(), source->data, source->linesize, 0, source->height, scaled->data,
                  scaled->linesize);
    copyPictureProperties(scaled, source);
    return scaled;
}

void TVideoOutput::DoVideoOut(TRunInputStream& ist, AVFrame* picture, int64_t pts) {
    TOptionState& o = run_.Opt;
    AVCodecContext* enc = ost_.Enc;
    const double inputTime = static_cast<double>(pts - o.StartTime) / AV_TIME_BASE;
    const bool variableRate = ost_.File->Ctx->oformat->flags & AVFMT_VARIABLE_FPS;
    const TVideoSyncResult sync =
        VideoSyncFrames(o.VideoSyncMethod, variableRate, inputTime / av_q2d(enc->time_base), ost_.SyncOpts);
    ost_.SyncOpts = sync.SyncCounter;
    int64_t frames = sync.FrameCount;
    // The drop or the copies are counted before the frame limit below trims them.
    if (frames == 0) {
        countDrop();
    } else if (frames > 1) {
        run_.DupFrames += static_cast<int>(frames - 1);
        run_.DupDropChanged = true;
        if (o.Verbose > 2) run_.Log(llVerbose, FormatText("*** %d dup!", static_cast<int>(frames - 1)));
    }
    // The MaxVideoFrames limit caps the copies, e.g. limit 100, 99 frames done and 3 copies give
    // 1.
    frames = std::min<int64_t>(frames, o.MaxVideoFrames - ost_.FrameNumber);
    if (frames <= 0) return;

    TFramePtr cropped = cropPicture(ist, picture);
    if (!cropped) return;
    for (int64_t i = 0; i < frames && !run_.State.BreakRequested; ++i) {
        if (i > 0) run_.Job.WaitIfPaused();
        TEncodeTask task;
        task.Picture = true;
        task.Repeat = i > 0;
        task.LastCopy = i + 1 == frames;
        // Only the first task carries the picture; later ones are marked Repeat.
        if (i == 0) task.Frame = std::move(cropped);
        if (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
            task.TopFieldFirst = o.TopFieldFirst == -1 ? picture->top_field_first : o.TopFieldFirst;
        task.Quality = o.SameQuality ? ist.Quality : enc->global_quality;
        task.ClearPictureType = !o.MeThreshold;
        task.Pts = ost_.SyncOpts;
        task.KeepPicture = run_.State.PreviewFlags != 0;
        // Each copy gets the next counter value as its time, turned into microseconds for
        // PictureTime.
        task.PictureTime = ff::av_rescale_q(ost_.SyncOpts, enc->time_base, AV_TIME_BASE_Q);
        run_.Encode(ost_, std::move(task));
        ++ost_.SyncOpts;
        ++ost_.FrameNumber;
    }
}
