// A folder of its own for a test of the command line, with a fresh home and settings folder for it.
#pragma once

#include "Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class TTestHome {
  public:
    explicit TTestHome(const std::string& name) : root_(std::filesystem::path(QUINTOR_TEST_WORK_DIR) / name) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "home");
        std::filesystem::create_directories(root_ / "out");
    }
    ~TTestHome() {
        std::error_code ec;
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(root_, ec);
    }
    std::filesystem::path Out() const { return root_ / "out"; }
    // Where the command keeps its settings and its copy of the format profile.
    std::filesystem::path SettingsFolder() const { return root_ / "home" / ".config" / "quintor"; }
    // configFolder: XDG_CONFIG_HOME when not the home's own.
    TProgramResult Run(const std::string& arguments, const std::filesystem::path& configFolder = {}) const {
        const std::filesystem::path config = configFolder.empty() ? root_ / "home" / ".config" : configFolder;
        return RunProgram("env HOME=" + Quoted((root_ / "home").string()) + " XDG_CONFIG_HOME=" +
                          Quoted(config.string()) + " " + Quoted(QUINTOR_CLI) + " " + arguments);
    }
    std::vector<std::filesystem::path> Outputs() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(Out()))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

  private:
    std::filesystem::path root_;
};
