// Work on a disc's navigation files done in a short-lived child process first: libdvdread may crash or
// loop on damaged files, and then only the child ends, not the program that asked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum TChildEnd {
    ceAnswered,   // the child finished and result holds its bytes
    ceNotStarted, // no child could be made
    ceDied,       // it crashed, failed or did not finish within the time
};

// Runs work in a child process and hands back the bytes it returned; otherwise error says what happened.
TChildEnd RunInChild(const std::function<std::string()>& work, int timeoutSeconds, std::string& result,
                     std::string& error);

// Bytes passed from the child to the parent: numbers, texts and records appended one after another.
class TChildMessage {
  public:
    TChildMessage() = default;
    explicit TChildMessage(std::string bytes) : bytes_(std::move(bytes)) {}
    const std::string& Bytes() const { return bytes_; }

    void PutInt(int32_t value) { PutRaw(&value, sizeof value); }
    void PutText(const std::string& text);
    void PutRaw(const void* data, size_t size);
    // Each Get fails (returns false) once the bytes run out; nothing is read past them.
    bool GetInt(int32_t& value) { return GetRaw(&value, sizeof value); }
    bool GetText(std::string& text);
    bool GetRaw(void* data, size_t size);

  private:
    std::string bytes_;
    size_t read_ = 0;
};
