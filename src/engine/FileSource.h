// Local files behind the engine's custom I/O, and the rule that a job removes only a file it made:
// an output is written to a partial file of its own (or, where that cannot be, in place), and a file
// that another conversion is writing is refused.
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

// Where an output is written, and the name it gets when it is finished.
struct TOutputTarget {
    std::string Path;      // the output's name (a link to a file: the file it leads to)
    std::string Partial;   // the hidden file written (OutputReservation.h); empty when written in place
    TFileIdentity Created; // the file this job created (the partial file, or a new file written in place)
    bool Replaces = false; // a file of that name was there: the finished output replaces it
};

// Opens a local file for an output. A regular file is written under its partial name (one this process
// reserved, or a new one) and named only when finished (OutputFinishing.h); the partial file's identity
// is in target.Created. Where no partial file can be made beside it (a folder that takes no new file, a
// name too long), and for a device or a FIFO, the file is written in place: a missing one is created
// (and is the job's own), an existing regular one is emptied and held until the source closes. A name
// that another conversion is writing is refused with AVERROR(EBUSY). 0 or an AVERROR code.
int OpenOutputFile(const std::string& path, std::unique_ptr<TFileSource>& source, TOutputTarget& target);
// Writes in place, as above.
int OpenFileInPlace(const std::string& path, std::unique_ptr<TFileSource>& source, TFileIdentity& created);

// True when path is a regular file that another conversion is writing: its partial file, or the file
// itself written in place, is locked by that conversion.
bool HeldByAnotherConversion(const std::string& path);
// Follows the file's name in the refusal of a file that another conversion is writing.
inline constexpr const char* InUseText = " is in use by another conversion";

// The partial file is no longer this process's to remove from a signal handler (it was named or removed).
void ForgetPartialOutput(const std::string& partial);

// Removes path when it is still the regular file with that identity; nothing else is ever removed.
bool RemoveCreatedFile(const std::string& path, const TFileIdentity& created);

// The local file a name of the libraries stands for ("file:" and "unicode:utf8:" names included);
// empty for addresses, pipes and other sources.
std::string LocalFilePath(const std::string& name);
