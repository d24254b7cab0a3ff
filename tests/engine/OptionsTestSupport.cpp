/*
 * Test fixture that loads the converter libraries once per suite, gives each test a fresh
 * TTestJob, and drives its ParseOption: Apply reports every exception as a failure and goes on to
 * the next option, while ErrorOf catches only an FFmpegException and returns its message.
 */
#include "OptionsTestSupport.h"

void OptionsTest::SetUpTestSuite() {
    ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
}

void OptionsTest::SetUp() {
    job = std::make_unique<TTestJob>();
}

void OptionsTest::TearDown() {
    job.reset();
}

void OptionsTest::Apply(const TOptionList& options) {
    for (const auto& [name, value] : options) {
        try {
            job->ParseOption(name, value);
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << "=" << value << " raised: " << e.what();
        }
    }
}

std::string OptionsTest::ErrorOf(const std::string& name, const std::string& value) {
    try {
        job->ParseOption(name, value);
    } catch (const FFmpegException& e) {
        return e.what();
    }
    return {};
}

int64_t OptionsTest::GenericInt(AVMediaType type, const char* name) {
    // This value stays when av_opt_get_int fails, so a failed read also shows up as -12345.
    int64_t value = -12345;
    EXPECT_GE(ff::av_opt_get_int(job->OptionSets.CodecContexts[type], name, 0, &value), 0) << name;
    return value;
}

bool OptionsTest::Logged(TLogLevel level, const std::string& message) const {
    return log.Logged(level, message);
}
