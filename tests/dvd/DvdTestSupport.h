// Helpers of the DVD tests: the discs, outside programs (lsdvd, ffprobe, ffmpeg, the command-line
// front end) and looking into program stream bytes; running programs and ffprobe come from tests/support.
#pragma once

#include "MediaFacts.h"
#include "Programs.h"

#include <cstdint>
#include <string>
#include <vector>

std::string SampleDisc();
std::string TestDisc(const std::string& name);
// The archive disc: one title with three audio languages, two subtitle languages and forced events.
std::string ArchiveDisc();

// What lsdvd reports of a disc.
struct TLsdvdStream {
    int StreamId = 0;
    std::string Language;
    std::string Content; // "Undefined", "Forced", ...
    std::string Format;  // audio: "ac3", "lpcm", "mpeg1", "dts"
    int Channels = 0;    // audio
    int Frequency = 0;   // audio, Hz
};
struct TLsdvdTitle {
    double Seconds = 0;
    int Width = 0;
    int Height = 0;
    int TitleSet = 0;
    std::vector<TLsdvdStream> Audio;
    std::vector<TLsdvdStream> Subtitles;
    std::vector<double> ChapterSeconds;
    std::vector<uint32_t> Palette; // 0x00YYCrCb
};
std::vector<TLsdvdTitle> RunLsdvd(const std::string& disc);

// The stream ids of the packets that are not padding: 0xBD packets by their sub-stream id, others by
// their stream id (0xC0 for MPEG audio, 0xE0 for video).
std::vector<int> KeptStreamIds(const std::vector<uint8_t>& bytes);

// Through ffprobe: "codec,id" per stream, e.g. "ac3,0x81".
std::vector<std::string> ProbeStreams(const std::string& file);
// The frequency of the tone of the file's first audio stream, counted from zero crossings; the first
// and last tenth of a second (an encoder's start and end) are left out.
double ToneFrequency(const std::string& file);
// Through ffprobe: each stream's type ("video", "audio", ...) and duration in seconds, in file order.
struct TProbedStream {
    std::string Type;
    double Seconds = 0;
};
std::vector<TProbedStream> ProbeStreamDurations(const std::string& file);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);
// A folder of its own for one test, emptied first.
std::string TestFolder(const std::string& name);
