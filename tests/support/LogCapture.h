// Collects what the engine's logger delivers while it lives (on the logging thread, from any thread), at
// the given level; the logger's level and handler are put back afterwards.
#pragma once

#include "FFmpegLogger.h"

#include <mutex>
#include <string>
#include <vector>

struct TLogRecord {
    TFFBaseComponent* Sender = nullptr;
    TLogLevel Level = llInfo;
    std::string Message;
};

class TLogCapture {
  public:
    explicit TLogCapture(TLogLevel level = llInfo);
    ~TLogCapture();
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    std::vector<TLogRecord> Records() const;
    // A line holds the text.
    bool Contains(const std::string& text) const;
    // Lines that hold the text.
    int Count(const std::string& text) const;
    // A line is exactly the message, at the level.
    bool Logged(TLogLevel level, const std::string& message) const;
    // Every line, each ended by "\n".
    std::string All() const;
    void Clear();

  private:
    mutable std::mutex lock_;
    std::vector<TLogRecord> records_;
    TLogLevel savedLevel_;
    bool savedTrigger_;
};
