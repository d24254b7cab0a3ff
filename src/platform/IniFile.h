// One INI file, as it is on disk at every use: reads are served from a parsed copy that is parsed again
// when the file changed; each write loads, changes and saves it through a temporary file in the same folder
// that then replaces the original. A file larger than a few megabytes is not read. Keys and sections are
// compared without regard to letter case; section and key names are taken without surrounding blanks,
// and values are read without them. A missing or unreadable file reads as empty.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TIniFile {
  public:
    explicit TIniFile(std::string fileName);
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& key, int def) const; // decimal
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;  // "1"/"0"
    bool ValueExists(const std::string& section, const std::string& key) const;
    bool SectionExists(const std::string& section) const;
    std::vector<std::string> ReadSection(const std::string& section) const; // key names in file order
    std::vector<std::string> ReadSections() const;                          // section names in file order
    // Why the file, which exists, cannot be read (so that every read gives its default); empty otherwise.
    std::string ReadProblem() const;
    // The keys that the file gives more than once in the section (in one copy of it or in several) with
    // different values, each with its values in file order. Reads take the last one.
    std::vector<std::pair<std::string, std::vector<std::string>>>
    ConflictingValues(const std::string& section) const;

    // Writes return false (and leave the file as it was) when the file cannot be saved, and also for a
    // name or value that the file cannot hold (an empty name, a line break, "=" in a key, "]" in a section).
    // LastErrorText then tells why.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);
    bool DeleteKey(const std::string& section, const std::string& key);
    bool EraseSection(const std::string& section);
    const std::string& LastErrorText() const { return lastErrorText_; }

  private:
    std::string fileName_;
    std::string lastErrorText_;
};

// How often this process has parsed an INI file's text.
unsigned IniFileParseCount();
