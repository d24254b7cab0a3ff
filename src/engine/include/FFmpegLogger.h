// The process-wide logger: the codec libraries' messages and the engine's own, one line per event.
#pragma once

#include "EventProperty.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

enum TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// (ordinal - 1) * 8: llQuiet = -8 ... llDebug = 48.
int LogLevelToLibrary(TLogLevel level);
// value / 8 + 1, limited to llQuiet..llDebug.
TLogLevel LibraryToLogLevel(int value);

// Plain base of the engine's components.
class TFFBaseComponent {
  public:
    virtual ~TFFBaseComponent() = default;
};

using TLogEvent = std::function<void(TFFBaseComponent* Sender, uint32_t AThreadID, TLogLevel ALogLevel,
                                     const std::string& ALogMsg)>;

class TFFLogger : public TFFBaseComponent {
  public:
    TFFLogger();
    ~TFFLogger() override;

    TLogLevel LogLevel() const { return logLevel_; }
    void SetLogLevel(TLogLevel level);
    // "quiet" ... "debug" in any letter case, or a library level number. Throws std::invalid_argument.
    void SetLogLevelText(const std::string& text);

    // OnLog on the interface thread: lines of other threads are posted to it, in order, and their threads
    // go on at once. Sender identifies who logged; it may be gone by the time the line is delivered.
    std::atomic<bool> TriggerEventInMainThread{true};
    TEventProperty<TLogEvent> OnLog;

    // Installs the library callback; the loader calls it once avutil is bound.
    void SetLogCallback();

    void Log(TFFBaseComponent* Sender, TLogLevel Level, const std::string& Msg);
    void LogFmt(TFFBaseComponent* Sender, TLogLevel Level, const char* Fmt, ...)
        __attribute__((format(printf, 4, 5)));

    // The body of the library callback (also used by tests).
    void LibraryMessage(void* avcl, int level, const char* fmt, va_list vl);

  private:
    struct TLine {
        TFFBaseComponent* Sender;
        uint32_t ThreadId;
        TLogLevel Level;
        std::string Msg;
    };

    void Deliver(TFFBaseComponent* Sender, uint32_t threadId, TLogLevel level, const std::string& msg);
    // Delivers the posted lines, in order (interface thread).
    void deliverPosted();
    void ApplyLevel();
    TLogLevel logLevel_ = llInfo;

    std::mutex postedLock_;
    std::deque<TLine> posted_;
    bool postPending_ = false;
};

// The singleton, created on first use.
TFFLogger* FFLogger();

// The library log level value last given to the libraries (32 at start).
int LibraryLogLevelValue();

uint32_t CurrentThreadId();
