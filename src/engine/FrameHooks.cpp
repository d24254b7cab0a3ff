/*
 * Loads frame-hook modules from shared libraries, once per process, and keeps the handles in a
 * table that is never emptied. A chain configures each module and calls its entry points in order.
 * TFrameHooks::PreProcess copies a decoded frame into one reusable buffer, deinterlacing on the
 * way, and then runs either the host's custom hook, through a bitmap conversion, or the module
 * chain. Preview throttles delivery to the host's bitmap callback or to a preview window, under
 * the process-wide preview lock. Free releases the modules, buffers and converters, and drops the
 * previewer outside that lock.
 */
#include "FrameHooks.h"

#include "Deinterlace.h"
#include "FFmpegApi.h"
#include "FFmpegLogger.h"
#include "MainThread.h"

#include <dlfcn.h>

#include <chrono>
#include <exception>
#include <map>
#include <thread>

namespace {

// SplitFrameHookWords stops collecting at this count, so any further words are dropped without
// notice.
constexpr size_t MaxFrameHookWords = 64;

// Modules stay loaded until the process ends; each is loaded once.
struct TModuleTable {
    std::mutex Lock;
    std::map<std::string, void*> Libraries;
};

// A function-local static is built on first use, and its initialisation is thread-safe.
TModuleTable& moduleTable() {
    static TModuleTable table;
    return table;
}

// Keyed by the name as given, not by the resolved path. A failed load is not cached, so a later
// Add tries the library again.
void* loadModule(const std::string& name) {
    TModuleTable& table = moduleTable();
    std::lock_guard guard(table.Lock);
    auto found = table.Libraries.find(name);
    if (found != table.Libraries.end()) return found->second;
    // A name with a folder is opened from that folder; a bare name goes through the system's search.
    std::string path = name;
    if (name.find('/') != std::string::npos) {
        // When realpath fails, the name itself is passed to dlopen.
        if (char* resolved = realpath(name.c_str(), nullptr)) {
            path = resolved;
            free(resolved);
        }
    }
    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here rather than
    // mid-job. RTLD_LOCAL keeps each module's Configure, Process and Release out of the global
    // namespace, so modules cannot clash.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        ff::av_log(nullptr, AV_LOG_ERROR, "%s\n", error ? error : name.c_str());
        return nullptr;
    }
    table.Libraries[name] = library;
    return library;
}

struct TPreviewerFactoryHolder {
    std::mutex Lock;
    TPreviewerFactory Factory;
};

TPreviewerFactoryHolder& previewerFactory() {
    static TPreviewerFactoryHolder holder;
    return holder;
}

void logError(const char* text) {
    FFLogger()->Log(nullptr, llError, text);
}

} // namespace

std::vector<std::string> SplitFrameHookWords(const std::string& value) {
    const bool byBar = value.find('|') != std::string::npos;
    std::vector<std::string> words;
    std::string word;
    auto isSeparator = [byBar](char c) { return byBar ? c == '|' : (c == ' ' || c == '\t'); };
    // The loop runs up to i == size so that the last word is flushed. For example "hook.so -x  3"
    // gives "hook.so", "-x", "3": repeated blanks yield no empty words. With any "|" present,
    // blanks stay inside words.
    for (size_t i = 0; i <= value.size() && words.size() < MaxFrameHookWords; ++i) {
        if (i == value.size() || isSeparator(value[i])) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += value[i];
        }
    }
    return words;
}

// words[0] is both the module name and the argv[0] handed to Configure, in the manner of main.
bool TFrameHookChain::Add(const std::string& value) {
    std::vector<std::string> words = SplitFrameHookWords(value);
    if (words.empty()) return false;
    void* library = loadModule(words[0]);
    if (!library) return false;

    TEntry entry;
    entry.Configure = reinterpret_cast<TFrameHookConfigure>(dlsym(library, "Configure"));
    entry.Process = reinterpret_cast<TFrameHookProcess>(dlsym(library, "Process"));
    entry.Release = reinterpret_cast<TFrameHookRelease>(dlsym(library, "Release"));
    if (!entry.Process) {
        ff::av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", words[0].c_str());
        return false;
    }
    // A module without Configure is accepted only when no arguments follow its name.
    if (!entry.Configure && words.size() > 1) {
        ff::av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", words[0].c_str());
        return false;
    }
    if (entry.Configure) {
        // argv points into words, which lives only until Add returns, so Configure must copy
        // anything it keeps.
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        // On a nonzero result the entry is not appended.
        if (entry.Configure(&entry.Context, static_cast<int>(words.size()), argv.data()) != 0) {
            ff::av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", words[0].c_str());
            return false;
        }
    }
    entries_.push_back(entry);
    inUse_ = true;
    return true;
}

