/*
 * Tests TIniFile, which reads and writes settings files made of bracketed sections holding
 * key=value lines. Most checks read back through a fresh TIniFile on the same path, so they test
 * the file on disk rather than a copy in memory. The tests cover letter case and blanks in names,
 * files written by hand, comments and order kept across updates, and names or values that are
 * refused. They also cover failed writes that must leave the old file and no extra entries,
 * symbolic links and permissions, two writers at once, the parsed copy and the size limit.
 */
#include "IniFile.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class IniFileTest : public ::testing::Test {
  protected:
    TScratchFolder folder;
    // Members are built in declaration order, so folder exists before fileName is made from it;
    // each test therefore gets its own empty scratch folder.
    std::string fileName = folder / "quintordvdtoflvconverter.ini";
};

TEST_F(IniFileTest, StringsRoundTrip) {
    // Each value holds something a naive parser could misread: '=' inside the value, runs of
    // blanks and tabs, non-ASCII text, an empty value, or text that looks like a section header or
    // comment.
    struct Case {
        const char* key;
        std::string value;
    } cases[] = {
        {"OutPutDir", "/home/user/videoconverter"},
        {"FormatName", "Apple iPod Video MPEG-4 Movie (*.mp4)"},
        {"equals", "a = b = c"},
        {"inner spaces", "two  spaces\tand a tab"},
        {"utf8", "Gr\u00fc\u00dfe \u2014 \u65e5\u672c\u8a9e"},
        {"empty", ""},
        {"brackets", "[not a section]"},
        {"comment marks", "; not # a comment"},
    };
    TIniFile ini(fileName);
    for (const Case& c : cases)
        ASSERT_TRUE(ini.WriteString("settings", c.key, c.value)) << c.key << ": " << ini.LastErrorText();
    // A second object on the same path reads the values from the file, not from what the first
    // object remembers.
    TIniFile again(fileName);
    for (const Case& c : cases) {
        EXPECT_EQ(again.ReadString("settings", c.key, "default"), c.value) << c.key;
        EXPECT_TRUE(again.ValueExists("settings", c.key)) << c.key;
    }
}

TEST_F(IniFileTest, IntegersAndBooleansRoundTrip) {
    TIniFile ini(fileName);
    // The extremes INT_MAX and INT_MIN show the full int range survives; the default 7 never
    // equals a written value, so a fallback to it would fail the check.
    for (int value : {0, 1, -1, 128, INT_MAX, INT_MIN}) {
        ASSERT_TRUE(ini.WriteInteger("settings", "volume", value));
        EXPECT_EQ(ini.ReadInteger("settings", "volume", 7), value);
        EXPECT_EQ(ini.ReadString("settings", "volume", ""), std::to_string(value));
    }
    for (bool value : {true, false}) {
        ASSERT_TRUE(ini.WriteBool("lstformat", "0", value));
        EXPECT_EQ(ini.ReadBool("lstformat", "0", !value), value);
        // Booleans are stored as the text "1" or "0".
        EXPECT_EQ(ini.ReadString("lstformat", "0", ""), value ? "1" : "0");
    }
}

TEST_F(IniFileTest, NamesIgnoreLetterCase) {
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteInteger("formatInfo103", "paraZoom", 2));
    EXPECT_EQ(ini.ReadInteger("FORMATINFO103", "parazoom", 0), 2);
    EXPECT_TRUE(ini.SectionExists("formatinfo103"));
    ASSERT_TRUE(ini.WriteString("settings", "snapOutPutDir", "/a"));
    // Differently cased names address the same entry, so this replaces the value rather than
    // adding a second key; the section then holds one key and the file two sections.
    ASSERT_TRUE(ini.WriteString("Settings", "SnapOutPutDir", "/b"));
    EXPECT_EQ(ini.ReadString("SETTINGS", "SNAPOUTPUTDIR", ""), "/b");
    EXPECT_EQ(ini.ReadSection("settings").size(), 1u);
    EXPECT_EQ(ini.ReadSections().size(), 2u);
}

