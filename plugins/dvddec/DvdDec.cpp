// The exported functions of libdvddec.so. Nothing thrown crosses the library boundary.
#include "ChildProcess.h"
#include "DvdDisc.h"
#include "DvdTitleReader.h"
#include "DvdTitleRoles.h"

#include <dvdread/version.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <optional>

// Gives the functions unmangled C names and default visibility, so callers can look them up by
// name.
#define DVDDEC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One scanned title. Info is set when the title was read; otherwise ErrorText says why. Role is
// set only for titles that have Info.
struct TTitleEntry {
    std::optional<TDvdTitleInfo> Info;
    std::string ErrorText;
    std::optional<TDvdTitleRole> Role;
};

// stateLock guards enumerated, currentParam and currentStreams, which all calls share. lastError
// is per thread, so each thread reads back its own failure.
std::mutex stateLock;
std::vector<TTitleEntry> enumerated; // the titles of the last DVDEnumTitle
TDvdParam currentParam{};
TDvdStreamList currentStreams{}; // served beside currentParam's
thread_local std::string lastError;

// Turns a thrown std::exception into lastError and returns the failure value in its place.
template <class TResult, class TBody> TResult guarded(TResult failure, TBody body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        lastError = "Out of memory";
    } catch (const std::exception& e) {
        lastError = e.what();
    }
    return failure;
}

} // namespace

// Only checks that a text is given; its content is not used.
DVDDEC_EXPORT int32_t DVDInitialize(const char* initText) {
    if (!initText) {
        lastError = "DVDInitialize needs an initialisation text";
        return 0;
    }
    return 1;
}

namespace {

// How long a disc's navigation files may take to read (a drive may have to spin up first).
constexpr int scanSeconds = 60;

std::string damagedText(const std::string& why) {
    return "The disc's navigation files are damaged (" + why + ")";
}

// The titles of the disc at path, read in a child process: an open failure's text, or one entry per title.
// damaged tells that the child died instead of answering.
bool scanTitles(const std::string& path, std::vector<TTitleEntry>& titles, std::string& error,
                bool& damaged) {
    // The child writes, in order: 1 or 0 for whether the disc opened; on 0, the error text; on 1,
    // the title count. For each title it then writes 1 and the info record, or 0 and an error
    // text, and finally one role record per title. The parent below reads back in the same order.
    damaged = false;
    std::string bytes;
    const auto work = [&path] {
        TChildMessage message;
        TDvdDisc disc;
        if (!disc.Open(path)) {
            message.PutInt(0);
            message.PutText(disc.ErrorText());
            return message.Bytes();
        }
        message.PutInt(1);
        message.PutInt(disc.TitleCount());
        // Every title gets a slot, read or not, so ClassifyTitles sees one per index; a negative
        // count gives an empty vector.
        std::vector<TDvdTitle> titles(size_t(std::max(disc.TitleCount(), 0)));
        for (int i = 0; i < disc.TitleCount(); ++i) {
            TDvdTitle& title = titles[size_t(i)];
            if (disc.ReadTitle(i, title)) {
                TDvdTitleInfo info;
                FillTitleInfo(title, info);
                message.PutInt(1);
                // The info record is copied byte for byte; parent and child are the same forked
                // program, so the layout matches.
                message.PutRaw(&info, sizeof info);
            } else {
                message.PutInt(0);
                message.PutText(disc.ErrorText());
            }
        }
        // Then the roles, one for each title.
        for (const TDvdTitleRole& role : ClassifyTitles(titles, ReadDvdJumps(disc, titles)))
            message.PutRaw(&role, sizeof role);
        return message.Bytes();
    };
    switch (RunInChild(work, scanSeconds, bytes, error)) {
    case ceAnswered:
        break;
    case ceNotStarted:
        return false;
    case ceDied:
        // A child that crashed, failed or timed out is reported as damaged navigation files;
        // damaged makes DVDEnumTitle return DvdDamagedDisc.
        error = damagedText(error);
        damaged = true;
        return false;
    }
    TChildMessage message(std::move(bytes));
    int32_t opened = 0, count = 0;
    if (!message.GetInt(opened)) {
        error = damagedText("the checking process gave no answer");
        return false;
    }
    if (!opened) {
        if (!message.GetText(error)) error = damagedText("the checking process gave no answer");
        return false;
    }
    // A count below 0 or above 99 counts as a garbled answer and fails before any slot is made.
    if (!message.GetInt(count) || count < 0 || count > 99) {
        error = damagedText("the checking process gave no answer");
        return false;
    }
    titles.assign(size_t(count), TTitleEntry{});
    for (TTitleEntry& entry : titles) {
        int32_t ok = 0;
        bool read = message.GetInt(ok);
        if (read && ok) {
            entry.Info.emplace();
            read = message.GetRaw(&*entry.Info, sizeof(TDvdTitleInfo));
        } else if (read) {
            read = message.GetText(entry.ErrorText);
        }
        if (!read) {
            error = damagedText("the checking process gave no answer");
            return false;
        }
    }
    // Roles are optional: a shorter answer leaves the remaining titles without one. The last byte
    // of Reason is zeroed, so the text is always terminated.
    for (TTitleEntry& entry : titles) {
        TDvdTitleRole role;
        if (!message.GetRaw(&role, sizeof role)) break;
        role.Reason[sizeof role.Reason - 1] = 0;
        if (entry.Info) entry.Role = role;
    }
    return true;
}

} // namespace

