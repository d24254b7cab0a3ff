/*
 * Gathers the media libraries' log output and the program's own messages into one OnLog handler.
 * Library text arrives through a callback in pieces, is buffered per thread until a line feed and
 * is prefixed with its sending context. Delivery runs on the calling thread under one recursive
 * lock or, with TriggerEventInMainThread, through a queue the main thread drains in arrival order.
 * The level is kept twice, as logLevel_ and as libraryLevel in library units, converted in steps
 * of eight.
 */
#include "FFmpegLogger.h"

#include "FFmpegApi.h"
#include "MainThread.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Read by the library callback on any thread without a lock.
std::atomic<int> libraryLevel{AV_LOG_INFO};
TFFLogger* singleton = nullptr;

// Partial library output per thread, kept until its line feed arrives.
struct TLogItem {
    uint32_t ThreadID;
    std::string Pending;
};

// Items are never removed and list nodes do not move, so the returned reference stays valid after
// unlocking; each item is written only by its own thread.
struct TLogList {
    std::mutex Lock;
    std::list<TLogItem> Items;
    TLogItem& ItemOf(uint32_t threadId) {
        std::lock_guard guard(Lock);
        auto it = std::find_if(Items.begin(), Items.end(), [&](const TLogItem& i) { return i.ThreadID == threadId; });
        if (it != Items.end()) return *it;
        Items.push_front({threadId, {}});
        return Items.front();
    }
};

TLogList& logList() {
    static TLogList list;
    return list;
}

// Delivery on the calling thread is serialised; on the interface thread it is serial by nature.
std::recursive_mutex& deliveryLock() {
    static std::recursive_mutex lock;
    return lock;
}

void libraryCallback(void* avcl, int level, const char* fmt, va_list vl) {
    FFLogger()->LibraryMessage(avcl, level, fmt, vl);
}

const struct {
    const char* Name;
    int Value;
} levelNames[] = {{"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC}, {"fatal", AV_LOG_FATAL},
                  {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                  {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}};

} // namespace

// Steps of eight: level 3 gives 16 and 16 gives 3; a value between steps such as 20 falls to the
// step below (20/8+1 = 3), and results are clamped between llQuiet and llDebug.
int LogLevelToLibrary(TLogLevel level) { return (static_cast<int>(level) - 1) * 8; }

TLogLevel LibraryToLogLevel(int value) {
    return static_cast<TLogLevel>(std::clamp(value / 8 + 1, static_cast<int>(llQuiet), static_cast<int>(llDebug)));
}

int LibraryLogLevelValue() { return libraryLevel; }

// Kernel thread id, keying pending text and telling the handler which thread logged.
uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

TFFLogger::TFFLogger() {
    assert(!singleton && "Allow creating only one instance of TFFLogger.");
    logLevel_ = LibraryToLogLevel(libraryLevel);
    singleton = this;
}

TFFLogger::~TFFLogger() {
    CancelMainThreadCalls(this);
    if (singleton == this) singleton = nullptr;
}

// The instance is made once under call_once; the pointer returned is the one the constructor
// registered and becomes null when the instance is destroyed.
TFFLogger* FFLogger() {
    static std::unique_ptr<TFFLogger> instance;
    static std::once_flag once;
    std::call_once(once, [] { instance = std::make_unique<TFFLogger>(); });
    return singleton;
}

// Before avutil is bound only logLevel_ changes; SetLogCallback later pushes it to the library.
void TFFLogger::ApplyLevel() {
    if (ff::av_log_set_level) {
        libraryLevel = LogLevelToLibrary(logLevel_);
        ff::av_log_set_level(libraryLevel);
    }
}

void TFFLogger::SetLogLevel(TLogLevel level) {
    if (level == logLevel_) return;
    logLevel_ = level;
    ApplyLevel();
}

// Names match case-insensitively; otherwise the whole text must be a base-10 integer in library
// units, so warning and 24 give the same level and 24x throws.
void TFFLogger::SetLogLevelText(const std::string& text) {
    for (const auto& n : levelNames) {
        if (strcasecmp(text.c_str(), n.Name) == 0) {
            SetLogLevel(LibraryToLogLevel(n.Value));
            return;
        }
    }
    size_t used = 0;
    const int value = std::stoi(text, &used, 10); // throws std::invalid_argument / std::out_of_range
    if (used != text.size()) throw std::invalid_argument("'" + text + "' is not a valid integer value");
    SetLogLevel(LibraryToLogLevel(value));
}

void TFFLogger::SetLogCallback() {
    assert(ff::av_log_set_callback && ff::av_log_set_level);
    ff::av_log_set_callback(libraryCallback);
    libraryLevel = LogLevelToLibrary(logLevel_);
    ff::av_log_set_level(libraryLevel);
}

// Filters by libraryLevel before formatting, appends to this thread's pending text and delivers
// each complete line at the mapped level; the remainder waits. Lines are consumed even when no
// handler is set.
void TFFLogger::LibraryMessage(void* avcl, int level, const char* fmt, va_list vl) {
    if (level >= 0) level &= 0xff; // the libraries carry colour bits above the level
    if (level > libraryLevel) return;
    std::string prefix;
    if (avcl) {
        // Library contexts begin with an AVClass pointer, which names the sender; item_name is
        // preferred over the class name.
        const AVClass* avc = *static_cast<const AVClass**>(avcl);
        if (avc) {
            const char* name = avc->item_name ? avc->item_name(avcl) : avc->class_name;
            char buf[256];
            std::snprintf(buf, sizeof buf, "[%s @ %016" PRIXPTR "] ", name ? name : "",
                          reinterpret_cast<uintptr_t>(avcl));
            prefix = buf;
        }
    }
    char message[2048] = {};
    std::vsnprintf(message, sizeof message, fmt, vl); // cut after 2047 characters

    const uint32_t threadId = CurrentThreadId();
    TLogItem& item = logList().ItemOf(threadId);
    // The prefix is added only when a new line starts, so pieces of one line carry it once.
    if (item.Pending.empty())
        item.Pending = prefix + message;
    else
        item.Pending += message;
    const TLogLevel mapped = LibraryToLogLevel(level);
    for (size_t lf; (lf = item.Pending.find('\n')) != std::string::npos;) {
        std::string line = item.Pending.substr(0, lf);
        item.Pending.erase(0, lf + 1);
        if (OnLog) Deliver(this, threadId, mapped, line);
    }
}

void TFFLogger::Log(TFFBaseComponent* Sender, TLogLevel Level, const std::string& Msg) {
    if (!OnLog) return;
    // Passes levels up to the current one, and verbose messages at every level but quiet.
    if (!(Level <= logLevel_ || (Level == llVerbose && logLevel_ != llQuiet))) return;
    Deliver(Sender, CurrentThreadId(), Level, Msg);
}

void TFFLogger::LogFmt(TFFBaseComponent* Sender, TLogLevel Level, const char* Fmt, ...) {
    if (!OnLog) return;
    va_list args;
    va_start(args, Fmt);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, Fmt, copy);
    va_end(copy);
    std::vector<char> buf(size > 0 ? size + 1 : 1);
    std::vsnprintf(buf.data(), buf.size(), Fmt, args);
    va_end(args);
    Log(Sender, Level, buf.data());
}

