/*
 * Loads the media libraries and SDL at run time with dlopen and binds each listed function and
 * variable into a pointer in namespace ff. A per-kind table gives the default versioned file name,
 * the major version the headers expect, the symbol list and a post-binding step. LoadLib opens the
 * file, Bind fills all of that library's pointers or none, and the version the library reports
 * must match the headers. LoadLibs follows dependency order and closes the whole requested set on
 * failure; UnloadLibs goes in reverse.
 */
#include "FFmpegLoader.h"

#include "FFmpegApi.h"
#include "FFmpegLogger.h"
#include "FFmpegUtils.h"
#include "UnicodeProtocol.h"

#include <cassert>
#include <cfenv>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace ff {
// Each name becomes a null pointer of the type of the real symbol's address; Bind fills it, and
// UnloadLib or a failed Bind clears it.
#define QD_FF_DEFINE(name) decltype(&::name) name = nullptr;
QD_ALL_FUNCTIONS(QD_FF_DEFINE)
QD_ALL_VARIABLES(QD_FF_DEFINE)
#undef QD_FF_DEFINE
} // namespace ff

const TLibraryKinds ConverterLibraries{lkAVCodec, lkAVFilter, lkAVFormat, lkAVUtil, lkSwScale, lkSwResample};
const TLibraryKinds PlayerLibraries{lkAVCodec, lkAVFilter, lkAVFormat, lkAVUtil, lkSwScale, lkSwResample, lkSDL};

namespace {

struct TSymbolSlot {
    const char* Name;
    void** Slot;
    bool Variable;
};

#define QD_SLOT(name) {#name, reinterpret_cast<void**>(&ff::name), false},
#define QD_VAR_SLOT(name) {#name, reinterpret_cast<void**>(&ff::name), true},
// Only avutil lists variables. Each table holds addresses of ff pointers, so walking a table and
// writing null clears that library's ff names.
const std::vector<TSymbolSlot> avutilSymbols{QD_AVUTIL_FUNCTIONS(QD_SLOT) QD_AVUTIL_VARIABLES(QD_VAR_SLOT)};
const std::vector<TSymbolSlot> swresampleSymbols{QD_SWRESAMPLE_FUNCTIONS(QD_SLOT)};
const std::vector<TSymbolSlot> swscaleSymbols{QD_SWSCALE_FUNCTIONS(QD_SLOT)};
const std::vector<TSymbolSlot> avcodecSymbols{QD_AVCODEC_FUNCTIONS(QD_SLOT)};
const std::vector<TSymbolSlot> avformatSymbols{QD_AVFORMAT_FUNCTIONS(QD_SLOT)};
const std::vector<TSymbolSlot> avfilterSymbols{QD_AVFILTER_FUNCTIONS(QD_SLOT)};
const std::vector<TSymbolSlot> avdeviceSymbols{QD_AVDEVICE_FUNCTIONS(QD_SLOT)};
const std::vector<TSymbolSlot> sdlSymbols{QD_SDL_FUNCTIONS(QD_SLOT)};
#undef QD_SLOT
#undef QD_VAR_SLOT

// SDL reports its version through a struct rather than a packed integer.
unsigned sdlMajorVersion() {
    SDL_version v{};
    ff::SDL_GetVersion(&v);
    return v.major;
}

// HeaderMajor is fixed at build time, while LibraryMajor asks the bound library; AfterBinding runs
// only once both agree.
struct TLibraryItem {
    TLibraryKind Kind;
    const char* BaseName;
    const char* DefaultFile; // versioned shared-object name
    unsigned HeaderMajor;
    const std::vector<TSymbolSlot>* Symbols;
    unsigned (*LibraryMajor)();
    void (*AfterBinding)();
};

void nothing() {}

// Indexed by TLibraryKind.
const TLibraryItem libraryItems[LibraryKindCount] = {
    {lkAVCodec, "avcodec", "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), LIBAVCODEC_VERSION_MAJOR,
     &avcodecSymbols, [] { return ff::avcodec_version() >> 16; }, nothing},
    {lkAVDevice, "avdevice", "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR),
     LIBAVDEVICE_VERSION_MAJOR, &avdeviceSymbols, [] { return ff::avdevice_version() >> 16; },
     [] { ff::avdevice_register_all(); }},
    {lkAVFilter, "avfilter", "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR),
     LIBAVFILTER_VERSION_MAJOR, &avfilterSymbols, [] { return ff::avfilter_version() >> 16; }, nothing},
    {lkAVFormat, "avformat", "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
     LIBAVFORMAT_VERSION_MAJOR, &avformatSymbols, [] { return ff::avformat_version() >> 16; }, nothing},
    {lkAVUtil, "avutil", "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), LIBAVUTIL_VERSION_MAJOR,
     &avutilSymbols, [] { return ff::avutil_version() >> 16; }, nothing},
    {lkSwScale, "swscale", "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), LIBSWSCALE_VERSION_MAJOR,
     &swscaleSymbols, [] { return ff::swscale_version() >> 16; }, nothing},
    {lkSwResample, "swresample", "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
     LIBSWRESAMPLE_VERSION_MAJOR, &swresampleSymbols, [] { return ff::swresample_version() >> 16; }, nothing},
    {lkSDL, "SDL2", "libSDL2-2.0.so.0", SDL_MAJOR_VERSION, &sdlSymbols, sdlMajorVersion, nothing},
};

// Dependency order: a library taken from the folder finds its own dependencies already loaded.
const TLibraryKind loadOrder[LibraryKindCount] = {lkAVUtil,  lkSwResample, lkSwScale, lkAVCodec,
                                                  lkAVFormat, lkAVFilter,   lkAVDevice, lkSDL};

// The folder is used only if the file exists there; otherwise the bare name goes to dlopen and the
// system search path decides. RTLD_NOW makes unresolved dependencies fail here, and the leading
// dlerror() clears a stale message so the one read on failure belongs to this call.
void* loadLibraryFrom(const std::string& folder, const std::string& file, std::string& error) {
    std::error_code ec;
    std::string target = file;
    if (!folder.empty() && std::filesystem::is_regular_file(folder + file, ec)) target = folder + file;
    dlerror();
    void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : "unknown error";
    }
    return handle;
}

