// A row's audio and subtitle tracks as its choosers show them ticked: the streams the row chose, or
// what the output format takes when the row chose none, and the ticking of one stream.
#pragma once

#include <cstdint>
#include <vector>

struct TlvFilesRecord;

// The streams written as tracks in the format, in the title's order (the format may still keep only
// one audio track: the chosen one).
std::vector<int32_t> RowAudioTracks(const TlvFilesRecord& record, int formatCode);
std::vector<int32_t> RowSubtitleTracks(const TlvFilesRecord& record, int formatCode);

// Ticks or unticks one stream of the title; from then on the row's own choice holds for every format.
// A stream the title lacks changes nothing.
void TickAudioTrack(TlvFilesRecord& record, int32_t streamId, bool ticked, int formatCode);
void TickSubtitleTrack(TlvFilesRecord& record, int32_t streamId, bool ticked, int formatCode);
