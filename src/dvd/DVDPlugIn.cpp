/*
 * Loads the DVD plug-in library at run time, binds its exports into one shared table of function
 * pointers, and offers checked wrappers around them plus an "opendvd:" source the engine reads
 * through. LoadDvdPlugIn must succeed first. It opens the library, binds and calls DVDInitialize,
 * binds the required exports, tries the optional ones, and only then sets the bound flag and
 * registers the source. The wrappers throw std::logic_error while their function is unbound, but
 * DvdPlugInErrorText and OpenDvdSource test the flag instead. Each TDvdSource owns one plug-in
 * handle, keeps the facts built by DvdSourceFacts, and forwards reads and seeks to the plug-in.
 */
#include "DVDPlugIn.h"

#include "DvdSourceFacts.h"
#include "FFmpegLogger.h"
#include "SourceRegistry.h"

extern "C" {
#include <libavformat/avio.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <vector>

// Seek turns libavformat's size request into the plug-in's own size mode, and this check stops the
// build if the two constants ever differ.
static_assert(AVSEEK_SIZE == DVD_SEEK_SIZE);

namespace {

// One slot per plug-in export. A slot stays null until LoadDvdPlugIn binds it, and the wrappers
// below treat null as "not loaded".
struct TDvdFunctions {
    TDVDInitialize Initialize = nullptr;
    TDVDEnumTitle EnumTitle = nullptr;
    TDVDGetTitle GetTitle = nullptr;
    TDVDSetParam SetParam = nullptr;
    TDVDGetLibVersion GetLibVersion = nullptr;
    TDVDOpenSource OpenSource = nullptr;
    TDVDReadSource ReadSource = nullptr;
    TDVDSeekSource SeekSource = nullptr;
    TDVDCloseSource CloseSource = nullptr;
    TDVDGetSourceTitle GetSourceTitle = nullptr;
    TDVDGetLastError GetLastError = nullptr;
    TDVDGetTitleRole GetTitleRole = nullptr;
    // Bound when the plug-in has them (notes of lost parts, several streams at once).
    TDVDTakeSourceNotes TakeSourceNotes = nullptr;
    TDVDSetStreams SetStreams = nullptr;
    TDVDGetSourceStreams GetSourceStreams = nullptr;
    TDVDScanSubpictures ScanSubpictures = nullptr;
};

// Pairs an export's name with the table slot it fills, so a whole list can be bound in one loop.
struct TSymbol {
    const char* Name;
    void** Slot;
};

// Binding state: written on the main thread while loading; read-only once bound, as the library stays.
TDvdFunctions functions;
void* libraryHandle = nullptr;
// Set only after every required slot is filled; it is atomic so it can be tested from other
// threads.
std::atomic<bool> bound{false};
std::string lastError;

// Bound after "DVDInitialize" succeeded.
const std::vector<TSymbol> laterSymbols{
    {"DVDEnumTitle", reinterpret_cast<void**>(&functions.EnumTitle)},
    {"DVDGetTitle", reinterpret_cast<void**>(&functions.GetTitle)},
    {"DVDSetParam", reinterpret_cast<void**>(&functions.SetParam)},
    {"DVDGetLibVersion", reinterpret_cast<void**>(&functions.GetLibVersion)},
    {"DVDOpenSource", reinterpret_cast<void**>(&functions.OpenSource)},
    {"DVDReadSource", reinterpret_cast<void**>(&functions.ReadSource)},
    {"DVDSeekSource", reinterpret_cast<void**>(&functions.SeekSource)},
    {"DVDCloseSource", reinterpret_cast<void**>(&functions.CloseSource)},
    {"DVDGetSourceTitle", reinterpret_cast<void**>(&functions.GetSourceTitle)},
    {"DVDGetLastError", reinterpret_cast<void**>(&functions.GetLastError)},
    {"DVDGetTitleRole", reinterpret_cast<void**>(&functions.GetTitleRole)},
};

// Exports the plug-in may lack: a missing one only leaves its slot null, and every caller tests
// the slot before use.
const std::vector<TSymbol> optionalSymbols{
    {"DVDTakeSourceNotes", reinterpret_cast<void**>(&functions.TakeSourceNotes)},
    {"DVDSetStreams", reinterpret_cast<void**>(&functions.SetStreams)},
    {"DVDGetSourceStreams", reinterpret_cast<void**>(&functions.GetSourceStreams)},
    {"DVDScanSubpictures", reinterpret_cast<void**>(&functions.ScanSubpictures)},
};

const char* const formatNames[] = {"MPEG-1", "MPEG-2", "MPA", "AC3", "DTS", "LPCM", "SUB"};

// Fills fmt, which takes up to three %s, with the strings. The buffer holds their total length
// plus 64 bytes for the fixed wording, and snprintf cuts off anything longer.
std::string formatText(const char* fmt, const std::string& a, const std::string& b,
                       const std::string& c = {}) {
    std::vector<char> text(a.size() + b.size() + c.size() + 64);
    std::snprintf(text.data(), text.size(), fmt, a.c_str(), b.c_str(), c.c_str());
    return text.data();
}

// Clears any earlier dlerror first, so the text read after a null dlsym belongs to this lookup. A
// null address throws, and the library's file name goes into the message.
void* bindSymbol(const char* name) {
    dlerror();
    void* address = dlsym(libraryHandle, name);
    if (!address) {
        const char* text = dlerror();
        throw std::runtime_error(formatText("Load function %s@%s error: %s", name, DvdPlugInFileName,
                                            text ? text : "symbol not found"));
    }
    return address;
}

void clearFunctions() {
    functions = TDvdFunctions();
}

// Passes a bound function through and throws std::logic_error for a null one; this is how the
// public wrappers refuse calls made before loading.
template <class TFunction> TFunction requireBound(TFunction function) {
    if (!function) throw std::logic_error("DVD plug-in library is not loaded.");
    return function;
}

// The plug-in's source behind "opendvd:".
class TDvdSource : public TSource {
  public:
    explicit TDvdSource(void* handle) : handle_(handle) {
        TDvdTitleInfo info{};
        TDvdParam served{};
        if (!functions.GetSourceTitle(handle_, &info, &served)) return;
        TDvdSourceStreams streams{};
        // The stream list is used only when the optional export exists and succeeds; otherwise
        // DvdSourceFacts falls back to the served audio and subtitle.
        const bool listed = functions.GetSourceStreams && functions.GetSourceStreams(handle_, &streams);
        facts_ = DvdSourceFacts(info, served, listed ? &streams : nullptr);
        // A DVD player shows the pictures at the title set's shape, whatever the stream's header says.
        facts_.DisplayAspectWidth = info.WideScreen == 1 ? 16 : 4;
        facts_.DisplayAspectHeight = info.WideScreen == 1 ? 9 : 3;
        // Replaces any duration DvdSourceFacts set with the title's own, rounded to microseconds,
        // and sets it even with fewer than two chapters: 5400.5 s gives 5400500000.
        if (info.Seconds > 0) facts_.Duration = static_cast<int64_t>(std::llround(info.Seconds * 1e6));
        logNotes(); // what of the title lies past the end of the disc's files
    }
    ~TDvdSource() override { functions.CloseSource(handle_); }

    TSourceFacts Facts() const override { return facts_; }

    // Asks first with room for 16 forced times. The call returns how many there are, so a larger
    // count triggers one more call with a buffer of that size, and a negative count logs the
    // plug-in's error and fails. The final resize keeps only the times written: with 3 forced, the
    // vector shrinks to 3.
    bool SubpictureEvents(int id, TSubpictureEvents& events) override {
        if (!functions.ScanSubpictures) return false;
        TDvdSubpictureCount count{};
        std::vector<int64_t> times(16);
        int32_t forced = functions.ScanSubpictures(handle_, id, &count, times.data(), int32_t(times.size()));
        if (forced > int32_t(times.size())) {
            times.resize(size_t(forced));
            forced = functions.ScanSubpictures(handle_, id, &count, times.data(), forced);
        }
        if (forced < 0) {
            FFLogger()->Log(nullptr, llError, DvdPlugInErrorText());
            return false;
        }
        times.resize(size_t(std::min<int32_t>(forced, int32_t(times.size()))));
        events.Events = count.Events;
        events.ForcedTimes = std::move(times);
        return true;
    }

    int Read(uint8_t* buffer, int size) override {
        const int32_t result = functions.ReadSource(handle_, buffer, size);
        if (result < 0) FFLogger()->Log(nullptr, llError, DvdPlugInErrorText());
        logNotes();
        return result; // a negative errno value is the AVERROR code
    }

    // A size request ignores the offset and asks the plug-in for the total size; any other whence
    // goes through with the force flag removed.
    int64_t Seek(int64_t offset, int whence) override {
        if (whence & AVSEEK_SIZE) return functions.SeekSource(handle_, 0, DVD_SEEK_SIZE);
        return functions.SeekSource(handle_, offset, whence & ~AVSEEK_FORCE);
    }

    // The parts of the title the plug-in could not read go to the log.
    void logNotes() {
        if (!functions.TakeSourceNotes) return;
        const char* notes = functions.TakeSourceNotes(handle_);
        // Splits the notes on newlines and logs each non-empty line as a warning. A null pointer
        // or an empty string logs nothing, and "a\n\nb" logs two warnings.
        for (const char* line = notes; line && *line;) {
            const char* end = std::strchr(line, '\n');
            const std::string text = end ? std::string(line, end) : std::string(line);
            if (!text.empty()) FFLogger()->Log(&DvdSourceLog(), llWarning, text);
            line = end ? end + 1 : nullptr;
        }
    }

  private:
    void* handle_;
    TSourceFacts facts_;
};

void registerSource() {
    RegisterSource(DvdSourcePrefix, [](const std::string& rest, bool write, std::string& error) {
        if (write) {
            error = std::string("The source \"") + DvdSourcePrefix + "\" can only be read";
            return std::unique_ptr<TSource>();
        }
        return OpenDvdSource(rest, error);
    });
}

} // namespace

TFFBaseComponent& DvdSourceLog() {
    static TFFBaseComponent sender;
    return sender;
}

// Returns true at once when the plug-in is already bound. If folder holds the file as a regular
// file, the full path is used; otherwise the bare name goes to dlopen, which searches its usual
// places.
bool LoadDvdPlugIn(const std::string& folder, const std::string& initText) {
    if (IsDvdPlugInLoaded()) return true;
    std::string file = DvdPlugInFileName;
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_regular_file(std::filesystem::path(folder) / file, ec))
        file = (std::filesystem::path(folder) / file).string();
    dlerror();
    libraryHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!libraryHandle) {
        const char* text = dlerror();
        lastError = formatText("Load library %s error: %s", file, text ? text : "unknown error");
        return false;
    }
    try {
        functions.Initialize = reinterpret_cast<TDVDInitialize>(bindSymbol("DVDInitialize"));
        if (functions.Initialize(initText.c_str()) == 0) {
            // Left loaded but unbound; a later call loads it again.
            functions.Initialize = nullptr;
            libraryHandle = nullptr;
            lastError = formatText("Initialize library %s error: %s", file,
                                   "DVDInitialize refused \"" + initText + "\"");
            return false;
        }
        // A missing required export throws into the handler below, which clears every slot and
        // closes the library. Optional exports use dlsym directly, so their absence only leaves a
        // null slot.
        for (const TSymbol& symbol : laterSymbols)
            *symbol.Slot = bindSymbol(symbol.Name);
        for (const TSymbol& symbol : optionalSymbols)
            *symbol.Slot = dlsym(libraryHandle, symbol.Name);
    } catch (const std::exception& e) {
        lastError = e.what();
        clearFunctions();
        dlclose(libraryHandle);
        libraryHandle = nullptr;
        return false;
    }
    // The flag is raised only after all slots are filled, so a reader that sees it true finds a
    // complete table.
    bound = true;
    registerSource();
    return true;
}

