// Creating one output file of a job, and its video, audio and subtitle streams, from the option state.
#include "CustomFFmpeg.h"

#include "CodecLookup.h"
#include "FileSource.h"
#include "SourceRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

namespace {

// Any media type other than video or audio, such as data or attachments, maps to the subtitle
// options.
TStreamKindOptions& kindOptions(TOptionState& o, AVMediaType type) {
    return type == AVMEDIA_TYPE_VIDEO ? o.Video : type == AVMEDIA_TYPE_AUDIO ? o.Audio : o.Subtitle;
}

// The compliance level comes from the per-type template codec context in the option sets, or is
// normal when no context exists for that type; it is passed on to the codec lookup.
int strictness(const TOptionSets& sets, AVMediaType type) {
    const AVCodecContext* holder = sets.CodecContexts[type];
    return holder ? holder->strict_std_compliance : FF_COMPLIANCE_NORMAL;
}

// An unknown codec id has no descriptor and gives false, as it does in isBitmapSubtitle.
bool isTextSubtitle(AVCodecID id) {
    const AVCodecDescriptor* d = ff::avcodec_descriptor_get(id);
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

bool isBitmapSubtitle(AVCodecID id) {
    const AVCodecDescriptor* d = ff::avcodec_descriptor_get(id);
    return d && (d->props & AV_CODEC_PROP_BITMAP_SUB);
}

// "rc_override": start,end,q entries separated by "/".
void parseRcOverride(AVCodecContext* enc, const std::string& text) {
    // Empty text leaves the encoder's rc_override as it was.
    if (text.empty()) return;
    std::vector<RcOverride> entries;
    size_t pos = 0;
    // Each pass takes the text up to the next slash. For "0,100,2/101,200,-50" the entries are
    // frames 0-100 at qscale 2, then frames 101-200 with quality factor 0.5. A trailing slash
    // leaves an empty item, which fails the scan and throws.
    while (pos <= text.size()) {
        const size_t slash = text.find('/', pos);
        const std::string item =
            text.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        int start = 0, end = 0, q = 0;
        char tail = 0;
        // The trailing %c catches anything after the third number, so "1,2,3x" scans four items
        // and is rejected; exactly three integers are required.
        if (std::sscanf(item.c_str(), "%d,%d,%d%c", &start, &end, &q, &tail) != 3)
            throw FFmpegException("error parsing rc_override");
        RcOverride r{};
        r.start_frame = start;
        r.end_frame = end;
        // A positive q is a fixed quantizer. Zero or a negative q becomes a quality factor of
        // -q/100, so -50 gives 0.5 and 0 gives 0.
        if (q > 0) {
            r.qscale = q;
            r.quality_factor = 1.0f;
        } else {
            r.qscale = 0;
            r.quality_factor = -q / 100.0f;
        }
        entries.push_back(r);
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    // The array is allocated with av_malloc because the codec context releases rc_override with
    // the library's allocator.
    enc->rc_override = static_cast<RcOverride*>(ff::av_malloc(entries.size() * sizeof(RcOverride)));
    if (!enc->rc_override) throw FFmpegException("av_mallocz fail");
    std::copy(entries.begin(), entries.end(), enc->rc_override);
    enc->rc_override_count = static_cast<int>(entries.size());
}

// Copies m into a 64-entry buffer from the library allocator; m must hold no more than 64 values.
uint16_t* copyMatrix(const TQuantMatrix& m) {
    auto* p = static_cast<uint16_t*>(ff::av_malloc(sizeof(uint16_t) * 64));
    if (!p) throw FFmpegException("av_mallocz fail");
    std::copy(m.begin(), m.end(), p);
    return p;
}

// The pixel format the encoder takes for the requested one.
AVPixelFormat choosePixelFormat(const AVCodec* codec, AVPixelFormat wanted, int strict, int width, int height,
                                AVRational rate) {
    // For DV the requested format is tried first, then 4:1:1, 4:2:0 and 4:2:2. The first one with
    // a DV profile for this size and rate wins. If none fits, the general check below runs.
    if (codec && codec->id == AV_CODEC_ID_DVVIDEO) {
        // DV has fixed picture parameters: take a pixel format with a profile for this size and rate.
        const AVPixelFormat candidates[] = {wanted, AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV420P,
                                            AV_PIX_FMT_YUV422P};
        for (AVPixelFormat f : candidates)
            if (f != AV_PIX_FMT_NONE && ff::av_dv_codec_profile2(width, height, f, rate)) return f;
    }
    // With no encoder, or an encoder that lists no formats, the request is kept, even
    // AV_PIX_FMT_NONE.
    if (!codec || !codec->pix_fmts) return wanted;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == wanted) return wanted;
    // MJPEG keeps a requested YUV420P or YUV422P when strictness is below normal, even though it
    // does not list them.
    if (codec->id == AV_CODEC_ID_MJPEG && strict < 0 &&
        (wanted == AV_PIX_FMT_YUV420P || wanted == AV_PIX_FMT_YUV422P))
        return wanted;
    // Otherwise the encoder's first listed format replaces the request.
    return codec->pix_fmts[0];
}

// The zero-terminated list is searched for an exact match. Failing that, the closest rate is used.
// With 44100 and 48000 listed and 32000 asked for, the differences are 12100 and 16000, so 44100
// is chosen.
int chooseSampleRate(const AVCodec* codec, int wanted, TFFBaseComponent* sender) {
    if (!codec || !codec->supported_samplerates) return wanted;
    int best = 0;
    int bestDiff = INT32_MAX;
    for (const int* p = codec->supported_samplerates; *p; ++p) {
        if (*p == wanted) return wanted;
        const int diff = std::abs(*p - wanted);
        // The strict comparison keeps the earlier rate on a tie: asking 46050 gives 1950 against
        // both, so 44100 stays.
        if (diff < bestDiff) {
            bestDiff = diff;
            best = *p;
        }
    }
    FFLogger()->LogFmt(sender, llWarning, "Requested sampling rate unsupported using closest supported (%d)",
                       best);
    return best;
}

AVSampleFormat chooseSampleFormat(const AVCodec* codec, AVSampleFormat wanted) {
    if (!codec || !codec->sample_fmts) return wanted;
    for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
        if (*p == wanted) return wanted;
    // An unsupported sample format falls back to the encoder's first listed one.
    return codec->sample_fmts[0];
}

// An encoder that lists its channel layouts gets one of them with the channel count asked for (5.1 with
// back or side speakers, as it takes them); one that lists none gets the standard layout of the count,
// which those that check a layout (Opus, Vorbis) take.
void chooseChannelLayout(const AVCodec* codec, AVChannelLayout& layout) {
    if (!codec) return;
    // Without a list, any layout that differs from the default for its channel count is replaced.
    // A 2-channel custom order becomes standard stereo, for example.
    if (!codec->ch_layouts) {
        AVChannelLayout standard{};
        ff::av_channel_layout_default(&standard, layout.nb_channels);
        if (ff::av_channel_layout_compare(&standard, &layout) != 0) {
            ff::av_channel_layout_uninit(&layout);
            layout = standard;
        }
        return;
    }
    // The list ends at an entry with zero channels; an exact match keeps the layout.
    for (const AVChannelLayout* p = codec->ch_layouts; p->nb_channels; ++p)
        if (ff::av_channel_layout_compare(p, &layout) == 0) return;
    // Otherwise the first listed layout with the same channel count is copied in. If no entry has
    // that count, the layout is left unchanged.
    for (const AVChannelLayout* p = codec->ch_layouts; p->nb_channels; ++p)
        if (p->nb_channels == layout.nb_channels) {
            ff::av_channel_layout_uninit(&layout);
            ff::av_channel_layout_copy(&layout, p);
            return;
        }
}

// Builds streams for one output file from the job's current option state. Each Create consumes the
// per-kind options it reads, so they apply only to the stream created next.
class TStreamCreator {
  public:
    TStreamCreator(TCustomFFmpeg& job, TOutputFile& file) : job_(job), o_(job.Options), file_(file) {}
    void Create(AVMediaType type);

  private:
    void setupVideo(TCreatedStream& cs, AVCodecContext* enc, const AVCodec* codec);
    void setupAudio(TCreatedStream& cs, AVCodecContext* enc, const AVCodec* codec);

    TCustomFFmpeg& job_;
    TOptionState& o_;
    TOutputFile& file_;
};

void TStreamCreator::Create(AVMediaType type) {
    TStreamKindOptions& kind = kindOptions(o_, type);
    AVFormatContext* oc = file_.Ctx;
    // The stream's position before it is added selects its id from StreamIdMap; positions past the
    // map get id 0.
    const unsigned index = oc->nb_streams;
    AVStream* st = ff::avformat_new_stream(oc, nullptr);
    if (!st) throw FFmpegException("Could not alloc stream");
    st->id = index < o_.StreamIdMap.size() ? o_.StreamIdMap[index] : 0;
    auto cs = std::make_unique<TCreatedStream>();
    cs->St = st;
    // Requested bitstream filters move onto this stream and are cleared from the options, so a
    // later stream does not repeat them.
    cs->BitstreamFilters.reserve(kind.BitstreamFilters.size());
    for (const TBitstreamFilterRequest& f : kind.BitstreamFilters)
        cs->BitstreamFilters.emplace_back(f.Name, f.Args);
    kind.BitstreamFilters.clear();
    st->codecpar->codec_type = type;

    if (kind.StreamCopy) {
        cs->StreamCopy = true;
        // Stream copy sets only the sample aspect from the display aspect. For 16:9 at 720x576
        // this is 1.7778*576/720 = 1.4222, which av_d2q turns into 64/45.
        if (type == AVMEDIA_TYPE_VIDEO && o_.FrameWidth > 0 && o_.FrameHeight > 0 && o_.FrameAspectRatio > 0)
            st->sample_aspect_ratio = ff::av_d2q(o_.FrameAspectRatio * o_.FrameHeight / o_.FrameWidth, 255);
        if (type == AVMEDIA_TYPE_AUDIO) {
            // For audio copy, the requested rate and the default layout for the requested channel
            // count are written onto the stream's parameters.
            st->codecpar->sample_rate = o_.AudioSampleRate;
            ff::av_channel_layout_default(&st->codecpar->ch_layout, o_.AudioChannels);
        }
    } else {
        const AVCodec* codec = nullptr;
        AVCodecID guessedId = AV_CODEC_ID_NONE;
        // A named codec must be found by the lookup, or its error text is thrown. Otherwise the
        // format's codec for this type is guessed from the muxer and file name, and the encoder
        // for it may not exist.
        if (!kind.CodecName.empty()) {
            const TCodecLookup lookup =
                FindCodec(kind.CodecName, type, strictness(job_.OptionSets, type), true);
            if (!lookup.Ok()) throw FFmpegException(lookup.ErrorText);
            codec = lookup.Codec;
            cs->Encoder = codec;
        } else {
            const AVCodecID id = ff::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
            codec = ff::avcodec_find_encoder(id);
            guessedId = id;
        }
        // A context is allocated even when codec is null; its type and id are then set by hand
        // below.
        cs->Enc.reset(ff::avcodec_alloc_context3(codec));
        if (!cs->Enc) throw FFmpegException("avcodec_alloc_context3 failed");
        AVCodecContext* enc = cs->Enc.get();
        if (!codec) {
            // No encoder for the format's codec: opening the codecs reports it.
            enc->codec_type = type;
            enc->codec_id = guessedId;
        }
        enc->thread_count = o_.ThreadCount;
        if (kind.CodecTag) enc->codec_tag = kind.CodecTag;
        // VideoGlobalHeader bit 1 forces global headers. A value of 0 leaves the choice to the
        // muxer's flag. Bit 2 asks for local headers as well. This applies to every stream kind.
        if ((o_.VideoGlobalHeader & 1) ||
            (o_.VideoGlobalHeader == 0 && (oc->oformat->flags & AVFMT_GLOBALHEADER)))
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (o_.VideoGlobalHeader & 2) enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        const int typeFlag = type == AVMEDIA_TYPE_VIDEO   ? AV_OPT_FLAG_VIDEO_PARAM
                             : type == AVMEDIA_TYPE_AUDIO ? AV_OPT_FLAG_AUDIO_PARAM
                                                          : AV_OPT_FLAG_SUBTITLE_PARAM;
        // Generic encoder options are copied from the per-type template context, limited to those
        // flagged for encoding and for this media type.
        ApplyOptions(job_.OptionSets, job_.OptionSets.CodecContexts[type], enc,
                     AV_OPT_FLAG_ENCODING_PARAM | typeFlag);
        // Private options are set only when the encoder has private data; a bad value is logged as
        // a warning, not thrown.
        for (const TOptionPair& option : kind.CodecOptions) {
            if (enc->priv_data &&
                ff::av_opt_set(enc->priv_data, option.first.c_str(), option.second.c_str(), 0) < 0)
                FFLogger()->LogFmt(&job_, llWarning, "Invalid value \"%s\" for option \"%s\"",
                                   option.second.c_str(), option.first.c_str());
        }
        if (type == AVMEDIA_TYPE_VIDEO) setupVideo(*cs, enc, codec);
        if (type == AVMEDIA_TYPE_AUDIO) setupAudio(*cs, enc, codec);
    }
    // The per-kind state is cleared after every stream, copied or encoded, so the next stream
    // starts from the defaults.
    kind.CodecOptions.clear();
    if (!kind.Language.empty()) ff::av_dict_set(&st->metadata, "language", kind.Language.c_str(), 0);
    kind.Language.clear();

    kind.Disable = false;
    kind.CodecName.clear();
    kind.StreamCopy = false;
    // Only the video kind has a requested pixel format to reset.
    if (type == AVMEDIA_TYPE_VIDEO) o_.FramePixFmt = AV_PIX_FMT_NONE;
    file_.Streams.push_back(std::move(cs));
}

void TStreamCreator::setupVideo(TCreatedStream& cs, AVCodecContext* enc, const AVCodec* codec) {
    // With no valid frame rate the default is 25/1. An encoder with a fixed list of rates gets its
    // nearest listed rate, unless ForceFps is set.
    AVRational rate = o_.FrameRate.num > 0 && o_.FrameRate.den > 0 ? o_.FrameRate : AVRational{25, 1};
    if (codec && codec->supported_framerates && !o_.ForceFps)
        rate = codec->supported_framerates[ff::av_find_nearest_q_idx(rate, codec->supported_framerates)];
    enc->framerate = rate;
    // The time base is the inverse rate: 30000/1001 gives 1001/30000.
    enc->time_base = av_inv_q(rate);
    cs.FrameRateGiven = o_.FrameRateGiven;
    cs.Motion = o_.Motion;
    cs.CropBands = {o_.FrameTopBand, o_.FrameBottomBand, o_.FrameLeftBand, o_.FrameRightBand};
    enc->width = o_.FrameWidth;
    enc->height = o_.FrameHeight;
    // Without a frame size, a 4:3 picture is assumed, so aspect 4/3 gives 4/3*3/4 = 1, square
    // pixels. With a size, the sample aspect is aspect*height/width.
    if (o_.FrameWidth == 0 || o_.FrameHeight == 0)
        enc->sample_aspect_ratio = ff::av_d2q(o_.FrameAspectRatio * 3 / 4, 255);
    else
        enc->sample_aspect_ratio = ff::av_d2q(o_.FrameAspectRatio * o_.FrameHeight / o_.FrameWidth, 255);
    // The stream carries the same sample aspect as the encoder.
    cs.St->sample_aspect_ratio = enc->sample_aspect_ratio;
    cs.DisplayAspect = o_.FrameAspectRatio;
    cs.DisplayAspectGiven = o_.FrameAspectRatioGiven;
    enc->pix_fmt = choosePixelFormat(codec, static_cast<AVPixelFormat>(o_.FramePixFmt),
                                     enc->strict_std_compliance, enc->width, enc->height, rate);
    // A GOP size of 0 makes every frame an intra frame.
    if (o_.IntraOnly) enc->gop_size = 0;
    // Fixed quality is given in lambda units: q 2 becomes 2*FF_QP2LAMBDA. SameQuality with q 0
    // sets the flag with global_quality 0.
    if (o_.VideoQScale > 0 || o_.SameQuality) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * o_.VideoQScale);
    }
    if (o_.IntraMatrix) enc->intra_matrix = copyMatrix(*o_.IntraMatrix);
    if (o_.InterMatrix) enc->inter_matrix = copyMatrix(*o_.InterMatrix);
    parseRcOverride(enc, o_.VideoRcOverride);
    // This must follow ApplyOptions, which can set rc_buffer_size; a buffer of 1835008 starts
    // 1376256 full. An unset buffer of 0 gives 0.
    enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    // The option counts DC precision in bits, while the encoder counts it from 8: 8 gives 0 and 10
    // gives 2.
    enc->intra_dc_precision = o_.IntraDcPrecision - 8;
    if (o_.DoPsnr) enc->flags |= AV_CODEC_FLAG_PSNR;
    if (o_.DoPass == 1) enc->flags |= AV_CODEC_FLAG_PASS1;
    if (o_.DoPass == 2) enc->flags |= AV_CODEC_FLAG_PASS2;
}

