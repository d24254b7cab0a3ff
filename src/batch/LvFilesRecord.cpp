/*
 * Keeps a row's audio and subtitle choices in line with its title: each choice sets both the list
 * item and the stream id, whether it is made by item or by id. Subtitle items run one past the
 * title's last stream, and that extra item means no subtitle, with id 0. Stream counts are clamped
 * to the title's arrays before any indexing.
 */
#include "LvFilesRecord.h"

#include "DvdTitleChoice.h"

#include <algorithm>

namespace {

// Clamped so that a count outside 0..DvdMaxAudio never indexes past the Audio array.
int audioCount(const TDvdTitleInfo& title) {
    return std::clamp<int>(title.AudioCount, 0, DvdMaxAudio);
}

int subtitleCount(const TDvdTitleInfo& title) {
    return std::clamp<int>(title.SubtitleCount, 0, DvdMaxSubtitles);
}

int audioItemOf(const TDvdTitleInfo& title, int32_t streamId) {
    for (int i = 0; i < audioCount(title); ++i)
        if (title.Audio[i].StreamId == streamId) return i;
    return -1;
}

int subtitleItemOf(const TDvdTitleInfo& title, int32_t streamId) {
    for (int i = 0; i < subtitleCount(title); ++i)
        if (title.Subtitles[i].StreamId == streamId) return i;
    return -1;
}

// An id the title lacks, 0 included, selects none: id 0 and the item after the last, for example
// item 3 for a title with 3 subtitles.
void chooseSubtitle(TlvFilesRecord& record, int32_t streamId) {
    const int item = subtitleItemOf(record.Title, streamId);
    record.SubtitleStreamId = item < 0 ? 0 : streamId;
    record.SubtitleItem = item < 0 ? subtitleCount(record.Title) : item;
}

} // namespace

void ChooseDefaultStreams(TlvFilesRecord& record) {
    record.AudioItem = 0;
    record.AudioStreamId = audioCount(record.Title) > 0 ? record.Title.Audio[0].StreamId : 0;
    chooseSubtitle(record, DefaultSubtitleStreamId(record.Title, record.AudioStreamId));
}

void ChooseAudioItem(TlvFilesRecord& record, int item) {
    if (item < 0 || item >= audioCount(record.Title)) return;
    // Checked against the former audio before it changes. A subtitle left at that audio's default,
    // none included, follows the new audio's default, while one the user picked otherwise stays.
    const bool defaultSubtitle =
        record.SubtitleStreamId == DefaultSubtitleStreamId(record.Title, record.AudioStreamId);
    record.AudioItem = item;
    record.AudioStreamId = record.Title.Audio[item].StreamId;
    if (defaultSubtitle) chooseSubtitle(record, DefaultSubtitleStreamId(record.Title, record.AudioStreamId));
}

void ChooseSubtitleItem(TlvFilesRecord& record, int item) {
    if (item < 0 || item > subtitleCount(record.Title)) return;
    chooseSubtitle(record, item < subtitleCount(record.Title) ? record.Title.Subtitles[item].StreamId : 0);
}

bool ChooseAudioStream(TlvFilesRecord& record, int32_t streamId) {
    const int item = audioItemOf(record.Title, streamId);
    if (item >= 0) ChooseAudioItem(record, item);
    return item >= 0;
}

bool ChooseSubtitleStream(TlvFilesRecord& record, int32_t streamId) {
    // 0 is always accepted and means none.
    if (streamId != 0 && subtitleItemOf(record.Title, streamId) < 0) return false;
    chooseSubtitle(record, streamId);
    return true;
}

std::vector<int32_t> TitleAudioStreams(const TDvdTitleInfo& title) {
    std::vector<int32_t> ids;
    for (int i = 0; i < audioCount(title); ++i)
        ids.push_back(title.Audio[i].StreamId);
    return ids;
}

std::vector<int32_t> TitleSubtitleStreams(const TDvdTitleInfo& title) {
    std::vector<int32_t> ids;
    for (int i = 0; i < subtitleCount(title); ++i)
        ids.push_back(title.Subtitles[i].StreamId);
    return ids;
}
