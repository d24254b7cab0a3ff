/*
 * Tests the platform helpers: the per-user settings folder and home folder, the login name,
 * whether a folder can take a new file, the version caption, the program folder, the ISO 9660
 * volume label of an image or device, and the listing of optical drives. Environment variables are
 * changed per case through TEnvironmentVariable and files are made in a TScratchFolder, so each
 * case sets its own inputs.
 */
#include "Platform.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(SpecialFolderTest, FollowsTheConfigurationBase) {
    TScratchFolder folder;
    std::string home = folder / "home";
    std::string config = folder / "config";
    struct Case {
        const char* what;
        std::optional<std::string> xdgConfigHome;
        std::string expected;
    } cases[] = {
        {"base set", config, config + "/quintor/"},
        {"base with trailing slash", config + "/", config + "/quintor/"},
        {"base not set", std::nullopt, home + "/.config/quintor/"},
        {"base empty", std::string(), home + "/.config/quintor/"},
        {"base relative", std::string("relative/config"), home + "/.config/quintor/"},
    };
    for (const Case& c : cases) {
        TEnvironmentVariable homeVariable("HOME", home);
        TEnvironmentVariable base("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(SpecialFolder(), c.expected) << c.what;
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.what;
        EXPECT_EQ(fs::status(c.expected).permissions(), fs::perms::owner_all) << c.what;
    }
    // The relative base must not have created a folder below the working directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
}

TEST(HomeFolderTest, ComesFromHomeOrThePasswordDatabase) {
    {
        TEnvironmentVariable home("HOME", std::string("/some/where/"));
        // A trailing slash is dropped, except from the root folder itself.
        EXPECT_EQ(HomeFolder(), "/some/where");
    }
    {
        TEnvironmentVariable home("HOME", std::string("/"));
        EXPECT_EQ(HomeFolder(), "/");
    }
    TEnvironmentVariable home("HOME", std::nullopt);
    std::string fromDatabase = HomeFolder();
    // Without HOME the folder comes from the password database.
    EXPECT_FALSE(fromDatabase.empty());
    EXPECT_EQ(fromDatabase.front(), '/');
}

TEST(LoginUserNameTest, NamesTheUserEvenWithoutEnvironment) {
    TEnvironmentVariable user("USER", std::nullopt);
    TEnvironmentVariable logName("LOGNAME", std::nullopt);
    EXPECT_FALSE(LoginUserName().empty());
}

