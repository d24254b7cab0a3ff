/*
 * Serves one title of a disc as a single stream of pack-sized sectors. Open reads the title from
 * the disc, chooses the served streams and lays the title's cells end to end as segments. Read
 * maps its byte position to a stream sector, and fill loads up to 64 sectors of the segment
 * holding it, filtering each pack with the rule and that segment's clock shift. Where sectors fail
 * or are blank, passOver finds the next readable unit through resumeAfter and fill serves padding
 * up to it, noting each lost stretch once. Subpicture events come from one full scan on first
 * request.
 */
#include "DvdTitleReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The most sectors read at once, and so the most the buffer holds.
constexpr int bufferSectors = 64;
// Presentation times are 33-bit counts of a 90 kHz clock and wrap at this value.
constexpr int64_t clockWrap = int64_t(1) << 33;
constexpr double clockRate = 90000.0;

// a - b on the 33-bit clock, as the shorter way round.
int64_t clockDifference(uint32_t a, uint32_t b) {
    // The difference is taken modulo the wrap, then the upper half is turned negative: for a = 5
    // and b = 2^33 - 5, d is 10 and 10 is returned, not about -2^33.
    int64_t d = ((int64_t(a) - int64_t(b)) % clockWrap + clockWrap) % clockWrap;
    return d >= clockWrap / 2 ? d - clockWrap : d;
}

template <class TStream> const TStream* findStream(const std::vector<TStream>& streams, int id) {
    for (const TStream& stream : streams)
        if (stream.StreamId == id) return &stream;
    return nullptr;
}

// The memcmp compares each byte with the next, so together with the first byte's test it holds
// only when every byte of the pack is zero.
bool isBlank(const uint8_t* pack) {
    return pack[0] == 0 && std::memcmp(pack, pack + 1, DvdPackSize - 1) == 0;
}

// An MPEG-2 pack holding one padding packet: what stands in for sectors passed over.
void makePaddingPack(uint8_t* pack) {
    static const uint8_t header[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04,
                                     0x01, 0x01, 0x89, 0xC3, 0xF8, 0x00, 0x00, 0x01, 0xBE};
    std::memcpy(pack, header, sizeof header);
    // The two-byte length counts the bytes after it to the end of the pack, all of which are set
    // to 0xFF.
    const int length = DvdPackSize - int(sizeof header) - 2;
    pack[sizeof header] = uint8_t(length >> 8);
    pack[sizeof header + 1] = uint8_t(length & 0xFF);
    std::memset(pack + sizeof header + 2, 0xFF, size_t(length));
}

// "h:mm:ss.t"
std::string clockText(double seconds) {
    // Works in whole tenths: 3725.46 s rounds to 37255 tenths, giving "1:02:05.5". Negative times
    // show as zero.
    const long tenths = std::lround(std::max(seconds, 0.0) * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%ld", tenths / 36000, tenths / 600 % 60,
                  tenths / 10 % 60, tenths % 10);
    return text;
}

} // namespace

std::unique_ptr<TDvdTitleReader> TDvdTitleReader::Open(const std::string& root, const TDvdParam& param,
                                                       std::string& error) {
    // The same open with an empty list of further streams.
    return Open(root, param, TDvdStreamList{}, error);
}

