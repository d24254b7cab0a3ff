/*
 * Builds the output options of the non-archive formats. TAssembly::Run first applies a disc target
 * named by the profile's "Format". An empty user video encoder then takes the audio-only path;
 * otherwise it sets the codec, bitrate, frame rate, motion and container, then the frame size,
 * then the zoom and the audio. The order matters: frameSize sets the w_ and h_ that zoom reads and
 * may change, the codec must be named before frameSize for the H.263 snapping, and the crops must
 * be made non-negative before zoom reads them. Archive format codes go to AssembleArchiveOptions
 * instead.
 */
#include "AssembleOptions.h"

#include "ArchiveOptions.h"
#include "FormatCatalogue.h"
#include "FormatProfile.h"
#include "IniFile.h"
#include "InterfaceServices.h"
#include "NumberText.h"
#include "PictureShape.h"

#include <limits>
#include <optional>
#include <sstream>
#include <string_view>

namespace {

// Video encoders named to the engine; any other value leaves the container's default encoder.
constexpr const char* namedVideoCodecs[] = {
    "mpeg4",   "libxvid", "mpeg1video", "mpeg2video", "msmpeg4", "msmpeg4v1", "msmpeg4v2",
    "huffyuv", "dvvideo", "rawvideo",   "h263p",      "h263",    "rv10",      "rv20",
    "ljpeg",   "mjpeg",   "svq1",       "zlib",       "wmv1",    "wmv2",      "libx264"};

// Containers named to the engine; for any other "Format" the output file's extension decides.
constexpr const char* namedContainers[] = {"ipod", "3gp", "3g2", "avi",    "psp",
                                           "mov",  "vcd", "flv", "mpegts", "vob"};

// A container name that implies a disc target, with the target and norm numbers the engine takes.
struct TDiscTarget {
    const char* Format;
    int32_t Target;       // 1 VCD, 2 SVCD, 3 DVD
    int32_t Norm;         // 1 PAL, 2 NTSC
    const char* WideSize; // user frame size that makes the aspect 16:9; nullptr: always 4:3
};
// Matched against the lower-cased "Format". Only the DVD targets can turn 16:9.
constexpr TDiscTarget discTargets[] = {
    {"ntsc-dvd", 3, 2, "720x480"}, {"pal-dvd", 3, 1, "720x576"}, {"ntsc-vcd", 1, 2, nullptr},
    {"pal-vcd", 1, 1, nullptr},    {"ntsc-svcd", 2, 2, nullptr}, {"pal-svcd", 2, 1, nullptr},
};

// Sizes H.263 takes as they are; other sizes are snapped to the next of them.
constexpr char h263Sizes[] = "704x576,352x288,176x144,160x120,128x96";

// An exact, case-sensitive match against one of the names.
template <size_t N> bool listed(const char* const (&names)[N], const std::string& name) {
    for (const char* listedName : names)
        if (name == listedName) return true;
    return false;
}

// A frame size part: a positive integer, else the source's value.
int sizePart(const std::string& text, int sourceValue) {
    // For example, "0" or "abc" falls back to the source's value.
    const auto value = IntegerOf(text);
    return value && *value > 0 ? *value : sourceValue;
}

// Holds references to the options and both ini files, so these must outlive it. It is built for a
// single Run.
class TAssembly {
  public:
    TAssembly(int code, TOutputOptions& options, const TDvdTitleInfo& title, double streamAspect,
              bool frameFitsPicture, const TIniFile& profile, const TIniFile& settings)
        : code_(code), o_(options), sw_(title.Width), sh_(title.Height),
          sourceAspect_(TitleDisplayAspect(title, streamAspect)), frameFitsPicture_(frameFitsPicture),
          profile_(profile), settings_(settings) {}