bool IsDvdPlugInLoaded() {
    return libraryHandle && bound;
}

const std::string& DvdLastError() {
    return lastError;
}

int32_t EnumDvdTitles(const std::string& root) {
    return requireBound(functions.EnumTitle)(root.c_str());
}

bool GetDvdTitle(int32_t index, TDvdTitleInfo& info) {
    TDVDGetTitle getTitle = requireBound(functions.GetTitle);
    std::memset(&info, 0, sizeof info);
    return getTitle(index, &info) != 0;
}

bool GetDvdTitleRole(int32_t index, TDvdTitleRole& role) {
    TDVDGetTitleRole getRole = requireBound(functions.GetTitleRole);
    std::memset(&role, 0, sizeof role);
    return getRole(index, &role) != 0;
}

int32_t SetDvdParam(const TDvdParam& param) {
    TDVDSetParam setParam = requireBound(functions.SetParam);
    const TDvdParam copy = param;
    return setParam(&copy);
}

// Throws while the plug-in is unloaded. Without the optional export, only an empty request counts
// as success, and ids past DvdMaxKeptStreams are dropped.
bool SetDvdStreams(const std::vector<int32_t>& streamIds) {
    requireBound(functions.SetParam);
    const TDVDSetStreams setStreams = functions.SetStreams;
    if (!setStreams) return streamIds.empty();
    TDvdStreamList list{};
    for (const int32_t id : streamIds)
        if (list.Count < DvdMaxKeptStreams) list.StreamIds[list.Count++] = id;
    return setStreams(&list) != 0;
}