// From another thread the line is queued and at most one drain is posted: exchange returns false
// only for the caller that sets postPending_.
void TFFLogger::Deliver(TFFBaseComponent* Sender, uint32_t threadId, TLogLevel level,
                        const std::string& msg) {
    if (TriggerEventInMainThread) {
        if (!IsMainThread()) {
            bool post = false;
            {
                std::lock_guard guard(postedLock_);
                posted_.push_back({Sender, threadId, level, msg});
                post = !std::exchange(postPending_, true);
            }
            if (post) PostMainThreadCall(this, [this] { deliverPosted(); });
            return;
        }
        // Lines other threads logged earlier come first.
        deliverPosted();
    }
    TLogEvent handler = OnLog.Get();
    if (!handler) return;
    std::lock_guard guard(deliveryLock());
    handler(Sender, threadId, level, msg);
}

// Pops one line at a time and releases postedLock_ before the handler runs, so the handler may log
// again. postPending_ is cleared only on finding the queue empty; a throwing handler reposts the
// drain if lines remain.
void TFFLogger::deliverPosted() {
    for (;;) {
        TLine line;
        {
            std::lock_guard guard(postedLock_);
            if (posted_.empty()) {
                postPending_ = false;
                return;
            }
            line = std::move(posted_.front());
            posted_.pop_front();
        }
        // The handler of the moment: a host that detached it gets nothing more.
        TLogEvent handler = OnLog.Get();
        if (!handler) continue;
        try {
            handler(line.Sender, line.ThreadId, line.Level, line.Msg);
        } catch (...) {
            // The failure goes to whoever serves the queue; the lines after it are delivered later.
            bool post = false;
            {
                std::lock_guard guard(postedLock_);
                post = postPending_ = !posted_.empty();
            }
            if (post) PostMainThreadCall(this, [this] { deliverPosted(); });
            throw;
        }
    }
}
