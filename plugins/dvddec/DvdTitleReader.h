// One title of a disc read as a single MPEG program stream: its cells in playback order, only the
// chosen audio and subtitle streams left, the clock made continuous where a cell starts over.
#pragma once

#include "DvdDisc.h"
#include "PackFilter.h"

#include <memory>
#include <string>
#include <vector>

class TDvdTitleReader {
  public:
    // The title, audio and subtitle of param; an audio id the title lacks means its first audio stream,
    // a subtitle id it lacks means none. nullptr and a text in error on failure.
    static std::unique_ptr<TDvdTitleReader> Open(const std::string& root, const TDvdParam& param,
                                                 std::string& error);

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
    const std::string& ErrorText() const { return disc_->ErrorText(); }

  private:
    // One cell's sectors at their place in the stream.
    struct TSegment {
        uint32_t FirstSector;
        uint32_t SectorCount;
        int64_t StreamSector;
        int64_t ClockShift;
    };

    TDvdTitleReader() = default;
    bool readSectors(uint32_t sector, int count, uint8_t* target);
    bool planSegments(const TDvdTitle& title);
    bool fill(int64_t streamSector);

    std::unique_ptr<TDvdDisc> disc_;
    TDvdFileHolder video_;
    int titleSet_ = 0;
    TPackRule rule_;
    TDvdTitleInfo info_{};
    int32_t titleIndex_ = 0;
    std::vector<TSegment> segments_;
    int64_t totalSectors_ = 0;
    int64_t position_ = 0;
    std::vector<uint8_t> buffer_;
    int64_t bufferSector_ = -1; // stream sector of buffer_[0]
    int bufferSectors_ = 0;
};