TEST_F(IniFileTest, ValuesAsWrittenByHand) {
    // The hand-written file uses CRLF line ends, starts with extra bytes before the comment and
    // has a line with no '=', which is not counted as a key (13 keys remain).
    WriteTextFile(fileName, "\xEF\xBB\xBF"
                            "; written by hand\r\n"
                            "[settings]\r\n"
                            "letters=abc\r\n"
                            "empty=\r\n"
                            "trailing=12abc\r\n"
                            "padded =  42  \r\n"
                            "plus=+7\r\n"
                            "minus=-1\r\n"
                            "huge=99999999999\r\n"
                            "fraction=1.5\r\n"
                            "hex=0x10\r\n"
                            "yes=yes\r\n"
                            "two=2\r\n"
                            "word=TRUE\r\n"
                            "lower=false\r\n"
                            "no equals sign here\r\n");
    struct Case {
        const char* key;
        // An integer is read only when the whole trimmed value is a decimal number that fits in
        // int: "12abc", "1.5", "0x10" and 99999999999 all fall back to the default 5, while "+7"
        // and " 42 " are accepted.
        int integer; // read with default 5
        // With default true only "lower=false" reads as false here, because several values fall
        // back to the default; the checks below with default false tell these cases apart.
        int boolean; // read with default true: 1 true, 0 false
    } cases[] = {
        {"letters", 5, 1}, {"empty", 5, 1}, {"trailing", 5, 1}, {"padded", 42, 1}, {"plus", 7, 1},
        {"minus", -1, 1},  {"huge", 5, 1},  {"fraction", 5, 1}, {"hex", 5, 1},     {"yes", 5, 1},
        {"two", 2, 1},     {"word", 5, 1},  {"lower", 5, 0},    {"missing", 5, 1},
    };
    TIniFile ini(fileName);
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadInteger("settings", c.key, 5), c.integer) << c.key;
        EXPECT_EQ(ini.ReadBool("settings", c.key, true), c.boolean == 1) << c.key;
    }
    // A nonzero number such as -1 reads as true even when the default is false.
    EXPECT_EQ(ini.ReadBool("settings", "minus", false), true);
    // "yes" is not understood, so the default false comes back.
    EXPECT_EQ(ini.ReadBool("settings", "yes", false), false);
    // The blanks around both the key and the value are dropped.
    EXPECT_EQ(ini.ReadString("settings", "padded", ""), "42");
    EXPECT_EQ(ini.ReadSection("settings").size(), 13u);
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreatedByDeletes) {
    TIniFile ini(fileName);
    EXPECT_EQ(ini.ReadString("settings", "OutPutDir", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("settings", "volume", 3), 3);
    EXPECT_FALSE(ini.ValueExists("settings", "volume"));
    EXPECT_FALSE(ini.SectionExists("settings"));
    EXPECT_TRUE(ini.ReadSection("settings").empty());
    EXPECT_TRUE(ini.ReadSections().empty());
    // Deleting from a file that does not exist reports success, and neither delete creates the
    // file.
    EXPECT_TRUE(ini.DeleteKey("settings", "volume"));
    EXPECT_TRUE(ini.EraseSection("settings"));
    EXPECT_FALSE(fs::exists(fileName));
}

TEST_F(IniFileTest, OrderAndCommentsAreKept) {
    WriteTextFile(fileName, "; the user's settings\n"
                            "\n"
                            "[settings]\n"
                            "c=3\n"
                            "; about a\n"
                            "a=1\n"
                            "b=2\n"
                            "\n"
                            "[lstformat]\n"
                            "0=1\n");
    TIniFile ini(fileName);
    // An existing key is updated in its own line, so the comment above it stays attached; a new
    // key goes to the end of its section and a new section to the end of the file.
    ASSERT_TRUE(ini.WriteInteger("settings", "a", 10));
    ASSERT_TRUE(ini.WriteInteger("settings", "d", 4));
    ASSERT_TRUE(ini.WriteString("formatInfo1", "Vcodec", "flv"));
    EXPECT_EQ(ini.ReadSection("settings"), (std::vector<std::string>{"c", "a", "b", "d"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"settings", "lstformat", "formatInfo1"}));
    std::string text = ReadTextFile(fileName);
    EXPECT_NE(text.find("; the user's settings"), std::string::npos);
    EXPECT_NE(text.find("; about a\na=10\n"), std::string::npos) << text;
    EXPECT_LT(text.find("[settings]"), text.find("[lstformat]"));
    EXPECT_LT(text.find("[lstformat]"), text.find("[formatInfo1]"));
}

TEST_F(IniFileTest, DeletesRemoveOnlyTheirTarget) {
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteInteger("settings", "volume", 10));
    ASSERT_TRUE(ini.WriteInteger("settings", "mute", 1));
    ASSERT_TRUE(ini.WriteInteger("formatInfo5", "paraZoom", 1));
    // Both deletes match names regardless of letter case, and each removes only the named key or
    // section.
    ASSERT_TRUE(ini.DeleteKey("SETTINGS", "Volume"));
    EXPECT_FALSE(ini.ValueExists("settings", "volume"));
    EXPECT_TRUE(ini.ValueExists("settings", "mute"));
    ASSERT_TRUE(ini.EraseSection("FormatInfo5"));
    EXPECT_FALSE(ini.SectionExists("formatInfo5"));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"settings"}));
}