std::unique_ptr<TDvdTitleReader> TDvdTitleReader::Open(const std::string& root, const TDvdParam& param,
                                                       const TDvdStreamList& also, std::string& error) {
    std::unique_ptr<TDvdTitleReader> reader(new TDvdTitleReader());
    reader->disc_ = std::make_unique<TDvdDisc>();
    TDvdDisc& disc = *reader->disc_;
    TDvdTitle title;
    uint32_t videoSectors = 0;
    // These steps run in order and stop at the first failure; the disc's error text is then passed
    // out and the reader, with its disc, is destroyed.
    if (!disc.Open(root) || !disc.ReadTitle(param.TitleIndex, title) ||
        !disc.TitleSetSectors(title.TitleSet, videoSectors)) {
        error = disc.ErrorText();
        return nullptr;
    }
    reader->titleSet_ = title.TitleSet;
    reader->titleIndex_ = param.TitleIndex;
    reader->video_ = disc.OpenTitleVideo(title.TitleSet);
    if (!reader->video_) {
        disc.Fail("Can't open the video files of title set " + std::to_string(title.TitleSet));
        error = disc.ErrorText();
        return nullptr;
    }
    // A requested audio id the title lacks falls back to its first audio stream; with no audio at
    // all the rule keeps its own default.
    if (findStream(title.Audio, param.AudioStreamId))
        reader->rule_.AudioId = param.AudioStreamId;
    else if (!title.Audio.empty())
        reader->rule_.AudioId = title.Audio.front().StreamId;
    // Subtitle id 0, or one the title lacks, leaves the rule's default in place.
    if (param.SubtitleStreamId != 0 && findStream(title.Subtitles, param.SubtitleStreamId))
        reader->rule_.SubtitleId = param.SubtitleStreamId;
    reader->unitStarts_ = disc.VobuStarts(title.TitleSet);
    // Only the first also.Count ids, clamped to the kept-stream limit, are considered, and ids the
    // title does not have are ignored.
    for (int i = 0; i < std::clamp<int>(also.Count, 0, DvdMaxKeptStreams); ++i) {
        const int id = also.StreamIds[i];
        if (findStream(title.Audio, id) || findStream(title.Subtitles, id))
            reader->rule_.Also[size_t(id)] = true;
    }
    // unitStarts_ must be filled before this call, since the loss times noted while planning are
    // found through it.
    if (!reader->planSegments(title, videoSectors)) {
        error = disc.ErrorText();
        return nullptr;
    }
    FillTitleInfo(title, reader->info_);
    reader->serve(title);
    return reader;
}

void TDvdTitleReader::serve(const TDvdTitle& title) {
    TDvdSourceStreams& served = servedStreams_;
    // Audio streams come before subtitles. Streams kept by the rule are served until the
    // kept-stream limit is reached; any beyond it are skipped.
    for (const auto* streams : {&title.Audio, &title.Subtitles})
        for (const TDvdStream& stream : *streams) {
            const bool kept = stream.StreamId == rule_.AudioId ||
                              (rule_.SubtitleId != 0 && stream.StreamId == rule_.SubtitleId) ||
                              rule_.Also[size_t(stream.StreamId) & 0xFF];
            if (!kept || served.Count >= DvdMaxKeptStreams) continue;
            served.Streams[served.Count++] = {stream.StreamId, stream.Content};
            // Creates an empty entry, so that SubpictureEvents knows the stream is served before
            // any scan has run.
            if (stream.Format == dfSUB) subpictures_[stream.StreamId];
        }
}

const TSubpictureScan* TDvdTitleReader::SubpictureEvents(int streamId) {
    const auto found = subpictures_.find(streamId);
    if (found == subpictures_.end()) return nullptr;
    // The scan runs once, on the first request for any stream, and fills every served subtitle
    // stream.
    if (!scanned_) scanSubpictures();
    return &found->second;
}

// Reads the title as Read serves it, without moving the reading position.
void TDvdTitleReader::scanSubpictures() {
    scanned_ = true;
    std::map<int, TSubpictureCounter> counters;
    for (const auto& [id, events] : subpictures_)
        counters[id];
    std::vector<uint8_t> chunk(size_t(bufferSectors) * DvdPackSize);
    for (const TSegment& segment : segments_) {
        // Each segment is filtered with its own clock shift, so the scanned times match those Read
        // serves.
        TPackRule rule = rule_;
        rule.ClockShift = segment.ClockShift;
        for (uint32_t done = 0; done < segment.SectorCount;) {
            const int count = int(std::min<uint32_t>(bufferSectors, segment.SectorCount - done));
            const uint32_t sector = segment.FirstSector + done;
            done += uint32_t(count);
            // A chunk that cannot be read whole is skipped, and every counter is told of the
            // break; unlike fill, no sector-by-sector retry is made here.
            if (DVDReadBlocks(video_.get(), int(sector), size_t(count), chunk.data()) != count) {
                for (auto& [id, counter] : counters)
                    counter.Break();
                continue;
            }
            for (int i = 0; i < count; ++i) {
                uint8_t* pack = chunk.data() + size_t(i) * DvdPackSize;
                FilterPack(pack, rule);
                ForEachSubpicturePacket(pack, [&](int id, int64_t pts, const uint8_t* data, int size) {
                    const auto found = counters.find(id);
                    if (found != counters.end()) found->second.Add(pts, data, size);
                });
            }
        }
    }
    // The scan's results replace the empty entries made by serve.
    for (auto& [id, counter] : counters)
        subpictures_[id] = counter.Events();
}