// Every module receives the same picture struct, so changes made in place by one module are seen
// by the next.
void TFrameHookChain::Process(uint8_t* const data[4], const int linesize[4], int pixFmt, int width,
                              int height, int64_t pts) {
    TFrameHookPicture picture{};
    for (int i = 0; i < 4; ++i) {
        picture.data[i] = data[i];
        picture.linesize[i] = linesize[i];
    }
    // Return values from Process are ignored.
    for (const TEntry& entry : entries_)
        entry.Process(entry.Context, &picture, pixFmt, width, height, pts);
}

void TFrameHookChain::Release() {
    for (const TEntry& entry : entries_)
        if (entry.Release) entry.Release(entry.Context);
    entries_.clear();
    inUse_ = false;
}

void SetPreviewerFactory(TPreviewerFactory factory) {
    std::lock_guard guard(previewerFactory().Lock);
    previewerFactory().Factory = std::move(factory);
}

// The factory is copied under the lock and called after the lock is released.
std::unique_ptr<TCustomPreviewer> CreatePreviewer() {
    TPreviewerFactory factory;
    {
        std::lock_guard guard(previewerFactory().Lock);
        factory = previewerFactory().Factory;
    }
    return factory ? factory() : nullptr;
}

std::mutex& PreviewLock() {
    static std::mutex lock;
    return lock;
}

TFrameHooks::~TFrameHooks() {
    Free();
}

bool TFrameHooks::CustomHook() const {
    std::lock_guard guard(hookLock_);
    return static_cast<bool>(customHook_);
}

void TFrameHooks::SetCustomHook(TCustomHookCallback callback) {
    std::lock_guard guard(hookLock_);
    customHook_ = std::move(callback);
}

// The buffer is sized with 32-byte alignment and only ever grows. A 1920x1080 yuv420p frame needs
// 1920*1080 + 2*960*540 = 3110400 bytes.
bool TFrameHooks::ensureBuffer(const AVFrame* frame) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const int size = ff::av_image_get_buffer_size(format, frame->width, frame->height, 32);
    if (size <= 0) return false;
    if (!buffer_) buffer_ = ff::av_frame_alloc();
    if (!buffer_) return false;
    if (size > bufferSize_) {
        ff::av_freep(&bufferData_);
        // The size is cleared before allocating, so a failed av_malloc leaves a null buffer
        // recorded with size 0.
        bufferSize_ = 0;
        bufferData_ = static_cast<uint8_t*>(ff::av_malloc(size));
        if (!bufferData_) return false;
        bufferSize_ = size;
    }
    // buffer_'s planes point into bufferData_, not into reference-counted buffers. Unref only
    // drops the previous frame's properties before the new ones are copied.
    ff::av_frame_unref(buffer_);
    ff::av_frame_copy_props(buffer_, frame);
    buffer_->format = format;
    buffer_->width = frame->width;
    buffer_->height = frame->height;
    ff::av_image_fill_arrays(buffer_->data, buffer_->linesize, bufferData_, format, frame->width,
                             frame->height, 32);
    return true;
}

AVFrame* TFrameHooks::PreProcess(AVFrame* frame, int64_t pts, bool deinterlace) {
    // The counter advances for every call, including null frames and frames that pass through
    // untouched.
    ++FrameNumber;
    const bool hook = CustomHook();
    const bool modules = Modules.InUse();
    // With nothing to do, the original frame is returned unchanged.
    if (!frame || (!deinterlace && !hook && !modules)) return frame;
    if (!ensureBuffer(frame)) {
        logError("hook buf malloc error.");
        return frame;
    }
    AVFrame* picture = buffer_;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    bool copied = false;
    // When deinterlacing fails, the plain copy below fills the buffer instead.
    if (deinterlace) {
        copied = DeinterlacePicture(picture->data, picture->linesize, frame->data, frame->linesize, format,
                                    frame->width, frame->height);
        if (!copied) logError("Deinterlacing failed.");
    }
    if (!copied)
        ff::av_image_copy(picture->data, picture->linesize, const_cast<const uint8_t**>(frame->data),
                          frame->linesize, format, frame->width, frame->height);
    // A set custom hook takes precedence, and the modules do not run for that frame.
    if (hook)
        runCustomHook(picture, pts);
    else if (modules)
        Modules.Process(picture->data, picture->linesize, format, picture->width, picture->height, pts);
    return picture;
}

