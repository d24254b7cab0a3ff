// Loading failures, in a process where the real plug-in is never bound.
#include "DVDPlugIn.h"
#include "DvdTestSupport.h"
#include "SourceRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

// A folder holding the given file as libdvddec.so (nothing when file is empty).
std::string pluginFolder(const std::string& name, const std::string& file) {
    // The copy takes the name DvdPlugInFileName, which is the name the loader looks for in the
    // folder. With an empty file the folder holds no library, which is the "Absent" case.
    const std::string folder = TestFolder(name);
    if (!file.empty()) fs::copy_file(file, fs::path(folder) / DvdPlugInFileName);
    return folder;
}

void expectUnbound() {
    EXPECT_FALSE(IsDvdPlugInLoaded());
    // Each entry point must refuse with a std::logic_error that carries exactly this text. A
    // wrapper that returns normally is reported by its name.
    const struct {
        const char* Name;
        void (*Call)();
    } wrappers[] = {
        {"EnumDvdTitles", [] { EnumDvdTitles(SampleDisc()); }},
        {"GetDvdTitle",
         [] {
             TDvdTitleInfo info;
             GetDvdTitle(0, info);
         }},
        {"SetDvdParam", [] { SetDvdParam(TDvdParam{}); }},
    };
    for (const auto& wrapper : wrappers) {
        try {
            wrapper.Call();
            ADD_FAILURE() << wrapper.Name << " did not refuse";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "DVD plug-in library is not loaded.") << wrapper.Name;
        }
    }
    // Opening a source also refuses, giving the same text through error. While nothing is bound,
    // the registry does not accept "opendvd:" names.
    std::string error;
    EXPECT_EQ(OpenDvdSource(SampleDisc(), error), nullptr);
    EXPECT_EQ(error, "DVD plug-in library is not loaded.");
    EXPECT_FALSE(IsSourceName("opendvd:" + SampleDisc()));
}

struct TLoadCase {
    const char* Name;
    std::string (*File)(); // put into the folder as libdvddec.so
    bool InFolder;         // the failure names the file in the folder (else the bare name)
    // ErrorStart is compared as a prefix of the error, and a "%s" in it stands for the file that
    // the failure names.
    std::string ErrorStart;
};

void PrintTo(const TLoadCase& c, std::ostream* os) {
    *os << c.Name;
}

class DvdPlugInLoadTest : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(DvdPlugInLoadTest, FailsAndLeavesNothingBound) {
    const TLoadCase& c = GetParam();
    const std::string folder = pluginFolder(c.Name, c.File());
    EXPECT_FALSE(LoadDvdPlugIn(folder, DvdInitText));
    const std::string file = c.InFolder ? (fs::path(folder) / DvdPlugInFileName).string() : DvdPlugInFileName;
    std::string expected = c.ErrorStart;
    // Only the first "%s" is replaced. For "NotALibrary" it becomes the folder's path joined with
    // DvdPlugInFileName; for "Absent" it becomes the bare name.
    const size_t at = expected.find("%s");
    if (at != std::string::npos) expected.replace(at, 2, file);
    // rfind at position 0 checks that the error starts with the expected text, since what follows
    // it (such as the system loader's own message) varies.
    EXPECT_EQ(DvdLastError().rfind(expected, 0), 0u) << DvdLastError();
    expectUnbound();
}

// Plain text placed under a library's name, so that loading it fails.
std::string textFile() {
    const std::string file = TestFolder("text") + "/text";
    std::ofstream(file) << "not a library";
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, DvdPlugInLoadTest,
    ::testing::Values(
        TLoadCase{"Absent", [] { return std::string(); }, false, "Load library %s error: "},
        TLoadCase{"NotALibrary", textFile, true, "Load library %s error: "},
        TLoadCase{"LackingAFunction",
                  [] { return std::string(QUINTOR_FAKE_DVDDEC_DIR) + "/libfake_dvddec_lacking.so"; }, true,
                  "Load function DVDGetTitle@libdvddec.so error: "},
        TLoadCase{"RefusingTheInitialisation",
                  [] { return std::string(QUINTOR_FAKE_DVDDEC_DIR) + "/libfake_dvddec_refusing.so"; }, true,
                  "Initialize library %s error: DVDInitialize refused \"quintordvd\""}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