TDvdParam TDvdTitleReader::Served() const {
    TDvdParam param{};
    param.TitleIndex = titleIndex_;
    param.AudioStreamId = rule_.AudioId;
    param.SubtitleStreamId = rule_.SubtitleId;
    return param;
}

std::string TDvdTitleReader::TakeNotes() {
    std::string notes;
    // Swapping leaves notes_ empty, so each note is taken only once.
    notes.swap(notes_);
    return notes;
}

int TDvdTitleReader::readSectors(uint32_t sector, int count, uint8_t* target) {
    const ssize_t read = DVDReadBlocks(video_.get(), int(sector), size_t(count), target);
    // A negative result counts as no sectors, and a count larger than asked is cut to count.
    return read < 0 ? 0 : int(std::min<ssize_t>(read, count));
}

bool TDvdTitleReader::navTimes(uint32_t sector, uint32_t& start, uint32_t& end) {
    uint8_t pack[DvdPackSize];
    return readSectors(sector, 1, pack) == 1 && ReadNavTimes(pack, start, end);
}

double TDvdTitleReader::titleTime(const TSegment& segment, uint32_t time) const {
    // A cell whose first unit could not be read has no reference time, so any time in it maps to
    // the cell's start.
    if (segment.FirstTime < 0) return segment.StartSeconds;
    // With FirstTime 90000 and time 270000 the cell is 2 s in; the clamp keeps the result within
    // the cell's own length.
    const double into = double(clockDifference(time, uint32_t(segment.FirstTime))) / clockRate;
    return segment.StartSeconds + std::clamp(into, 0.0, segment.Seconds);
}

void TDvdTitleReader::note(double from, double to, const std::string& why) {
    notes_ += "Title " + std::to_string(titleIndex_ + 1) + ": " + clockText(from) + " to " + clockText(to) +
              " lost, " + why + "\n";
}

// Cells past the end of the video files, one after the other, make one loss.
void TDvdTitleReader::notePastTheEnd(double from, double to, uint32_t firstSector, uint32_t lastSector,
                                     uint32_t videoSectors) {
    char why[160];
    std::snprintf(why, sizeof why,
                  "sectors %u to %u are past the end of title set %d's video files (%u sectors)", firstSector,
                  lastSector, titleSet_, videoSectors);
    note(from, to, why);
}

// Lays the cells end to end. Where a cell's first presentation time is not where the previous cell
// ended (a cell played again, or a new video object), its clock is moved to continue the previous one.
// What of a cell lies past the end of the video files is not in the stream, and is noted as lost.
bool TDvdTitleReader::planSegments(const TDvdTitle& title, uint32_t videoSectors) {
    struct TLoss {
        double From, To;
        uint32_t FirstSector, LastSector;
    };
    std::optional<TLoss> lost; // the loss past the end of the files not noted yet
    int64_t shift = 0;
    bool previousEndKnown = false;
    uint32_t previousEnd = 0;
    for (const TDvdCell& cell : title.Cells) {
        // Cells are cut at the last sector of the video files; with no sectors, inFiles is false
        // and the clamped value goes unused.
        const uint32_t last = std::min(cell.LastSector, videoSectors > 0 ? videoSectors - 1 : 0);
        const bool inFiles = cell.FirstSector < videoSectors;
        uint32_t start = 0, end = 0;
        const bool startKnown = inFiles && navTimes(cell.FirstSector, start, end);
        // The shift grows by how far the previous cell's end lies from this cell's start: a cell
        // starting at 0 after one ending at 900000 adds 900000.
        if (startKnown && previousEndKnown) shift += clockDifference(previousEnd, start);
        // The end is known only when this cell's last unit can be read; otherwise the next cell's
        // clock gets no further shift.
        previousEndKnown = false;
        if (cell.LastVobuStart >= cell.FirstSector && cell.LastVobuStart <= last && inFiles) {
            uint32_t ignored = 0;
            previousEndKnown = navTimes(cell.LastVobuStart, ignored, previousEnd);
        }
        // StreamSector is the number of sectors laid before this cell, which makes segments_
        // sorted by it.
        TSegment segment{cell.FirstSector,
                         inFiles ? last - cell.FirstSector + 1 : 0,
                         totalSectors_,
                         shift,
                         cell.StartSeconds,
                         cell.Seconds,
                         startKnown ? int64_t(start) : -1};
        // Either the whole cell lies past the end of the files or only its tail does.
        if (!inFiles || cell.LastSector > last) {
            const double from = inFiles ? lossStart(segment, last + 1) : cell.StartSeconds;
            const uint32_t first = std::max(cell.FirstSector, videoSectors);
            // A loss that continues the one pending, within 0.05 s in time and with the next
            // sector in order, is merged into it rather than noted separately.
            if (lost && std::abs(lost->To - from) < 0.05 && first == lost->LastSector + 1) {
                lost->To = cell.StartSeconds + cell.Seconds;
                lost->LastSector = cell.LastSector;
            } else {
                if (lost)
                    notePastTheEnd(lost->From, lost->To, lost->FirstSector, lost->LastSector, videoSectors);
                lost = TLoss{from, cell.StartSeconds + cell.Seconds, first, cell.LastSector};
            }
        }
        // A cell wholly past the end adds only to the loss, not to the stream.
        if (segment.SectorCount == 0) continue;
        segments_.push_back(segment);
        totalSectors_ += segment.SectorCount;
    }
    if (lost) notePastTheEnd(lost->From, lost->To, lost->FirstSector, lost->LastSector, videoSectors);
    if (segments_.empty())
        return disc_->Fail("Title " + std::to_string(titleIndex_ + 1) +
                           ": none of its cells lies within the video files");
    return true;
}

