#include "OutputCheck.h"

#include "AVProbe.h"
#include "FFmpegApi.h"
#include "FFmpegException.h"
#include "FFmpegHolders.h"
#include "FFmpegUtils.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Where the packets of one stream lie, in microseconds.
struct TExtent {
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    int64_t Start = std::numeric_limits<int64_t>::max();
    int64_t End = std::numeric_limits<int64_t>::min();
    int64_t Packets = 0;
    AVRational Rate{0, 1};       // pictures per second as the container states it
    std::vector<int64_t> Starts; // of the pictures
    int64_t Covered = 0;         // the time the pictures cover (see coveredTime)
    bool Timed() const { return End >= Start; }
};

// How long the pictures cover: each lasts until the next one, a hole between them counting as two
// pictures of the usual spacing. Film pictures that repeat a field (3:2 pulldown) last 1.25 pictures of
// the rate the container states; a count of pictures at that rate would call such a copy short.
int64_t coveredTime(TExtent& e) {
    if (e.Starts.size() < 2) return e.End - e.Start;
    std::sort(e.Starts.begin(), e.Starts.end());
    std::vector<int64_t> spacing;
    spacing.reserve(e.Starts.size() - 1);
    for (size_t i = 1; i < e.Starts.size(); ++i)
        spacing.push_back(e.Starts[i] - e.Starts[i - 1]);
    std::vector<int64_t> sorted = spacing;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int64_t hole = 2 * std::max<int64_t>(sorted[sorted.size() / 2], 1);
    int64_t covered = e.End - e.Starts.back();
    for (int64_t s : spacing)
        covered += std::min(s, hole);
    return covered;
}

std::vector<TExtent> readExtents(AVFormatContext* ctx) {
    std::vector<TExtent> extents(ctx->nb_streams);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const bool picture = st->disposition & AV_DISPOSITION_ATTACHED_PIC; // a cover, no part of the time
        extents[i].Type = picture ? AVMEDIA_TYPE_ATTACHMENT : st->codecpar->codec_type;
        extents[i].Rate =
            st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    }
    TPacketPtr packet(ff::av_packet_alloc());
    if (!packet) throw FFmpegException("av_mallocz fail");
    while (ff::av_read_frame(ctx, packet.get()) >= 0) {
        const AVPacket& p = *packet;
        if (p.stream_index >= 0 && static_cast<unsigned>(p.stream_index) < ctx->nb_streams) {
            TExtent& extent = extents[p.stream_index];
            const AVRational tb = ctx->streams[p.stream_index]->time_base;
            const int64_t at = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
            ++extent.Packets;
            if (at != AV_NOPTS_VALUE && tb.den > 0) {
                const int64_t start = ff::av_rescale_q(at, tb, AV_TIME_BASE_Q);
                // A picture without a duration (some containers store none) lasts one picture of the rate.
                int64_t end = ff::av_rescale_q(at + std::max<int64_t>(p.duration, 0), tb, AV_TIME_BASE_Q);
                if (p.duration <= 0 && extent.Type == AVMEDIA_TYPE_VIDEO && extent.Rate.num > 0 &&
                    extent.Rate.den > 0)
                    end = start + ff::av_rescale_q(1, av_inv_q(extent.Rate), AV_TIME_BASE_Q);
                extent.Start = std::min(extent.Start, start);
                extent.End = std::max(extent.End, end);
                if (extent.Type == AVMEDIA_TYPE_VIDEO) extent.Starts.push_back(start);
            }
        }
        ff::av_packet_unref(packet.get());
    }
    return extents;
}

// The stream of the kind with the most packets; nullptr when none has any.
const TExtent* mainExtent(const std::vector<TExtent>& extents, AVMediaType type) {
    const TExtent* best = nullptr;
    for (const TExtent& e : extents)
        if (e.Type == type && e.Packets > 0 && (!best || e.Packets > best->Packets)) best = &e;
    return best;
}

int countOf(const std::vector<TExtent>& extents, AVMediaType type, bool withPackets) {
    return static_cast<int>(std::count_if(extents.begin(), extents.end(), [&](const TExtent& e) {
        return e.Type == type && (!withPackets || e.Packets > 0);
    }));
}

std::string secondsApart(int64_t microseconds) {
    return UserFormatText("%.1f s", std::fabs(static_cast<double>(microseconds)) / AV_TIME_BASE);
}

std::string extentText(const char* what, const TExtent& e, int64_t origin) {
    if (!e.Timed()) return FormatText("%s without times (%" PRId64 " packets)", what, e.Packets);
    std::string text = std::string(what) + " " + ClockTenthsText(e.Start - origin) + " to " +
                       ClockTenthsText(e.End - origin);
    if (e.Type == AVMEDIA_TYPE_VIDEO)
        text += e.Rate.num > 0 && e.Rate.den > 0
                    ? UserFormatText(" (%" PRId64 " at %.2f/s)", e.Packets, av_q2d(e.Rate))
                    : FormatText(" (%" PRId64 ")", e.Packets);
    return text;
}

} // namespace

