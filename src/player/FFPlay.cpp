#include "FFPlay.h"

#include "FFmpegLogger.h"
#include "FFmpegUtils.h"
#include "MainThread.h"
#include "PlayerCore.h"
#include "PlayerEventLoop.h"
#include "PlayerWait.h"
#include "SoundOutput.h"
#include "SourceFacts.h"
#include "SubtitleDecoder.h"
#include "SourceRegistry.h"
#include "UnicodeProtocol.h"
#include "VideoDecoder.h"

#include <chrono>
#include <cstring>
#include <limits>

namespace {

using namespace std::chrono_literals;

constexpr int64_t MaxQueueSize = 15 * 1024 * 1024;
constexpr int64_t AudioQueueLimit = 327680;
constexpr int QueuedPacketLimit = 5;

void sleepFor(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

int interruptCallback(void* opaque) {
    return static_cast<TPlayback*>(opaque)->AbortRequest ? 1 : 0;
}

void log(TPlayback& pb, TLogLevel level, const std::string& text) {
    FFLogger()->Log(&pb.Core.Owner, level, text);
}

bool isNamed(const AVInputFormat* format, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (format && format->name && std::strcmp(format->name, name) == 0) return true;
    return false;
}

// The stream of the type the playback shows: the wanted one, else the library's best choice.
int chooseStream(TPlayback& pb, AVMediaType type) {
    const int wanted = pb.Core.Options.WantedStream[type];
    if (wanted >= 0) {
        int count = 0;
        for (unsigned i = 0; i < pb.FormatContext->nb_streams; ++i) {
            if (pb.FormatContext->streams[i]->codecpar->codec_type != type) continue;
            if (count++ == wanted) return static_cast<int>(i);
        }
        return -1;
    }
    const int best = ff::av_find_best_stream(pb.FormatContext, type, -1, -1, nullptr, 0);
    return best >= 0 ? best : -1;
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

int streamComponentOpen(TPlayback& pb, int index) {
    AVFormatContext* ic = pb.FormatContext;
    if (index < 0 || index >= static_cast<int>(ic->nb_streams)) return -1;
    AVStream* st = ic->streams[index];
    const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
    TCodecContextPtr ctx(ff::avcodec_alloc_context3(codec));
    if (!ctx || ff::avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) {
        log(pb, llError, "avcodec_open() failed.");
        return -1;
    }
    ctx->pkt_timebase = st->time_base;
    applyDecoderOptions(pb.Core.Options, ctx.get());
    {
        std::lock_guard lock(CodecLock());
        if (!codec || ff::avcodec_open2(ctx.get(), codec, nullptr) < 0) {
            log(pb, llError, "avcodec_open() failed.");
            return -1;
        }
    }
    const AVMediaType type = ctx->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO && !OpenSoundDevice(pb, ctx.get())) return -1;
    st->discard = AVDISCARD_DEFAULT;

    switch (type) {
    case AVMEDIA_TYPE_AUDIO:
        pb.AudioStream = index;
        pb.AudioSt = st;
        pb.AudioCodec = std::move(ctx);
        pb.AudioDuration = st->duration != AV_NOPTS_VALUE
                               ? ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q)
                               : -1;
        {
            std::lock_guard guard(pb.AudioLock);
            pb.AudioBufSize = 0;
            pb.AudioBufIndex = 0;
            pb.AudioHandedAt = 0;
        }
        pb.AudioPacketPending = false;
        pb.AudioQ.Init();
        ff::SDL_PauseAudioDevice(pb.AudioDevice, 0);
        break;
    case AVMEDIA_TYPE_VIDEO:
        pb.VideoStream = index;
        pb.VideoSt = st;
        pb.CodedWidth = st->codecpar->width;
        pb.CodedHeight = st->codecpar->height;
        pb.StreamSampleAspect = ff::av_guess_sample_aspect_ratio(ic, st, nullptr);
        pb.StreamFrameRate = ff::av_guess_frame_rate(ic, st, nullptr);
        pb.VideoCodec = std::move(ctx);
        {
            std::lock_guard guard(pb.PictQLock);
            pb.OutputWidth = pb.VideoCodec->width & ~1;
            pb.OutputHeight = pb.VideoCodec->height & ~1;
        }
        pb.VideoQ.Init();
        pb.VideoThread = std::thread(VideoThread, std::ref(pb));
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        pb.SubtitleStream = index;
        pb.SubtitleSt = st;
        pb.SubtitleCodec = std::move(ctx);
        pb.SubtitleQ.Init();
        pb.SubtitleThread = std::thread(SubtitleThread, std::ref(pb));
        break;
    default:
        break;
    }
    return 0;
}

void streamComponentClose(TPlayback& pb, int index) {
    AVFormatContext* ic = pb.FormatContext;
    if (index < 0 || index >= static_cast<int>(ic->nb_streams)) return;
    if (index == pb.AudioStream) {
        pb.AudioQ.Abort();
        CloseSoundDevice(pb);
        pb.AudioQ.End();
        pb.AudioConvert.reset();
        pb.AudioCodec.reset();
        pb.AudioStream = -1;
    } else if (index == pb.VideoStream) {
        pb.VideoQ.Abort();
        {
            std::lock_guard guard(pb.PictQLock);
            pb.PictQCond.notify_all();
        }
        if (pb.VideoThread.joinable()) pb.VideoThread.join();
        pb.VideoQ.End();
        pb.VideoCodec.reset();
        pb.VideoStream = -1;
    } else if (index == pb.SubtitleStream) {
        pb.SubtitleQ.Abort();
        {
            std::lock_guard guard(pb.SubpQLock);
            pb.SubtitleStreamChanged = true;
            pb.SubpQCond.notify_all();
        }
        if (pb.SubtitleThread.joinable()) pb.SubtitleThread.join();
        pb.SubtitleQ.End();
        pb.SubtitleCodec.reset();
        pb.SubtitleStream = -1;
    }
    ic->streams[index]->discard = AVDISCARD_ALL;
}

// Opens the input and its streams; false with the player's LastErrorText set.
bool openInput(TPlayback& pb) {
    TPlayerCore& core = pb.Core;
    AVFormatContext* ic = ff::avformat_alloc_context();
    if (!ic) {
        core.ReportError("av_mallocz() failed.", true);
        return false;
    }
    ic->interrupt_callback.callback = interruptCallback;
    ic->interrupt_callback.opaque = &pb;
    AVDictionary* options = nullptr;
    if (core.FrameWidth > 0 && core.FrameHeight > 0)
        ff::av_dict_set(&options, "video_size",
                        FormatText("%dx%d", core.FrameWidth.load(), core.FrameHeight.load()).c_str(), 0);
    if (core.Options.FramePixFmt >= 0)
        ff::av_dict_set(&options, "pixel_format",
                        ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(core.Options.FramePixFmt)), 0);
    int err = OpenInputFile(&ic, ToLibraryFileName(pb.FileName), nullptr, &options);
    ff::av_dict_free(&options);
    if (err < 0) {
        core.ReportError(ErrorText(pb.FileName, err), true);
        return false;
    }
    pb.FormatContext = ic;
    if (core.Options.GeneratePts) ic->flags |= AVFMT_FLAG_GENPTS;
    {
        std::lock_guard lock(CodecLock());
        err = ff::avformat_find_stream_info(ic, nullptr);
    }
    if (err < 0) {
        core.ReportError(FormatText("%s: could not find codec parameters", pb.FileName.c_str()), true);
        return false;
    }
    const int shownSubtitle = ApplySourceFacts(ic);
    if (ic->pb) ic->pb->eof_reached = 0;
    pb.SeekByBytes = core.Options.SeekByBytes;
    if (pb.SeekByBytes < 0) pb.SeekByBytes = (ic->iformat->flags & AVFMT_TS_DISCONT) ? 1 : 0;
    pb.PictureSequence = isNamed(ic->iformat, {"image2"});
    pb.CaptureInput = isNamed(ic->iformat, {"vfwcap", "vfwcapture"});
    pb.StartTime = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    pb.Duration = ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;
    pb.BitRate = ic->bit_rate;

    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = AVDISCARD_ALL;
    const bool video = !core.DisableVideo;
    const int audioIndex = core.DisableAudio ? -1 : chooseStream(pb, AVMEDIA_TYPE_AUDIO);
    const int videoIndex = video ? chooseStream(pb, AVMEDIA_TYPE_VIDEO) : -1;
    // A source that knows the subtitle to show names it; in a plain file the libraries choose.
    const int subtitleIndex = !video               ? -1
                              : shownSubtitle >= 0 ? shownSubtitle
                                                   : chooseStream(pb, AVMEDIA_TYPE_SUBTITLE);
    if (audioIndex >= 0) streamComponentOpen(pb, audioIndex);
    if (videoIndex >= 0) streamComponentOpen(pb, videoIndex);
    if (subtitleIndex >= 0) streamComponentOpen(pb, subtitleIndex);
    if (pb.AudioStream < 0 && pb.VideoStream < 0) {
        core.ReportError(FormatText("%s: could not open codecs, no stream to play.", pb.FileName.c_str()),
                         true);
        return false;
    }
    return true;
}

