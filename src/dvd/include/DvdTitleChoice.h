// The title, audio and subtitle a command line names for an "opendvd:" input
// (-dvd_title N -dvd_audio ID -dvd_subtitle ID), checked against the disc and handed to the plug-in.
#pragma once

#include "DvdRecords.h"

#include <cstdint>
#include <string>

struct TDvdTitleChoice {
    // Texts as given; empty when not given. Title numbers count from 1 (title 1 when not given);
    // stream ids are decimal or 0x-prefixed hexadecimal.
    std::string Title;
    std::string Audio;    // not given: the title's first audio stream
    std::string Subtitle; // not given: the title's default subtitle
};

// The subtitle a title starts with for the chosen audio stream: a stream that the disc marks as forced
// subtitles in the audio's language, else none (0).
int32_t DefaultSubtitleStreamId(const TDvdTitleInfo& title, int32_t audioStreamId);

// A whole decimal or 0x-prefixed hexadecimal number from 0 to INT32_MAX.
bool ParseDvdNumber(const std::string& text, int32_t& value);
// A stream id as the titles are listed: 0x and two or more hexadecimal digits (0x80).
std::string DvdStreamIdText(int32_t id);

// Reads the disc's titles, checks the choice and passes it to SetDvdParam. The plug-in must be loaded.
// False with a text in error when the disc, the title or a stream id is not there.
bool ApplyDvdTitleChoice(const std::string& root, const TDvdTitleChoice& choice, std::string& error);
