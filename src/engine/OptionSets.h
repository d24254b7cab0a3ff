// The default option sets: option holders of the codec, format and scaler libraries on which the
// engine's unrecognised options are stored, and from which they are copied onto the real contexts.
#pragma once

#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct SwsContext;

constexpr int OptionMediaTypeCount = 5; // video, audio, data, subtitle, attachment

// AVOption flags that an option must carry to belong to a media type, by media type.
extern const int MediaTypeOptionFlags[OptionMediaTypeCount];

struct TOptionSets {
    std::vector<std::string> Names; // option names set so far, in order
    AVCodecContext* CodecContexts[OptionMediaTypeCount] = {};
    AVFormatContext* FormatContext = nullptr;
    SwsContext* ScalerHolder = nullptr;
};

void CreateOptionSets(TOptionSets& sets, int scalerFlags);
void FreeOptionSets(TOptionSets& sets);
// Forgets everything without freeing.
void ClearOptionSets(TOptionSets& sets);

// The generic option setter: codec contexts by media type, then the format context, then the scaler
// holder, then "a"/"v"/"s" + name on the audio/video/subtitle context. False when the name is unknown,
// the value is refused (logged), or either is empty; known (when given) tells whether the name is known.
bool SetDefaultOption(TOptionSets& sets, const std::string& name, const std::string& value,
                      bool* known = nullptr);

// Copies the values of all names set so far from holder to target (both AVOption-enabled objects),
// each only when the option's flags contain all of the given flags.
void ApplyOptions(const TOptionSets& sets, void* holder, void* target, int flags);