void TFrameHooks::PreProcessInPlace(AVFrame* frame, int64_t pts, bool deinterlace) {
    AVFrame* result = PreProcess(frame, pts, deinterlace);
    // Only when the buffer was used is its content copied back into the caller's frame.
    if (result == frame) return;
    if (ff::av_frame_make_writable(frame) < 0 || ff::av_frame_copy(frame, result) < 0)
        logError("hook buf malloc error.");
}

void TFrameHooks::runCustomHook(AVFrame* picture, int64_t pts) {
    bool stop = false;
    if (!ConvertToBitmap(hookConverter_, picture)) {
        logError("Cannot initialize the toRGB conversion context");
        stop = true;
    } else {
        // The callback is copied under the lock and called outside it, so it may call
        // SetCustomHook itself.
        TCustomHookCallback hook;
        {
            std::lock_guard guard(hookLock_);
            hook = customHook_;
        }
        // The hook may clear update to leave the picture as it was. An exception is treated the
        // same way.
        bool update = true;
        try {
            if (hook) hook(*hookConverter_.Bitmap, FrameNumber, pts, update, stop);
        } catch (const std::exception& e) {
            FFLogger()->Log(nullptr, llError, std::string("Error occurs OnCustomHook: ") + e.what());
            update = false;
        } catch (...) {
            FFLogger()->Log(nullptr, llError, "Error occurs OnCustomHook: ");
            update = false;
        }
        if (update && !ConvertFromBitmap(hookConverter_, *hookConverter_.Bitmap, picture)) {
            logError("Cannot initialize the fromRGB conversion context");
            stop = true;
        }
    }
    // Stopping disables both the custom hook and the module chain for later frames, until they are
    // set again.
    if (stop) {
        SetCustomHook(nullptr);
        Modules.SetInUse(false);
    }
}

int TFrameHooks::PreviewFlags() const {
    return previewFlags_;
}

void TFrameHooks::setFlagsLocked(int flags) {
    previewFlags_ = flags;
    // The caller holds PreviewLock.
    if (!(flags & PreviewWindowFlag)) previewer_.reset();
}

void TFrameHooks::SetPreviewFlags(int flags) {
    std::lock_guard guard(PreviewLock());
    setFlagsLocked(flags);
}

void TFrameHooks::Preview(const AVFrame* picture, int64_t pts) {
    std::lock_guard guard(PreviewLock());
    int flags = previewFlags_;
    if (!picture || !(flags & (PreviewWindowFlag | PreviewBitmapFlag))) return;
    const int64_t now = ff::av_gettime_relative();
    // lastPreview_ starts at INT64_MIN / 2, so the first frame is always due and the subtraction
    // cannot overflow. With the default interval of 100000, at most about ten frames a second are
    // previewed.
    const bool due = now - lastPreview_ > PreviewInterval;
    // Bitmap delivery wins when a callback is set; the window is used only otherwise.
    if ((flags & PreviewBitmapFlag) && PreviewCallback) {
        if (!due) return;
        lastPreview_ = now;
        if (!ConvertToBitmap(previewConverter_, picture)) {
            logError("Cannot initialize the toRGB conversion context");
            setFlagsLocked(flags & ~PreviewBitmapFlag);
            return;
        }
        PreviewCallback(*previewConverter_.Bitmap, FrameNumber, pts);
    } else if (flags & PreviewWindowFlag) {
        if (!due) return;
        lastPreview_ = now;
        if (!previewer_) previewer_ = CreatePreviewer();
        // Any failure clears the window bit, and setFlagsLocked below then drops the previewer.
        if (!previewer_ || !ConvertToBitmap(previewConverter_, picture) ||
            !previewer_->ShowFrame(*previewConverter_.Bitmap, FrameNumber, pts))
            flags &= ~PreviewWindowFlag;
    }
    setFlagsLocked(flags);
}

void TFrameHooks::freeBuffer() {
    if (buffer_) ff::av_frame_free(&buffer_);
    if (bufferData_) ff::av_freep(&bufferData_);
    bufferSize_ = 0;
}

void TFrameHooks::Free() {
    Modules.Release();
    if (ff::av_free) { // nothing was allocated before the libraries were loaded
        freeBuffer();
        ResetZizaziror(hookConverter_);
        ResetZizaziror(previewConverter_);
    }
    // The previewer is moved out under the lock and destroyed when this function returns, so its
    // destructor runs without PreviewLock held.
    std::unique_ptr<TCustomPreviewer> previewer;
    {
        std::lock_guard guard(PreviewLock());
        previewer = std::move(previewer_);
    }
}

void TFrameHooks::Reset() {
    Free();
    FrameNumber = 0;
    // The same start value as at construction, so the next frame is previewed at once.
    lastPreview_ = INT64_MIN / 2;
}