TEST(CanWriteFolderTest, TellsWhereAFileCanBeCreated) {
    TScratchFolder folder;
    WriteTextFile(folder / "plain", "not a folder");
    struct Case {
        const char* what;
        std::string path;
        bool expected;
    } cases[] = {
        {"writable folder", folder.Path().string(), true},
        {"writable folder with slash", folder.Path().string() + "/", true},
        {"missing folder", folder / "missing", false},
        {"below a regular file", folder / "plain/inner", false},
        {"a regular file", folder / "plain", false},
        {"empty path", "", false},
        {"/proc", "/proc", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanWriteFolder(c.path), c.expected) << c.what;
    // No probe file is left behind in the folder.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"plain"}));
}

TEST(CanWriteFolderTest, ReadOnlyFolderFails) {
    // Root ignores folder permission bits, so the check would pass.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TScratchFolder folder;
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(CanWriteFolder(folder.Path().string()));
}

TEST(FileVersionTest, VersionAndCaption) {
    EXPECT_EQ(FileVersionText(), QUINTOR_TEST_VERSION);
    EXPECT_EQ(FileVersionCaption(), FileVersionCaption(QUINTOR_TEST_VERSION));
    struct Case {
        const char* version;
        const char* caption;
    } cases[] = {
        {"3.9.8.0", " 3.980 "}, {"1.0.0.0", " 1.000 "}, {"2.10.3.45", " 2.10345 "},
        {"2.1", " 2.100 "},     {"7", " 7.000 "},       {"", ""},
        {"1.x.0.0", ""},        {"1..2", ""},           {"1.2.", ""},
        {"1.2.3.4.5", ""},      {"-1.0.0.0", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileVersionCaption(c.version), c.caption) << c.version;
}

TEST(ProgramFolderTest, HoldsTheRunningProgram) {
    std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // platform_tests is the name of this test program.
    EXPECT_TRUE(fs::exists(folder + "platform_tests"));
}

// An image with an ISO 9660 primary volume descriptor at sector 16 holding the given identifier bytes.
void WriteImage(const std::string& fileName, const std::string& volumeId,
                const std::string& standardId = "CD001", size_t size = 17 * 2048) {
    std::string image(size, '\0');
    std::string descriptor(2048, '\0');
    // Following ISO 9660, byte 0 holds descriptor type 1, bytes 1 to 5 the standard identifier,
    // byte 6 version 1 and bytes 40 to 71 the volume identifier, padded with blanks to 32 bytes.
    descriptor[0] = 1;
    descriptor.replace(1, 5, standardId);
    descriptor[6] = 1;
    std::string id = volumeId;
    id.resize(32, ' ');
    descriptor.replace(40, 32, id);
    // A size below the full sector keeps only the start of the descriptor: for 16 * 2048 + 100
    // bytes, 100 bytes are copied, enough to hold the identifier at 40 to 71 but not the whole
    // sector.
    if (image.size() >= 16 * 2048)
        image.replace(16 * 2048, std::min<size_t>(2048, image.size() - 16 * 2048),
                      descriptor.substr(0, image.size() - 16 * 2048));
    WriteTextFile(fileName, image);
}

TEST(VolumeLabelTest, ReadsTheIdentifierOfImagesOnly) {
    TScratchFolder folder;
    WriteImage(folder / "plain.iso", "MY_DVD");
    WriteImage(folder / "padded.iso", "  SPACED LABEL");
    WriteImage(folder / "full.iso", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    WriteImage(folder / "zero.iso", std::string("SHORT\0GARBAGE", 13));
    WriteImage(folder / "odd.iso", "A\x01"
                                   "B\xC3\xA9");
    WriteImage(folder / "blank.iso", "");
    WriteImage(folder / "wrong-id.iso", "MY_DVD", "CD002");
    WriteImage(folder / "short.iso", "MY_DVD", "CD001", 16 * 2048 + 100);
    WriteTextFile(folder / "text.txt", "hello");
    struct Case {
        const char* what;
        std::string path;
        std::string label;
    } cases[] = {
        {"plain", folder / "plain.iso", "MY_DVD"},
        {"blanks around", folder / "padded.iso", "SPACED LABEL"},
        {"all 32 bytes", folder / "full.iso", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
        {"zero byte ends it", folder / "zero.iso", "SHORT"},
        {"not plain ASCII", folder / "odd.iso", "A?B??"},
        {"blank identifier", folder / "blank.iso", ""},
        {"not ISO 9660", folder / "wrong-id.iso", ""},
        {"cut short", folder / "short.iso", ""},
        {"small file", folder / "text.txt", ""},
        {"folder", folder.Path().string(), ""},
        {"missing", folder / "missing.iso", ""},
        {"character device", "/dev/null", ""},
        {"empty path", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeLabel(c.path), c.label) << c.what;
}

TEST(VolumeLabelTest, ReadsAnImageMadeByXorriso) {
#ifdef QUINTOR_TEST_ISO
    EXPECT_EQ(VolumeLabel(QUINTOR_TEST_ISO), "QUINTOR_SAMPLE");
#else
    GTEST_SKIP() << "xorriso is not installed";
#endif
}

TEST(OpticalDrivesTest, ListsCdDevicesInNumberOrderWithTheirLabels) {
    TScratchFolder folder;
    fs::create_directories(folder / "block");
    fs::create_directories(folder / "dev");
    // Only names of "sr" followed by digits count; "sda", "srx", "nvme0n1" and a bare "sr" are
    // skipped.
    for (const char* name : {"sr10", "sda", "sr1", "sr0", "srx", "nvme0n1", "sr"})
        fs::create_directory(folder / ("block/" + std::string(name)));
    WriteImage(folder / "dev/sr0", "FIRST_DISC");
    WriteTextFile(folder / "dev/sr10", "no disc here");
    // Each drive's device path is the dev folder plus the block entry name, and its label is read
    // from that device file.
    std::vector<TOpticalDrive> drives = ListOpticalDrives(folder / "block", folder / "dev");
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].Device, folder / "dev/sr0");
    EXPECT_EQ(drives[0].Label, "FIRST_DISC");
    EXPECT_EQ(drives[1].Device, folder / "dev/sr1");
    // sr1 has no device file and sr10 holds no image, so both have empty labels.
    EXPECT_EQ(drives[1].Label, "");
    EXPECT_EQ(drives[2].Device, folder / "dev/sr10");
    EXPECT_EQ(drives[2].Label, "");
    // A missing block folder gives an empty list.
    EXPECT_TRUE(ListOpticalDrives(folder / "missing", folder / "dev").empty());
}

TEST(OpticalDrivesTest, ThisMachinesDrivesAreDevices) {
    for (const TOpticalDrive& drive : ListOpticalDrives())
        EXPECT_EQ(drive.Device.rfind("/dev/sr", 0), 0u) << drive.Device;
}

} // namespace
