// Seeking an input to a start time so that its pictures can be decoded from there: a container may land
// between the key picture before the start and the start itself, where no picture can be decoded.
#pragma once

#include <cstdint>

struct AVFormatContext;

// Seeks ctx to target (microseconds, the file's own clock) or before it, to the place where the key picture
// at or before target begins; without video, or when no key picture is found, to target as a plain
// backward seek does. Returns the result of the last seek (negative on failure).
int SeekToKeyPicture(AVFormatContext* ctx, int64_t target);