std::string DvdPlugInErrorText() {
    if (!bound) return {};
    const char* text = functions.GetLastError();
    return text ? text : "";
}

// Removes the plug-in's one-based title prefix when present: for index 0, "Title 1: unreadable"
// becomes "unreadable". Any other text is returned whole.
std::string DvdTitleErrorText(int32_t index) {
    std::string text = DvdPlugInErrorText();
    const std::string lead = "Title " + std::to_string(index + 1) + ": ";
    if (text.rfind(lead, 0) == 0) text.erase(0, lead.size());
    return text;
}

// Ids from 0xC0 through 0xDF get the 0x100 bit set, so 0xC1 becomes 0x1C1; all other ids are
// returned unchanged.
int32_t DvdDemuxerStreamId(int32_t streamId) {
    return streamId >= 0xC0 && streamId <= 0xDF ? 0x100 | streamId : streamId;
}

std::string DvdFormatName(int32_t code) {
    if (code < 1 || code > int32_t(std::size(formatNames))) return "Unknown";
    return formatNames[code - 1];
}

std::unique_ptr<TSource> OpenDvdSource(const std::string& root, std::string& error) {
    if (!bound) {
        error = "DVD plug-in library is not loaded.";
        return nullptr;
    }
    void* handle = functions.OpenSource(root.c_str());
    if (!handle) {
        error = DvdPlugInErrorText();
        return nullptr;
    }
    return std::make_unique<TDvdSource>(handle);
}
