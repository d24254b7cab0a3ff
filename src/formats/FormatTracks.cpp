/*
 * Decides which of a DVD title's audio and subtitle streams a job writes and turns that decision
 * into output tracks. FormatTrackRule looks up what a format code can hold; PlanTracks combines
 * that rule with a row's choices into a TTrackPlan and records in Notes each stream it drops;
 * AssembleTracks then reads the plan and the title to fill options.Tracks. PlanTracks must run
 * first, and for formats outside the archive group AssembleTracks copies the audio settings
 * already in options.
 */
#include "FormatTracks.h"

#include "DVDPlugIn.h"
#include "DvdTitleChoice.h"
#include "FormatCatalogue.h"
#include "FormatProfile.h"
#include "IniFile.h"
#include "NumberText.h"

#include <algorithm>

namespace {

struct TTrackRule {
    int Code;
    TFormatTracks Tracks;
};
// Codes not listed get the all-false rule: one audio track, no subtitle tracks, only the chosen
// streams. Only 304 copies the pictures.
constexpr TTrackRule trackRules[] = {
    {102, {true, false, false, false}}, {103, {true, false, false, false}}, {300, {true, true, true, false}},
    {301, {true, true, true, false}},   {302, {true, true, true, false}},   {303, {true, false, true, false}},
    {304, {true, true, true, true}},
};

bool contains(const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The title's streams of the kind in its order: those chosen, or all of them.
template <class TInfo>
std::vector<int32_t> chosenStreams(const TInfo* streams, int count,
                                   const std::optional<std::vector<int32_t>>& chosen) {
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i)
        if (!chosen || contains(*chosen, streams[i].StreamId)) ids.push_back(streams[i].StreamId);
    return ids;
}

std::string idList(const std::vector<int32_t>& ids) {
    std::string text;
    for (const int32_t id : ids)
        text += (text.empty() ? "" : ", ") + DvdStreamIdText(id);
    return text;
}

// A "para" value of the format's settings as a positive whole number, or -1 ("as source", or not one).
int32_t positiveSetting(const TIniFile& settings, const TIniFile& profile, int code, const char* key,
                        double scale = 1.0) {
    // The default "as source" is not a number and gives -1, as do zero, negatives and values above
    // 2e9 after scaling, which keeps the result within int32_t. Example: "192" with scale 1000
    // gives 192000.
    const auto value = NumberOf(UserFormatValue(settings, profile, code, key, "as source"));
    if (!value || *value <= 0 || *value * scale > 2e9) return -1;
    return static_cast<int32_t>(RoundHalfEven(*value * scale));
}

} // namespace

TFormatTracks FormatTrackRule(int code) {
    for (const TTrackRule& rule : trackRules)
        if (rule.Code == code) return rule.Tracks;
    return {};
}

