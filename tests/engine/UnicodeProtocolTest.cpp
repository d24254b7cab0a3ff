/*
 * Tests the layer that puts a "unicode:utf8:" prefix on file names the current character-set
 * locale cannot carry, so the media library opens them through a registered source. The
 * parameterised cases check which names get the prefix under the "C" and "C.UTF-8" locales, and
 * that decoding a prefixed name gives back the plain name. The fixture cases open, read, write and
 * seek real files whose names hold bytes above 0x7F, inside a folder made for each case. The suite
 * loads the converter libraries once before any case runs, since OpenSource, OpenOutputIO and
 * OpenInputFile depend on them.
 */
#include "FFmpegApi.h"
#include "FFmpegLoader.h"
#include "SourceRegistry.h"
#include "UnicodeProtocol.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Runs the test body under a character-set locale and restores the previous one.
class TCharsetLocale {
  public:
    // The current LC_CTYPE name is copied into a string because a later setlocale call may
    // overwrite the buffer that setlocale returns.
    explicit TCharsetLocale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
        // A locale missing from the machine leaves ok_ false, so the case fails on Ok() instead of
        // running under the wrong character set.
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    // Restores the saved locale even when switching failed, so later cases always start under the
    // locale that was in force before.
    ~TCharsetLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    bool Ok() const { return ok_; }

  private:
    std::string saved_;
    bool ok_ = false;
};

class UnicodeProtocolTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    }
    void SetUp() override {
        // One folder per process: ctest runs the cases of this suite side by side.
        folder = fs::path(::testing::TempDir()) /
                 ("quintor-unicode-\xc3\xa9t\xc3\xa9-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    // Removes the whole folder, together with whatever files the case left in it.
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

struct TNameCase {
    const char* Locale;
    const char* Name;
    bool Wrapped;
};
// Lets gtest print a failing case as its name and locale instead of the struct's raw bytes.
void PrintTo(const TNameCase& c, std::ostream* os) {
    *os << c.Name << " under " << c.Locale;
}

class LibraryNameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(LibraryNameTest, WrapsOnlyNamesTheLocaleCannotCarry) {
    TCharsetLocale locale(GetParam().Locale);
    ASSERT_TRUE(locale.Ok()) << GetParam().Locale;
    // A factory that returns no source is enough to make "testdisc:" a registered prefix, so names
    // that start with it are kept unchanged; it is unregistered at the end of the case.
    RegisterSource("testdisc:",
                   [](const std::string&, bool, std::string&) { return std::unique_ptr<TSource>(); });
    const std::string name = GetParam().Name;
    // For example, the "C" case with "/tmp/vid...o.avi" expects "unicode:utf8:/tmp/vid...o.avi",
    // while the same name under "C.UTF-8" expects no change.
    const std::string expected = GetParam().Wrapped ? "unicode:utf8:" + name : name;
    EXPECT_EQ(NeedsUnicodeProtocol(name), GetParam().Wrapped);
    EXPECT_EQ(ToLibraryFileName(name), expected);
    if (name.rfind("unicode:", 0) != 0) { // an address is kept; decoding it strips the prefix
        EXPECT_EQ(FromLibraryFileName(ToLibraryFileName(name)), name);
    }
    UnregisterSource("testdisc:");
}

INSTANTIATE_TEST_SUITE_P(Names, LibraryNameTest,
                         ::testing::Values(TNameCase{"C", "/tmp/a.avi", false},
                                           TNameCase{"C", "a.avi", false},
                                           TNameCase{"C", "/tmp/vid\xc3\xa9o.avi", true},
                                           TNameCase{"C", "/tmp/\xe6\x97\xa5.avi", true},
                                           TNameCase{"C", "http://host/vid\xc3\xa9o.avi", false},
                                           TNameCase{"C", "udp://host:1234/\xc3\xa9", false},
                                           TNameCase{"C", "HTTP://host/\xc3\xa9", true}, // letter case counts
                                           TNameCase{"C", "unicode:utf8:/tmp/\xc3\xa9", false},
                                           TNameCase{"C", "testdisc:/media/\xc3\xa9",
                                                     false}, // registered sources keep their names
                                           TNameCase{"C.UTF-8", "/tmp/vid\xc3\xa9o.avi", false},
                                           TNameCase{"C.UTF-8", "/tmp/\xe6\x97\xa5.avi", false}));

// The prefix is stripped only when at least one character follows it, so the bare prefix comes
// back unchanged; names without the prefix, including the empty name, pass through as given.
TEST(FromLibraryFileNameTest, RemovesTheProtocolAndItsEncoding) {
    const struct {
        const char* Text;
        const char* Name;
    } cases[] = {
        {"unicode:utf8:/tmp/\xc3\xa9.avi", "/tmp/\xc3\xa9.avi"},
        {"unicode:utf8:x", "x"},
        {"unicode:utf8:", "unicode:utf8:"}, // too short to hold a name
        {"/tmp/a.avi", "/tmp/a.avi"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromLibraryFileName(c.Text), c.Name) << c.Text;
}

// First the protocol is registered, then replaced by a counting factory. The second
// RegisterUnicodeProtocol must leave that factory in place, which the single call counted by
// OpenSource proves. The last two steps put the real protocol back for the cases that follow.
TEST_F(UnicodeProtocolTest, RegisteringTwiceKeepsTheFirstRegistration) {
    int calls = 0;
    UnregisterSource("unicode:");
    RegisterUnicodeProtocol();
    EXPECT_TRUE(SourceRegistered("unicode:"));
    RegisterSource("unicode:", [&calls](const std::string&, bool, std::string&) {
        ++calls;
        return std::unique_ptr<TSource>();
    });
    RegisterUnicodeProtocol(); // finds "unicode:" and leaves it
    std::string error;
    // The counting factory returns no source, so the open fails, but it has still been reached
    // once.
    EXPECT_EQ(OpenSource("unicode:utf8:/x", false, error), nullptr);
    EXPECT_EQ(calls, 1);
    UnregisterSource("unicode:");
    RegisterUnicodeProtocol();
    EXPECT_TRUE(SourceRegistered("unicode:"));
}

TEST_F(UnicodeProtocolTest, AWrappedNameOpensTheSameFile) {
    TCharsetLocale locale("C");
    const std::string name = (folder / "vid\xc3\xa9o \xe6\x97\xa5.bin").string();
    std::ofstream(name, std::ios::binary) << "0123456789";
    const std::string libraryName = ToLibraryFileName(name);
    ASSERT_EQ(libraryName.rfind("unicode:utf8:", 0), 0u);

    std::string error;
    std::unique_ptr<TSource> source = OpenSource(libraryName, false, error);
    ASSERT_NE(source, nullptr) << error;
    // AVSEEK_SIZE asks for the size without moving the position: the ten bytes written above.
    // After seeking to 4, a read of up to 16 bytes returns the 6 that remain, "456789"; the next
    // read returns 0 at the end.
    EXPECT_EQ(source->Seek(0, AVSEEK_SIZE), 10);
    EXPECT_EQ(source->Seek(4, SEEK_SET), 4);
    uint8_t buffer[16] = {};
    EXPECT_EQ(source->Read(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "456789");
    EXPECT_EQ(source->Read(buffer, sizeof buffer), 0);
    EXPECT_LT(source->Write(buffer, 1), 0); // opened for reading
}

TEST_F(UnicodeProtocolTest, AWrappedOutputNameCreatesTheFile) {
    TCharsetLocale locale("C");
    const std::string name = (folder / "\xc3\xbc"
                                       "ber.bin")
                                 .string();
    // The old contents are longer than anything written next. The final "aac" therefore proves
    // that opening for output truncates the file: "abc" is written, then "a" is written again at
    // offset 1.
    std::ofstream(name) << "old contents, longer than the new";
    std::string error;
    std::unique_ptr<TSource> source = OpenSource(ToLibraryFileName(name), true, error);
    ASSERT_NE(source, nullptr) << error;
    const uint8_t bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(source->Write(bytes, 3), 3);
    EXPECT_EQ(source->Seek(1, SEEK_SET), 1);
    EXPECT_EQ(source->Write(bytes, 1), 1);
    // Closing the source before reading back makes sure the written bytes have reached the file.
    source.reset();
    std::ifstream in(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "aac");

    const std::string other = (folder / "\xc3\xa0.bin").string();
    AVIOContext* pb = nullptr;
    // Also checks the output path through the library's I/O context: closing sets the pointer to
    // null and leaves the created file behind.
    ASSERT_EQ(OpenOutputIO(&pb, ToLibraryFileName(other)), 0);
    CloseOutputIO(&pb);
    EXPECT_EQ(pb, nullptr);
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(UnicodeProtocolTest, AMissingFileGivesANamedError) {
    std::string error;
    const std::string name = (folder / "missing \xc3\xa9").string();
    EXPECT_EQ(OpenSource("unicode:utf8:" + name, false, error), nullptr);
    // The error text names the plain file name, without the prefix, followed by the system's
    // message for the missing file; OpenInputFile reports the same case as AVERROR(ENOENT).
    EXPECT_EQ(error, name + ": No such file or directory");
    AVFormatContext* ctx = nullptr;
    EXPECT_EQ(OpenInputFile(&ctx, "unicode:utf8:" + name, nullptr, nullptr), AVERROR(ENOENT));
}

} // namespace