size_t TDvdTitleReader::segmentAt(int64_t streamSector) const {
    // The first segment starting after the sector is found, and the one before it holds the
    // sector: with segments at 0, 100 and 250, sector 120 finds index 2 and returns 1.
    auto after =
        std::upper_bound(segments_.begin(), segments_.end(), streamSector,
                         [](int64_t s, const TSegment& segment) { return s < segment.StreamSector; });
    return size_t(after - segments_.begin()) - 1;
}

// The loss begins with the video object unit that holds the sector: where that unit starts when its
// navigation pack can be read, else where the last unit before it that can be read ends.
double TDvdTitleReader::lossStart(const TSegment& segment, uint32_t sector) {
    // holder is the first unit starting after the sector; the loop walks back through the units
    // that start within the segment until one can be read.
    const auto holder = std::upper_bound(unitStarts_.begin(), unitStarts_.end(), sector);
    for (auto unit = holder; unit != unitStarts_.begin() && *(unit - 1) >= segment.FirstSector; --unit) {
        const uint32_t at = *(unit - 1);
        uint32_t start = 0, end = 0;
        if (!navTimes(at, start, end)) continue;
        // The holding unit gives its start when it begins before the sector; an earlier unit gives
        // its end.
        return titleTime(segment, unit == holder && at < sector ? start : end);
    }
    // With no readable unit in the segment, the loss begins with the segment.
    return segment.StartSeconds;
}

int64_t TDvdTitleReader::resumeAfter(int64_t streamSector, double& resumeTime) {
    for (size_t k = segmentAt(streamSector); k < segments_.size(); ++k) {
        const TSegment& segment = segments_[k];
        const uint32_t last = segment.FirstSector + segment.SectorCount - 1;
        // In the segment of the failure, units after it; in later ones, every unit from the first.
        const uint32_t from = segment.StreamSector <= streamSector
                                  ? segment.FirstSector + uint32_t(streamSector - segment.StreamSector) + 1
                                  : segment.FirstSector;
        std::vector<uint32_t> candidates;
        // A later segment's first sector is tried first even when the address map lacks it; the
        // test below keeps it from being tried twice.
        if (from == segment.FirstSector) candidates.push_back(from);
        for (auto unit = std::lower_bound(unitStarts_.begin(), unitStarts_.end(), from);
             unit != unitStarts_.end() && *unit <= last; ++unit)
            if (*unit != segment.FirstSector || from != segment.FirstSector) candidates.push_back(*unit);
        for (const uint32_t sector : candidates) {
            uint32_t start = 0, end = 0;
            if (!navTimes(sector, start, end)) continue;
            resumeTime = titleTime(segment, start);
            return segment.StreamSector + (sector - segment.FirstSector);
        }
    }
    // No readable unit remains, so the rest of the title is passed over, up to the end of the
    // stream.
    resumeTime = double(info_.Seconds > 0 ? info_.Seconds : 0);
    return totalSectors_;
}