TEST_F(IniFileTest, NamesAndValuesTheFileCannotHoldAreRefused) {
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteString("settings", "kept", "value"));
    std::string before = ReadTextFile(fileName);
    struct Case {
        std::string section, key, value;
    } cases[] = {
        {"settings", "OutPutDir", "/a\n[evil]\nx=1"},
        {"settings", "OutPutDir", "line\rbreak"},
        {"settings", "OutPutDir", std::string("zero\0byte", 9)},
        {"settings", "key=with", "equals"},
        {"settings", "", "empty key"},
        {"settings", "   ", "blank key"},
        {"settings", ";comment", "key"},
        {"settings", "[section", "key"},
        {"", "key", "empty section"},
        {"sect]ion", "key", "bracket"},
        {"sect\nion", "key", "line break"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_FALSE(ini.LastErrorText().empty());
    }
    // Every refused write leaves the file byte for byte as it was.
    EXPECT_EQ(ReadTextFile(fileName), before);
}

TEST_F(IniFileTest, NamesAreTakenWithoutSurroundingBlanks) {
    TIniFile ini(fileName);
    // Blanks around section and key names are dropped before the names are stored.
    ASSERT_TRUE(ini.WriteString(" settings ", " OutPutDir ", "/x"));
    EXPECT_EQ(ini.ReadString("settings", "OutPutDir", ""), "/x");
    EXPECT_EQ(ini.ReadSection("settings"), (std::vector<std::string>{"OutPutDir"}));
}

// Runs one write in a child process whose files may not grow beyond a few bytes, so that the write fails
// part-way even for root. The exit code is 0 when the write reported failure, 1 when it claimed success.
int WriteUnderFileSizeLimit(const std::string& fileName) {
    pid_t pid = fork();
    if (pid == 0) {
        // With SIGXFSZ ignored, writing past the size limit makes the write call fail instead of
        // ending the process, so TIniFile sees the error and must report it.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        TIniFile ini(fileName);
        bool written = ini.WriteString("settings", "OutPutDir", std::string(200, 'x'));
        // Exit 2 marks a failure with empty error text; _exit keeps the forked copy of the test
        // runner from running its own exit handlers. A child ended by a signal gives -1 below.
        _exit(written ? 1 : ini.LastErrorText().empty() ? 2 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(IniFileTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteString("settings", "OutPutDir", "/home/user/videoconverter"));
    ASSERT_TRUE(ini.WriteInteger("settings", "volume", 64));
    std::string before = ReadTextFile(fileName);
    // The old content already exceeds the 16-byte limit, so rewriting the file in place would cut
    // it short and fail the comparison below.
    ASSERT_GT(before.size(), 16u);

    EXPECT_EQ(WriteUnderFileSizeLimit(fileName), 0);
    EXPECT_EQ(ReadTextFile(fileName), before);
    // The folder holds only the settings file, so no temporary file was left behind.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"quintordvdtoflvconverter.ini"}));
}

TEST_F(IniFileTest, WriteToAPlaceThatCannotHoldAFileFails) {
    WriteTextFile(folder / "plain", "not a folder");
    fs::create_directory(folder / "folder.ini");
    struct Case {
        const char* what;
        std::string fileName;
    } cases[] = {
        {"folder missing", folder / "missing/settings.ini"},
        {"below a regular file", folder / "plain/settings.ini"},
        {"name of a folder", folder / "folder.ini"},
        {"in /proc", "/proc/quintor-settings.ini"},
        {"no name", ""},
        {"folder name", folder / "sub/"},
    };
    for (const Case& c : cases) {
        TIniFile ini(c.fileName);
        EXPECT_FALSE(ini.WriteString("settings", "OutPutDir", "/x")) << c.what;
        EXPECT_FALSE(ini.LastErrorText().empty()) << c.what;
    }
    // The failed write must not replace or remove the folder named like a settings file.
    EXPECT_TRUE(fs::is_directory(folder / "folder.ini"));
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"folder.ini", "plain"}));
}

