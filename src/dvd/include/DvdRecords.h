// The records and functions the DVD plug-in library (libdvddec.so) shares with its host. Plain C layout,
// little-endian, used by both sides of the library boundary.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DvdMaxAudio = 8,
    DvdMaxSubtitles = 32,
    DvdLanguageSize = 64,
    DvdMaxChapterStarts = 99, // the most chapters a title can have
    DvdPaletteSize = 16,
};

// What "DVDEnumTitle" returns when reading the disc's navigation files made the checking process crash
// or hang; the titles of the previous call stay as they were.
enum { DvdDamagedDisc = -2 };

// Format codes (shown by DvdFormatName).
enum {
    dfMPEG1 = 1,
    dfMPEG2 = 2,
    dfMPA = 3,
    dfAC3 = 4,
    dfDTS = 5,
    dfLPCM = 6,
    dfSUB = 7,
};

typedef struct TDvdAudioInfo {
    int32_t Format;   // dfAC3, dfDTS, dfLPCM or dfMPA
    int32_t StreamId; // 0x80+n AC-3, 0x88+n DTS, 0xA0+n LPCM, 0xC0+n MPEG audio
    int32_t Channels;
    int32_t SampleRate;
    int32_t Quantization; // bits per sample for LPCM, 0 otherwise
    char Language[DvdLanguageSize];
} TDvdAudioInfo;

typedef struct TDvdSubtitleInfo {
    int32_t Format;   // dfSUB
    int32_t StreamId; // 0x20+n
    int32_t Forced;   // 1 when the disc marks the stream as forced subtitles
    char Language[DvdLanguageSize];
} TDvdSubtitleInfo;

typedef struct TDvdTitleInfo {
    double Seconds;
    int32_t VideoFormat; // dfMPEG1 or dfMPEG2
    int32_t TitleSet;
    int32_t Width;
    int32_t Height;
    int32_t WideScreen; // 1 for 16:9 pictures
    int32_t FrameRate;  // 25 or 30 (29.97)
    int32_t AudioCount;
    TDvdAudioInfo Audio[DvdMaxAudio];
    int32_t SubtitleCount;
    TDvdSubtitleInfo Subtitles[DvdMaxSubtitles];
    int32_t ChapterCount;
    // Start of each chapter in milliseconds from the start of the title.
    int32_t ChapterStarts[DvdMaxChapterStarts];
    // The colours of the title's subpictures, 0x00YYCrCb as the disc stores them.
    uint32_t SubpicturePalette[DvdPaletteSize];
    int32_t Reserved[88];
} TDvdTitleInfo;

// The parameters of the next read. Param2, Param3, Param6 and Param7 are passed as the host's callers
// give them and are not used by the plug-in.
typedef struct TDvdParam {
    int32_t TitleIndex; // 0-based, in the order of DVDEnumTitle
    int32_t Param2;
    int32_t Param3;
    int32_t AudioStreamId;    // a TDvdAudioInfo.StreamId; others mean the title's first audio stream
    int32_t SubtitleStreamId; // a TDvdSubtitleInfo.StreamId; 0 (or any other) means no subtitle
    int32_t Param6;
    int32_t Param7;
} TDvdParam;

// What a title is among the disc's titles, worked out from the disc's navigation tables.
enum {
    drExtra = 0,     // any other distinct title
    drMain = 1,      // the feature
    drEpisode = 2,   // a title that a play-all title plays
    drShort = 3,     // a logo, trailer or menu loop: a tenth of the main title's length or less
    drDuplicate = 4, // plays the same cells in the same order as an earlier title
    drDecoy = 5,     // about as long as a feature, but plays its cells out of order
    drPlayAll = 6,   // plays other titles one after another
};
enum {
    DvdMaxTitles = 99,
    DvdRoleReasonSize = 512,
};
typedef struct TDvdTitleRole {
    int32_t Role;
    int32_t Checked;                // 1: converted unless the user chooses otherwise
    int32_t SameAs;                 // a duplicate's earlier title (number from 1); 0 otherwise
    int32_t PartCount;              // a play-all title's parts
    int32_t Parts[DvdMaxTitles];    // their numbers (from 1), in playing order
    char Reason[DvdRoleReasonSize]; // why, in words; zero-terminated
} TDvdTitleRole;

// The whence value of DVDSeekSource that asks for the size of the stream.
#define DVD_SEEK_SIZE 0x10000

