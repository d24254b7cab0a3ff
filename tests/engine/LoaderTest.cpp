/*
 * Exercises FFLoader, the shared loader that opens the FFmpeg and SDL shared libraries by kind and
 * binds their functions to the ff:: pointers. Tests change the loader's LibraryPath, per-kind file
 * names and load state, so TearDown clears those overrides and reloads PlayerLibraries, giving
 * every later test the system libraries again. The failure cases check the start of LastErrorText
 * and that the affected pointers are null again.
 */
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class LoaderTest : public ::testing::Test {
  protected:
    // An ASSERT here fails the test that left the loader unable to load PlayerLibraries from the
    // restored settings.
    void TearDown() override {
        for (int k = 0; k < LibraryKindCount; ++k)
            FFLoader().SetLibFileName(static_cast<TLibraryKind>(k), "");
        FFLoader().LibraryPath.clear();
        ASSERT_TRUE(FFLoader().LoadLibs(PlayerLibraries)) << FFLoader().LastErrorText();
    }
};

TEST_F(LoaderTest, LoadsTheSystemLibrariesOnceAndBindsEverySymbol) {
    ASSERT_TRUE(FFLoader().LoadLibs(PlayerLibraries)) << FFLoader().LastErrorText();
    EXPECT_TRUE(FFLoader().LibsLoaded(PlayerLibraries));
    EXPECT_FALSE(FFLoader().LibLoaded(lkAVDevice));
    EXPECT_NE(ff::avcodec_open2, nullptr);
    EXPECT_NE(ff::SDL_Init, nullptr);
    // avcodec_version keeps the major version above bit 16, so the shift compares it with the
    // major version of the headers built against.
    EXPECT_EQ(ff::avcodec_version() >> 16, unsigned(LIBAVCODEC_VERSION_MAJOR));
    // Loading an already loaded set again must not rebind the pointers, so the address must stay
    // the same.
    auto* before = ff::avformat_open_input;
    ASSERT_TRUE(FFLoader().LoadLibs(PlayerLibraries));
    EXPECT_EQ(ff::avformat_open_input, before);
}

TEST_F(LoaderTest, DefaultNamesAreTheVersionedSharedObjects) {
    EXPECT_EQ(TFFmpegLoader::DefaultFileName(lkAVCodec),
              "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_EQ(TFFmpegLoader::DefaultFileName(lkSDL), "libSDL2-2.0.so.0");
}

TEST_F(LoaderTest, AFileThatIsNoLibraryFailsWithTheLoadLibraryText) {
    const TScratchFolder scratch("quintor-loader-bogus");
    const fs::path& dir = scratch.Path();
    // A plain text file under avfilter's default name makes loading that one library fail.
    std::ofstream(dir / TFFmpegLoader::DefaultFileName(lkAVFilter)) << "not a library";
    FFLoader().UnloadLibs(PlayerLibraries);
    FFLoader().LibraryPath = dir.string(); // no trailing slash: the loader adds it
    EXPECT_FALSE(FFLoader().LoadLibs(PlayerLibraries));
    const std::string expected =
        "Load library " + (dir / TFFmpegLoader::DefaultFileName(lkAVFilter)).string() + " error: ";
    EXPECT_EQ(FFLoader().LastErrorText().rfind(expected, 0), 0u) << FFLoader().LastErrorText();
    // The whole set is unloaded again, also the libraries loaded before the failing one.
    EXPECT_FALSE(FFLoader().LibLoaded(lkAVCodec));
    EXPECT_FALSE(FFLoader().LibLoaded(lkAVUtil));
    EXPECT_EQ(ff::avcodec_open2, nullptr);
}

TEST_F(LoaderTest, AnEmptyFolderFallsBackToTheSystemSearch) {
    const TScratchFolder scratch("quintor-loader-empty");
    FFLoader().LibraryPath = scratch.Path().string();
    EXPECT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
}

struct BrokenLibraryCase {
    const char* Name;
    const char* File;
    const char* ExpectedStart;
};

void PrintTo(const BrokenLibraryCase& c, std::ostream* os) {
    *os << c.File;
}

class BrokenLibraryTest : public LoaderTest, public ::testing::WithParamInterface<BrokenLibraryCase> {};

TEST_P(BrokenLibraryTest, IsRefusedAndLeftUnbound) {
    // QUINTOR_TEST_LIB_DIR holds fake swscale builds. "lacking" loads but fails while binding a
    // function, so its text starts with "Load function sws_scale@". "old" is refused when loaded,
    // so its text starts with "Load library ".
    const std::string file = std::string(QUINTOR_TEST_LIB_DIR) + "/" + GetParam().File;
    // swscale is unloaded first, so LoadLibs has to open it again from the overriding file.
    FFLoader().UnloadLib(lkSwScale);
    FFLoader().SetLibFileName(lkSwScale, file);
    EXPECT_FALSE(FFLoader().LoadLibs(ConverterLibraries));
    EXPECT_EQ(FFLoader().LastErrorText().rfind(GetParam().ExpectedStart, 0), 0u)
        << FFLoader().LastErrorText();
    // Even a function that a loaded file could provide, such as swscale_version, stays unbound.
    EXPECT_FALSE(FFLoader().LibLoaded(lkSwScale));
    EXPECT_EQ(ff::sws_getContext, nullptr);
    EXPECT_EQ(ff::swscale_version, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, BrokenLibraryTest,
    ::testing::Values(BrokenLibraryCase{"lacking", "libfake_swscale_lacking.so", "Load function sws_scale@"},
                      BrokenLibraryCase{"old", "libfake_swscale_old.so", "Load library "}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
