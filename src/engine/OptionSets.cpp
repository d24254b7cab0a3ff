/*
 * Keeps scratch option holders, one codec context per media type plus a format context and a
 * scaler context, on which loose options are stored by name before the real contexts exist.
 * CreateOptionSets allocates the holders without a codec. SetDefaultOption puts a value on the
 * first holder that knows the name and records the name. ApplyOptions later copies each recorded
 * name from a holder onto a real context. FreeOptionSets releases the holders and forgets them.
 */
#include "OptionSets.h"

#include "FFmpegApi.h"
#include "FFmpegLogger.h"
#include "FFmpegUtils.h"

// Indexed by AVMediaType value. Data and attachment carry 0, which asks av_opt_find for no flags,
// so every option matches them.
const int MediaTypeOptionFlags[OptionMediaTypeCount] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0,
                                                        AV_OPT_FLAG_SUBTITLE_PARAM, 0};

namespace {

// Media type of the contexts tried for "a", "v" and "s" + name.
const struct {
    char Prefix;
    AVMediaType Type;
} prefixedTypes[] = {{'a', AVMEDIA_TYPE_AUDIO}, {'v', AVMEDIA_TYPE_VIDEO}, {'s', AVMEDIA_TYPE_SUBTITLE}};

// A null Option means no holder knew the name; otherwise Result is av_opt_set's return.
struct TFoundOption {
    const AVOption* Option = nullptr;
    int Result = 0;
};

// Sets name on obj when obj knows it (with all of optFlags).
TFoundOption setWhenKnown(void* obj, const char* name, const char* value, int optFlags) {
    // A null holder knows nothing. Search flags 0 keep the lookup to obj's own options and leave
    // out its children's.
    TFoundOption found;
    if (!obj) return found;
    found.Option = ff::av_opt_find(obj, name, nullptr, optFlags, 0);
    if (found.Option) found.Result = ff::av_opt_set(obj, name, value, 0);
    return found;
}

} // namespace

void ClearOptionSets(TOptionSets& sets) {
    sets.Names.clear();
    for (AVCodecContext*& ctx : sets.CodecContexts)
        ctx = nullptr;
    sets.FormatContext = nullptr;
    sets.ScalerHolder = nullptr;
}

void CreateOptionSets(TOptionSets& sets, int scalerFlags) {
    ClearOptionSets(sets);
    for (int type = 0; type < OptionMediaTypeCount; ++type) {
        // Without a codec, the context carries only the generic codec options; codec_type records
        // which media type the context stands for.
        sets.CodecContexts[type] = ff::avcodec_alloc_context3(nullptr);
        if (sets.CodecContexts[type]) sets.CodecContexts[type]->codec_type = static_cast<AVMediaType>(type);
    }
    sets.FormatContext = ff::avformat_alloc_context();
    // Only an option holder: never initialised for scaling.
    sets.ScalerHolder = ff::sws_alloc_context();
    if (sets.ScalerHolder) ff::av_opt_set_int(sets.ScalerHolder, "sws_flags", scalerFlags, 0);
}

void FreeOptionSets(TOptionSets& sets) {
    for (AVCodecContext*& ctx : sets.CodecContexts)
        if (ctx) ff::avcodec_free_context(&ctx);
    if (sets.FormatContext) ff::avformat_free_context(sets.FormatContext);
    if (sets.ScalerHolder) ff::sws_freeContext(sets.ScalerHolder);
    ClearOptionSets(sets);
}

// Every media type whose flags the option carries gets the value on its own context, with the
// option looked up on the video holder. For example, an option flagged only for video is set on
// contexts 0, 2 and 4. The first refused value stops the loop.
bool SetDefaultOption(TOptionSets& sets, const std::string& name, const std::string& value, bool* known) {
    const std::string key = Trim(name);
    const std::string text = Trim(value);
    if (known) *known = false;
    if (key.empty() || text.empty()) return false;

    TFoundOption found;
    for (int type = 0; type < OptionMediaTypeCount; ++type) {
        const AVOption* option =
            ff::av_opt_find(sets.CodecContexts[0], key.c_str(), nullptr, MediaTypeOptionFlags[type], 0);
        if (!option) continue;
        found.Option = option;
        found.Result = ff::av_opt_set(sets.CodecContexts[type], key.c_str(), text.c_str(), 0);
        if (found.Result < 0) break;
    }
    // The format and scaler holders are tried only when no codec holder knew the name.
    if (!found.Option) found = setWhenKnown(sets.FormatContext, key.c_str(), text.c_str(), 0);
    if (!found.Option) found = setWhenKnown(sets.ScalerHolder, key.c_str(), text.c_str(), 0);
    // As a last try, a leading a, v or s is stripped and the rest is looked up on that type's
    // holder: "ab" becomes "b" on the audio context. A one-letter name never reaches this step.
    if (!found.Option && key.size() > 1) {
        for (const auto& p : prefixedTypes) {
            if (key[0] == p.Prefix) {
                found = setWhenKnown(sets.CodecContexts[p.Type], key.c_str() + 1, text.c_str(), 0);
                break;
            }
        }
    }
    if (known) *known = found.Option != nullptr;
    if (found.Option && found.Result < 0) {
        ff::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", text.c_str(),
                   key.c_str());
        return false;
    }
    if (!found.Option) return false;

    // The option's own name is recorded, so "ab" is kept as "b"; a name set twice is recorded
    // twice.
    sets.Names.emplace_back(found.Option->name);
    // A nonzero debug on the video or format holder raises the log level.
    if ((sets.CodecContexts[0] && sets.CodecContexts[0]->debug != 0) ||
        (sets.FormatContext && sets.FormatContext->debug != 0))
        FFLogger()->SetLogLevel(llDebug);
    return true;
}

// Each recorded name is read from holder as text and written to target when its flags contain all
// of flags; flags 0 matches any option. Names that target lacks are skipped silently, other
// refusals are logged, and every value read is freed.
void ApplyOptions(const TOptionSets& sets, void* holder, void* target, int flags) {
    if (!holder || !target) return;
    for (const std::string& name : sets.Names) {
        const AVOption* option = ff::av_opt_find(holder, name.c_str(), nullptr, 0, 0);
        uint8_t* value = nullptr;
        if (!option || ff::av_opt_get(holder, name.c_str(), 0, &value) < 0 || !value) continue;
        if ((option->flags & flags) == flags) {
            const int result = ff::av_opt_set(target, name.c_str(), reinterpret_cast<const char*>(value), 0);
            if (result < 0 && result != AVERROR_OPTION_NOT_FOUND)
                ff::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n",
                           reinterpret_cast<const char*>(value), name.c_str());
        }
        ff::av_free(value);
    }
}
