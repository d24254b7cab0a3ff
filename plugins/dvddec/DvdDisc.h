// A disc opened through libdvdread: its title table and the description of each title, checked
// against the disc's own tables and files so that a damaged disc fails with a text instead of a crash.
#pragma once

#include "DvdRecords.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct TDvdStream {
    int32_t Format = 0;
    int32_t StreamId = 0;
    int32_t Channels = 0;
    int32_t SampleRate = 0;
    int32_t Quantization = 0;
    bool Forced = false; // subtitles the disc marks as forced
    int32_t Content = 0; // the attribute's code extension
    std::string Language;
};

// One cell of the title's video files, sectors relative to the title set's first video file.
struct TDvdCell {
    uint32_t FirstSector = 0;
    uint32_t LastSector = 0;
    uint32_t LastVobuStart = 0;
    double Seconds = 0;
    bool TimeValid = true; // the table's playing time is a valid time
    uint16_t VobId = 0;    // the cell's ids from the cell position table; 0 when it has none
    uint8_t CellId = 0;
    double StartSeconds = 0; // where in the title the cell begins
    int Number = 0;          // in its program chain, from 1
};

// A title as a player plays it: cells in program-chain order, first angle only.
struct TDvdTitle {
    int TitleNumber = 0; // from 1
    int TitleSet = 0;
    double Seconds = 0;
    int32_t VideoFormat = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool WideScreen = false;
    int32_t FrameRate = 0;
    std::vector<TDvdStream> Audio;
    std::vector<TDvdStream> Subtitles;
    int32_t ChapterCount = 0;
    std::vector<int32_t> ChapterStarts;             // milliseconds
    std::array<uint32_t, DvdPaletteSize> Palette{}; // subpicture colours, 0x00YYCrCb
    std::vector<TDvdCell> Cells;
    bool TimeValid = true; // every program chain's playing time is a valid time
    int32_t Angles = 1;
    std::vector<int> Chains; // the program chains played, numbers within the title set, in order
};

struct TDvdReaderClose {
    void operator()(dvd_reader_t* reader) const { DVDClose(reader); }
};
struct TDvdIfoClose {
    void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
struct TDvdFileClose {
    void operator()(dvd_file_t* file) const { DVDCloseFile(file); }
};
using TDvdFileHolder = std::unique_ptr<dvd_file_t, TDvdFileClose>;

class TDvdDisc {
  public:
    TDvdDisc() = default;
    TDvdDisc(const TDvdDisc&) = delete; // libdvdread keeps a pointer to it for its messages
    TDvdDisc& operator=(const TDvdDisc&) = delete;

    // A device, a folder holding VIDEO_TS (or VIDEO_TS itself) or an image file.
    bool Open(const std::string& root);
    int TitleCount() const;
    // index counts from 0, in title table order.
    bool ReadTitle(int index, TDvdTitle& title);
    // The title set's video files read as one file.
    TDvdFileHolder OpenTitleVideo(int titleSet);
    // The tables as libdvdread read them: the video manager's, and a title set's (nullptr when unreadable).
    const ifo_handle_t* VideoManager() const { return manager_.get(); }
    const ifo_handle_t* TitleSetTables(int titleSet) { return titleSetInfo(titleSet); }
    // How many sectors the title set's video files hold; false when they cannot be opened.
    bool TitleSetSectors(int titleSet, uint32_t& sectors);
    // The first sector of every video object unit of the title set's video files, in order, from its
    // address map; empty when the map cannot be read.
    std::vector<uint32_t> VobuStarts(int titleSet);

    const std::string& ErrorText() const { return errorText_; }
    // Records a failure: the text, and libdvdread's last complaint when it made one.
    bool Fail(const std::string& text);

  private:
    static void libraryMessage(void* self, dvd_logger_level_t level, const char* format, va_list args);
    ifo_handle_t* titleSetInfo(int titleSet);
    // The picture size of the title's stream, when its first packs tell it.
    void streamPictureSize(int titleSet, uint32_t firstSector, int32_t& width, int32_t& height);

    std::unique_ptr<dvd_reader_t, TDvdReaderClose> reader_;
    std::unique_ptr<ifo_handle_t, TDvdIfoClose> manager_;
    std::map<int, std::unique_ptr<ifo_handle_t, TDvdIfoClose>> titleSets_;
    std::map<int, uint32_t> titleSetSizes_;
    std::string root_;
    std::string errorText_;
    std::string libraryComplaint_;
};

// The record of the library boundary for a title.
void FillTitleInfo(const TDvdTitle& title, TDvdTitleInfo& info);
