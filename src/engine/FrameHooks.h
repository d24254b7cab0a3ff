// What a job does with its pictures besides encoding them: before encoding, the frame counter,
// deinterlacing, the host's custom hook on a 24-bit bitmap or the chain of frame-hook modules; after
// encoding, the preview (a preview window, or a bitmap delivered to the host).
#pragma once

#include "Bitmap.h"
#include "CustomPreviewer.h"
#include "FrameHookModule.h"
#include "HookInfo.h"
#include "MainThread.h"
#include "PictureConverter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;

// The job's custom hook: (bitmap, frame number, presentation time, update, stop hook).
using TCustomHookCallback = std::function<void(TBitmap&, int32_t, int64_t, bool&, bool&)>;
// The job's preview delivery: (bitmap, frame number, presentation time).
using TPreviewCallback = std::function<void(TBitmap&, int32_t, int64_t)>;

// Preview flag bits.
constexpr int PreviewWindowFlag = 1; // show the frames in a preview window
constexpr int PreviewBitmapFlag = 2; // deliver the frames to the host

// The "vhook" value as words: split at "|" when it contains one, else at blanks; at most 64 words.
std::vector<std::string> SplitFrameHookWords(const std::string& value);

// The frame-hook modules of one job, called in the order they were added.
class TFrameHookChain {
  public:
    TFrameHookChain() = default;
    ~TFrameHookChain() { Release(); }
    TFrameHookChain(const TFrameHookChain&) = delete;
    TFrameHookChain& operator=(const TFrameHookChain&) = delete;

    // Loads the module named by the first word (once per process), configures it with all the words and
    // appends it. False, with the reason logged, when that fails.
    bool Add(const std::string& value);
    void Process(uint8_t* const data[4], const int linesize[4], int pixFmt, int width, int height,
                 int64_t pts);
    // Calls each module's Release and empties the chain; the libraries stay loaded.
    void Release();

    bool InUse() const { return inUse_; }
    void SetInUse(bool inUse) { inUse_ = inUse; }
    size_t Count() const { return entries_.size(); }

  private:
    struct TEntry {
        TFrameHookConfigure Configure = nullptr;
        TFrameHookProcess Process = nullptr;
        TFrameHookRelease Release = nullptr;
        void* Context = nullptr;
    };
    std::vector<TEntry> entries_;
    std::atomic<bool> inUse_{false};
};

// The process-wide lock of the preview step and of the preview flags.
std::mutex& PreviewLock();

class TFrameHooks {
  public:
    TFrameHooks() = default;
    ~TFrameHooks();
    TFrameHooks(const TFrameHooks&) = delete;
    TFrameHooks& operator=(const TFrameHooks&) = delete;

    // A decoded video frame before any filtering, cropping or scaling. Returns the picture to continue with:
    // the frame itself, or the pre-processing buffer (valid until the next call) when it was used.
    AVFrame* PreProcess(AVFrame* frame, int64_t pts, bool deinterlace);
    // The same, leaving the result in the frame itself (made writable when the buffer was used).
    void PreProcessInPlace(AVFrame* frame, int64_t pts, bool deinterlace);

    // An encoder's input picture just before its coded frame is written; pts in microseconds.
    void Preview(const AVFrame* picture, int64_t pts);

    int PreviewFlags() const;
    // Under the preview lock; clearing the window bit frees the preview window.
    void SetPreviewFlags(int flags);

    // Whether a frame needs the decoded pictures of the job.
    bool HookActive() const { return CustomHook() || Modules.InUse(); }
    bool CustomHook() const;
    void SetCustomHook(TCustomHookCallback callback);

    // Frees the modules, buffers, converters and the preview window.
    void Free();
    // Free, and the frame counter back to 0.
    void Reset();

    TFrameHookChain Modules;
    TPreviewCallback PreviewCallback;
    int64_t PreviewInterval = 100000; // microseconds
    int32_t FrameNumber = 0;

  private:
    bool ensureBuffer(const AVFrame* frame);
    void runCustomHook(AVFrame* picture, int64_t pts);
    void setFlagsLocked(int flags);
    void freeBuffer();

    mutable std::mutex hookLock_; // guards customHook_ against a setter on another thread
    TCustomHookCallback customHook_;
    TPictureZizaziror hookConverter_;
    TPictureZizaziror previewConverter_;
    AVFrame* buffer_ = nullptr; // pictures into bufferData_
    uint8_t* bufferData_ = nullptr;
    int bufferSize_ = 0;
    std::atomic<int> previewFlags_{0};
    int64_t lastPreview_ = INT64_MIN / 2;
    std::unique_ptr<TCustomPreviewer> previewer_;
};
