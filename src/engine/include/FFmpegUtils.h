// Small services shared by the transcoder, the probe and the player.
#pragma once

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVCodecParameters;
struct AVDictionary;

// Path helpers: split at the last "/"; the folder part keeps it.
std::string ExtractFolder(const std::string& path);
std::string ExtractName(const std::string& path);
std::string AddTrailingSlash(const std::string& path);

// printf-style formatting into a string under the process's current locale.
std::string FormatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same for texts shown to the user: fractions take the decimal separator of the user's locale
// (LC_ALL, LC_NUMERIC, LANG), whatever the process's own numeric locale is.
std::string UserFormatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Removes leading and trailing blanks and control characters.
std::string Trim(const std::string& text);

// Seconds of a time in microseconds, to the millisecond and without trailing zeros: "100", "6.006".
std::string SecondsText(int64_t microseconds);
// "hh:mm:ss.zzz" of microseconds (hours not wrapped); "N/A" for the no-time-stamp value.
std::string DurationText(int64_t microseconds);
// The text of an error code: the old codes' texts, else the library's own description.
std::string ErrorReason(int code);
// name + ": " + the text of an error code.
std::string ErrorText(const std::string& fileName, int code);
// "Cannot write " + name + ": " + the text of an error code.
std::string WriteErrorText(const std::string& fileName, int code);
// "Video", "Audio", "Data", "Subtitle", "Attachment", else "Unknown".
std::string MediaTypeName(unsigned type);
// Encoder or decoder name with its long name, "name(long name)"; falls back to the codec tag.
std::string CodecNameText(const AVCodecContext* context, bool encoder);
std::string CodecNameText(const AVCodecParameters* parameters, bool encoder);
// Value of the first entry with the key (letter case ignored), else the default.
std::string MetadataValue(const AVDictionary* metadata, const std::string& key,
                          const std::string& defaultValue);
// "%d Byte", "%.2f KB", "%.2f MB", "%.2f GB", with the user's decimal separator.
std::string SizeText(int64_t bytes);

// Days since 1899-12-30; the fraction is the time of day.
struct TDateTime {
    double Days = 0;
};
// Local standard time (daylight saving not applied) of seconds since 1970-01-01 UTC.
TDateTime UnixTimeToDateTime(int64_t seconds);
// Format tokens: yyyy, yy, mm (month), dd, hh, nn (minutes), ss, zzz; other characters are copied.
std::string DateTimeText(const std::string& format, TDateTime dateTime);

// 32 to 126.
bool IsPrintable(uint8_t byte);

// Reads the whole file into an av_malloc buffer with a 0 byte after the data; size counts that byte.
// 0, -1 (cannot open) or -12 (no memory). The caller frees the buffer with av_free.
int ReadFileToBuffer(const std::string& fileName, uint8_t** buffer, int64_t* size);
// Size of an existing file, -1 for a missing name or a directory.
int64_t FileSizeOf(const std::string& fileName);
// The variable's value, empty when unset.
std::string GetEnvironmentText(const std::string& name);
