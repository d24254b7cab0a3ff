// Local files behind the engine's custom I/O, and the rule that a job removes only a file it made:
// an output opens an existing file without taking it over, creates a missing one and remembers which
// file that was, and refuses a file that another conversion is writing.
#pragma once

#include "SourceRegistry.h"

#include <cstdint>
#include <memory>
#include <string>

// A file on disk as the file system knows it: device and inode. Empty for no file.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool Valid() const { return Inode != 0; }
    bool operator==(const TFileIdentity&) const = default;
};

// The file a name leads to (links followed); empty when there is none.
TFileIdentity IdentityOf(const std::string& path);
// True when both names lead to one file (through "./", links or hard links), or, when neither exists
// yet, to one place.
bool SameFile(const std::string& a, const std::string& b);

class TFileSource : public TSource {
  public:
    explicit TFileSource(int fd) : fd_(fd) {}
    ~TFileSource() override;
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    int Read(uint8_t* buffer, int size) override;
    int Write(const uint8_t* buffer, int size) override;
    int64_t Seek(int64_t offset, int whence) override;
    // False for a pipe or a terminal.
    bool Seekable() const;

  private:
    int fd_;
};

// Opens a local file for reading; nullptr with the reason in error.
std::unique_ptr<TFileSource> OpenFileForReading(const std::string& path, std::string& error);

// Opens a local file for an output. A missing file, or one this process reserved (OutputReservation.h), is
// the job's own: its identity is stored in created. An existing regular file is emptied and held until the
// source closes, unless another conversion holds it (AVERROR(EBUSY)); anything else (a device, a FIFO) is
// written as it is. 0 or an AVERROR code.
int OpenFileForWriting(const std::string& path, std::unique_ptr<TFileSource>& source, TFileIdentity& created);

// True when path is a regular file that another conversion is writing (it holds the file's lock).
bool HeldByAnotherConversion(const std::string& path);
// Follows the file's name in the refusal of a file that another conversion is writing.
inline constexpr const char* InUseText = " is in use by another conversion";

// Removes path when it is still the regular file with that identity; nothing else is ever removed.
bool RemoveCreatedFile(const std::string& path, const TFileIdentity& created);

// The local file a name of the libraries stands for ("file:" and "unicode:utf8:" names included);
// empty for addresses, pipes and other sources.
std::string LocalFilePath(const std::string& name);
