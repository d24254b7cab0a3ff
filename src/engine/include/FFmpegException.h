// The engine's exception: raised inside the transcoder and caught at each component's boundary.
#pragma once

#include <stdexcept>
#include <string>

class FFmpegException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An option whose name or value the engine refuses.
class FFmpegOptionException : public FFmpegException {
  public:
    using FFmpegException::FFmpegException;
};
