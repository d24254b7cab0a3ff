// Reading a whole file, and replacing a file's contents so that it is never seen half written.
#pragma once

#include <cstdint>
#include <string>

enum TReadResult { rrRead, rrMissing, rrFailed };

// Reads the whole file into contents. rrMissing when it does not exist; rrFailed (with errorText) when it
// exists but cannot be read, is not a regular file, or holds more than maxSize bytes.
TReadResult ReadFileContents(const std::string& fileName, std::string& contents, std::string& errorText,
                             size_t maxSize = SIZE_MAX);

// Writes contents to a new file in the same folder, flushes it to the disk and renames it over fileName
// (following a symbolic link to the file it names). The replacement keeps the old file's permissions. On a
// failure the old file is untouched, the new one is removed, and errorText tells why.
bool ReplaceFileContents(const std::string& fileName, const std::string& contents, std::string& errorText);