// On a damaged disc, returns DvdDamagedDisc and keeps the previous scan's titles. On any other
// failure, clears them and returns -1. A disc with no titles succeeds with 0 but still sets
// lastError.
DVDDEC_EXPORT int32_t DVDEnumTitle(const char* root) {
    return guarded<int32_t>(-1, [&] {
        // A null root becomes an empty path, which TDvdDisc::Open rejects.
        const std::string path = root ? root : "";
        std::vector<TTitleEntry> titles;
        std::string error;
        bool damaged = false;
        if (!scanTitles(path, titles, error, damaged)) {
            lastError = error;
            if (damaged) return int32_t(DvdDamagedDisc);
            std::lock_guard lock(stateLock);
            enumerated.clear();
            return -1;
        }
        if (titles.empty()) lastError = "The disc at \"" + path + "\" has no titles";
        std::lock_guard lock(stateLock);
        enumerated = std::move(titles);
        return int32_t(enumerated.size());
    });
}

// index counts from 0, but messages count from 1: index 0 is "Title 1".
DVDDEC_EXPORT int32_t DVDGetTitle(int32_t index, TDvdTitleInfo* info) {
    std::lock_guard lock(stateLock);
    if (!info) {
        lastError = "DVDGetTitle needs a record";
        return 0;
    }
    if (index < 0 || size_t(index) >= enumerated.size()) {
        lastError = "Title " + std::to_string(index + 1) + " does not exist";
        return 0;
    }
    const TTitleEntry& entry = enumerated[size_t(index)];
    if (!entry.Info) {
        lastError = entry.ErrorText;
        return 0;
    }
    *info = *entry.Info;
    return 1;
}

// The failure text says why: the title's own read error when it could not be read, otherwise that
// its role is unknown.
DVDDEC_EXPORT int32_t DVDGetTitleRole(int32_t index, TDvdTitleRole* role) {
    std::lock_guard lock(stateLock);
    if (!role) {
        lastError = "DVDGetTitleRole needs a record";
        return 0;
    }
    if (index < 0 || size_t(index) >= enumerated.size()) {
        lastError = "Title " + std::to_string(index + 1) + " does not exist";
        return 0;
    }
    const TTitleEntry& entry = enumerated[size_t(index)];
    if (!entry.Role) {
        lastError =
            entry.Info ? "Title " + std::to_string(index + 1) + ": its role is not known" : entry.ErrorText;
        return 0;
    }
    *role = *entry.Role;
    return 1;
}

// Setting parameters clears the stream list, so DVDSetStreams must be called after DVDSetParam.
DVDDEC_EXPORT int32_t DVDSetParam(const TDvdParam* param) {
    if (!param) return 0;
    std::lock_guard lock(stateLock);
    currentParam = *param;
    currentStreams = TDvdStreamList{};
    return 1;
}

DVDDEC_EXPORT int32_t DVDSetStreams(const TDvdStreamList* streams) {
    if (!streams || streams->Count < 0 || streams->Count > DvdMaxKeptStreams) {
        lastError =
            "DVDSetStreams needs a list of at most " + std::to_string(int(DvdMaxKeptStreams)) + " streams";
        return 0;
    }
    std::lock_guard lock(stateLock);
    currentStreams = *streams;
    return 1;
}

DVDDEC_EXPORT int32_t DVDGetLibVersion() {
    return DVDREAD_VERSION;
}

