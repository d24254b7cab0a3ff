/*
 * Opens an input through libavformat, picks and enables the streams to play, and on its own thread
 * reads packets into three packet queues until the playback is aborted. OpenInput must succeed
 * before ChooseStream, OpenDecoder and UseStream are used; every stream starts discarded, and only
 * those passed to UseStream are demuxed and routed. ReadLoop shares state with other threads
 * through TPlaybackControl (pause, seek requests, end flags) and the queues; a seek flushes the
 * queues and pushes a marker numbered by BeginSeek.
 */
#include "PlaybackReader.h"

#include "FFmpegUtils.h"
#include "PlaybackControl.h"
#include "PlaybackHost.h"
#include "SourceFacts.h"
#include "SourceRegistry.h"
#include "UnicodeProtocol.h"

#include <chrono>
#include <cstring>
#include <limits>

namespace {

using namespace std::chrono_literals;

// Limits that make ReadLoop wait: the total queued size of all three queues, the audio queue's
// size, and the packet counts of the video and subtitle queues.
constexpr int64_t MaxQueueSize = 15 * 1024 * 1024;
constexpr int64_t AudioQueueLimit = 327680;
constexpr int QueuedPacketLimit = 5;

// libavformat calls this during blocking I/O; a nonzero result makes the pending operation fail,
// so an abort also ends a blocked open or read.
int interruptCallback(void* opaque) {
    return static_cast<const TPlaybackControl*>(opaque)->Aborted() ? 1 : 0;
}

bool isNamed(const AVInputFormat* format, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (format && format->name && std::strcmp(format->name, name) == 0) return true;
    return false;
}

void applyDecoderOptions(const TPlayOptions& o, AVCodecContext* ctx) {
    ctx->debug = o.Debug;
    ctx->workaround_bugs = o.WorkaroundBugs;
    ctx->lowres = o.Lowres;
    ctx->idct_algo = o.IdctAlgo;
    if (o.Fast) ctx->flags2 |= AV_CODEC_FLAG2_FAST;
    ctx->skip_frame = static_cast<AVDiscard>(o.SkipFrame);
    ctx->skip_idct = static_cast<AVDiscard>(o.SkipIdct);
    ctx->skip_loop_filter = static_cast<AVDiscard>(o.SkipLoopFilter);
    if (o.ErrorRecognition > 0) ctx->err_recognition |= AV_EF_CAREFUL;
    ctx->error_concealment = o.ErrorConcealment;
    ctx->thread_count = o.ThreadCount;
    // Slice threads only: frame threads would hold pictures back and change which packet a picture
    // comes out with, on which its time stamp rests.
    ctx->thread_type = FF_THREAD_SLICE;
}

} // namespace

TPlaybackReader::TPlaybackReader(TPlaybackHost& host, TPlaybackControl& control)
    : host_(host), control_(control) {}

TPlaybackReader::~TPlaybackReader() {
    CloseInput();
}

void TPlaybackReader::log(TLogLevel level, const std::string& text) const {
    host_.Log(level, text);
}

bool TPlaybackReader::OpenInput(const std::string& fileName) {
    facts_.FileName = fileName;
    AVFormatContext* ic = ff::avformat_alloc_context();
    if (!ic) {
        host_.ReportError("av_mallocz() failed.", true);
        return false;
    }
    ic->interrupt_callback.callback = interruptCallback;
    ic->interrupt_callback.opaque = &control_;
    const TPlayOptions& options = host_.Options();
    AVDictionary* dict = nullptr;
    const int frameWidth = host_.Settings().FrameWidth;
    const int frameHeight = host_.Settings().FrameHeight;
    if (frameWidth > 0 && frameHeight > 0)
        ff::av_dict_set(&dict, "video_size", FormatText("%dx%d", frameWidth, frameHeight).c_str(), 0);
    if (options.FramePixFmt >= 0)
        ff::av_dict_set(&dict, "pixel_format",
                        ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(options.FramePixFmt)), 0);
    int err = OpenInputFile(&ic, ToLibraryFileName(fileName), nullptr, &dict);
    ff::av_dict_free(&dict);
    if (err < 0) {
        host_.ReportError(ErrorText(fileName, err), true);
        return false;
    }
    // Stored before probing, so a probe failure still leaves the context for CloseInput and the
    // destructor to close.
    ic_ = ic;
    if (options.GeneratePts) ic->flags |= AVFMT_FLAG_GENPTS;
    {
        // The same lock guards avcodec_open2 in OpenDecoder; probing the streams may open decoders
        // too.
        std::lock_guard lock(CodecLock());
        err = ff::avformat_find_stream_info(ic, nullptr);
    }
    if (err < 0) {
        host_.ReportError(FormatText("%s: could not find codec parameters", fileName.c_str()), true);
        return false;
    }
    shownSubtitle_ = ApplySourceFacts(ic);
    // Probing may have read up to the end of a short input; ReadLoop takes eof_reached as the end,
    // so it is cleared before reading starts.
    if (ic->pb) ic->pb->eof_reached = 0;
    seekByBytes_ = options.SeekByBytes;
    // With no choice given, inputs whose format has discontinuous time stamps seek by bytes.
    if (seekByBytes_ < 0) seekByBytes_ = (ic->iformat->flags & AVFMT_TS_DISCONT) ? 1 : 0;
    facts_.PictureSequence = isNamed(ic->iformat, {"image2"});
    facts_.CaptureInput = isNamed(ic->iformat, {"vfwcap", "vfwcapture"});
    facts_.StartTime = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    facts_.Duration = ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;
    facts_.BitRate = ic->bit_rate;
    // Every stream starts discarded so the demuxer drops its packets; UseStream enables the ones
    // played.
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = AVDISCARD_ALL;
    return true;
}

