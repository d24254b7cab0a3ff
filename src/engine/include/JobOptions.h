// The plain records a host fills to describe one input or one output of a conversion job,
// and the reader of their ExtOptions text.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// The no-value timestamp: the smallest int64.
constexpr int64_t NoTimestamp = std::numeric_limits<int64_t>::min();

// Recording timestamp and metadata tags of an output.
struct TStreamInfo {
    double Timestamp = -1.0; // local date-time in days from 1899-12-30; 0 = now; negative = none
    int32_t Year = -1;
    int32_t Track = -1;
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

struct TInputOptions {
    std::string FileName;
    std::string FileFormat;
    int64_t StartTime = NoTimestamp; // microseconds
    int32_t ProgramId = -1;
    std::string ExtOptions;
    int32_t Reserved[2] = {0, 0};
};

// One audio or subtitle stream of an output, taken from the stream of the job's input that has the id
// (the stream id the demuxer gives, for a DVD title the disc's: 0x80 AC-3, 0x20 subpicture ...).
struct TOutputTrack {
    int32_t InputStreamId = 0;
    bool Subtitle = false;
    std::string Codec;       // an encoder name, or "copy"
    int32_t Channels = -1;   // -1: the input stream's
    int32_t SampleRate = -1; // -1: the input stream's
    int32_t Bitrate = -1;    // bit/s; -1: the encoder's choice
    bool Default = false;    // the track a player takes first of its kind
    // A copied subtitle track from a source that can tell its forced subpictures: marked forced when
    // all of them are, and joined by a track of the forced ones alone when only some are.
    bool SplitForced = false;
};

struct TOutputOptions {
    std::string FileName;
    std::string Reserved;
    std::string FileFormat;
    int32_t PacketSize = -1;
    int32_t MuxRate = -1;
    float MuxDelay = -1.0f;
    float MuxPreload = -1.0f;
    std::string AudioCodec;
    std::string AudioPreset;
    bool DisableAudio = false;
    int32_t AudioVolume = -1;
    int32_t AudioChannels = -1;
    int32_t AudioSampleRate = -1;
    int32_t AudioBitrate = -1;
    int32_t AudioBitrateTolerance = -1;
    std::string AudioLanguage;
    int32_t AudioSync = 0;
    std::string AudioTag;
    std::string VideoCodec;
    std::string VideoPreset;
    bool DisableVideo = false;
    std::string FrameRate;
    std::string FrameSize;
    std::string FrameAspectRatio;
    int32_t CropTop = -1;
    int32_t CropBottom = -1;
    int32_t CropLeft = -1;
    int32_t CropRight = -1;
    int32_t GopSize = -1;
    int32_t VideoBitrate = -1;
    int32_t VideoMaxRate = -1;
    int32_t VideoMinRate = -1;
    int32_t VideoBitrateTolerance = -1;
    int32_t VideoBufSize = -1;
    int32_t VideoSync = -1;
    std::string VideoTag;
    std::string VideoFilters;
    // 0: pictures as flagged; 1: the source's motion decided before converting (film at its own rate,
    // interlaced video deinterlaced); 2: the same, interlaced video at one picture per field ("motion").
    int32_t Motion = 0;
    std::string VideoLanguage;
    std::string SubtitleCodec;
    std::string SubtitlePreset;
    bool DisableSubtitle = false;
    std::string SubtitleLanguage;
    bool InputSync = false;
    bool CopyTimestamps = false;
    int64_t StartTime = NoTimestamp;     // microseconds
    int64_t RecordingTime = NoTimestamp; // microseconds
    TStreamInfo Metadata;
    int32_t Target = 0;      // 0 none, 1 "vcd", 2 "svcd", 3 "dvd"
    int32_t TargetNorm = 0;  // 0 "auto", 1 "pal", 2 "ntsc", other "auto"
    int32_t DefaultNorm = 1; // 1 "pal", other "ntsc"
    bool CustomHook = false;
    bool Join = false;
    // The output is not done (stopped, or found short of what was asked for): it is kept as
    // "..._(incomplete)" instead of under its name.
    bool IncompleteName = false;
    std::string ExtOptions;
    int32_t Reserved2[2] = {0, 0};
    // When not empty: the output's audio and subtitle streams, in this order after the video, instead of
    // the one audio and subtitle stream the fields above describe (which still give their settings:
    // volume, disabled video ...).
    std::vector<TOutputTrack> Tracks;
};

// The initialisers: every field back to its "not set" value.
void InitInputOptions(TInputOptions& options);
void InitOutputOptions(TOutputOptions& options);
void InitStreamInfo(TStreamInfo& info);

// One option as (name, value).
using TOptionPair = std::pair<std::string, std::string>;

// The ExtOptions text as option pairs: the text is trimmed, line breaks become line feeds and every
// literal "<CRLF>" one more; each non-empty line splits at its first "=" into a lower-cased name and the
// unchanged rest (empty when the line has no "=").
std::vector<TOptionPair> ReadExtOptions(const std::string& text);

// The options an input record's fields stand for, in the order they are applied: "f", "ss", "programid".
std::vector<TOptionPair> InputOptionPairs(const TInputOptions& options);

// The options an output record's fields stand for, from FileFormat to Metadata in field order; the
// "def_" fields (codecs, presets, frame size, filters) and Target are not among them.
std::vector<TOptionPair> OutputOptionPairs(const TOutputOptions& options);

// The record's norm fields as the target handler takes them: "auto", "pal" or "ntsc"; "pal" or "ntsc".
std::string TargetTypeText(int32_t target); // "vcd", "svcd", "dvd"; empty for none
std::string TargetNormText(int32_t targetNorm);
std::string DefaultNormText(int32_t defaultNorm);

// Seconds since 1970-01-01 UTC of a positive Timestamp: (value - 25569 - local offset in days) * 86400,
// halves to even, the local offset being the standard time zone's offset from UTC.
int64_t StreamInfoUnixSeconds(double timestamp);