void TDvdTitleReader::passOver(int64_t streamSector, bool blank) {
    const TSegment& segment = segments_[segmentAt(streamSector)];
    const uint32_t sector = segment.FirstSector + uint32_t(streamSector - segment.StreamSector);
    double resumeTime = 0;
    const int64_t resume = resumeAfter(streamSector, resumeTime);
    // Stream sectors from the failure up to, but not including, resume are now served as padding.
    passStart_ = streamSector;
    passEnd_ = resume;
    // A stretch is noted once, however it is met (the demuxer looks at the end of the stream first).
    if (!noted_.insert(resume).second) return;
    const double from = lossStart(segment, sector);
    // resume always lies past streamSector, so the last sector passed over is found in the segment
    // that holds it, which may be a later one.
    const int64_t lastPassed = resume - 1;
    const TSegment& lastSegment = segments_[segmentAt(lastPassed)];
    const uint32_t lastSector = lastSegment.FirstSector + uint32_t(lastPassed - lastSegment.StreamSector);
    char why[200];
    std::snprintf(why, sizeof why, "sectors %u to %u of title set %d's video files %s", sector, lastSector,
                  titleSet_, blank ? "are blank" : "cannot be read");
    // The end is kept from falling before the start.
    note(from, std::max(from, resumeTime), why);
}

bool TDvdTitleReader::fill(int64_t streamSector) {
    buffer_.resize(size_t(bufferSectors) * DvdPackSize);
    // Nothing is buffered until the sectors are there: a failed read must not serve the old sectors.
    bufferSector_ = -1;
    bufferSectors_ = 0;
    // Outside the stretch being passed over the disc is read; inside it, padding is served.
    if (streamSector < passStart_ || streamSector >= passEnd_) {
        const TSegment& segment = segments_[segmentAt(streamSector)];
        const int64_t offset = streamSector - segment.StreamSector;
        // The read stops at the end of the segment, since the next segment's sectors need not
        // follow in the files.
        const int count = int(std::min<int64_t>(bufferSectors, segment.SectorCount - offset));
        int read = readSectors(segment.FirstSector + uint32_t(offset), count, buffer_.data());
        // Near a damaged place the sectors are taken one at a time, so that none readable is passed over.
        if (read == 0 && count > 1)
            read = readSectors(segment.FirstSector + uint32_t(offset), 1, buffer_.data());
        int good = 0;
        // Only the leading non-blank sectors are buffered, so the next fill begins at the first
        // blank one and passes over it.
        while (good < read && !isBlank(buffer_.data() + size_t(good) * DvdPackSize))
            ++good;
        if (good > 0) {
            TPackRule rule = rule_;
            rule.ClockShift = segment.ClockShift;
            for (int i = 0; i < good; ++i)
                FilterPack(buffer_.data() + size_t(i) * DvdPackSize, rule);
            bufferSector_ = streamSector;
            bufferSectors_ = good;
            return true;
        }
        // The error text is recorded only when nothing could be read; blank sectors are passed
        // over without one.
        if (read == 0)
            disc_->Fail("Read error at sector " + std::to_string(segment.FirstSector + offset) +
                        " of title set " + std::to_string(titleSet_) + "'s video files");
        passOver(streamSector, read > 0);
    }
    // Padding is served up to 64 sectors at a time, stopping at the end of the stretch being
    // passed over.
    const int count = int(std::min<int64_t>(bufferSectors, passEnd_ - streamSector));
    for (int i = 0; i < count; ++i)
        makePaddingPack(buffer_.data() + size_t(i) * DvdPackSize);
    bufferSector_ = streamSector;
    bufferSectors_ = count;
    return count > 0;
}

int32_t TDvdTitleReader::Read(uint8_t* buffer, int32_t size) {
    if (size < 0 || (size > 0 && !buffer)) return -EINVAL;
    // A position at or past the end reads as the end of the stream.
    if (size == 0 || position_ >= Size()) return 0;
    const int64_t sector = position_ / DvdPackSize;
    if (sector < bufferSector_ || sector >= bufferSector_ + bufferSectors_) {
        if (!fill(sector)) return -EIO;
    }
    // The byte's offset within the buffered sectors; available is what remains of them from there.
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
        // Gives the stream's size without moving the position.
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
    // Only negative targets are refused; a target past the end is kept, and Read then returns 0.
    if (target < 0) return -EINVAL;
    position_ = target;
    return position_;
}