int TPlaybackReader::ChooseStream(AVMediaType type) const {
    if (type == AVMEDIA_TYPE_SUBTITLE && shownSubtitle_ >= 0) return shownSubtitle_;
    // WantedStream counts within its type: a value of 1 for audio picks the second audio stream in
    // file order, and -1 is returned when there are fewer.
    const int wanted = host_.Options().WantedStream[type];
    if (wanted >= 0) {
        int count = 0;
        for (unsigned i = 0; i < ic_->nb_streams; ++i) {
            if (ic_->streams[i]->codecpar->codec_type != type) continue;
            if (count++ == wanted) return static_cast<int>(i);
        }
        return -1;
    }
    const int best = ff::av_find_best_stream(ic_, type, -1, -1, nullptr, 0);
    return best >= 0 ? best : -1;
}

AVStream* TPlaybackReader::Stream(int index) const {
    if (!ic_ || index < 0 || index >= static_cast<int>(ic_->nb_streams)) return nullptr;
    return ic_->streams[index];
}

TCodecContextPtr TPlaybackReader::OpenDecoder(int index) const {
    AVStream* st = Stream(index);
    if (!st) return nullptr;
    const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
    TCodecContextPtr ctx(ff::avcodec_alloc_context3(codec));
    if (!ctx || ff::avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) {
        log(llError, "avcodec_open() failed.");
        return nullptr;
    }
    ctx->pkt_timebase = st->time_base;
    applyDecoderOptions(host_.Options(), ctx.get());
    std::lock_guard lock(CodecLock());
    if (!codec || ff::avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        log(llError, "avcodec_open() failed.");
        return nullptr;
    }
    return ctx;
}

void TPlaybackReader::UseStream(int index) {
    AVStream* st = Stream(index);
    if (!st) return;
    // From here the demuxer returns this stream's packets, and ReadLoop routes them by the index
    // stored below.
    st->discard = AVDISCARD_DEFAULT;
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        audioStream_ = index;
        audioQ_.Init();
        break;
    case AVMEDIA_TYPE_VIDEO:
        videoStream_ = index;
        facts_.CodedWidth = st->codecpar->width;
        facts_.CodedHeight = st->codecpar->height;
        facts_.SampleAspectRatio = ff::av_guess_sample_aspect_ratio(ic_, st, nullptr);
        facts_.FrameRate = ff::av_guess_frame_rate(ic_, st, nullptr);
        videoQ_.Init();
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        subtitleStream_ = index;
        subtitleQ_.Init();
        break;
    default:
        break;
    }
}

void TPlaybackReader::ReleaseStreams() {
    // Stream(-1) is null, so unused slots only get their index reset; with every index -1,
    // ReadLoop queues no more packets.
    for (int* index : {&audioStream_, &videoStream_, &subtitleStream_}) {
        if (AVStream* st = Stream(*index)) st->discard = AVDISCARD_ALL;
        *index = -1;
    }
    for (TPacketQueue* q : {&audioQ_, &videoQ_, &subtitleQ_})
        q->End();
}

void TPlaybackReader::AbortQueues() {
    for (TPacketQueue* q : {&audioQ_, &videoQ_, &subtitleQ_})
        q->Abort();
}

void TPlaybackReader::CloseInput() {
    if (ic_) CloseInputFile(&ic_);
}

