// The media probe: opens a file (or takes over one already open) and describes its container and streams.
#pragma once

#include "FFmpegLogger.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct TPictureZizaziror;

struct TFileStreamInfo {
    int64_t StartTime = -1; // microseconds
    int64_t Duration = -1;  // microseconds
    int32_t BitRate = -1;
    int64_t TimeStamp = -1; // creation time, seconds since 1970-01-01
    int32_t Year = -1;
    int32_t Track = -1;
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

struct TVideoStreamInfo {
    std::string Language;
    std::string CodecInfo;
    int64_t StartTime = -1; // stream time base
    int64_t StartTimeUS = -1;
    int64_t Duration = -1; // stream time base
    int64_t DurationUS = -1;
    int32_t BitRate = -1;
    int32_t Height = -1;
    int32_t Width = -1;
    float DisplayAspect = -1.0f;
    int32_t PixFmt = -1;
    int32_t FrameRateNum = -1;
    int32_t FrameRateDen = -1;
};

class TCustomAVProbe : public TFFBaseComponent {
  public:
    TCustomAVProbe() = default;
    ~TCustomAVProbe() override;
    TCustomAVProbe(const TCustomAVProbe&) = delete;
    TCustomAVProbe& operator=(const TCustomAVProbe&) = delete;

    // Opens and owns the file; formatName forces the input format. Throws FFmpegException when a
    // library is not loaded.
    bool LoadFile(const std::string& fileName, const std::string& formatName = {});
    // Fills the counters from the open context.
    virtual void CollectInfo();
    // Closes any open file and takes the context without owning it; nullptr just closes.
    virtual void AttachContext(AVFormatContext* context);
    virtual void CloseFile();

    // False (with "file not loaded." reported) when no file is open; the record then holds defaults.
    bool GetFileStreamInfo(TFileStreamInfo& info);
    // A negative index means the first video stream. False when the stream cannot be described.
    bool GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info);
    bool IsVideoStream(int streamIndex);
    // The description of the file, one line per fact, each ended by "\n".
    std::string GetFileInfoText();

    AVFormatContext* FormatContext() const { return context_; }
    bool OwnsContext() const { return owned_; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    const std::string& FormatName() const { return formatName_; }
    int64_t FileSize() const { return fileSize_; }
    int StreamCount() const { return streamCount_; }
    int ProgramCount() const { return programCount_; }
    int AudioStreamCount() const { return audioStreamCount_; }
    int VideoStreamCount() const { return videoStreamCount_; }
    int SubtitleStreamCount() const { return subtitleStreamCount_; }
    int AudioStreamIndex() const { return audioStreamIndex_; }
    int VideoStreamIndex() const { return videoStreamIndex_; }
    int SubtitleStreamIndex() const { return subtitleStreamIndex_; }

  protected:
    // Logs the text at the level of the library level value and keeps it as LastErrorText.
    void ReportError(int libraryLevel, const std::string& text);
    static void CheckLibraries();

  private:
    std::string streamLine(int index) const;

    AVFormatContext* context_ = nullptr;
    bool owned_ = false;
    std::string lastErrorText_;
    std::string formatName_;
    int64_t fileSize_ = -1;
    int streamCount_ = -1;
    int programCount_ = -1;
    int audioStreamCount_ = -1;
    int videoStreamCount_ = -1;
    int subtitleStreamCount_ = -1;
    int audioStreamIndex_ = -1;
    int videoStreamIndex_ = -1;
    int subtitleStreamIndex_ = -1;
};

// The probe with the state the transcoder keeps for each input file.
class TAVProbe : public TCustomAVProbe {
  public:
    TAVProbe();
    ~TAVProbe() override;

    void CollectInfo() override;
    void CloseFile() override;

    // First video stream, else first audio stream, else -1.
    int MainStreamIndex() const { return mainStreamIndex_; }
    // Start of the main stream (of the container without one), microseconds; 0 when not set.
    int64_t StartTime() const { return startTime_; }

    // Owned decoder context; closed under the codec lock with the file. Setting frees the previous one.
    AVCodecContext* DecoderContext() const { return decoderContext_; }
    void SetDecoderContext(AVCodecContext* context);
    TPictureZizaziror& Converter() { return *converter_; }
    // An av_malloc buffer freed with the probe.
    uint8_t* Buffer() const { return buffer_; }
    void SetBuffer(uint8_t* buffer);

  private:
    void closeDecoder();

    int mainStreamIndex_ = -1;
    int64_t startTime_ = 0;
    AVCodecContext* decoderContext_ = nullptr;
    std::unique_ptr<TPictureZizaziror> converter_;
    uint8_t* buffer_ = nullptr;
};