    void Run(const std::string& zoomMode) {
        const std::string format = profile_.ReadString(FormatSection(code_), "Format", "null");
        const std::string lowerFormat = LowerText(format);
        discTarget(lowerFormat);
        // A blank encoder makes the output sound only. The untrimmed text is what gets compared
        // with the codec list.
        const std::string encoder = U("paraVideoEncoder", "");
        if (TrimText(encoder).empty()) {
            audioOnly();
            return;
        }
        if (listed(namedVideoCodecs, encoder)) o_.VideoCodec = encoder;
        // mpeg2video makes the target a DVD (3) even when the profile's format named another disc
        // target.
        if (encoder == "mpeg2video") o_.Target = 3;
        if (encoder == "libx264") o_.VideoPreset = x264Preset(lowerFormat);
        videoBitrate();
        frameRate();
        // A title's motion is decided from its pictures; interlaced video at one picture per field when the
        // user chose double rate.
        o_.Motion = U(DoubleRateKey, "0") == "1" ? 2 : 1;
        // The container is matched in lower case but stored as the profile spells it.
        if (listed(namedContainers, lowerFormat)) o_.FileFormat = format;
        frameSize();
        // Runs after frameSize and before zoom, which builds its source area from these crops.
        for (int32_t* crop : {&o_.CropTop, &o_.CropBottom, &o_.CropLeft, &o_.CropRight})
            if (*crop == -1) *crop = 0;
        zoom(zoomMode);
        audio();
    }

  private:
    std::string U(const char* key, const char* def) const {
        return UserFormatValue(settings_, profile_, code_, key, def);
    }

    void discTarget(const std::string& lowerFormat) {
        for (const TDiscTarget& target : discTargets) {
            if (lowerFormat != target.Format) continue;
            o_.Target = target.Target;
            o_.TargetNorm = target.Norm;
            // 16:9 only when the user's frame size is exactly the target's wide size. For example,
            // "720x480" with ntsc-dvd gives 16:9, and any other size gives 4:3.
            o_.FrameAspectRatio =
                target.WideSize && U("paraVideoSize", "null") == target.WideSize ? "16:9" : "4:3";
        }
    }

    static std::string x264Preset(const std::string& lowerFormat) {
        if (lowerFormat == "psp") return "libx264-psp";
        if (lowerFormat == "ipod") return "libx264-ipod";
        if (lowerFormat == "ps3") return "libx264-ps3";
        return "libx264-mp4";
    }

    void videoBitrate() {
        const std::string v = U("paraVideoBitRate", "512");
        const auto kbits = IntegerOf(v);
        // "as source", text that is not an integer, and values of 0 or less keep the engine's
        // bitrate.
        if (v == "as source" || !kbits || *kbits <= 0) return;
        // For example, "512" gives 512000 bits per second. A product beyond int32 is dropped
        // rather than cut down.
        const int64_t bits = int64_t{*kbits} * 1000;
        if (bits <= std::numeric_limits<int32_t>::max()) o_.VideoBitrate = static_cast<int32_t>(bits);
    }

    void frameRate() {
        const std::string r = U("paraFrameRate", "29.97");
        const auto rate = NumberOf(r);
        // The rate is passed on as the user's text, for example "29.97", once it reads as a
        // positive number.
        if (r != "as source" && rate && *rate > 0) o_.FrameRate = r;
    }

    void frameSize() {
        const std::string v = U("paraVideoSize", "null");
        if (v != "as source") {
            const size_t x = v.find('x');
            // The "x" needs text on both sides. "720x480" gives 720 and 480, and "0x480" gives the
            // source's width and 480. "x480" and "720" have no usable shape and lead to the
            // question.
            if (x != std::string::npos && x > 0 && x + 1 < v.size()) {
                w_ = sizePart(v.substr(0, x), sw_);
                h_ = sizePart(v.substr(x + 1), sh_);
                // Only H.263 output with a size not found in the list is snapped.
                if (LowerText(o_.VideoCodec) == "h263" &&
                    std::string_view(h263Sizes).find(v) == std::string_view::npos)
                    snapH263();
                return;
            }
            // Yes gives 320x240; No falls through to the source's size.
            if (AskYesNo("Warning", FrameSizeQuestion)) {
                w_ = 320;
                h_ = 240;
                return;
            }
            // No: the source's size, as for "as source".
        }
        w_ = sw_;
        h_ = sh_;
    }