void TStreamCreator::setupAudio(TCreatedStream&, AVCodecContext* enc, const AVCodec* codec) {
    // -99999 and below mean no audio quality was asked for.
    if (o_.AudioQScale > -99999) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * o_.AudioQScale);
    }
    // The context's default layout is released before it is replaced.
    ff::av_channel_layout_uninit(&enc->ch_layout);
    AVChannelLayout layout{};
    // The layout mask is used only when it parses and has the requested channel count. A stereo
    // mask with 6 channels asked falls back to the default 6-channel layout.
    if (o_.AudioChannelLayout && ff::av_channel_layout_from_mask(&layout, o_.AudioChannelLayout) == 0 &&
        layout.nb_channels == o_.AudioChannels)
        enc->ch_layout = layout;
    else
        ff::av_channel_layout_default(&enc->ch_layout, o_.AudioChannels);
    chooseChannelLayout(codec, enc->ch_layout);
    enc->sample_fmt = chooseSampleFormat(codec, static_cast<AVSampleFormat>(o_.AudioSampleFmt));
    enc->sample_rate = chooseSampleRate(codec, o_.AudioSampleRate, &job_);
    // The time base is 1/sample rate, so it has to follow the rate chosen on the line before.
    enc->time_base = AVRational{1, enc->sample_rate};
}

