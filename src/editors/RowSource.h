// How the preview and the editors play a row's title as it will be converted: the DVD plug-in set to the
// title with the row's audio and subtitle, the host given the title's chapters, then the host opens
// "opendvd:" and the disc's path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TPlayerHost;
struct TlvFilesRecord;

// Loads the player's libraries and the DVD plug-in when they are not loaded; false with the reason in error.
bool LoadRowSourceLibraries(TPlayerHost& host, std::string& error);

// Loads what is needed and opens the row's title, playing (or paused). False with the reason in error when
// the libraries, the plug-in or the source fail.
bool OpenRowSource(TPlayerHost& host, const TlvFilesRecord& record, const std::string& driveRoot,
                   std::string& error, bool startPaused = false);

// The starts of the row's chapters in microseconds, in order (without repeats).
std::vector<int64_t> RowChapterStarts(const TlvFilesRecord& record);

// The message shown when the source cannot be played.
std::string SourceFailureText(const std::string& error);
