/*
 * Turns a DVD title's tables and the streams the plug-in serves into the TSourceFacts the engine
 * reads. DvdSourceFacts copies the shown subtitle, the palette and the picture size, then builds
 * each stream through describe. describe finds the id in the title's audio or subtitle table and
 * adds labels from the contents table. Chapter starts and a duration are filled only for titles
 * with several chapters.
 */
#include "DvdSourceFacts.h"

#include "DVDPlugIn.h"
#include "DvdStreamNames.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int64_t microsecondsPerMillisecond = 1000;

// The meaning of a stream's content code (the attribute's code extension) for a player.
struct TContent {
    bool Subtitle;
    int32_t Code;
    const char* Title;
    bool Comment;
    bool VisualImpaired;
    bool HearingImpaired;
};
constexpr TContent contents[] = {
    {false, 2, "Audio description", false, true, false}, {false, 3, "Commentary", true, false, false},
    {false, 4, "Commentary", true, false, false},        {true, 5, "Captions", false, false, true},
    {true, 6, "Captions", false, false, true},           {true, 7, "Captions", false, false, true},
    {true, 13, "Commentary", true, false, false},        {true, 14, "Commentary", true, false, false},
    {true, 15, "Commentary", true, false, false},
};

// strnlen bounds the read because a full-length field need not end in a terminator; a known
// two-letter code becomes its three-letter form.
std::string languageOf(const char (&language)[DvdLanguageSize]) {
    return DvdLanguageCode3(std::string(language, strnlen(language, DvdLanguageSize)));
}

// The stream of the title with the id, with its content code; false when the title lacks it.
bool describe(const TDvdTitleInfo& title, int32_t id, int32_t content, TSourceStream& stream) {
    stream = TSourceStream();
    stream.Id = DvdDemuxerStreamId(id);
    bool found = false;
    // Counts are clamped to the array sizes, so negative or oversized counts from the plug-in stay
    // in bounds. Audio is searched before subtitles, and the first hit ends both loops.
    for (int i = 0; i < std::clamp<int>(title.AudioCount, 0, DvdMaxAudio) && !found; ++i)
        if (title.Audio[i].StreamId == id) {
            stream.Language = languageOf(title.Audio[i].Language);
            found = true;
        }
    for (int i = 0; i < std::clamp<int>(title.SubtitleCount, 0, DvdMaxSubtitles) && !found; ++i)
        if (title.Subtitles[i].StreamId == id) {
            stream.Subtitle = true;
            stream.Language = languageOf(title.Subtitles[i].Language);
            stream.Forced = title.Subtitles[i].Forced != 0;
            found = true;
        }
    for (const TContent& c : contents)
        if (found && c.Subtitle == stream.Subtitle && c.Code == content) {
            stream.Title = c.Title;
            stream.Comment = c.Comment;
            stream.VisualImpaired = c.VisualImpaired;
            stream.HearingImpaired = c.HearingImpaired;
        }
    return found;
}

} // namespace

TSourceFacts DvdSourceFacts(const TDvdTitleInfo& title, const TDvdParam& served,
                            const TDvdSourceStreams* streams) {
    TSourceFacts facts;
    facts.ShownSubtitleId = served.SubtitleStreamId;
    if (title.SubtitleCount > 0)
        facts.SubpicturePalette.assign(std::begin(title.SubpicturePalette),
                                       std::end(title.SubpicturePalette));
    facts.PictureWidth = title.Width;
    facts.PictureHeight = title.Height;

    TSourceStream stream;
    if (streams) {
        for (int i = 0; i < std::clamp<int>(streams->Count, 0, DvdMaxKeptStreams); ++i)
            if (describe(title, streams->Streams[i].StreamId, streams->Streams[i].Content, stream))
                facts.Streams.push_back(stream);
    } else {
        // Without a list, only the served audio and subtitle are described. Id 0 means none and is
        // skipped, and content code 0 has no row, so no labels are added.
        for (const int32_t id : {served.AudioStreamId, served.SubtitleStreamId})
            if (id != 0 && describe(title, id, 0, stream)) facts.Streams.push_back(stream);
    }

    const int chapters = std::min<int>(title.ChapterCount, DvdMaxChapterStarts);
    // Chapter starts arrive in milliseconds: a start of 90000 becomes 90000000 microseconds. The
    // duration here is truncated, not rounded.
    if (chapters > 1 && title.Seconds > 0) {
        for (int i = 0; i < chapters; ++i)
            facts.ChapterStarts.push_back(int64_t{title.ChapterStarts[i]} * microsecondsPerMillisecond);
        facts.Duration = static_cast<int64_t>(title.Seconds * 1e6);
    }
    return facts;
}