TEST_F(IniFileTest, WriteIntoReadOnlyFolderFails) {
    // Root ignores folder permission bits, so the write would succeed.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteString("settings", "OutPutDir", "/old"));
    std::string before = ReadTextFile(fileName);
    // The file itself stays writable, yet with the folder read-only the write is expected to fail.
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(ini.WriteString("settings", "OutPutDir", "/new"));
    // Permissions are restored before the file is read and the folder listed.
    fs::permissions(folder.Path(), fs::perms::owner_all);
    EXPECT_EQ(ReadTextFile(fileName), before);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"quintordvdtoflvconverter.ini"}));
}

TEST_F(IniFileTest, ReplacementKeepsPermissionsAndLinks) {
    std::string target = folder / "real.ini";
    WriteTextFile(target, "[settings]\nvolume=1\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The settings path is a symbolic link to real.ini with mode 0640.
    fs::create_symlink(target, fileName);
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteInteger("settings", "volume", 2)) << ini.LastErrorText();
    // After the write the link is still a link, the target holds the new value, and the target
    // keeps its mode.
    EXPECT_TRUE(fs::is_symlink(fileName));
    EXPECT_EQ(TIniFile(target).ReadInteger("settings", "volume", 0), 2);
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"quintordvdtoflvconverter.ini", "real.ini"}));
}

TEST_F(IniFileTest, WritersInTwoThreadsLoseNothing) {
    constexpr int count = 25;
    // Each thread uses its own TIniFile on the same file and writes 25 keys of its own prefix.
    auto writer = [this](const std::string& prefix) {
        TIniFile ini(fileName);
        for (int i = 0; i < count; ++i)
            ini.WriteInteger("settings", prefix + std::to_string(i), i);
    };
    std::thread first(writer, "a"), second(writer, "b");
    first.join();
    second.join();
    // All 50 keys must survive, so no writer may overwrite the file from a stale read.
    EXPECT_EQ(TIniFile(fileName).ReadSection("settings").size(), 2u * count);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"quintordvdtoflvconverter.ini"}));
}

// --- a parsed copy, and a size limit ---

TEST_F(IniFileTest, AnUnchangedFileIsParsedOnceAndAChangeIsSeenAtOnce) {
    std::string text = "[settings]\n";
    for (int i = 0; i < 2000; ++i)
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    WriteTextFile(fileName, text + "last=A\n");
    TIniFile ini(fileName);
    // IniFileParseCount counts parses of a file, so 200 reads of an unchanged file may add at most
    // one.
    const unsigned before = IniFileParseCount();
    for (int i = 0; i < 2000; i += 10)
        ASSERT_EQ(ini.ReadInteger("settings", "key" + std::to_string(i), -1), i);
    EXPECT_LE(IniFileParseCount() - before, 1u);

    // Changed in place at once: same size and, on a coarse clock, the same time.
    WriteTextFile(fileName, text + "last=B\n");
    EXPECT_EQ(ini.ReadString("settings", "last", ""), "B");
    ASSERT_TRUE(ini.WriteString("settings", "last", "C"));
    EXPECT_EQ(TIniFile(fileName).ReadString("settings", "last", ""), "C");
}

TEST_F(IniFileTest, AFileOfManyMegabytesIsNotRead) {
    std::string text = "[settings]\nOutPutDir=/somewhere\n";
    const std::string line = "padding=" + std::string(100, 'x') + "\n";
    // The text grows past 45 MiB, beyond what TIniFile agrees to read.
    while (text.size() < 45u * 1024 * 1024)
        text += line;
    WriteTextFile(fileName, text);
    TIniFile ini(fileName);
    // The file is not read, so the default comes back and ReadProblem names the file and the
    // reason.
    EXPECT_EQ(ini.ReadString("settings", "OutPutDir", "default"), "default");
    EXPECT_NE(ini.ReadProblem().find(fileName), std::string::npos) << ini.ReadProblem();
    EXPECT_NE(ini.ReadProblem().find("too large"), std::string::npos) << ini.ReadProblem();
    // The write is refused too, and the file keeps its exact size.
    EXPECT_FALSE(ini.WriteString("settings", "OutPutDir", "/elsewhere"));
    EXPECT_NE(ini.LastErrorText().find("too large"), std::string::npos) << ini.LastErrorText();
    EXPECT_EQ(fs::file_size(fileName), text.size()) << "the file was changed";
}

} // namespace