// A subtitle kind is created for the format's default encoder only when it can take the inputs'
// subtitles (text to text, pictures to pictures).
bool defaultSubtitleFits(const AVOutputFormat* format, const std::vector<std::unique_ptr<TInputFile>>& inputs,
                         size_t inputCount) {
    // Only the first inputCount inputs are inspected. If the format's subtitle codec is neither
    // text nor bitmap, nothing fits.
    const bool textOut = isTextSubtitle(format->subtitle_codec);
    const bool bitmapOut = isBitmapSubtitle(format->subtitle_codec);
    for (size_t i = 0; i < inputCount; ++i)
        for (const auto& ist : inputs[i]->Streams) {
            if (ist->St->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
            const AVCodecID id = ist->St->codecpar->codec_id;
            if ((textOut && isTextSubtitle(id)) || (bitmapOut && isBitmapSubtitle(id))) return true;
        }
    return false;
}

// Empty when a file of the name can be written (an existing one, or a new one in its folder); else why
// not. Names of other protocols and of registered sources are checked when they are opened.
std::string OutputNotWritable(const std::string& name) {
    std::string path = name;
    // A "file:" prefix is stripped. Registered source names and other names with a colon are
    // treated as protocols and pass here.
    if (path.rfind("file:", 0) == 0)
        path.erase(0, 5);
    else if (IsSourceName(path) || path.find(':') != std::string::npos)
        return {};
    const auto failed = [&name] { return name + ": " + std::strerror(errno); };
    // An existing path only has to be writable; errno from access explains a refusal.
    if (access(path.c_str(), F_OK) == 0) return access(path.c_str(), W_OK) == 0 ? std::string() : failed();
    const size_t slash = path.rfind('/');
    // For "out.mkv" the folder is ".", for "/out.mkv" it is "/", and for "a/b/out.mkv" it is
    // "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return failed();
    if (!S_ISDIR(info.st_mode)) {
        // A folder that is not a directory gets ENOTDIR set, so the message reads as a directory
        // error.
        errno = ENOTDIR;
        return failed();
    }
    // Creating an entry needs write and search permission on the folder.
    return access(folder.c_str(), W_OK | X_OK) == 0 ? std::string() : failed();
}

// The file or folder behind an input name: a local file, or the disc path of a source such as "opendvd:".
std::string inputPath(const std::string& name) {
    const std::string path = LocalFilePath(name);
    // A source name such as "opendvd:/media/disc" yields the text after its first colon,
    // "/media/disc". Other non-local names yield an empty string.
    if (!path.empty() || !IsSourceName(name)) return path;
    return name.substr(name.find(':') + 1);
}

// True when path names an existing file inside folder (at any depth).
bool insideFolder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Both must exist; canonical then resolves links and ".." so differently written paths compare
    // equal.
    if (!fs::is_directory(folder, ec) || !fs::exists(path, ec)) return false;
    const fs::path file = fs::canonical(path, ec);
    if (ec) return false;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return false;
    // The walk starts at the file's parent and climbs to the root. A path equal to the folder
    // itself is not counted; SameFile catches that case.
    for (fs::path at = file.parent_path(); !at.empty(); at = at.parent_path()) {
        if (at == root) return true;
        if (at == at.root_path()) break;
    }
    return false;
}

} // namespace

