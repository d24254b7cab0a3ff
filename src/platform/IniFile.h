// One INI file, opened for every use: each read loads the file, each write loads, changes and saves it
// through a temporary file in the same folder that then replaces the original. Keys and sections are
// compared without regard to letter case.
#pragma once

#include <string>
#include <vector>

class TIniFile {
  public:
    explicit TIniFile(std::string fileName);
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& key, int def) const; // decimal
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;   // "1"/"0"
    bool ValueExists(const std::string& section, const std::string& key) const;
    bool SectionExists(const std::string& section) const;
    std::vector<std::string> ReadSection(const std::string& section) const; // key names in file order

    // Writes return false (and leave the file as it was) when the file cannot be saved.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);
    bool DeleteKey(const std::string& section, const std::string& key);
    bool EraseSection(const std::string& section);

  private:
    std::string fileName_;
};