// Exported functions, bound by name.
typedef int32_t (*TDVDInitialize)(const char* initText);             // 0 = failure
typedef int32_t (*TDVDEnumTitle)(const char* root);                  // title count; < 1 = none
typedef int32_t (*TDVDGetTitle)(int32_t index, TDvdTitleInfo* info); // non-zero = success
typedef int32_t (*TDVDSetParam)(const TDvdParam* param);
typedef int32_t (*TDVDGetLibVersion)(void);
// The title, audio and subtitle of the last DVDSetParam as one MPEG program stream; NULL on failure.
typedef void* (*TDVDOpenSource)(const char* root);
// Bytes read, 0 at the end, a negative errno value on failure.
typedef int32_t (*TDVDReadSource)(void* source, uint8_t* buffer, int32_t size);
// whence: SEEK_SET, SEEK_CUR, SEEK_END or DVD_SEEK_SIZE; the new position or the size, negative errno on
// failure.
typedef int64_t (*TDVDSeekSource)(void* source, int64_t offset, int32_t whence);
typedef void (*TDVDCloseSource)(void* source);
// The record of the title an open source reads, and the title, audio and subtitle it serves (a stream
// id the title lacks is replaced as DVDOpenSource does it). Non-zero on success.
typedef int32_t (*TDVDGetSourceTitle)(void* source, TDvdTitleInfo* info, TDvdParam* param);
// The role of a title (index 0-based, in the order of DVDEnumTitle). Non-zero on success.
typedef int32_t (*TDVDGetTitleRole)(int32_t index, TDvdTitleRole* role);
// The text of the calling thread's last failure in any of the functions above.
typedef const char* (*TDVDGetLastError)(void);
// What an open source met since the last call that a reader should know: the parts of the title it
// could not read, one line each. Valid until the next call on the thread; "" when nothing.
typedef const char* (*TDVDTakeSourceNotes)(void* source);

// Several streams of a title at once. A plug-in that lacks these functions serves one audio and at most
// one subtitle stream, as above.
enum { DvdMaxKeptStreams = DvdMaxAudio + DvdMaxSubtitles };

// Stream ids (TDvdAudioInfo.StreamId, TDvdSubtitleInfo.StreamId), in the title's order.
typedef struct TDvdStreamList {
    int32_t Count;
    int32_t StreamIds[DvdMaxKeptStreams];
} TDvdStreamList;

// What the title's tables tell of a stream beyond TDvdAudioInfo and TDvdSubtitleInfo.
typedef struct TDvdStreamContent {
    int32_t StreamId;
    // The attribute's code extension: audio 2 for the visually impaired, 3 and 4 director's comments;
    // subpictures 5 to 7 captions, 9 forced captions, 13 to 15 director's comments; 0 when unspecified.
    int32_t Content;
} TDvdStreamContent;

typedef struct TDvdSourceStreams {
    int32_t Count;
    TDvdStreamContent Streams[DvdMaxKeptStreams];
} TDvdSourceStreams;

// The subpictures of one subtitle stream of an open source.
typedef struct TDvdSubpictureCount {
    int32_t Events;       // subpictures in the title
    int32_t ForcedEvents; // of which the disc forces on (forced start of display)
} TDvdSubpictureCount;

// The streams the next DVDOpenSource serves beside those of the last DVDSetParam; ids the title lacks
// are left out. DVDSetParam forgets the list. Non-zero on success.
typedef int32_t (*TDVDSetStreams)(const TDvdStreamList* streams);
// Every audio and subtitle stream an open source serves, in the title's order (audio first), with its
// content. Non-zero on success.
typedef int32_t (*TDVDGetSourceStreams)(void* source, TDvdSourceStreams* streams);
// Counts the subpictures of a subtitle stream the source serves, reading the whole title once (later
// calls answer from that reading), and gives the presentation times (90 kHz, the source's clock) of up
// to capacity forced ones. Returns the number of forced times there are, negative on failure.
typedef int32_t (*TDVDScanSubpictures)(void* source, int32_t streamId, TDvdSubpictureCount* count,
                                       int64_t* forcedTimes, int32_t capacity);

#ifdef __cplusplus
}

#include <cstddef>

static_assert(sizeof(TDvdAudioInfo) == 84);
static_assert(offsetof(TDvdAudioInfo, StreamId) == 4 && offsetof(TDvdAudioInfo, Language) == 20);
static_assert(sizeof(TDvdSubtitleInfo) == 76);
static_assert(offsetof(TDvdSubtitleInfo, StreamId) == 4 && offsetof(TDvdSubtitleInfo, Language) == 12);
static_assert(sizeof(TDvdTitleInfo) == 3960);
static_assert(offsetof(TDvdTitleInfo, Seconds) == 0 && offsetof(TDvdTitleInfo, VideoFormat) == 8);
static_assert(offsetof(TDvdTitleInfo, Width) == 16 && offsetof(TDvdTitleInfo, Height) == 20);
static_assert(offsetof(TDvdTitleInfo, AudioCount) == 32 && offsetof(TDvdTitleInfo, Audio) == 36);
static_assert(offsetof(TDvdTitleInfo, SubtitleCount) == 708 && offsetof(TDvdTitleInfo, Subtitles) == 712);
static_assert(offsetof(TDvdTitleInfo, ChapterCount) == 3144 &&
              offsetof(TDvdTitleInfo, ChapterStarts) == 3148);
static_assert(offsetof(TDvdTitleInfo, SubpicturePalette) == 3544);
static_assert(sizeof(TDvdParam) == 28);
static_assert(sizeof(TDvdTitleRole) == 924);
static_assert(sizeof(TDvdStreamList) == 4 + 4 * DvdMaxKeptStreams);
#endif