    void snapH263() {
        // Widths up to 176 keep the user's size, widths from 177 to 352 become 352x288, and wider
        // ones become 704x576.
        if (w_ > 176 && w_ <= 352) {
            w_ = 352;
            h_ = 288;
        } else if (w_ > 352) {
            w_ = 704;
            h_ = 576;
        }
    }

    std::string sizeText(char separator) const {
        std::ostringstream text;
        text << w_ << separator << h_;
        return text.str();
    }

    // The encoder that makes the pictures: the named one, else the disc target's.
    std::string encoder() const {
        if (!o_.VideoCodec.empty()) return o_.VideoCodec;
        // Empty when neither a codec is named nor a disc target is set.
        return o_.Target == 1 ? "mpeg1video" : o_.Target > 1 ? "mpeg2video" : "";
    }

    // The picture keeps the shape it has on a TV: bars where its shape and the frame's differ
    // ("lbox"), cut to the frame's shape ("pan"), or stretched over the frame ("full").
    void zoom(const std::string& mode) {
        // Any other mode keeps the frame size and filters that frameSize and the defaults left.
        if (mode != "full" && mode != "lbox" && mode != "pan") return;
        const TPictureSource source{
            sw_, sh_, sourceAspect_, {o_.CropTop, o_.CropBottom, o_.CropLeft, o_.CropRight}};
        TFrameAspect frame = OutputFrameAspect(encoder(), w_, h_, source.AreaAspect());
        // The frame narrows only when the frame aspect equals the pixel size (square pixels) and
        // the codec is not H.263, whose sizes are fixed.
        if (mode == "lbox" && frameFitsPicture_ && frame.Width == w_ && frame.Height == h_ &&
            LowerText(o_.VideoCodec) != "h263") {
            const TFrameSize fitted = FrameOfShape(source.AreaAspect(), w_, h_);
            w_ = fitted.Width;
            h_ = fitted.Height;
            frame = {w_, h_};
        }
        // This replaces the 4:3 or 16:9 that discTarget set.
        o_.FrameAspectRatio = frame.Text();
        if (mode == "lbox") {
            // The letterbox filter goes after any filters already set, joined by a comma. lbox
            // leaves FrameSize alone: when the filter is not empty, it already produces w_×h_.
            const std::string filter = letterbox(source, frame);
            if (!filter.empty())
                o_.VideoFilters = o_.VideoFilters.empty() ? filter : o_.VideoFilters + "," + filter;
            return;
        }
        if (mode == "pan") {
            // The pan-and-scan crop replaces the row's crop entirely.
            const TPictureCrop crop = PanAndScanCrop(source, frame.Value());
            o_.CropTop = crop.Top;
            o_.CropBottom = crop.Bottom;
            o_.CropLeft = crop.Left;
            o_.CropRight = crop.Right;
        }
        o_.FrameSize = sizeText('x');
    }

    // Scales the cropped area to its place in the frame and pads the rest; empty when nothing changes.
    std::string letterbox(const TPictureSource& source, const TFrameAspect& frame) const {
        // For example, w_=720 and h_=480 with paddings of 60 at top and bottom give
        // "scale=720:360,pad=720:480:0:60".
        const TLetterbox p = LetterboxPaddings(source.AreaAspect(), w_, h_, frame.Value());
        const int width = w_ - p.Left - p.Right;
        const int height = h_ - p.Top - p.Bottom;
        const bool padded = width != w_ || height != h_;
        // Scaling is needed when the picture's place differs from the cropped source area. With no
        // padding and no change of size, the result is empty.
        const bool scaled = width != source.Width - source.Crop.Left - source.Crop.Right ||
                            height != source.Height - source.Crop.Top - source.Crop.Bottom;
        std::ostringstream text;
        if (scaled || padded) text << "scale=" << width << ':' << height;
        if (padded) text << ",pad=" << w_ << ':' << h_ << ':' << p.Left << ':' << p.Top;
        return text.str();
    }

