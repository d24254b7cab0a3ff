#include "SourceFacts.h"

#include "FFmpegApi.h"
#include "FFmpegLogger.h"
#include "FFmpegUtils.h"
#include "SourceRegistry.h"

#include <algorithm>
#include <cstring>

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

} // namespace

int ApplySourceFacts(AVFormatContext* ctx) {
    const TSourceFacts facts = InputSourceFacts(ctx);
    int shown = -1;
    if (facts.ShownSubtitleId != 0) {
        for (unsigned i = 0; i < ctx->nb_streams && shown < 0; ++i)
            if (ctx->streams[i]->id == facts.ShownSubtitleId &&
                ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
                shown = static_cast<int>(i);
        // The demuxer finds streams by their id, so the packets that come later land in this one.
        if (shown < 0) {
            if (AVStream* st = ff::avformat_new_stream(ctx, nullptr)) {
                st->id = facts.ShownSubtitleId;
                st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
                st->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
                st->time_base = AVRational{1, 90000};
                shown = st->index;
            } else {
                logNoMemory();
            }
        }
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
        const std::string text = paletteText(facts.SubpicturePalette);
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            AVCodecParameters* par = ctx->streams[i]->codecpar;
            if (par->codec_id == AV_CODEC_ID_DVD_SUBTITLE) setExtradata(par, text);
        }
    }
    return shown;
}