// Returns the first conflict found as a message, or empty. Names that are not local files are
// never in conflict.
std::string TCustomFFmpeg::WriteConflict(const std::string& name, bool withOutputs) const {
    const std::string path = LocalFilePath(name);
    if (path.empty()) return std::string();
    // Each input is checked for being the same file, or for containing the path when the input is
    // a folder such as a disc directory.
    for (size_t i = 0; i < State.InputFiles.size(); ++i) {
        const std::string input = inputPath(State.InputFiles[i]->FileName);
        if (input.empty()) continue;
        if (SameFile(path, input))
            return FormatText("Cannot write %s: it is input #%d of this conversion", name.c_str(),
                              static_cast<int>(i));
        if (insideFolder(path, input))
            return FormatText("Cannot write %s: it is one of the files of input #%d (%s)", name.c_str(),
                              static_cast<int>(i), State.InputFiles[i]->FileName.c_str());
    }
    // Earlier outputs of this job are compared only when withOutputs is set.
    if (withOutputs)
        for (size_t i = 0; i < State.OutputFiles.size(); ++i) {
            const std::string output = LocalFilePath(State.OutputFiles[i]->FileName);
            if (!output.empty() && SameFile(path, output))
                return FormatText("Cannot write %s: it is already output #%d of this conversion",
                                  name.c_str(), static_cast<int>(i));
        }
    return std::string();
}

