// Inputs and outputs whose names start with a registered prefix ("opendvd:", "unicode:") are served
// through custom I/O instead of a file. The transcoder, the probe and the player open every input
// through OpenInputFile, so that such names work everywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVInputFormat;
struct AVIOContext;
struct AVDictionary;
struct TOutputTarget;

// One audio or subtitle stream a source serves, as the source knows it.
struct TSourceStream {
    int Id = 0; // as the demuxer numbers streams
    bool Subtitle = false;
    std::string Language; // three letters (ISO 639-2); empty when unknown
    std::string Title;    // a name for the track ("Commentary"); empty for none
    bool Comment = false;
    bool VisualImpaired = false;
    bool HearingImpaired = false;
    bool Forced = false; // subtitles of forced captions only
};

// What a source knows of the streams it serves that the demuxer cannot find out.
struct TSourceFacts {
    // Id (as the demuxer numbers streams) of the subtitle stream the user chose to see; 0 for none.
    int ShownSubtitleId = 0;
    // The colours of the subpictures as discs store them (0x00YYCrCb); empty when unknown.
    std::vector<uint32_t> SubpicturePalette;
    // The display aspect the source states for its pictures (a DVD title set's 4:3 or 16:9) as
    // width:height; 0:0 when it states none.
    int DisplayAspectWidth = 0;
    int DisplayAspectHeight = 0;
    // The length of what the source serves, microseconds, when it knows it better than a demuxer can
    // find out (a disc title's length from its navigation tables); -1 when it does not.
    int64_t Duration = -1;
    // The picture size the subpictures lie on; 0 when unknown.
    int PictureWidth = 0;
    int PictureHeight = 0;
    // The audio and subtitle streams served; empty when the source does not say.
    std::vector<TSourceStream> Streams;
    // Chapter starts in microseconds from the first picture; empty when the source has no chapters.
    std::vector<int64_t> ChapterStarts;
};

// The subpictures of one subtitle stream of a source.
struct TSubpictureEvents {
    int Events = 0;
    std::vector<int64_t> ForcedTimes; // presentation times of the forced ones, 90 kHz, modulo 2^33
};

// One open stream of bytes behind a prefix.
class TSource {
  public:
    virtual ~TSource() = default;
    virtual TSourceFacts Facts() const { return {}; }
    // Counts the subpictures of the subtitle stream with the id (reading the source once more, without
    // moving its reading position); false when the source cannot tell.
    virtual bool SubpictureEvents(int id, TSubpictureEvents& events) {
        (void)id;
        (void)events;
        return false;
    }
    // Bytes read, 0 at the end, negative (an AVERROR code) on failure.
    virtual int Read(uint8_t* buffer, int size) = 0;
    // Bytes written, negative on failure. Sources that only read refuse.
    virtual int Write(const uint8_t* buffer, int size);
    // whence: SEEK_SET, SEEK_CUR, SEEK_END, or AVSEEK_SIZE (returns the size, negative when unknown).
    virtual int64_t Seek(int64_t offset, int whence) = 0;
};

// Opens the text after the prefix; on failure returns nullptr and sets error to a readable text.
using TSourceFactory =
    std::function<std::unique_ptr<TSource>(const std::string& rest, bool write, std::string& error)>;

// Registering a prefix again replaces its factory.
void RegisterSource(const std::string& prefix, TSourceFactory factory);
void UnregisterSource(const std::string& prefix);
bool SourceRegistered(const std::string& prefix);
// True when the name starts with a registered prefix.
bool IsSourceName(const std::string& name);

// Opens a source by its full name (prefix included). nullptr with the reason in error when the prefix
// is not registered or the factory fails.
std::unique_ptr<TSource> OpenSource(const std::string& name, bool write, std::string& error);

// avformat_open_input for every name: registered prefixes through custom I/O that owns the source,
// other names as the libraries open them. *ctx may hold a context allocated by the caller (it is freed
// on failure, as avformat_open_input does). A local FIFO is waited for as OpenInterruptibly waits. Returns 0
// or an AVERROR code; errorText, when given, receives the reason a registered source gave for failing.
int OpenInputFile(AVFormatContext** ctx, const std::string& name, const AVInputFormat* fmt,
                  AVDictionary** options, std::string* errorText = nullptr);
// Closes an input opened by OpenInputFile, its custom I/O included; *ctx becomes nullptr.
void CloseInputFile(AVFormatContext** ctx);
// The facts of the source behind an input opened by OpenInputFile; none for plain files.
TSourceFacts InputSourceFacts(const AVFormatContext* ctx);
// The subpictures of a subtitle stream (by its id) of the source behind an input; false for plain files
// and sources that cannot tell.
bool InputSubpictureEvents(const AVFormatContext* ctx, int id, TSubpictureEvents& events);

// Output I/O for a muxer: local files as OpenOutputFile opens them (where the output is written is in
// target; without target they are written in place), registered prefixes through a writable source, other
// addresses through avio_open.
int OpenOutputIO(AVIOContext** pb, const std::string& name, TOutputTarget* target = nullptr);
// Flushes and closes; *pb becomes nullptr.
void CloseOutputIO(AVIOContext** pb);
