// One title of a disc read as a single MPEG program stream: its cells in playback order, only the
// chosen audio and subtitle streams left, the clock made continuous where a cell starts over. Sectors
// that cannot be read, or are blank where packs should be, are passed over up to the next video object
// unit (or cell) that can be read; the reader serves padding in their place and notes the part of the
// title lost.
#pragma once

#include "DvdDisc.h"
#include "PackFilter.h"
#include "SubpictureScan.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TDvdTitleReader {
  public:
    // The title, audio and subtitle of param; an audio id the title lacks means its first audio stream,
    // a subtitle id it lacks means none. nullptr and a text in error on failure.
    static std::unique_ptr<TDvdTitleReader> Open(const std::string& root, const TDvdParam& param,
                                                 std::string& error);
    // The same, also serving the streams of also that the title has.
    static std::unique_ptr<TDvdTitleReader> Open(const std::string& root, const TDvdParam& param,
                                                 const TDvdStreamList& also, std::string& error);

    // Bytes read, 0 at the end, a negative errno value on failure (the text is in ErrorText).
    int32_t Read(uint8_t* buffer, int32_t size);
    // whence: SEEK_SET, SEEK_CUR, SEEK_END or DVD_SEEK_SIZE.
    int64_t Seek(int64_t offset, int whence);
    int64_t Size() const { return totalSectors_ * DvdPackSize; }

    int AudioId() const { return rule_.AudioId; }
    int SubtitleId() const { return rule_.SubtitleId; }
    // The record of the title read and the parameters served (title index, audio and subtitle id).
    const TDvdTitleInfo& TitleInfo() const { return info_; }
    TDvdParam Served() const;
    // Every audio and subtitle stream served, in the title's order (audio first), with its content.
    const TDvdSourceStreams& ServedStreams() const { return servedStreams_; }
    // The subpictures of a served subtitle stream, from one reading of the whole title; nullptr when the
    // source does not serve the stream. Sectors that cannot be read are left out of the count.
    const TSubpictureScan* SubpictureEvents(int streamId);
    const std::string& ErrorText() const { return disc_->ErrorText(); }
    // The parts of the title lost since the last call, one line each ("Title 1: 0:00:00.5 to 0:00:18.0
    // lost: ..."); empty when none.
    std::string TakeNotes();
    // The notes last taken, kept for the caller until the next take.
    std::string TakenNotes;

  private:
    // One cell's sectors (those within the video files) at their place in the stream.
    struct TSegment {
        uint32_t FirstSector;
        uint32_t SectorCount;
        int64_t StreamSector;
        int64_t ClockShift;
        double StartSeconds; // where in the title the cell begins
        double Seconds;      // the cell's length
        int64_t FirstTime;   // presentation time (90 kHz) of the cell's first unit as read; -1 unknown
    };

    TDvdTitleReader() = default;
    // Sectors read, from the first; fewer (or 0) where reading fails.
    int readSectors(uint32_t sector, int count, uint8_t* target);
    bool planSegments(const TDvdTitle& title, uint32_t videoSectors);
    bool fill(int64_t streamSector);
    size_t segmentAt(int64_t streamSector) const;
    // The start and end presentation times of the unit whose navigation pack is at the sector.
    bool navTimes(uint32_t sector, uint32_t& start, uint32_t& end);
    double titleTime(const TSegment& segment, uint32_t time) const;
    // Where in the title the loss at the sector (of the segment) begins.
    double lossStart(const TSegment& segment, uint32_t sector);
    // The stream sector of the first readable unit after the stream sector; Size() in sectors when none.
    int64_t resumeAfter(int64_t streamSector, double& resumeTime);
    void passOver(int64_t streamSector, bool blank);
    void note(double from, double to, const std::string& why);
    void notePastTheEnd(double from, double to, uint32_t firstSector, uint32_t lastSector,
                        uint32_t videoSectors);
    void serve(const TDvdTitle& title);
    void scanSubpictures();

    std::unique_ptr<TDvdDisc> disc_;
    TDvdFileHolder video_;
    int titleSet_ = 0;
    TPackRule rule_;
    TDvdTitleInfo info_{};
    int32_t titleIndex_ = 0;
    std::vector<TSegment> segments_;
    std::vector<uint32_t> unitStarts_; // first sectors of the title set's video object units
    int64_t totalSectors_ = 0;
    int64_t position_ = 0;
    TDvdSourceStreams servedStreams_{};
    std::map<int, TSubpictureScan> subpictures_;
    bool scanned_ = false;
    std::vector<uint8_t> buffer_;
    int64_t bufferSector_ = -1; // stream sector of buffer_[0]
    int bufferSectors_ = 0;
    // Stream sectors from passStart_ up to passEnd_ are passed over: padding is served for them.
    int64_t passStart_ = -1;
    int64_t passEnd_ = -1;
    std::set<int64_t> noted_; // where the stretches noted end, as stream sectors
    std::string notes_;
};
