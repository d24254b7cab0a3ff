// An event handler that may be changed while other threads raise it: readers take a copy.
#pragma once

#include <mutex>
#include <utility>

template <typename THandler> class TEventProperty {
  public:
    TEventProperty& operator=(THandler handler) {
        std::lock_guard guard(lock_);
        handler_ = std::move(handler);
        return *this;
    }
    THandler Get() const {
        std::lock_guard guard(lock_);
        return handler_;
    }
    explicit operator bool() const {
        std::lock_guard guard(lock_);
        return static_cast<bool>(handler_);
    }

  private:
    mutable std::mutex lock_;
    THandler handler_;
};
