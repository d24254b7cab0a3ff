/*
 * Redirects the engine's logger into a mutex-guarded list for the capture's lifetime. The logger's
 * previous level and thread-delivery flag are saved before they are changed and restored at the
 * end. Every query copies or scans the list under the same mutex, because the handler may append
 * from another thread at the same time.
 */
#include "LogCapture.h"

#include <algorithm>

TLogCapture::TLogCapture(TLogLevel level)
    : savedLevel_(FFLogger()->LogLevel()), savedTrigger_(FFLogger()->TriggerEventInMainThread) {
    FFLogger()->TriggerEventInMainThread = false;
    FFLogger()->SetLogLevel(level);
    FFLogger()->OnLog = [this](TFFBaseComponent* sender, uint32_t, TLogLevel level,
                               const std::string& message) {
        std::lock_guard guard(lock_);
        records_.push_back({sender, level, message});
    };
}

TLogCapture::~TLogCapture() {
    // The handler captures this, so it is removed before anything else; after destruction no
    // record can reach a freed capture.
    FFLogger()->OnLog = nullptr;
    FFLogger()->SetLogLevel(savedLevel_);
    FFLogger()->TriggerEventInMainThread = savedTrigger_;
}

std::vector<TLogRecord> TLogCapture::Records() const {
    std::lock_guard guard(lock_);
    return records_;
}

bool TLogCapture::Contains(const std::string& text) const {
    return Count(text) > 0;
}

int TLogCapture::Count(const std::string& text) const {
    std::lock_guard guard(lock_);
    return static_cast<int>(std::count_if(records_.begin(), records_.end(), [&](const TLogRecord& r) {
        // Substring match, so one record holding the text twice still counts once.
        return r.Message.find(text) != std::string::npos;
    }));
}

bool TLogCapture::Logged(TLogLevel level, const std::string& message) const {
    std::lock_guard guard(lock_);
    return std::any_of(records_.begin(), records_.end(),
                       [&](const TLogRecord& r) { return r.Level == level && r.Message == message; });
}

std::string TLogCapture::All() const {
    std::lock_guard guard(lock_);
    std::string all;
    for (const TLogRecord& r : records_)
        all += r.Message + "\n";
    return all;
}

void TLogCapture::Clear() {
    std::lock_guard guard(lock_);
    records_.clear();
}
