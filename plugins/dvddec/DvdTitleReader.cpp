#include "DvdTitleReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int bufferSectors = 64;
constexpr int64_t clockWrap = int64_t(1) << 33;

// a - b on the 33-bit clock, as the shorter way round.
int64_t clockDifference(uint32_t a, uint32_t b) {
    int64_t d = ((int64_t(a) - int64_t(b)) % clockWrap + clockWrap) % clockWrap;
    return d >= clockWrap / 2 ? d - clockWrap : d;
}

template <class TStream> const TStream* findStream(const std::vector<TStream>& streams, int id) {
    for (const TStream& stream : streams)
        if (stream.StreamId == id) return &stream;
    return nullptr;
}

std::string sectorText(const char* what, uint32_t sector, int titleSet) {
    char text[160];
    std::snprintf(text, sizeof text, "%s at sector %u of title set %d's video files", what, sector, titleSet);
    return text;
}

} // namespace

std::unique_ptr<TDvdTitleReader> TDvdTitleReader::Open(const std::string& root, const TDvdParam& param,
                                                       std::string& error) {
    std::unique_ptr<TDvdTitleReader> reader(new TDvdTitleReader());
    reader->disc_ = std::make_unique<TDvdDisc>();
    TDvdDisc& disc = *reader->disc_;
    TDvdTitle title;
    if (!disc.Open(root) || !disc.ReadTitle(param.TitleIndex, title)) {
        error = disc.ErrorText();
        return nullptr;
    }
    reader->titleSet_ = title.TitleSet;
    reader->video_ = disc.OpenTitleVideo(title.TitleSet);
    if (!reader->video_) {
        disc.Fail("Can't open the video files of title set " + std::to_string(title.TitleSet));
        error = disc.ErrorText();
        return nullptr;
    }
    if (findStream(title.Audio, param.AudioStreamId))
        reader->rule_.AudioId = param.AudioStreamId;
    else if (!title.Audio.empty())
        reader->rule_.AudioId = title.Audio.front().StreamId;
    if (param.SubtitleStreamId != 0 && findStream(title.Subtitles, param.SubtitleStreamId))
        reader->rule_.SubtitleId = param.SubtitleStreamId;
    if (!reader->planSegments(title)) {
        error = disc.ErrorText();
        return nullptr;
    }
    FillTitleInfo(title, reader->info_);
    reader->titleIndex_ = param.TitleIndex;
    return reader;
}

TDvdParam TDvdTitleReader::Served() const {
    TDvdParam param{};
    param.TitleIndex = titleIndex_;
    param.AudioStreamId = rule_.AudioId;
    param.SubtitleStreamId = rule_.SubtitleId;
    return param;
}

bool TDvdTitleReader::readSectors(uint32_t sector, int count, uint8_t* target) {
    if (DVDReadBlocks(video_.get(), int(sector), size_t(count), target) == count) return true;
    return disc_->Fail(sectorText("Read error", sector, titleSet_));
}

// Lays the cells end to end. Where a cell's first presentation time is not where the previous cell
// ended (a cell played again, or a new video object), its clock is moved to continue the previous one.
bool TDvdTitleReader::planSegments(const TDvdTitle& title) {
    std::vector<uint8_t> pack(DvdPackSize);
    int64_t shift = 0;
    bool previousEndKnown = false;
    uint32_t previousEnd = 0;
    for (const TDvdCell& cell : title.Cells) {
        uint32_t start = 0, end = 0, ignored = 0;
        if (!readSectors(cell.FirstSector, 1, pack.data())) return false;
        const bool startKnown = ReadNavTimes(pack.data(), start, end);
        if (startKnown && previousEndKnown) shift += clockDifference(previousEnd, start);
        previousEndKnown = false;
        if (cell.LastVobuStart >= cell.FirstSector && cell.LastVobuStart <= cell.LastSector) {
            if (!readSectors(cell.LastVobuStart, 1, pack.data())) return false;
            previousEndKnown = ReadNavTimes(pack.data(), ignored, previousEnd);
        }
        const uint32_t count = cell.LastSector - cell.FirstSector + 1;
        segments_.push_back({cell.FirstSector, count, totalSectors_, shift});
        totalSectors_ += count;
    }
    return true;
}

bool TDvdTitleReader::fill(int64_t streamSector) {
    auto after =
        std::upper_bound(segments_.begin(), segments_.end(), streamSector,
                         [](int64_t s, const TSegment& segment) { return s < segment.StreamSector; });
    const TSegment& segment = *(after - 1);
    const int64_t offset = streamSector - segment.StreamSector;
    const int count = int(std::min<int64_t>(bufferSectors, segment.SectorCount - offset));
    buffer_.resize(size_t(bufferSectors) * DvdPackSize);
    // Nothing is buffered until the read succeeds: a failed read must not serve the old sectors.
    bufferSector_ = -1;
    bufferSectors_ = 0;
    if (!readSectors(segment.FirstSector + uint32_t(offset), count, buffer_.data())) return false;
    TPackRule rule = rule_;
    rule.ClockShift = segment.ClockShift;
    for (int i = 0; i < count; ++i)
        FilterPack(buffer_.data() + size_t(i) * DvdPackSize, rule);
    bufferSector_ = streamSector;
    bufferSectors_ = count;
    return true;
}

int32_t TDvdTitleReader::Read(uint8_t* buffer, int32_t size) {
    if (size < 0 || (size > 0 && !buffer)) return -EINVAL;
    if (size == 0 || position_ >= Size()) return 0;
    const int64_t sector = position_ / DvdPackSize;
    if (sector < bufferSector_ || sector >= bufferSector_ + bufferSectors_) {
        if (!fill(sector)) return -EIO;
    }
    const int64_t bufferOffset = position_ - bufferSector_ * DvdPackSize;
    const int64_t available = int64_t(bufferSectors_) * DvdPackSize - bufferOffset;
    const int32_t count = int32_t(std::min<int64_t>(size, available));
    std::memcpy(buffer, buffer_.data() + bufferOffset, size_t(count));
    position_ += count;
    return count;
}

int64_t TDvdTitleReader::Seek(int64_t offset, int whence) {
    int64_t target;
    switch (whence) {
    case DVD_SEEK_SIZE:
        return Size();
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = position_ + offset;
        break;
    case SEEK_END:
        target = Size() + offset;
        break;
    default:
        return -EINVAL;
    }
    if (target < 0) return -EINVAL;
    position_ = target;
    return position_;
}