void doSeek(TPlayback& pb, bool& endOfInput) {
    TPlayerCore& core = pb.Core;
    AVFormatContext* ic = pb.FormatContext;
    int64_t target = 0;
    int64_t increment = 0;
    int flags = 0;
    {
        std::lock_guard guard(pb.SeekLock);
        target = pb.SeekPos;
        increment = pb.SeekIncrement;
        flags = pb.SeekFlags;
    }
    const int64_t minTs = increment > 0 ? target - increment + 2 : std::numeric_limits<int64_t>::min();
    const int64_t maxTs = increment < 0 ? target - increment - 2 : std::numeric_limits<int64_t>::max();
    int ret = ff::avformat_seek_file(ic, -1, minTs, target, maxTs, flags);
    if (ret < 0) ret = ff::av_seek_frame(ic, -1, target, flags);
    if (ret < 0) ret = ff::av_seek_frame(ic, -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
    if (ret < 0) {
        log(pb, llError, FormatText("%s: error while seeking", pb.FileName.c_str()));
        if (pb.VideoSt) core.PictureAfterSeekShown.Set();
        pb.AfterSeek = true;
    } else {
        // All set before the decoder can meet the flush marker: its first picture after the marker ends
        // the after-seek state.
        if (pb.VideoStream >= 0) {
            pb.VideoFlushed = false;
            core.PictureAfterSeekShown.Reset();
        }
        pb.AfterSeek = true;
        for (TPacketQueue* q : {&pb.AudioQ, &pb.VideoQ, &pb.SubtitleQ}) {
            const bool open = (q == &pb.AudioQ && pb.AudioStream >= 0) ||
                              (q == &pb.VideoQ && pb.VideoStream >= 0) ||
                              (q == &pb.SubtitleQ && pb.SubtitleStream >= 0);
            if (!open) continue;
            q->Flush();
            q->PutFlush();
        }
    }
    pb.EndOrErrorReported = false;
    pb.EndReached = false;
    pb.SeekRequest = false;
    core.SeekDone.Set();
    if (pb.VideoStream < 0) core.SeekInProgress = false;
    endOfInput = false;
}

bool queuesFull(const TPlayback& pb) {
    const int64_t total = pb.AudioQ.Size() + pb.VideoQ.Size() + pb.SubtitleQ.Size();
    if (total > MaxQueueSize) return true;
    const bool audioWants = pb.AudioStream >= 0 && pb.AudioQ.Size() <= AudioQueueLimit;
    const bool videoWants = pb.VideoStream >= 0 && pb.VideoQ.Count() <= QueuedPacketLimit;
    const bool subtitleWants = pb.SubtitleStream >= 0 && pb.SubtitleQ.Count() <= QueuedPacketLimit;
    return !(audioWants || videoWants || subtitleWants);
}

void readLoop(TPlayback& pb) {
    TPlayerCore& core = pb.Core;
    AVFormatContext* ic = pb.FormatContext;
    TPacketPtr packet(ff::av_packet_alloc());
    bool endOfInput = false;
    while (!pb.AbortRequest) {
        const bool paused = pb.Paused;
        if (paused != pb.LastPaused) {
            pb.LastPaused = paused;
            if (paused)
                pb.ReadPauseResult = ff::av_read_pause(ic);
            else
                ff::av_read_play(ic);
        }
        if (pb.SeekRequest) doSeek(pb, endOfInput);
        if (queuesFull(pb)) {
            sleepFor(10ms);
            continue;
        }
        if ((ic->pb && ic->pb->eof_reached) || endOfInput) {
            if (pb.VideoStream >= 0) {
                AVPacket* empty = packet.get();
                ff::av_packet_unref(empty);
                empty->stream_index = pb.VideoStream;
                pb.VideoQ.Put(empty);
                core.PictureAfterSeekShown.Set();
            }
            sleepFor(10ms);
            if (pb.AudioQ.Size() == 0 && pb.VideoQ.Size() == 0 && pb.SubtitleQ.Size() == 0)
                pb.EndReached = true;
            continue;
        }
        pb.Reading = true;
        const int ret = ff::av_read_frame(ic, packet.get());
        pb.Reading = false;
        if (pb.AbortRequest) break;
        if (ret == AVERROR(EAGAIN)) {
            sleepFor(10ms);
            continue;
        }
        if (ret < 0) {
            if (pb.VideoStream >= 0) core.PictureAfterSeekShown.Set();
            if (!pb.PictureSequence && !pb.EndOrErrorReported) {
                pb.EndOrErrorReported = true;
                if (ret == AVERROR_EOF)
                    log(pb, llInfo, FormatText("reach end of file: %s", pb.FileName.c_str()));
                else
                    log(pb, llError,
                        FormatText("error #%d while reading file: %s", ret, pb.FileName.c_str()));
            }
            if (ret == AVERROR_EOF) endOfInput = true;
            if (ic->pb && ic->pb->error) break;
            sleepFor(100ms);
            continue;
        }
        if (ic->pb) pb.InputBytePosition = ff::avio_seek(ic->pb, 0, SEEK_CUR);
        if (packet->stream_index == pb.AudioStream)
            pb.AudioQ.Put(packet.get());
        else if (packet->stream_index == pb.VideoStream)
            pb.VideoQ.Put(packet.get());
        else if (packet->stream_index == pb.SubtitleStream)
            pb.SubtitleQ.Put(packet.get());
        ff::av_packet_unref(packet.get());
    }
    while (!pb.AbortRequest)
        sleepFor(100ms);
}

void readerThread(TPlayback& pb) {
    const bool opened = openInput(pb);
    if (opened) {
        pb.OpenResult = 1;
        // The host learns the file's facts (and reads the streams) before reading starts.
        while (!pb.ReadGate.WaitFor(10ms) && !pb.AbortRequest) {
        }
        if (!pb.AbortRequest) readLoop(pb);
    }
    if (pb.OpenResult != 1) pb.OpenResult = -1;
    if (pb.FormatContext) {
        streamComponentClose(pb, pb.AudioStream);
        streamComponentClose(pb, pb.VideoStream);
        streamComponentClose(pb, pb.SubtitleStream);
    }
    pb.Core.Probe.AttachContext(nullptr);
    CloseInputFile(&pb.FormatContext);
    if (!opened) pb.Session.Events->Push(pePlayerQuit);
    if (pb.OpenResult == -1) pb.OpenResult = -2;
}

} // namespace

