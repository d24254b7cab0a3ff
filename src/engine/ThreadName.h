// Names of the engine's threads as the system lists them (/proc/PID/task/TID/comm), so that each stage's
// processor time can be told apart. A thread a library starts takes the name of the thread that starts
// it: a scope around a codec's opening names the codec's own threads.
#pragma once

// Names the calling thread (at most 15 characters are kept) for the life of the object, then gives it
// back its earlier name.
class TThreadName {
  public:
    explicit TThreadName(const char* name);
    ~TThreadName();
    TThreadName(const TThreadName&) = delete;
    TThreadName& operator=(const TThreadName&) = delete;

  private:
    char previous_[16] = {};
    bool restore_ = false;
};
