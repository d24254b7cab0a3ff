// Sets (or, given no value, removes) an environment variable of the test process for a while.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Puts the old state back when it goes.
class TEnvironmentVariable {
  public:
    TEnvironmentVariable(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        Apply(value);
    }
    ~TEnvironmentVariable() { Apply(old_); }
    TEnvironmentVariable(const TEnvironmentVariable&) = delete;
    TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

  private:
    void Apply(const std::optional<std::string>& value) {
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};
