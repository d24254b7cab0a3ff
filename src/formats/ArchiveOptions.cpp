/*
 * Fills a job's output options for the archive formats. The container comes from the profile's
 * "Format" (Matroska when absent), and the video encoder and audio choice come from the user's
 * per-format values. A copied video returns early with only the container and volume set.
 * Otherwise the known encoders get their quality, speed and extra option lines ahead of any
 * existing ExtOptions, and the frame size keeps the cropped height and takes the width from the
 * area's display aspect, rounded to even.
 */
#include "ArchiveOptions.h"

#include "FormatProfile.h"
#include "IniFile.h"
#include "NumberText.h"
#include "PictureShape.h"

#include <algorithm>
#include <cmath>

namespace {

// How each encoder takes its constant quality and speed preset, and what else it needs for them.
struct TQualityEncoder {
    const char* Name;
    const char* QualityOption;
    const char* SpeedOption;
    const char* Extra; // further option lines
};
// Each line of Extra ends in a newline, so the quality and speed lines appended after it stay on
// lines of their own. Encoders not listed here get no option lines.
constexpr TQualityEncoder qualityEncoders[] = {
    {"libx264", "crf", "preset", ""},
    {"libx265", "crf", "preset", "x265-params=log-level=error\n"},
    {"libsvtav1", "crf", "preset", ""},
    {"libvpx-vp9", "crf", "cpu-used", "deadline=good\nrow-mt=1\n"},
};

const TQualityEncoder* qualityEncoder(const std::string& name) {
    for (const TQualityEncoder& encoder : qualityEncoders)
        if (name == encoder.Name) return &encoder;
    return nullptr;
}

// Rounds to the nearest even integer. For example, 853.33 / 2 = 426.67, which rounds to 427,
// giving 854.
int even(double value) {
    return 2 * static_cast<int>(std::lround(value / 2));
}

} // namespace

void AssembleArchiveOptions(int formatCode, TOutputOptions& options, const TDvdTitleInfo& title,
                            const TIniFile& profile, const TIniFile& settings, double streamAspect) {
    const auto U = [&](const char* key, const char* def) {
        return UserFormatValue(settings, profile, formatCode, key, def);
    };
    options.FileFormat = profile.ReadString(FormatSection(formatCode), "Format", "matroska");
    const std::string encoder = U("paraVideoEncoder", "copy");
    const bool copyAudio = U("paraAudioEncoder", "copy") == "copy";
    // The volume only matters when the audio is encoded again. 256 is the unchanged level and is
    // left at the engine default.
    if (!copyAudio)
        if (const auto volume = IntegerOf(U("paraVolume", "256")); volume && *volume != 256)
            options.AudioVolume = *volume;
    // A copied video leaves the crop, frame size and aspect untouched.
    if (encoder == "copy") {
        options.VideoCodec = "copy";
        return;
    }
    options.VideoCodec = encoder;
    if (const TQualityEncoder* e = qualityEncoder(encoder)) {
        std::string lines = e->Extra;
        // The quality is written only when it reads as a number. The speed preset is taken as any
        // non-empty text.
        if (const std::string q = TrimText(U("paraQuality", "")); NumberOf(q))
            lines += std::string(e->QualityOption) + "=" + q + "\n";
        if (const std::string speed = TrimText(U("paraSpeed", "")); !speed.empty())
            lines += std::string(e->SpeedOption) + "=" + speed + "\n";
        // The encoder lines are placed before whatever option lines the options already held.
        options.ExtOptions = lines + options.ExtOptions;
    }

    // The source's picture as it is shown: its height kept, its width made for square pixels.
    for (int32_t* crop : {&options.CropTop, &options.CropBottom, &options.CropLeft, &options.CropRight})
        *crop = std::max(*crop, 0);
    const TPictureSource source{title.Width,
                                title.Height,
                                TitleDisplayAspect(title, streamAspect),
                                {options.CropTop, options.CropBottom, options.CropLeft, options.CropRight}};
    const int height = source.Height - source.Crop.Top - source.Crop.Bottom;
    const double aspect = source.AreaAspect();
    // With nothing left of the height, or no known aspect, FrameSize and FrameAspectRatio keep
    // their defaults.
    if (height <= 0 || aspect <= 0) return;
    // For example, a cropped height of 480 at 16:9 gives 480 × 1.778 = 853.3, which becomes 854,
    // so "854x480" with an aspect of "854:480". The width is never below 2.
    const int width = std::max(2, even(height * aspect));
    options.FrameSize = std::to_string(width) + "x" + std::to_string(height);
    options.FrameAspectRatio = std::to_string(width) + ":" + std::to_string(height);
}