// Fills up to three %s places; the buffer holds the arguments plus 256 bytes for the fixed text.
// Two-place formats leave c unused.
std::string formatText(const char* fmt, const std::string& a, const std::string& b, const std::string& c = {}) {
    std::vector<char> buf(a.size() + b.size() + c.size() + 256);
    std::snprintf(buf.data(), buf.size(), fmt, a.c_str(), b.c_str(), c.c_str());
    return buf.data();
}

// Engine start: masked floating-point exceptions, nearest rounding; restored at exit.
struct TFloatingPointState {
    std::fenv_t saved{};
    TFloatingPointState() {
        // The old environment is kept for the destructor; feholdexcept then clears the flags and
        // sets non-stop mode.
        std::fegetenv(&saved);
        std::fenv_t masked{};
        std::feholdexcept(&masked);
        std::fesetround(FE_TONEAREST);
    }
    ~TFloatingPointState() { std::fesetenv(&saved); }
};

} // namespace

TFFmpegLoader::TFFmpegLoader() {
    for (int k = 0; k < LibraryKindCount; ++k) status_[k].Kind = static_cast<TLibraryKind>(k);
}

TFFmpegLoader::~TFFmpegLoader() = default; // libraries stay loaded until the process ends

std::string TFFmpegLoader::DefaultFileName(TLibraryKind kind) { return libraryItems[kind].DefaultFile; }

// A name set by SetLibFileName, which may include a folder, overrides the default file name.
std::string TFFmpegLoader::LibFileName(TLibraryKind kind) const {
    return status_[kind].FileName.empty() ? DefaultFileName(kind) : status_[kind].FileName;
}

void TFFmpegLoader::SetLibFileName(TLibraryKind kind, const std::string& fileName) {
    status_[kind].FileName = fileName;
}

// On the first missing symbol, or a reported major version other than the built one (headers of 60
// against a library reporting 59), every pointer of this library is reset before throwing, so it
// is never left half bound.
void TFFmpegLoader::Bind(TLibraryKind kind) {
    const TLibraryItem& item = libraryItems[kind];
    void* handle = status_[kind].Handle;
    const std::string fileName = LibFileName(kind);
    for (const TSymbolSlot& symbol : *item.Symbols) {
        dlerror();
        void* address = dlsym(handle, symbol.Name);
        if (!address) {
            const char* text = dlerror();
            for (const TSymbolSlot& s : *item.Symbols) *s.Slot = nullptr;
            throw std::runtime_error(formatText(symbol.Variable ? "Load variable %s@%s error: %s"
                                                                : "Load function %s@%s error: %s",
                                                symbol.Name, fileName, text ? text : "symbol not found"));
        }
        *symbol.Slot = address;
    }
    const unsigned major = item.LibraryMajor();
    if (major != item.HeaderMajor) {
        for (const TSymbolSlot& s : *item.Symbols) *s.Slot = nullptr;
        throw std::runtime_error(formatText("Load library %s error: %s", fileName,
                                            "major version " + std::to_string(major) + " differs from the " +
                                                std::to_string(item.HeaderMajor) +
                                                " this program was built for"));
    }
    item.AfterBinding();
}

