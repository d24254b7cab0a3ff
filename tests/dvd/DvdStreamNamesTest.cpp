/*
 * Checks the display text built for DVD audio and subtitle streams, and the default subtitle
 * picked for an audio choice. It uses hand-built stream records instead of a disc.
 */
#include "DvdStreamNames.h"
#include "DvdTitleChoice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a zero-filled audio record; the copy stops one byte short of the language field, so the
// zero fill keeps the field terminated.
TDvdAudioInfo audio(int32_t format, int32_t id, int32_t channels, const char* language) {
    TDvdAudioInfo info{};
    info.Format = format;
    info.StreamId = id;
    info.Channels = channels;
    std::strncpy(info.Language, language, DvdLanguageSize - 1);
    return info;
}

// Builds a subtitle record the same way, always of format dfSUB, with the forced flag stored as 1
// or 0.
TDvdSubtitleInfo subtitle(int32_t id, const char* language, bool forced = false) {
    TDvdSubtitleInfo info{};
    info.Format = dfSUB;
    info.StreamId = id;
    info.Forced = forced ? 1 : 0;
    std::strncpy(info.Language, language, DvdLanguageSize - 1);
    return info;
}

TEST(DvdStreamNamesTest, AudioStreamsShowLanguageFormatChannelsAndId) {
    const struct {
        TDvdAudioInfo Audio;
        const char* Text;
    } cases[] = {
        {audio(dfAC3, 0x80, 2, "en"), "English — AC-3 2.0 (0x80)"},
        {audio(dfMPA, 0xC0, 2, "fr"), "Français — MPEG audio 2.0 (0xC0)"},
        {audio(dfAC3, 0x81, 6, "de"), "Deutsch — AC-3 5.1 (0x81)"},
        {audio(dfDTS, 0x88, 6, "es"), "Español — DTS 5.1 (0x88)"},
        {audio(dfLPCM, 0xA0, 1, "ja"), "日本語 — LPCM 1.0 (0xA0)"},
        {audio(dfLPCM, 0xA1, 8, "it"), "Italiano — LPCM 7.1 (0xA1)"},
        {audio(dfAC3, 0x82, 2, "xx"), "xx — AC-3 2.0 (0x82)"},     // a code the table lacks
        {audio(dfAC3, 0x83, 2, ""), "Unknown — AC-3 2.0 (0x83)"},  // no language on the disc
        {audio(dfAC3, 0x84, 0, "nl"), "Nederlands — AC-3 (0x84)"}, // channels unknown
        {audio(0, 0x85, 0, "sv"), "Svenska (0x85)"},               // nothing known of the format
    };
    // Channel counts become layouts: 1 as 1.0, 2 as 2.0, 6 as 5.1 and 8 as 7.1. A count of 0 drops
    // the layout and a format of 0 drops the format part. An unknown language code is shown as
    // given, and an empty one as Unknown.
    for (const auto& c : cases)
        EXPECT_EQ(DvdAudioText(c.Audio), c.Text);
}

TEST(DvdStreamNamesTest, SubtitlesShowLanguageAndIdAndTheForcedMark) {
    EXPECT_EQ(DvdSubtitleText(subtitle(0x21, "de")), "Deutsch (0x21)");
    EXPECT_EQ(DvdSubtitleText(subtitle(0x20, "de", true)), "Deutsch — forced (0x20)");
    EXPECT_EQ(DvdSubtitleText(subtitle(0x3F, "")), "Unknown (0x3F)");
    EXPECT_EQ(std::string(DvdNoSubtitleText), "None");
}

TEST(DvdStreamNamesTest, TheDefaultSubtitleIsTheForcedOneInTheAudioLanguage) {
    TDvdTitleInfo title{};
    title.AudioCount = 3;
    title.Audio[0] = audio(dfAC3, 0x80, 2, "de");
    title.Audio[1] = audio(dfAC3, 0x81, 2, "en");
    title.Audio[2] = audio(dfAC3, 0x82, 2, "");
    title.SubtitleCount = 3;
    title.Subtitles[0] = subtitle(0x20, "en");
    title.Subtitles[1] = subtitle(0x21, "de", true);
    title.Subtitles[2] = subtitle(0x22, "", true);
    const struct {
        int32_t Audio;
        int32_t Subtitle;
    } cases[] = {{0x80, 0x21}, {0x81, 0}, {0x82, 0}, {0x87, 0}};
    // 0x80 is German and the German subtitle 0x21 is forced, so 0x21 is chosen. English 0x81 gets
    // 0 because its subtitle is not forced. 0x82 has no language and gets 0, even though 0x22 is
    // forced with no language. 0x87 is not in the title and gets 0.
    for (const auto& c : cases)
        EXPECT_EQ(DefaultSubtitleStreamId(title, c.Audio), c.Subtitle) << std::hex << c.Audio;
}

} // namespace
