/*
 * Resolves a codec name to an encoder or decoder for a stream kind and returns either the codec or
 * an error text. An encoder name first goes through a small fallback table when its encoder is
 * missing or is experimental under the given strictness. The result is then checked for existence,
 * media type and experimental status; a refused experimental codec may come with a suggestion of
 * the library's default non-experimental codec for the same id.
 */
#include "CodecLookup.h"

#include "FFmpegApi.h"
#include "FFmpegLogger.h"
#include "FFmpegUtils.h"

namespace {

// Encoders of the old generation and the encoder of this build that takes their place.
const struct {
    const char* Name;
    const char* Replacement;
} encoderFallbacks[] = {{"libfaac", "aac"}, {"libflac", "flac"}, {"vorbis", "libvorbis"}};

const AVCodec* findByName(const std::string& name, bool encoder) {
    return encoder ? ff::avcodec_find_encoder_by_name(name.c_str())
                   : ff::avcodec_find_decoder_by_name(name.c_str());
}

bool experimental(const AVCodec* codec) {
    return codec && (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL);
}

// The encoder that replaces a missing or experimental one, or none.
const AVCodec* fallbackEncoder(const std::string& name, const AVCodec* found, int strictness) {
    // No fallback is needed when the encoder exists and is either not experimental or allowed by a
    // strictness at or below FF_COMPLIANCE_EXPERIMENTAL.
    if (found && !(experimental(found) && strictness > FF_COMPLIANCE_EXPERIMENTAL)) return nullptr;
    for (const auto& f : encoderFallbacks) {
        if (name != f.Name) continue;
        const AVCodec* replacement = ff::avcodec_find_encoder_by_name(f.Replacement);
        // A replacement that is itself missing or experimental is not taken, so the original
        // result stands and is refused below.
        if (replacement && !experimental(replacement)) return replacement;
    }
    return nullptr;
}

} // namespace

TCodecLookup FindCodec(const std::string& name, AVMediaType type, int strictness, bool encoder) {
    TCodecLookup result;
    if (name.empty()) return result;
    const char* what = encoder ? "encoder" : "decoder";
    const AVCodec* codec = findByName(name, encoder);
    if (encoder) {
        if (const AVCodec* replacement = fallbackEncoder(name, codec, strictness)) {
            FFLogger()->LogFmt(nullptr, llInfo,
                               "Encoder '%s' is not usable in this build, using '%s' instead", name.c_str(),
                               replacement->name);
            codec = replacement;
        }
    }
    if (!codec) {
        result.ErrorText = FormatText("Unknown %s '%s'", what, name.c_str());
        return result;
    }
    if (codec->type != type) {
        result.ErrorText = FormatText("Invalid %s type '%s'", what, name.c_str());
        return result;
    }
    if (experimental(codec) && strictness > FF_COMPLIANCE_EXPERIMENTAL) {
        result.ErrorText =
            FormatText("%s '%s' is experimental and might produce bad results.\r\nAdd '-strict "
                       "experimental' if you want to use it.",
                       what, codec->name);
        // The default codec for the same id may be this very codec, in which case it is
        // experimental and no suggestion is added.
        const AVCodec* other =
            encoder ? ff::avcodec_find_encoder(codec->id) : ff::avcodec_find_decoder(codec->id);
        if (other && !experimental(other))
            result.ErrorText += FormatText("\r\nOr use the non experimental %s '%s'.", what, other->name);
        return result;
    }
    result.Codec = codec;
    return result;
}