// An open handle is kept across calls, so a retry only binds again. With name libavutil.so.58 and
// LibraryPath libs, the file libs/libavutil.so.58 is opened if present, else the bare name; a name
// with its own folder ignores LibraryPath.
bool TFFmpegLoader::LoadLib(TLibraryKind kind) {
    TLibraryStatus& status = status_[kind];
    if (!status.Handle) {
        const std::string name = LibFileName(kind);
        std::string folder = ExtractFolder(name);
        const std::string file = ExtractName(name);
        if (folder.empty() && !LibraryPath.empty()) folder = AddTrailingSlash(LibraryPath);
        std::string error;
        status.Handle = loadLibraryFrom(folder, file, error);
        if (!status.Handle) {
            lastErrorText_ = formatText("Load library %s error: %s", folder + file, error);
            return false;
        }
    }
    if (!status.Loaded) {
        try {
            Bind(kind);
            status.Loaded = true;
        } catch (const std::exception& e) {
            lastErrorText_ = e.what();
        }
    }
    // A failed bind also closes the handle, so the next call opens the file afresh.
    if (!status.Loaded) {
        UnloadLib(kind);
        return false;
    }
    // These steps run on every successful call, including one for an already loaded library.
    if (kind == lkAVUtil && LogHooking) FFLogger()->SetLogCallback();
    if (kind == lkAVFormat) RegisterUnicodeProtocol();
    return true;
}

bool TFFmpegLoader::LibLoaded(TLibraryKind kind) const { return status_[kind].Handle && status_[kind].Loaded; }

// Pointers are nulled before dlclose so none keeps pointing into the unmapped library.
void TFFmpegLoader::UnloadLib(TLibraryKind kind) {
    TLibraryStatus& status = status_[kind];
    if (status.Loaded) {
        for (const TSymbolSlot& s : *libraryItems[kind].Symbols) *s.Slot = nullptr;
        status.Loaded = false;
    }
    if (status.Handle) {
        dlclose(status.Handle);
        status.Handle = nullptr;
    }
}

// On the first failure it unloads every kind in the set, including ones loaded before this call;
// the reason stays in lastErrorText_.
bool TFFmpegLoader::LoadLibs(const TLibraryKinds& kinds) {
    assert(!kinds.Empty() && "LoadLibs needs a non-empty set");
    for (TLibraryKind kind : loadOrder) {
        if (kinds.Contains(kind) && !LoadLib(kind)) {
            UnloadLibs(kinds);
            return false;
        }
    }
    return true;
}

bool TFFmpegLoader::LibsLoaded(const TLibraryKinds& kinds) const {
    assert(!kinds.Empty() && "LibsLoaded needs a non-empty set");
    for (TLibraryKind kind : loadOrder)
        if (kinds.Contains(kind) && !LibLoaded(kind)) return false;
    return true;
}

void TFFmpegLoader::UnloadLibs(const TLibraryKinds& kinds) {
    assert(!kinds.Empty() && "UnloadLibs needs a non-empty set");
    // Dependents first, so that a library is not closed under one still using it.
    for (int i = LibraryKindCount - 1; i >= 0; --i)
        if (kinds.Contains(loadOrder[i])) UnloadLib(loadOrder[i]);
}

TFFmpegLoader& FFLoader() {
    static TFFmpegLoader loader;
    return loader;
}

// Recursive, so a thread holding it can take it again in nested calls.
std::recursive_mutex& CodecLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Resolves LibAV beside the executable; if /proc/self/exe cannot be read, the relative name LibAV
// depends on the working directory.
std::string DefaultLibraryPath() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "LibAV";
    return (exe.parent_path() / "LibAV").string();
}

namespace {
// Set up once at engine start, before any library is loaded.
const TFloatingPointState floatingPointState;
} // namespace