    void volume() {
        const std::string v = U("paraVolume", "256");
        // Only the exact text "256" skips the check; any other text must be a whole number or the
        // job is refused.
        if (v == "256") return;
        const auto volume = IntegerOf(v);
        if (!volume)
            throw EConvertError("paraVolume: '" + v + "' is not a whole number (section [" +
                                FormatSection(code_) + "] of " + settings_.FileName() + ")");
        o_.AudioVolume = *volume;
    }

    void audioBitrate() {
        const std::string b = U("paraAudioBitRate", "128");
        const auto kbits = NumberOf(b);
        // Values go in kbit/s and may be fractional, so "0.5" gives 500. Values of 0 or less, or
        // beyond int32, keep the engine's bitrate.
        if (b == "as source" || !kbits || TrimText(b).empty()) return;
        const double x = *kbits * 1000;
        if (x > 0 && x <= std::numeric_limits<int32_t>::max())
            o_.AudioBitrate = static_cast<int32_t>(RoundHalfEven(x));
    }

    // A count or rate that is an integer above 0, else nullopt.
    std::optional<int32_t> positive(const char* key, const char* def) const {
        const std::string text = U(key, def);
        const auto value = IntegerOf(text);
        if (text == "as source" || !value || *value <= 0) return std::nullopt;
        return value;
    }

    void audio() {
        std::string a = U("paraAudioEncoder", "");
        // The older encoder name is mapped to the one the engine takes.
        if (a == "libamr_nb") a = "libopencore_amrnb";
        o_.AudioCodec = a;
        // The codec text is stored even when blank; the blank one disables audio.
        if (TrimText(a).empty()) o_.DisableAudio = true;
        const std::string c = U("paraChannel", "2");
        // Unlike audioOnly, any integer is taken here, including 0 or negative ones.
        if (const auto channels = IntegerOf(c); c != "as source" && channels) o_.AudioChannels = *channels;
        volume();
        if (const auto rate = positive("paraSampleRate", "44100")) o_.AudioSampleRate = *rate;
        audioBitrate();
    }

    void audioOnly() {
        // The audio-only path defaults to libfaac and turns off pictures and subtitles. Its
        // channels must be positive.
        o_.AudioCodec = U("paraAudioEncoder", "libfaac");
        if (const auto channels = positive("paraChannel", "2")) o_.AudioChannels = *channels;
        if (const auto rate = positive("paraSampleRate", "44100")) o_.AudioSampleRate = *rate;
        audioBitrate();
        volume();
        o_.DisableVideo = true;
        o_.DisableSubtitle = true;
    }

    int code_;
    TOutputOptions& o_;
    int sw_;
    int sh_;
    double sourceAspect_;
    bool frameFitsPicture_;
    // The output frame size: set by frameSize, then possibly narrowed by zoom. sw_ and sh_ keep
    // the title's stored size.
    int w_ = 0;
    int h_ = 0;
    const TIniFile& profile_;
    const TIniFile& settings_;
};

} // namespace

void AssembleOptions(const std::string& zoomMode, int formatCode, TOutputOptions& options,
                     const TDvdTitleInfo& title, const TIniFile& profile, const TIniFile& settings,
                     double streamAspect, bool frameFitsPicture) {
    // Archive codes (300 to 304 in the catalogue) take their own assembly, which ignores the zoom
    // mode.
    if (IsArchiveFormatCode(formatCode))
        return AssembleArchiveOptions(formatCode, options, title, profile, settings, streamAspect);
    TAssembly(formatCode, options, title, streamAspect, frameFitsPicture, profile, settings).Run(zoomMode);
}
