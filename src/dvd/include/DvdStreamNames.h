// A disc's streams as people read them: language name, format and channels, then the stream id, for
// example "English — AC-3 2.0 (0x80)" and "Deutsch (0x21)". Used by every front end that lists streams.
#pragma once

#include "DvdRecords.h"

#include <string>

// The language's own name for a two-letter code ("Français" for "fr"); an unknown code is shown as
// it is, a missing one as "Unknown".
std::string DvdLanguageName(const std::string& code);
// The three-letter code (ISO 639-2) of a two-letter one, as media files tag their tracks ("eng" for
// "en"); a code the table lacks is given back as it is.
std::string DvdLanguageCode3(const std::string& code);
// "5.1" for 6 channels, "2.0" for 2; empty when the count is unknown.
std::string DvdChannelsText(int32_t channels);
std::string DvdAudioText(const TDvdAudioInfo& audio);
std::string DvdSubtitleText(const TDvdSubtitleInfo& subtitle);
// The text of the subtitle choice that means no subtitle.
constexpr const char* DvdNoSubtitleText = "None";
// The streams a title is converted with: "English — AC-3 2.0 (0x80), subtitle Deutsch (0x21)", or
// "..., no subtitle"; "no audio" when the title lacks the audio stream.
std::string DvdChosenStreamsText(const TDvdTitleInfo& title, int32_t audioStreamId, int32_t subtitleStreamId);
