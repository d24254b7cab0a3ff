// Damaged copies of the sample disc, made with a fixed seed: listing and converting them may fail, but the
// command line always ends by itself, with status 0, or 1 and a text that says why; never by a signal and
// never by hanging.
#include "Programs.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace {

namespace fs = std::filesystem;

// A fixed seed makes every run damage the discs the same way. All discs draw from one generator in
// turn, so any change to the number or order of draws changes the damage of every later disc.
constexpr uint32_t seed = 20250612;
constexpr int discCount = 48;   // each listed with "titles"
constexpr int convertEvery = 4; // and every fourth one converted for a second
// Each program run is killed once it takes longer than this, and the test then fails on the
// signal.
constexpr int timeoutSeconds = 120;

// below(random, damageKinds) picks a kind by casting, so damageKinds must match the number of
// enumerators.
enum TDamage {
    dmCutManager,
    dmCutTitleSet,
    dmBytesOfManager,
    dmBytesOfTitleSet,
    dmSectorOfInfo,
    dmBytesOfVideo
};
constexpr int damageKinds = 6;

// Returns a value from 0 to bound - 1; bound must not be zero.
uint32_t below(std::mt19937& random, uint32_t bound) {
    return static_cast<uint32_t>(random() % bound);
}

// The whole file as bytes. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The information file and, mostly, its backup get the same damage, so that the backup cannot stand in.
void damageInformation(const fs::path& folder, const std::string& base, std::mt19937& random,
                       const std::function<void(std::vector<uint8_t>&)>& change) {
    // below returns 1 to 3 in three of its four outcomes, so the backup is damaged too about three
    // times in four. The IFO is always damaged.
    const bool both = below(random, 4) != 0;
    for (const char* extension : {".IFO", ".BUP"}) {
        const fs::path file = folder / (base + extension);
        std::vector<uint8_t> bytes = readBytes(file);
        change(bytes);
        writeBytes(file, bytes);
        if (!both) break;
    }
}

// Draws the kind, title set, cut, count and 64 picks every time, whatever the kind. It returns a
// description that labels each failure message.
std::string damage(const fs::path& folder, std::mt19937& random) {
    const TDamage kind = static_cast<TDamage>(below(random, damageKinds));
    const std::string titleSet = below(random, 2) ? "VTS_01_0" : "VTS_02_0";
    // The cut length ranges from 2048 to 3000 bytes.
    const uint32_t cut = 2048 + below(random, 953);
    const int count = 1 + static_cast<int>(below(random, 16));
    std::vector<uint32_t> picks;
    for (int i = 0; i < 64; ++i)
        picks.push_back(static_cast<uint32_t>(random()));
    // XOR with 1 to 255 is never zero, so each hit changes its byte. picks[i] gives the position
    // and picks[i + count] the mask; count is at most 16, so both indices stay within the 64
    // picks.
    const auto flip = [&picks, count](std::vector<uint8_t>& bytes) {
        for (int i = 0; i < count && !bytes.empty(); ++i)
            bytes[picks[i] % bytes.size()] ^= static_cast<uint8_t>(1 + picks[i + count] % 255);
    };
    // Overwrites one whole sector with bytes unpacked from picks[1] to picks[60]. For example,
    // byte 5 takes picks[6] >> 8. Files shorter than a sector are left alone.
    const auto sector = [&picks](std::vector<uint8_t>& bytes) {
        const size_t sectors = bytes.size() / 2048;
        if (sectors == 0) return;
        const size_t at = picks[0] % sectors * 2048;
        for (size_t i = 0; i < 2048; ++i)
            bytes[at + i] = static_cast<uint8_t>(picks[1 + i % 60] >> (i % 4 * 8));
    };
    // Only ever shortens; a file already shorter than cut stays as it is.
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
    // Always the first video file of title set 1, whatever titleSet was drawn; it has no backup.
    case dmBytesOfVideo: {
        const fs::path video = folder / "VTS_01_1.VOB";
        std::vector<uint8_t> bytes = readBytes(video);
        flip(bytes);
        writeBytes(video, bytes);
        return std::to_string(count) + " bytes of VTS_01_1.VOB";
    }
    }
    // Reached only by a value outside the enum.
    return {};
}

// The program run to its end, killed (SIGKILL) when it takes longer than the time-out.
TProgramResult run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    TChildProcess child(arguments, environment);
    return child.Wait(std::chrono::seconds(timeoutSeconds));
}

std::string describe(const TProgramResult& r) {
    return "status " + std::to_string(r.ExitCode) + ", signal " + std::to_string(r.Signal) + "\n" + r.Err;
}

// The ASSERT returns only from this helper, so after a signal the loop still goes on to the next
// disc. Only status 0 or 1 is accepted, and a failure must come with a text.
void expectEndedWithReason(const TProgramResult& r, const std::string& what) {
    ASSERT_EQ(r.Signal, 0) << what << ": " << describe(r);
    EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << what << ": " << describe(r);
    if (r.ExitCode != 0) {
        EXPECT_FALSE(r.Err.empty()) << what << ": failed without a text";
    }
}

TEST(DvdFuzzTest, DamagedCopiesOfTheSampleEndWithAStatusAndAText) {
    const TScratchFolder root("quintor-dvd-fuzz");
    const std::vector<std::string> home = root.HomeEnvironment(); // convert keeps its settings there
    std::mt19937 random(seed);
    int failed = 0;
    for (int n = 0; n < discCount; ++n) {
        const fs::path disc = root.Path() / ("disc" + std::to_string(n));
        const fs::path videoTs = disc / "VIDEO_TS";
        fs::create_directories(disc);
        // The literal joins the two strings at compile time.
        fs::copy(QUINTOR_SAMPLE_DVD_DIR "/VIDEO_TS", videoTs);
        const std::string what = "disc " + std::to_string(n) + " (" + damage(videoTs, random) + ")";

        const TProgramResult titles = run({QUINTOR_CLI, "titles", disc.string()}, home);
        expectEndedWithReason(titles, what + ", titles");
        failed += titles.ExitCode != 0;
        // Discs 0, 4, …, 44 are converted, which makes 12 conversions out of 48.
        if (n % convertEvery == 0) {
            const std::string out = root / ("out" + std::to_string(n));
            const TProgramResult convert = run({QUINTOR_CLI, "convert", disc.string(), "--titles", "1",
                                                "--length", "1", "--format", "204", "--out", out},
                                               home);
            expectEndedWithReason(convert, what + ", convert");
            fs::remove_all(out);
        }
        // Each copy and its output are removed before the next disc, so at most one disc lies in
        // the scratch folder at a time.
        fs::remove_all(disc);
    }
    // The damage reaches the reader: some copies must fail.
    EXPECT_GT(failed, 0);
}

} // namespace
