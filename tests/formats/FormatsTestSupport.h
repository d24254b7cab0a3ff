// A profile file and a user settings file in a fresh temporary folder, and a recorder for the
// frame-size question.
#pragma once

#include "IniFile.h"
#include "ScratchFolder.h"

#include <map>
#include <string>
#include <vector>

using TIniValues = std::map<std::string, std::string>;

class TFormatFiles {
  public:
    TFormatFiles();
    ~TFormatFiles();
    TFormatFiles(const TFormatFiles&) = delete;
    TFormatFiles& operator=(const TFormatFiles&) = delete;

    const std::string& Folder() const { return folder_; }
    TIniFile& Profile() { return profile_; }
    TIniFile& Settings() { return settings_; }
    // Writes every pair into section "formatInfo" + code of the file.
    void SetProfile(int code, const TIniValues& values);
    void SetUser(int code, const TIniValues& values);

  private:
    TScratchFolder scratch_;
    std::string folder_;
    TIniFile profile_;
    TIniFile settings_;
};

// Answers the yes/no questions with Answer and keeps their texts; puts the services back when destroyed.
class TQuestionRecorder {
  public:
    explicit TQuestionRecorder(bool answer);
    ~TQuestionRecorder();
    std::vector<std::string> Questions;
    bool Answer;
};