TTrackPlan PlanTracks(int code, const TDvdTitleInfo& title, const TTrackChoice& choice) {
    const TFormatTracks rule = FormatTrackRule(code);
    const std::string format = FormatCodeCaption(code);
    // Clamped so the loops never read past the title's fixed arrays or run on a negative count.
    const int audioCount = std::clamp<int>(title.AudioCount, 0, DvdMaxAudio);
    const int subtitleCount = std::clamp<int>(title.SubtitleCount, 0, DvdMaxSubtitles);
    TTrackPlan plan;

    std::optional<std::vector<int32_t>> audio = choice.Audio;
    // With no choice and no all-by-default rule only the chosen audio is asked for; if that id is
    // not in the title, the plan has no audio.
    if (!audio && !rule.AllByDefault) audio = std::vector<int32_t>{choice.AudioStreamId};
    plan.Audio = chosenStreams(title.Audio, audioCount, audio);
    if (!rule.SeveralAudio && plan.Audio.size() > 1) {
        // The chosen audio is kept when it is among the tracks, else the first in title order; the
        // rest are named in the note.
        const int32_t kept =
            contains(plan.Audio, choice.AudioStreamId) ? choice.AudioStreamId : plan.Audio.front();
        std::vector<int32_t> left;
        for (const int32_t id : plan.Audio)
            if (id != kept) left.push_back(id);
        plan.Notes.push_back(format + " holds one audio track: " + idList(left) + " left out");
        plan.Audio = {kept};
    }
    // Example: tracks 1 and 3 with chosen audio 2 give default 1; with no tracks at all the chosen
    // id is kept.
    plan.DefaultAudio = contains(plan.Audio, choice.AudioStreamId) || plan.Audio.empty()
                            ? choice.AudioStreamId
                            : plan.Audio.front();

    if (rule.SoftSubtitles) {
        std::optional<std::vector<int32_t>> subtitles = choice.Subtitles;
        if (!subtitles && !rule.AllByDefault) subtitles = std::vector<int32_t>{};
        plan.Subtitles = chosenStreams(title.Subtitles, subtitleCount, subtitles);
        // Burning removes the chosen subtitle from the tracks, so the test below then sends it to
        // BurnedSubtitle.
        if (choice.BurnSubtitle) std::erase(plan.Subtitles, choice.SubtitleStreamId);
        // A chosen subtitle that is not among the tracks is burned instead; with none chosen this
        // sets BurnedSubtitle to 0.
        if (choice.SubtitleStreamId != 0 && contains(plan.Subtitles, choice.SubtitleStreamId))
            plan.DefaultSubtitle = choice.SubtitleStreamId;
        else
            plan.BurnedSubtitle = choice.SubtitleStreamId;
    } else {
        // Without subtitle tracks the chosen subtitle is always burned; the other asked streams
        // only feed the note.
        plan.BurnedSubtitle = choice.SubtitleStreamId;
        const std::optional<std::vector<int32_t>> asked = choice.Subtitles ? choice.Subtitles
                                                          : rule.AllByDefault
                                                              ? std::nullopt
                                                              : std::optional(std::vector<int32_t>{});
        std::vector<int32_t> left;
        for (const int32_t id : chosenStreams(title.Subtitles, subtitleCount, asked))
            if (id != plan.BurnedSubtitle) left.push_back(id);
        if (!left.empty())
            plan.Notes.push_back(format + " holds no DVD subtitles: " + idList(left) + " left out" +
                                 (plan.BurnedSubtitle ? ", " + DvdStreamIdText(plan.BurnedSubtitle) +
                                                            " drawn into the pictures"
                                                      : std::string()));
    }
    // Runs after both branches, so it also cancels a burn asked for through BurnSubtitle.
    if (rule.CopiesVideo && plan.BurnedSubtitle != 0) {
        plan.Notes.push_back(format + " copies the pictures: subtitle " +
                             DvdStreamIdText(plan.BurnedSubtitle) +
                             " cannot be drawn into them and is left out");
        plan.BurnedSubtitle = 0;
    }
    // Archive formats always write separate tracks; the others only when one audio stream and no
    // subtitle track are not enough.
    plan.Tracks = IsArchiveFormatCode(code) || plan.Audio.size() > 1 || !plan.Subtitles.empty();
    return plan;
}

void AssembleTracks(int code, const TTrackPlan& plan, const TDvdTitleInfo& title, TOutputOptions& options,
                    const TIniFile& profile, const TIniFile& settings) {
    // Cleared first, so a plan without Tracks leaves no tracks from an earlier call.
    options.Tracks.clear();
    if (!plan.Tracks) return;
    const bool archive = IsArchiveFormatCode(code);
    // Archive formats take their own audio encoder setting, defaulting to "copy"; the others reuse
    // the codec already in options.
    const std::string encoder =
        archive ? UserFormatValue(settings, profile, code, "paraAudioEncoder", "copy") : options.AudioCodec;
    // Iterating the title keeps the tracks in title order; DisableAudio drops every audio track
    // but leaves subtitles.
    for (int i = 0; i < std::clamp<int>(title.AudioCount, 0, DvdMaxAudio); ++i) {
        const TDvdAudioInfo& stream = title.Audio[i];
        if (!contains(plan.Audio, stream.StreamId) || options.DisableAudio) continue;
        TOutputTrack track;
        // Audio ids go through DvdDemuxerStreamId, while the subtitle ids below are used as given.
        track.InputStreamId = DvdDemuxerStreamId(stream.StreamId);
        track.Default = stream.StreamId == plan.DefaultAudio;
        if (archive && encoder == "copy") {
            // LPCM sources get "flac" instead of "copy".
            track.Codec = stream.Format == dfLPCM ? "flac" : "copy";
        } else if (archive) {
            track.Codec = encoder;
            // Each value is -1 when its setting is "as source" or not a positive number.
            track.Channels = positiveSetting(settings, profile, code, "paraChannel");
            track.SampleRate = positiveSetting(settings, profile, code, "paraSampleRate");
            track.Bitrate = positiveSetting(settings, profile, code, "paraAudioBitRate", 1000.0);
        } else {
            track.Codec = options.AudioCodec;
            track.Channels = options.AudioChannels;
            track.SampleRate = options.AudioSampleRate;
            track.Bitrate = options.AudioBitrate;
        }
        options.Tracks.push_back(track);
    }
    for (int i = 0; i < std::clamp<int>(title.SubtitleCount, 0, DvdMaxSubtitles); ++i) {
        const int32_t id = title.Subtitles[i].StreamId;
        if (!contains(plan.Subtitles, id)) continue;
        TOutputTrack track;
        track.InputStreamId = id;
        track.Subtitle = true;
        track.Codec = "copy";
        track.Default = id == plan.DefaultSubtitle;
        track.SplitForced = true;
        options.Tracks.push_back(track);
    }
}
