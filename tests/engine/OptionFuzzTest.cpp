/*
 * Feeds every option name the job knows, plus a few odd ones, into ParseOption with every hostile
 * value, once on a fresh job and once on a primed one. Each pairing must either just change state
 * or raise an FFmpegException whose text is not empty. Any other std::exception is recorded as a
 * failure, and the loop goes on to the next pairing.
 */
#include "OptionsTestSupport.h"

namespace {

// Covers empty and blank text, numbers past 32- and 64-bit range, separators alone or repeated,
// 100000-character strings, and a three-character string with a NUL in the middle, which the
// explicit length keeps in the string.
std::vector<std::string> hostileValues() {
    return {"",
            "0",
            "-1",
            "1",
            "2147483648",
            "-2147483649",
            "99999999999999999999999",
            "-99999999999999999999999",
            "1e309",
            "-1e-400",
            "nan",
            "inf",
            "0x",
            "abc",
            "-",
            ":",
            ",",
            "=",
            "::",
            ",,,,",
            "==",
            "a=b=c",
            "1:2:3:4:5",
            "1.2.3.4.5",
            "20:20",
            "-5:-5",
            "=abc",
            " \t\r\n ",
            "%s%n%s%n",
            "pal-",
            "film-dv50",
            "list",
            "copy",
            "/",
            "/dev/zero",
            "libx264-placebo",
            std::string(64 * 4, ','),
            std::string(100000, 'x'),
            std::string(100000, '9'),
            std::string(5000, ':') + "=" + std::string(5000, ','),
            std::string("a\0b", 3)};
}

std::vector<std::string> optionNames() {
    // Beside the table's own names come an empty name, a separator-only name, an upper-case
    // spelling, an unknown name, and names only the libraries may know.
    std::vector<std::string> names = TCustomFFmpeg::OptionNames();
    for (const char* other : {"", "=", "b:v", "crf", "muxrate", "sws_flags", "no_such_option", "VCODEC"})
        names.emplace_back(other);
    return names;
}

// Every name with every hostile value, on a fresh job and on one with a frame, a rate, an encoder and an
// output: the result is a state change or an FFmpegException with a text, nothing else.
class OptionFuzzTest : public OptionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OptionFuzzTest, EveryResultIsAStateChangeOrAnEngineException) {
    const bool primed = GetParam();
    // Dropping the sink keeps the many listings and warnings out of the test output.
    FFLogger()->OnLog = nullptr; // the lists and warnings are many
    for (const std::string& name : optionNames()) {
        for (const std::string& value : hostileValues()) {
            // Resetting before each pair keeps one value's state from reaching the next. The
            // primed branch then sets a frame size, a rate, both encoders, a format and one output
            // file, so handlers that need these get past their first checks.
            job->Reset();
            if (primed) {
                job->ParseOption("s", "640x480");
                job->ParseOption("r", "25");
                job->ParseOption("vcodec", "libx264");
                job->ParseOption("acodec", "mp2");
                job->ParseOption("f", "dvd");
                job->NbOutputFiles = 1;
            }
            try {
                job->ParseOption(name, value);
            } catch (const FFmpegException& e) {
                // Only the first 40 characters of the value are printed, which keeps failures
                // short for the 100000-character values.
                EXPECT_STRNE(e.what(), "") << name << " = " << value.substr(0, 40);
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << " = " << value.substr(0, 40)
                              << " raised a foreign exception: " << e.what();
            }
        }
    }
    // The level is put back because some names in the run can change the logger's level for later
    // tests.
    FFLogger()->SetLogLevel(llInfo);
}

INSTANTIATE_TEST_SUITE_P(FreshAndPrimed, OptionFuzzTest, ::testing::Values(false, true));

} // namespace