double StreamSeconds(const AVStream* stream, int64_t timestamp) {
    return static_cast<double>(timestamp) * av_q2d(stream->time_base);
}

TPlayback::~TPlayback() {
    if (ImgConvert) ff::sws_freeContext(ImgConvert);
    for (TSubPicture& sp : SubpQ)
        ff::avsubtitle_free(&sp.Sub);
    ff::av_channel_layout_uninit(&AudioSourceLayout);
}

std::shared_ptr<TPlayback> OpenPlayback(TPlayerCore& core, TPlaySession& session, const std::string& fileName,
                                        bool startPaused) {
    auto pb = std::make_shared<TPlayback>(core, session);
    pb->Display = session.Display;
    if (startPaused) {
        pb->Paused = true;
        pb->OpenPausedCounter = 1;
        core.StepFlag = false;
    }
    pb->FileName = fileName;
    pb->XLeft = 0;
    pb->YTop = 0;
    pb->AudioPacket.reset(ff::av_packet_alloc());
    pb->AudioFrame.reset(ff::av_frame_alloc());
    if (!pb->AudioPacket || !pb->AudioFrame) {
        core.ReportError("av_mallocz() failed.", true);
        return nullptr;
    }
    try {
        pb->ReaderThread = std::thread(readerThread, std::ref(*pb));
    } catch (const std::system_error&) {
        core.ReportError("SDL_CreateThread() failed.", true);
        return nullptr;
    }
    SleepServing([&] { return pb->OpenResult != 0; }, 10ms);
    if (pb->OpenResult == 1) {
        if (!pb->VideoSt && !core.DisableDisplay) pb->ShowAudio = core.Options.AudioDisplayMode;
        pb->RefreshThread = std::thread(RefreshThread, std::ref(*pb));
        return pb;
    }
    SleepServing([&] { return pb->OpenResult == -2; }, 10ms);
    pb->ReaderThread.join();
    return nullptr;
}