std::string ClockText(int64_t microseconds) {
    const int64_t seconds =
        std::llround(static_cast<double>(std::max<int64_t>(microseconds, 0)) / AV_TIME_BASE);
    return FormatText("%" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
}

std::string ClockTenthsText(int64_t microseconds) {
    const int64_t tenths = std::llround(static_cast<double>(std::max<int64_t>(microseconds, 0)) / 100000);
    const int64_t seconds = tenths / 10;
    return FormatText("%" PRId64 ":%02" PRId64 ":%02" PRId64 ".%" PRId64, seconds / 3600, seconds / 60 % 60,
                      seconds % 60, tenths % 10);
}

TOutputCheckResult CheckOutputFile(const std::string& fileName, const TOutputRequest& request) {
    TOutputCheckResult result;
    TAVProbe probe;
    if (!probe.LoadFile(fileName)) {
        result.Shortfall = "the output cannot be read";
        result.Text = result.Shortfall + ": " + probe.LastErrorText();
        return result;
    }
    std::vector<TExtent> extents = readExtents(probe.FormatContext());
    for (TExtent& e : extents)
        if (e.Type == AVMEDIA_TYPE_VIDEO && e.Timed()) e.Covered = coveredTime(e);
    const TExtent* video = mainExtent(extents, AVMEDIA_TYPE_VIDEO);
    const TExtent* audio = mainExtent(extents, AVMEDIA_TYPE_AUDIO);
    const bool wantVideo = request.VideoStreams > 0;
    const bool wantAudio = request.AudioStreams > 0;

    // Times are told from where the output begins.
    int64_t origin = std::numeric_limits<int64_t>::max();
    for (const TExtent* e : {video, audio})
        if (e && e->Timed()) origin = std::min(origin, e->Start);
    if (origin == std::numeric_limits<int64_t>::max()) origin = 0;
    if (video) result.Measured = extentText("pictures", *video, origin);
    if (audio) result.Measured += (result.Measured.empty() ? "" : "; ") + extentText("sound", *audio, origin);

    const std::string source = request.FromDisc ? "the disc" : "the input";
    // The first finding is the short form; findings that explain it follow.
    std::vector<std::string> findings;

    // Long enough: each of sound and pictures reaches to the asked length, and the pictures are as many as
    // their rate gives for it.
    if (request.Duration > 0) {
        const int64_t tolerance =
            std::max<int64_t>(ShortTolerance, static_cast<int64_t>(ShortToleranceShare * request.Duration));
        // How much was converted: as far as the pictures go, or the sound when only that falls short.
        int64_t converted = request.Duration;
        std::vector<std::string> why;
        if (wantVideo && video && video->Timed()) {
            const int64_t end = video->End - origin;
            const int64_t covered = std::min(end, video->Covered);
            if (covered < request.Duration - tolerance) {
                converted = covered;
                why.push_back(end < request.Duration - tolerance
                                  ? source + " gave no pictures after " + ClockTenthsText(request.Start + end)
                                  : source + " gave pictures for " + ClockText(covered) + " of it");
            }
        }
        if (wantAudio && audio && audio->Timed()) {
            const int64_t end = audio->End - origin;
            if (end < request.Duration - tolerance) {
                if (why.empty()) converted = end;
                why.push_back(source + " gave no sound after " + ClockTenthsText(request.Start + end));
            }
        }
        if (!why.empty()) {
            findings.push_back("converted " + ClockText(converted) + " of " + ClockText(request.Duration));
            findings.insert(findings.end(), why.begin(), why.end());
        }
    }
    const bool shortOutput = !findings.empty();

    // Every stream asked for is there; sound and pictures have packets.
    const struct {
        int Asked;
        AVMediaType Type;
        bool WithPackets;
        const char* Name;
    } kinds[] = {{request.VideoStreams, AVMEDIA_TYPE_VIDEO, true, "video"},
                 {request.AudioStreams, AVMEDIA_TYPE_AUDIO, true, "audio"},
                 {request.SubtitleStreams, AVMEDIA_TYPE_SUBTITLE, false, "subtitle"}};
    for (const auto& kind : kinds) {
        const int there = countOf(extents, kind.Type, kind.WithPackets);
        if (there < kind.Asked)
            findings.push_back(there == 0 ? FormatText("the output has no %s", kind.Name)
                                          : FormatText("the output has %d of the %d %s streams asked for",
                                                       there, kind.Asked, kind.Name));
    }

    // Sound and pictures start and end together.
    if (request.Together && wantVideo && wantAudio && video && audio && video->Timed() && audio->Timed()) {
        const int64_t startGap = audio->Start - video->Start;
        const int64_t endGap = audio->End - video->End;
        if (std::llabs(startGap) > SyncTolerance)
            findings.push_back("the sound starts " + secondsApart(startGap) +
                               (startGap > 0 ? " after" : " before") + " the pictures");
        // An output found short ends where the source gave out; where its sound ends says nothing more.
        // One that ends apart because the source gave out of one before the asked end says so.
        const bool soundFirst = endGap < 0;
        const int64_t firstEnd = (soundFirst ? audio->End : video->End) - origin;
        if (std::llabs(endGap) > SyncTolerance && !shortOutput) {
            if (request.Duration > 0 && firstEnd < request.Duration - SyncTolerance) {
                findings.insert(findings.begin(),
                                {"converted " + ClockText(firstEnd) + " of " + ClockText(request.Duration),
                                 source + " gave no " + (soundFirst ? "sound" : "pictures") + " after " +
                                     ClockTenthsText(request.Start + firstEnd)});
            } else {
                findings.push_back("the sound ends " + secondsApart(endGap) +
                                   (endGap > 0 ? " after" : " before") + " the pictures");
            }
        }
    }

    result.Passed = findings.empty();
    if (result.Passed) return result;
    result.Shortfall = findings.front();
    result.Text = findings.front();
    for (size_t i = 1; i < findings.size(); ++i)
        result.Text += "; " + findings[i];
    return result;
}
