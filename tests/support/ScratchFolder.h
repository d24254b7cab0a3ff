// A fresh folder for one test below the system's temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TScratchFolder {
  public:
    // The folder's name starts with the prefix.
    explicit TScratchFolder(const std::string& prefix = "quintor-test");
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // Names of the entries, sorted.
    std::vector<std::string> Entries() const;
    // HOME and XDG_CONFIG_HOME inside the folder, as "NAME=value" entries for a program the test starts.
    std::vector<std::string> HomeEnvironment() const;

  private:
    std::filesystem::path path_;
};
