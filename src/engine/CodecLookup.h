// Finding an encoder or decoder by name for a stream kind, with the texts of a refused name.
#pragma once

#include "FFmpegApi.h"

#include <string>

struct TCodecLookup {
    const AVCodec* Codec = nullptr; // none when no name was given
    std::string ErrorText;          // set when the name is refused
    bool Ok() const { return ErrorText.empty(); }
};

// An empty name finds nothing and succeeds. Encoder names this build lacks or marks experimental fall
// back to an equivalent encoder ("libfaac" -> "aac", "libflac" -> "flac", "vorbis" -> "libvorbis"),
// logged as information.
TCodecLookup FindCodec(const std::string& name, AVMediaType type, int strictness, bool encoder);
