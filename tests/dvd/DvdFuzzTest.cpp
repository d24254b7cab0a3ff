// Damaged copies of the sample disc, made with a fixed seed: listing and converting them may fail, but the
// command line always ends by itself, with status 0, or 1 and a text that says why; never by a signal and
// never by hanging.
#include "DvdTestSupport.h"
#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace {

namespace fs = std::filesystem;
using process_test::RunProcess;
using process_test::TProcessResult;

constexpr uint32_t seed = 20250612;
constexpr int discCount = 48;   // each listed with "titles"
constexpr int convertEvery = 4; // and every fourth one converted for a second
constexpr int timeoutSeconds = 120;

enum TDamage {
    dmCutManager,
    dmCutTitleSet,
    dmBytesOfManager,
    dmBytesOfTitleSet,
    dmSectorOfInfo,
    dmBytesOfVideo
};
constexpr int damageKinds = 6;

uint32_t below(std::mt19937& random, uint32_t bound) {
    return static_cast<uint32_t>(random() % bound);
}

std::vector<uint8_t> readBytes(const fs::path& file) {
    return ReadFile(file.string());
}

void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    WriteFile(file.string(), bytes);
}

// The information file and, mostly, its backup get the same damage, so that the backup cannot stand in.
void damageInformation(const fs::path& folder, const std::string& base, std::mt19937& random,
                       const std::function<void(std::vector<uint8_t>&)>& change) {
    const bool both = below(random, 4) != 0;
    for (const char* extension : {".IFO", ".BUP"}) {
        const fs::path file = folder / (base + extension);
        std::vector<uint8_t> bytes = readBytes(file);
        change(bytes);
        writeBytes(file, bytes);
        if (!both) break;
    }
}

std::string damage(const fs::path& folder, std::mt19937& random) {
    const TDamage kind = static_cast<TDamage>(below(random, damageKinds));
    const std::string titleSet = below(random, 2) ? "VTS_01_0" : "VTS_02_0";
    const uint32_t cut = 2048 + below(random, 953);
    const int count = 1 + static_cast<int>(below(random, 16));
    std::vector<uint32_t> picks;
    for (int i = 0; i < 64; ++i)
        picks.push_back(static_cast<uint32_t>(random()));
    const auto flip = [&picks, count](std::vector<uint8_t>& bytes) {
        for (int i = 0; i < count && !bytes.empty(); ++i)
            bytes[picks[i] % bytes.size()] ^= static_cast<uint8_t>(1 + picks[i + count] % 255);
    };
    const auto sector = [&picks](std::vector<uint8_t>& bytes) {
        const size_t sectors = bytes.size() / 2048;
        if (sectors == 0) return;
        const size_t at = picks[0] % sectors * 2048;
        for (size_t i = 0; i < 2048; ++i)
            bytes[at + i] = static_cast<uint8_t>(picks[1 + i % 60] >> (i % 4 * 8));
    };
    const auto shorten = [cut](std::vector<uint8_t>& bytes) {
        bytes.resize(std::min<size_t>(bytes.size(), cut));
    };
    switch (kind) {
    case dmCutManager:
        damageInformation(folder, "VIDEO_TS", random, shorten);
        return "VIDEO_TS cut to " + std::to_string(cut);
    case dmCutTitleSet:
        damageInformation(folder, titleSet, random, shorten);
        return titleSet + " cut to " + std::to_string(cut);
    case dmBytesOfManager:
        damageInformation(folder, "VIDEO_TS", random, flip);
        return std::to_string(count) + " bytes of VIDEO_TS";
    case dmBytesOfTitleSet:
        damageInformation(folder, titleSet, random, flip);
        return std::to_string(count) + " bytes of " + titleSet;
    case dmSectorOfInfo:
        damageInformation(folder, below(random, 2) ? "VIDEO_TS" : titleSet, random, sector);
        return "a sector of an information file";
    case dmBytesOfVideo: {
        const fs::path video = folder / "VTS_01_1.VOB";
        std::vector<uint8_t> bytes = readBytes(video);
        flip(bytes);
        writeBytes(video, bytes);
        return std::to_string(count) + " bytes of VTS_01_1.VOB";
    }
    }
    return {};
}

std::string describe(const TProcessResult& r) {
    return "status " + std::to_string(r.Status) + ", signal " + std::to_string(r.Signal) +
           (r.TimedOut ? ", timed out" : "") + "\n" + r.Errors;
}

void expectEndedWithReason(const TProcessResult& r, const std::string& what) {
    EXPECT_FALSE(r.TimedOut) << what << ": " << describe(r);
    ASSERT_TRUE(r.Exited) << what << ": " << describe(r);
    EXPECT_TRUE(r.Status == 0 || r.Status == 1) << what << ": " << describe(r);
    if (r.Status != 0) EXPECT_FALSE(r.Errors.empty()) << what << ": failed without a text";
}

TEST(DvdFuzzTest, DamagedCopiesOfTheSampleEndWithAStatusAndAText) {
    const std::string root = TestFolder("fuzz");
    // convert keeps its settings in the home folder: a scratch one.
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    std::mt19937 random(seed);
    int failed = 0;
    for (int n = 0; n < discCount; ++n) {
        const fs::path disc = fs::path(root) / ("disc" + std::to_string(n));
        const fs::path videoTs = disc / "VIDEO_TS";
        fs::create_directories(disc);
        fs::copy(SampleDisc() + "/VIDEO_TS", videoTs);
        const std::string what = "disc " + std::to_string(n) + " (" + damage(videoTs, random) + ")";

        const TProcessResult titles =
            RunProcess({QUINTOR_CLI, "titles", disc.string()}, root + "/titles", timeoutSeconds);
        expectEndedWithReason(titles, what + ", titles");
        failed += titles.Status != 0;
        if (n % convertEvery == 0) {
            const std::string out = root + "/out" + std::to_string(n);
            const TProcessResult convert = RunProcess({QUINTOR_CLI, "convert", disc.string(), "--titles", "1",
                                                       "--length", "1", "--format", "204", "--out", out},
                                                      root + "/convert", timeoutSeconds);
            expectEndedWithReason(convert, what + ", convert");
            fs::remove_all(out);
        }
        fs::remove_all(disc);
    }
    // The damage reaches the reader: some copies must fail.
    EXPECT_GT(failed, 0);
}

} // namespace
