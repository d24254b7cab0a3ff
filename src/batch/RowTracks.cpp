/*
 * Works out which streams a row's track choosers show ticked, and turns a tick into the row's own
 * list. Every list is filtered and ordered by the title's streams. Ids the title lacks are
 * dropped, and the order never depends on the order of ticking.
 */
#include "RowTracks.h"

#include "FormatTracks.h"
#include "LvFilesRecord.h"

#include <algorithm>

namespace {

bool contains(const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The title's streams that are among the chosen, in the title's order.
std::vector<int32_t> inTitleOrder(const std::vector<int32_t>& titleStreams,
                                  const std::vector<int32_t>& chosen) {
    std::vector<int32_t> ids;
    for (const int32_t id : titleStreams)
        if (contains(chosen, id)) ids.push_back(id);
    return ids;
}

// Starts from what is shown ticked now for the format, so the first tick keeps the format's
// default set. For example, with title audio 128, 129, 130 and only 128 shown, ticking 130 stores
// 128, 130.
void tick(std::optional<std::vector<int32_t>>& tracks, const std::vector<int32_t>& titleStreams,
          std::vector<int32_t> shown, int32_t streamId, bool ticked) {
    if (!contains(titleStreams, streamId)) return;
    std::erase(shown, streamId);
    if (ticked) shown.push_back(streamId);
    tracks = inTitleOrder(titleStreams, shown);
}

} // namespace

std::vector<int32_t> RowAudioTracks(const TlvFilesRecord& record, int formatCode) {
    const std::vector<int32_t> all = TitleAudioStreams(record.Title);
    if (record.AudioTracks) return inTitleOrder(all, *record.AudioTracks);
    if (FormatTrackRule(formatCode).AllByDefault) return all;
    // Empty when the chosen audio id is not a stream of the title.
    return inTitleOrder(all, {record.AudioStreamId});
}

std::vector<int32_t> RowSubtitleTracks(const TlvFilesRecord& record, int formatCode) {
    const std::vector<int32_t> all = TitleSubtitleStreams(record.Title);
    if (record.SubtitleTracks) return inTitleOrder(all, *record.SubtitleTracks);
    const TFormatTracks rule = FormatTrackRule(formatCode);
    // Subtitle tracks are given by default only for a format that takes every stream and holds
    // soft subtitles.
    return rule.AllByDefault && rule.SoftSubtitles ? all : std::vector<int32_t>{};
}

void TickAudioTrack(TlvFilesRecord& record, int32_t streamId, bool ticked, int formatCode) {
    tick(record.AudioTracks, TitleAudioStreams(record.Title), RowAudioTracks(record, formatCode), streamId,
         ticked);
}

void TickSubtitleTrack(TlvFilesRecord& record, int32_t streamId, bool ticked, int formatCode) {
    tick(record.SubtitleTracks, TitleSubtitleStreams(record.Title), RowSubtitleTracks(record, formatCode),
         streamId, ticked);
}