// The parameters are copied under the lock, so this open works on one consistent snapshot while
// other threads may set new ones.
DVDDEC_EXPORT void* DVDOpenSource(const char* root) {
    return guarded<void*>(nullptr, [&]() -> void* {
        TDvdParam param;
        TDvdStreamList streams;
        {
            std::lock_guard lock(stateLock);
            param = currentParam;
            streams = currentStreams;
        }
        const std::string path = root ? root : "";
        // The title is planned in a child first; only a disc that survives that is opened here.
        std::string bytes, error;
        // The title is opened twice: first in a child, where a crash or hang ends only the child,
        // and then again here once the child answered 1. The child's reader ends with the child.
        const auto work = [&] {
            std::string failure;
            TChildMessage message;
            message.PutInt(TDvdTitleReader::Open(path, param, streams, failure) ? 1 : 0);
            message.PutText(failure);
            return message.Bytes();
        };
        const TChildEnd end = RunInChild(work, scanSeconds, bytes, error);
        if (end != ceAnswered) {
            lastError = end == ceDied ? damagedText(error) : error;
            return nullptr;
        }
        TChildMessage message(std::move(bytes));
        int32_t ok = 0;
        if (!message.GetInt(ok) || !ok) {
            // A failure without a text is reported as damage, so lastError is not left blank.
            if (!message.GetText(lastError) || lastError.empty())
                lastError = damagedText("the checking process gave no answer");
            return nullptr;
        }
        std::unique_ptr<TDvdTitleReader> reader = TDvdTitleReader::Open(path, param, streams, error);
        if (!reader) lastError = error;
        // The caller owns the returned handle and frees it with DVDCloseSource.
        return reader.release();
    });
}

// A negative result is an errno-style code; any std::exception thrown while reading becomes
// -ENOMEM.
DVDDEC_EXPORT int32_t DVDReadSource(void* source, uint8_t* buffer, int32_t size) {
    if (!source) return -EINVAL;
    auto* reader = static_cast<TDvdTitleReader*>(source);
    return guarded<int32_t>(-ENOMEM, [&] {
        const int32_t result = reader->Read(buffer, size);
        if (result < 0) lastError = reader->ErrorText();
        return result;
    });
}

DVDDEC_EXPORT int64_t DVDSeekSource(void* source, int64_t offset, int32_t whence) {
    if (!source) return -EINVAL;
    return static_cast<TDvdTitleReader*>(source)->Seek(offset, whence);
}

DVDDEC_EXPORT void DVDCloseSource(void* source) {
    delete static_cast<TDvdTitleReader*>(source);
}

DVDDEC_EXPORT int32_t DVDGetSourceTitle(void* source, TDvdTitleInfo* info, TDvdParam* param) {
    if (!source || !info || !param) {
        lastError = "DVDGetSourceTitle needs a source, a record and parameters";
        return 0;
    }
    const auto* reader = static_cast<const TDvdTitleReader*>(source);
    *info = reader->TitleInfo();
    *param = reader->Served();
    return 1;
}

// The notes are kept in the reader, so the returned pointer stays valid until the next call for
// this source or until DVDCloseSource.
DVDDEC_EXPORT const char* DVDTakeSourceNotes(void* source) {
    if (!source) return "";
    auto* reader = static_cast<TDvdTitleReader*>(source);
    reader->TakenNotes = reader->TakeNotes();
    return reader->TakenNotes.c_str();
}

DVDDEC_EXPORT int32_t DVDGetSourceStreams(void* source, TDvdSourceStreams* streams) {
    if (!source || !streams) {
        lastError = "DVDGetSourceStreams needs a source and a record";
        return 0;
    }
    *streams = static_cast<const TDvdTitleReader*>(source)->ServedStreams();
    return 1;
}

// Returns the full count of forced events but copies only min(forced, capacity) times. For
// example, 12 forced events with capacity 5 returns 12 and fills 5 slots. A capacity of 0 with a
// null forcedTimes just counts.
DVDDEC_EXPORT int32_t DVDScanSubpictures(void* source, int32_t streamId, TDvdSubpictureCount* count,
                                         int64_t* forcedTimes, int32_t capacity) {
    if (!source || !count || capacity < 0 || (capacity > 0 && !forcedTimes)) {
        lastError = "DVDScanSubpictures needs a source, a record and room for the times";
        return -1;
    }
    auto* reader = static_cast<TDvdTitleReader*>(source);
    return guarded<int32_t>(-1, [&] {
        const TSubpictureScan* events = reader->SubpictureEvents(streamId);
        if (!events) {
            lastError = "The source does not serve subtitle stream " + std::to_string(streamId);
            return -1;
        }
        const auto forced = int32_t(events->ForcedTimes.size());
        count->Events = events->Events;
        count->ForcedEvents = forced;
        std::copy_n(events->ForcedTimes.begin(), std::min(forced, capacity), forcedTimes);
        return forced;
    });
}

// Points into the calling thread's lastError; the text changes when a later call on that thread
// sets a new error.
DVDDEC_EXPORT const char* DVDGetLastError() {
    return lastError.c_str();
}