int TCustomFFmpeg::OpenOutput(const std::string& FileName, bool Join) {
    TOptionState& o = Options;
    Sets();
    // Refusals set lastErrorText_ and return -1, while allocation and stream-creation failures
    // throw.
    if (const std::string conflict = WriteConflict(FileName, true); !conflict.empty()) {
        lastErrorText_ = conflict;
        return -1;
    }
    if (State.JoinRequested) {
        lastErrorText_ = "Cannot join more than one output file.";
        return -1;
    }
    if (NbOutputFiles >= MaxFiles) {
        lastErrorText_ = FormatText("max output files %d reached", MaxFiles);
        return -1;
    }

    const AVOutputFormat* format = nullptr;
    // An explicit format name is used once and cleared, even when it is rejected; otherwise the
    // format is guessed from the file name.
    if (!o.LastAskedFormat.empty()) {
        format = ff::av_guess_format(o.LastAskedFormat.c_str(), nullptr, nullptr);
        if (!format) {
            lastErrorText_ = FormatText("Requested output format '%s' is not a suitable output format",
                                        o.LastAskedFormat.c_str());
            o.LastAskedFormat.clear();
            return -1;
        }
    } else {
        format = ff::av_guess_format(nullptr, FileName.c_str(), nullptr);
        if (!format) {
            lastErrorText_ = FormatText("Unable to find a suitable output format for '%s'", FileName.c_str());
            return -1;
        }
    }
    o.LastAskedFormat.clear();

    auto file = std::make_unique<TOutputFile>();
    // The stored URL is cut to its first 1024 characters.
    if (ff::avformat_alloc_output_context2(&file->Ctx, format, nullptr, FileName.substr(0, 1024).c_str()) <
            0 ||
        !file->Ctx)
        throw FFmpegException("avformat_alloc_context failed");
    file->FileName = FileName;
    AVFormatContext* oc = file->Ctx;

    // A kind is wanted when it is stream-copied, has a named codec, or the format has a default
    // codec for it. Subtitles take the default codec only through the fit check below.
    bool useVideo =
        o.Video.StreamCopy || format->video_codec != AV_CODEC_ID_NONE || !o.Video.CodecName.empty();
    bool useAudio =
        o.Audio.StreamCopy || format->audio_codec != AV_CODEC_ID_NONE || !o.Audio.CodecName.empty();
    bool useSubtitle = o.Subtitle.StreamCopy || !o.Subtitle.CodecName.empty();
    const auto& inputs = State.InputFiles;
    // A joined output takes its stream kinds from the first input only.
    const size_t inputCount = Join ? std::min<size_t>(inputs.size(), 1) : inputs.size();
    if (!useSubtitle && format->subtitle_codec != AV_CODEC_ID_NONE)
        useSubtitle = inputs.empty() || defaultSubtitleFits(format, inputs, inputCount);
    if (!inputs.empty()) {
        bool hasVideo = false, hasAudio = false, hasSubtitle = false;
        for (size_t i = 0; i < inputCount; ++i)
            for (const auto& ist : inputs[i]->Streams) {
                const AVMediaType t = ist->St->codecpar->codec_type;
                hasVideo |= t == AVMEDIA_TYPE_VIDEO;
                hasAudio |= t == AVMEDIA_TYPE_AUDIO;
                hasSubtitle |= t == AVMEDIA_TYPE_SUBTITLE;
            }
        // A kind that none of the considered inputs carry is dropped.
        useVideo &= hasVideo;
        useAudio &= hasAudio;
        useSubtitle &= hasSubtitle;
    }
    useVideo &= !o.Video.Disable;
    useAudio &= !o.Audio.Disable;

    TStreamCreator creator(*this, *file);
    const struct {
        bool Use;
        AVMediaType Type;
        const char* FailText;
    } kinds[] = {{useVideo, AVMEDIA_TYPE_VIDEO, "new_video_stream fail: %s"},
                 {useAudio, AVMEDIA_TYPE_AUDIO, "new_audio_stream fail: %s"},
                 {useSubtitle && !o.Subtitle.Disable, AVMEDIA_TYPE_SUBTITLE, "new_subtitle_stream fail: %s"}};
    // Streams are created in order video, audio, subtitle. A creation error is rethrown with the
    // kind's text in front.
    for (const auto& k : kinds) {
        if (!k.Use) continue;
        try {
            creator.Create(k.Type);
        } catch (const FFmpegException& e) {
            throw FFmpegException(FormatText(k.FailText, e.what()));
        }
    }
    // Disable flags are reset here too, for the kinds that were skipped and so never reached
    // Create's reset.
    o.Video.Disable = false;
    o.Audio.Disable = false;
    o.Subtitle.Disable = false;

    // The timestamp is taken as seconds since the epoch and written in UTC with zero microseconds;
    // a value of 0 writes nothing.
    if (o.RecordingTimestamp) {
        char text[64];
        const time_t t = static_cast<time_t>(o.RecordingTimestamp);
        struct tm utc {};
        gmtime_r(&t, &utc);
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
        ff::av_dict_set(&oc->metadata, "creation_time", text, 0);
    }
    // Entries are written last to first, and with flags 0 a later write replaces an earlier value.
    // For a repeated key, the first entry in Metadata therefore wins.
    for (auto it = o.Metadata.rbegin(); it != o.Metadata.rend(); ++it)
        ff::av_dict_set(&oc->metadata, it->first.c_str(), it->second.c_str(), 0);
    o.Metadata.clear();

    // Formats that need a frame number in the name reject a name with no number pattern.
    if ((format->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(FileName.c_str())) {
        lastErrorText_ = ErrorText(FileName, -33);
        return -1;
    }
    // The file itself is created when the job starts; a job that never runs leaves nothing behind.
    if (!(format->flags & AVFMT_NOFILE)) {
        // Only muxers that open a file are checked on disk and against other conversions.
        const std::string refusal = OutputNotWritable(FileName);
        if (!refusal.empty()) {
            lastErrorText_ = refusal;
            return -1;
        }
        if (HeldByAnotherConversion(LocalFilePath(FileName))) {
            lastErrorText_ = FileName + InUseText;
            return -1;
        }
    }

    // Seconds become AV_TIME_BASE units: 0.7 gives 700000.
    oc->max_delay = static_cast<int>(o.MuxMaxDelay * AV_TIME_BASE);
    if (oc->priv_data) {
        const AVClass* privateClass = format->priv_class;
        // Options are set only when the muxer declares them, so a muxer without preload or loop is
        // left alone.
        auto setIfKnown = [&](const char* name, int64_t value) {
            if (privateClass && ff::av_opt_find(oc->priv_data, name, nullptr, 0, 0))
                ff::av_opt_set_int(oc->priv_data, name, value, 0);
        };
        setIfKnown("preload", static_cast<int64_t>(o.MuxPreload * AV_TIME_BASE));
        if (o.LoopOutput >= 0) setIfKnown("loop", o.LoopOutput);
        // Errors from private format options are ignored.
        for (const TOptionPair& option : o.FormatOptions)
            ff::av_opt_set(oc->priv_data, option.first.c_str(), option.second.c_str(), 0);
    }
    o.FormatOptions.clear();
    oc->flags |= AVFMT_FLAG_NONBLOCK;
    // Generic format options from the template context are applied after the private ones.
    ApplyOptions(OptionSets, OptionSets.FormatContext, oc, AV_OPT_FLAG_ENCODING_PARAM);
    // The id map is cleared so stream ids do not carry over to the next output.
    o.StreamIdMap.fill(0);

    // OutputFiles owns the file, and OutputSlots has one pointer per counted output. Joining three
    // inputs adds the same pointer three times, so the count returned is 3.
    TOutputFile* created = file.get();
    State.OutputFiles.push_back(std::move(file));
    State.OutputSlots.push_back(created);
    if (Join) {
        State.JoinRequested = true;
        if (inputs.size() > 1) {
            State.JoinMode = true;
            // TotalDuration is the sum of the positive input durations, or -1 when none is known.
            int64_t sum = 0;
            for (const auto& in : inputs)
                if (in->Duration > 0) sum += in->Duration;
            TotalDuration = sum == 0 ? -1 : sum;
            for (size_t i = 1; i < inputs.size(); ++i)
                State.OutputSlots.push_back(created);
        }
    }
    // The new slot count is returned, which is positive on success.
    NbOutputFiles = static_cast<int>(State.OutputSlots.size());
    return NbOutputFiles;
}

void TCustomFFmpeg::NewStream(AVMediaType Kind) {
    // The request is recorded even when there is no output to add it to.
    RequestedNewStreams.push_back(Kind);
    if (State.OutputFiles.empty()) return; // an output counted but not created here: nothing to add to
    CreateStream(*State.OutputFiles.back(), Kind);
}

void TCustomFFmpeg::CreateStream(TOutputFile& File, AVMediaType Kind) {
    // Sets() runs before the creator reads OptionSets, as in OpenOutput.
    Sets();
    TStreamCreator(*this, File).Create(Kind);
}