void ClosePlayback(TPlayback& pb) {
    pb.AbortRequest = true;
    pb.ReadGate.Set();
    if (pb.ReaderThread.joinable()) pb.ReaderThread.join();
    if (pb.RefreshThread.joinable()) pb.RefreshThread.join();
    for (TVideoPicture& vp : pb.PictQ) {
        std::lock_guard guard(vp.OverlayLock);
        vp.Buffer.clear();
        vp.Buffer.shrink_to_fit();
    }
}

void TogglePause(TPlayback& pb) {
    TPlayerCore& core = pb.Core;
    if (!core.SeekDone.WaitFor(250ms)) core.SeekDone.Set();
    if (pb.AbortRequest) return;
    if (pb.Paused) {
        std::lock_guard guard(pb.PictQLock);
        const double now = ff::av_gettime() / 1000000.0;
        pb.FrameTimer += now + pb.VideoCurrentPtsDrift - pb.VideoCurrentPts;
        if (pb.ReadPauseResult != AVERROR(ENOSYS)) pb.VideoCurrentPts = pb.VideoCurrentPtsDrift + now;
        pb.VideoCurrentPtsDrift = pb.VideoCurrentPts - now;
        pb.Paused = false;
    } else {
        if (pb.VideoSt) {
            if (!core.PictureAfterSeekShown.WaitFor(250ms)) core.PictureAfterSeekShown.Set();
            if (pb.AbortRequest) return;
            // A seek whose first picture has not come yet still shows it while paused.
            if (pb.SeekRequest || pb.AfterSeek) pb.PausedAtSeek = true;
        }
        pb.Paused = true;
    }
}

void RequestSeek(TPlayback& pb, int flags, bool wait, int64_t increment, int64_t position) {
    TPlayerCore& core = pb.Core;
    if (pb.SeekRequest) return;
    core.SeekInProgress = true;
    pb.PausedAtSeek = pb.Paused.load();
    {
        std::lock_guard guard(pb.SeekLock);
        pb.SeekPos = position;
        pb.SeekIncrement = increment;
        pb.SeekFlags = flags & 15;
    }
    core.SeekDone.Reset();
    pb.SeekRequest = true;
    if (!wait) return;
    const auto aborted = [&] { return pb.AbortRequest.load(); };
    WaitServing(core.SeekDone, 100ms, aborted);
    if (pb.VideoSt) WaitServing(core.PictureAfterSeekShown, 100ms, aborted);
}
