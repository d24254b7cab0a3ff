#include "SourceFacts.h"

#include "FFmpegApi.h"
#include "FFmpegLogger.h"
#include "FFmpegUtils.h"
#include "SourceRegistry.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A disc colour (0x00YYCrCb, studio-range BT.601) as 0xRRGGBB.
uint32_t discColourToRgb(uint32_t colour) {
    const double y = 1.164383 * (static_cast<int>((colour >> 16) & 0xFF) - 16);
    const int cr = static_cast<int>((colour >> 8) & 0xFF) - 128;
    const int cb = static_cast<int>(colour & 0xFF) - 128;
    auto channel = [](double value) {
        return static_cast<uint32_t>(std::clamp(static_cast<int>(value + 0.5), 0, 255));
    };
    return channel(y + 1.596027 * cr) << 16 | channel(y - 0.812968 * cr - 0.391762 * cb) << 8 |
           channel(y + 2.017232 * cb);
}

// The palette in the form the DVD subtitle decoder reads from its extradata.
std::string paletteText(const std::vector<uint32_t>& palette) {
    std::string text = "palette:";
    for (size_t i = 0; i < palette.size(); ++i)
        text += FormatText("%s %06x", i ? "," : "", discColourToRgb(palette[i]));
    return text + "\n";
}

void logNoMemory() {
    FFLogger()->Log(nullptr, llError, "av_mallocz fail");
}

void setExtradata(AVCodecParameters* par, const std::string& text) {
    auto* data = static_cast<uint8_t*>(ff::av_mallocz(text.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!data) return logNoMemory();
    std::memcpy(data, text.data(), text.size());
    ff::av_freep(&par->extradata);
    par->extradata = data;
    par->extradata_size = static_cast<int>(text.size());
}

AVStream* streamWithId(AVFormatContext* ctx, int id, AVMediaType type) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->id == id && ctx->streams[i]->codecpar->codec_type == type)
            return ctx->streams[i];
    return nullptr;
}

// The subtitle stream with the id; made when probing did not meet it yet (its first subpicture may come
// late): the demuxer finds streams by their id, so the packets that come later land in this one.
AVStream* subtitleStream(AVFormatContext* ctx, int id) {
    if (AVStream* st = streamWithId(ctx, id, AVMEDIA_TYPE_SUBTITLE)) return st;
    AVStream* st = ff::avformat_new_stream(ctx, nullptr);
    if (!st) {
        logNoMemory();
        return nullptr;
    }
    st->id = id;
    st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    st->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
    st->time_base = AVRational{1, 90000};
    return st;
}

void describeStream(AVStream* st, const TSourceStream& stream) {
    if (!stream.Language.empty())
        ff::av_dict_set(&st->metadata, "language", stream.Language.c_str(), AV_DICT_DONT_OVERWRITE);
    if (!stream.Title.empty())
        ff::av_dict_set(&st->metadata, "title", stream.Title.c_str(), AV_DICT_DONT_OVERWRITE);
    if (stream.Comment) st->disposition |= AV_DISPOSITION_COMMENT;
    if (stream.VisualImpaired) st->disposition |= AV_DISPOSITION_VISUAL_IMPAIRED;
    if (stream.HearingImpaired) st->disposition |= AV_DISPOSITION_HEARING_IMPAIRED;
    if (stream.Forced) st->disposition |= AV_DISPOSITION_FORCED;
}

// Where the source's time 0 lies on the input's clock (microseconds): where the input starts, which is
// where a conversion's output starts.
int64_t sourceStart(const AVFormatContext* ctx) {
    return ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
}

// The source's chapters, when the input has none of its own; starts that do not follow each other
// within the length are left out.
void addChapters(AVFormatContext* ctx, const TSourceFacts& facts) {
    if (ctx->nb_chapters > 0 || facts.ChapterStarts.empty() || facts.Duration <= 0) return;
    const int64_t origin = sourceStart(ctx);
    std::vector<int64_t> starts;
    for (const int64_t start : facts.ChapterStarts)
        if (start >= 0 && start < facts.Duration && (starts.empty() || start > starts.back()))
            starts.push_back(start);
    for (size_t c = 0; c < starts.size(); ++c) {
        auto* chapter = static_cast<AVChapter*>(ff::av_mallocz(sizeof(AVChapter)));
        if (!chapter) return logNoMemory();
        chapter->id = static_cast<int64_t>(c + 1);
        chapter->time_base = AV_TIME_BASE_Q;
        chapter->start = origin + starts[c];
        chapter->end = origin + (c + 1 < starts.size() ? starts[c + 1] : facts.Duration);
        // Named as players list them; an MP4's chapter track is left out when every name is empty.
        ff::av_dict_set(&chapter->metadata, "title", ("Chapter " + std::to_string(c + 1)).c_str(), 0);
        int count = static_cast<int>(ctx->nb_chapters);
        ff::av_dynarray_add(&ctx->chapters, &count, chapter);
        if (!ctx->chapters) {
            ff::av_dict_free(&chapter->metadata);
            ff::av_free(chapter);
            ctx->nb_chapters = 0;
            return logNoMemory();
        }
        ctx->nb_chapters = static_cast<unsigned>(count);
    }
}

} // namespace

int ApplySourceFacts(AVFormatContext* ctx) {
    const TSourceFacts facts = InputSourceFacts(ctx);
    int shown = -1;
    if (facts.ShownSubtitleId != 0)
        if (const AVStream* st = subtitleStream(ctx, facts.ShownSubtitleId)) shown = st->index;
    for (const TSourceStream& stream : facts.Streams) {
        AVStream* st = stream.Subtitle ? subtitleStream(ctx, stream.Id)
                                       : streamWithId(ctx, stream.Id, AVMEDIA_TYPE_AUDIO);
        if (st) describeStream(st, stream);
    }
    if (facts.DisplayAspectWidth > 0 && facts.DisplayAspectHeight > 0) {
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            AVStream* st = ctx->streams[i];
            AVCodecParameters* par = st->codecpar;
            if (par->codec_type != AVMEDIA_TYPE_VIDEO || par->width <= 0 || par->height <= 0) continue;
            AVRational sar{0, 1};
            ff::av_reduce(&sar.num, &sar.den, int64_t{facts.DisplayAspectWidth} * par->height,
                          int64_t{facts.DisplayAspectHeight} * par->width, 255);
            par->sample_aspect_ratio = sar;
            st->sample_aspect_ratio = sar;
        }
    }
    if (!facts.SubpicturePalette.empty()) {
        std::string text = paletteText(facts.SubpicturePalette);
        if (facts.PictureWidth > 0 && facts.PictureHeight > 0)
            text += FormatText("size: %dx%d\n", facts.PictureWidth, facts.PictureHeight);
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            AVCodecParameters* par = ctx->streams[i]->codecpar;
            if (par->codec_id == AV_CODEC_ID_DVD_SUBTITLE) setExtradata(par, text);
        }
    }
    addChapters(ctx, facts);
    return shown;
}