void TPlaybackReader::doSeek(bool& endOfInput) {
    const TSeekRequest seek = control_.PendingSeek();
    const int64_t target = seek.Position;
    // Increment bounds the search on one side. Example: target 10000000, increment 4000000 gives
    // minTs 6000002 and no upper bound; increment -4000000 gives maxTs 13999998 and no lower
    // bound.
    const int64_t minTs =
        seek.Increment > 0 ? target - seek.Increment + 2 : std::numeric_limits<int64_t>::min();
    const int64_t maxTs =
        seek.Increment < 0 ? target - seek.Increment - 2 : std::numeric_limits<int64_t>::max();
    int ret = ff::avformat_seek_file(ic_, -1, minTs, target, maxTs, seek.Flags);
    if (ret < 0) ret = ff::av_seek_frame(ic_, -1, target, seek.Flags);
    if (ret < 0) ret = ff::av_seek_frame(ic_, -1, target, seek.Flags ^ AVSEEK_FLAG_BACKWARD);
    if (ret < 0) {
        log(llError, FormatText("%s: error while seeking", facts_.FileName.c_str()));
        // No picture follows a failed seek, so waiters for the first picture after it are
        // released.
        if (videoStream_ >= 0) control_.SetPictureAfterSeek(true);
        control_.SetAfterSeek(true);
    } else {
        // All set before the decoder can meet the flush marker: its first picture after the marker ends
        // the after-seek state.
        const int64_t number = control_.BeginSeek(videoStream_ >= 0);
        const std::pair<int, TPacketQueue*> queues[] = {
            {audioStream_, &audioQ_}, {videoStream_, &videoQ_}, {subtitleStream_, &subtitleQ_}};
        // Each used queue drops what it holds, then gets a marker with the seek's number ahead of
        // every packet read from the new position.
        for (const auto& [stream, q] : queues) {
            if (stream < 0) continue;
            q->Flush();
            q->PutFlush(number);
        }
    }
    // The end or a read error is logged again after a seek, and the end is unmarked since reading
    // resumes; SeekHandled comes last so a new request cannot start before this one's state is
    // reset.
    endOrErrorReported_ = false;
    control_.SetEndReached(false);
    control_.SeekHandled();
    endOfInput = false;
}

bool TPlaybackReader::queuesFull() const {
    const int64_t total = audioQ_.Size() + videoQ_.Size() + subtitleQ_.Size();
    if (total > MaxQueueSize) return true;
    // Reading goes on while any used stream is under its limit. Example: audio at 400000, video
    // with 6 packets, no subtitles: none wants more, so the reader sleeps; with no stream in use
    // it is always full.
    const bool audioWants = audioStream_ >= 0 && audioQ_.Size() <= AudioQueueLimit;
    const bool videoWants = videoStream_ >= 0 && videoQ_.Count() <= QueuedPacketLimit;
    const bool subtitleWants = subtitleStream_ >= 0 && subtitleQ_.Count() <= QueuedPacketLimit;
    return !(audioWants || videoWants || subtitleWants);
}

void TPlaybackReader::ReadLoop() {
    AVFormatContext* ic = ic_;
    TPacketPtr packet(ff::av_packet_alloc());
    bool endOfInput = false;
    while (!control_.Aborted()) {
        const bool paused = control_.Paused();
        // The input is paused or played only when the state changes; what pausing answered is kept
        // for ReadPauseResult.
        if (paused != lastPaused_) {
            lastPaused_ = paused;
            if (paused)
                readPauseResult_ = ff::av_read_pause(ic);
            else
                ff::av_read_play(ic);
        }
        if (control_.SeekPending()) doSeek(endOfInput);
        if (queuesFull()) {
            control_.SleepFor(10ms);
            continue;
        }
        // At the end, an empty packet goes to the video queue on each 10 ms pass, and the end
        // counts as reached only once all three queues are empty.
        if ((ic->pb && ic->pb->eof_reached) || endOfInput) {
            if (videoStream_ >= 0) {
                AVPacket* empty = packet.get();
                ff::av_packet_unref(empty);
                empty->stream_index = videoStream_;
                videoQ_.Put(empty);
                control_.SetPictureAfterSeek(true);
            }
            control_.SleepFor(10ms);
            if (audioQ_.Size() == 0 && videoQ_.Size() == 0 && subtitleQ_.Size() == 0)
                control_.SetEndReached(true);
            continue;
        }
        const int ret = ff::av_read_frame(ic, packet.get());
        // An abort makes the interrupt callback fail the read; no error is reported then.
        if (control_.Aborted()) break;
        if (ret == AVERROR(EAGAIN)) {
            control_.SleepFor(10ms);
            continue;
        }
        if (ret < 0) {
            if (videoStream_ >= 0) control_.SetPictureAfterSeek(true);
            // Logged once until the next seek, and never for picture sequences.
            if (!facts_.PictureSequence && !endOrErrorReported_) {
                endOrErrorReported_ = true;
                if (ret == AVERROR_EOF)
                    log(llInfo, FormatText("reach end of file: %s", facts_.FileName.c_str()));
                else
                    log(llError,
                        FormatText("error #%d while reading file: %s", ret, facts_.FileName.c_str()));
            }
            if (ret == AVERROR_EOF) endOfInput = true;
            // A broken input reads no more; what was read plays on.
            if (ic->pb && ic->pb->error) break;
            control_.SleepFor(100ms);
            continue;
        }
        if (ic->pb) bytePosition_ = ff::avio_seek(ic->pb, 0, SEEK_CUR);
        if (packet->stream_index == audioStream_)
            audioQ_.Put(packet.get());
        else if (packet->stream_index == videoStream_)
            videoQ_.Put(packet.get());
        else if (packet->stream_index == subtitleStream_)
            subtitleQ_.Put(packet.get());
        // Packets of streams not in use are not queued; the unref leaves the packet empty for the
        // next read.
        ff::av_packet_unref(packet.get());
    }
    // After a broken input ends the loop, the thread stays here until the playback is aborted.
    control_.WaitUntilAborted();
}
