// Run-time binding of the codec libraries and SDL: load by file, bind every symbol by name.
#pragma once

#include <bitset>
#include <initializer_list>
#include <mutex>
#include <string>

enum TLibraryKind { lkAVCodec, lkAVDevice, lkAVFilter, lkAVFormat, lkAVUtil, lkSwScale, lkSwResample, lkSDL };
constexpr int LibraryKindCount = 8;

class TLibraryKinds {
  public:
    TLibraryKinds() = default;
    TLibraryKinds(std::initializer_list<TLibraryKind> kinds) {
        for (TLibraryKind k : kinds)
            bits_.set(k);
    }
    bool Contains(TLibraryKind k) const { return bits_.test(k); }
    bool Empty() const { return bits_.none(); }

  private:
    std::bitset<LibraryKindCount> bits_;
};

struct TLibraryStatus {
    TLibraryKind Kind = lkAVCodec;
    std::string FileName; // override; empty = the default versioned name
    void* Handle = nullptr;
    bool Loaded = false;
};

class TFFmpegLoader {
  public:
    TFFmpegLoader();
    ~TFFmpegLoader();
    TFFmpegLoader(const TFFmpegLoader&) = delete;
    TFFmpegLoader& operator=(const TFFmpegLoader&) = delete;

    std::string LibraryPath;
    bool LogHooking = true;
    const std::string& LastErrorText() const { return lastErrorText_; }

    std::string LibFileName(TLibraryKind kind) const;
    void SetLibFileName(TLibraryKind kind, const std::string& fileName);
    static std::string DefaultFileName(TLibraryKind kind);

    bool LoadLib(TLibraryKind kind);
    bool LibLoaded(TLibraryKind kind) const;
    void UnloadLib(TLibraryKind kind);

    bool LoadLibs(const TLibraryKinds& kinds);
    bool LibsLoaded(const TLibraryKinds& kinds) const;
    void UnloadLibs(const TLibraryKinds& kinds);

  private:
    void Bind(TLibraryKind kind);
    TLibraryStatus status_[LibraryKindCount];
    std::string lastErrorText_;
};

// The process-wide loader.
TFFmpegLoader& FFLoader();

// Held around every opening and closing of a codec, anywhere in the process.
std::recursive_mutex& CodecLock();

// The folder "LibAV" beside the running executable.
std::string DefaultLibraryPath();

// The library sets of the components.
extern const TLibraryKinds ConverterLibraries;
extern const TLibraryKinds PlayerLibraries;
