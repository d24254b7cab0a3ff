// A job and a log capture for the option tests.
#pragma once

#include "CustomFFmpeg.h"
#include "FFmpegLoader.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A job whose opened inputs report the frame rates the test gives.
class TTestJob : public TCustomFFmpeg {
  public:
    std::vector<AVRational> Rates;
    using TCustomFFmpeg::SetPrivateOption;

  protected:
    std::vector<AVRational> InputVideoFrameRates() const override { return Rates; }
};

using TOptionList = std::vector<std::pair<std::string, std::string>>;

class OptionsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Applies options in order; any exception fails the test.
    void Apply(const TOptionList& options);
    // The message of the FFmpegException the option raises; empty when it raises none.
    std::string ErrorOf(const std::string& name, const std::string& value);
    // An integer option of the generic option holder of that media type.
    int64_t GenericInt(AVMediaType type, const char* name);
    bool Logged(TLogLevel level, const std::string& message) const;

    std::unique_ptr<TTestJob> job;
    TLogCapture log;
};
