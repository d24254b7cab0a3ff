// Choosing a batch's output names: a name is taken by its partial file while it is written, and a
// partial file left by a conversion that ended without finishing never keeps a name from being used.
#include "BatchJobs.h"
#include "OutputReservation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets a folder of its own under the system temp directory, made in SetUp and removed
// with everything in it in TearDown.
class OutputNameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "outputnameXXXXXX").string();
        // mkdtemp rewrites the six X's inside pattern's own buffer, which is why data() is passed,
        // and creates the folder under that unique name.
        folder_ = mkdtemp(pattern.data());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name));
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string folder_;
};

// Two names are asked for without releasing either. The first is held by its hidden ".…partial"
// file, so the second gets "_(new_1)". The final name itself is not created, and releasing both
// leaves nothing behind.
TEST_F(OutputNameTest, TheNameAppearsOnlyWhenAnOutputIsFinished) {
    const std::string first = NextOutputName(folder_, "DVD Title 1", ".wav");
    const std::string second = NextOutputName(folder_, "DVD Title 1", ".wav");
    EXPECT_EQ(first, path("DVD Title 1_(new).wav"));
    EXPECT_EQ(second, path("DVD Title 1_(new_1).wav"));
    EXPECT_EQ(PartialOutputName(first, 0), path(".DVD Title 1_(new).wav.partial"));
    EXPECT_TRUE(fs::exists(PartialOutputName(first, 0)));
    EXPECT_FALSE(fs::exists(first));
    ReleaseOutputFile(first);
    ReleaseOutputFile(second);
    EXPECT_TRUE(fs::is_empty(folder_));
}

// The stale partial file carries no lock, so "_(new)" is still handed out, but with the partial
// name PartialOutputName gives for 1; the old file's bytes stay untouched before and after
// release.
TEST_F(OutputNameTest, APartialFileLeftBehindNeitherBlocksNorIsReplaced) {
    std::ofstream(path(".DVD Title 1_(new).wav.partial")) << "killed while writing";
    const std::string name = NextOutputName(folder_, "DVD Title 1", ".wav");
    EXPECT_EQ(name, path("DVD Title 1_(new).wav"));
    EXPECT_TRUE(fs::exists(PartialOutputName(name, 1)));
    EXPECT_EQ(read(".DVD Title 1_(new).wav.partial"), "killed while writing");
    ReleaseOutputFile(name);
    EXPECT_FALSE(fs::exists(PartialOutputName(name, 1)));
    EXPECT_EQ(read(".DVD Title 1_(new).wav.partial"), "killed while writing");
}

TEST_F(OutputNameTest, ANameAnotherConversionWritesIsTaken) {
    // The other conversion holds its partial file's lock while it writes.
    const std::string partial = path(".DVD Title 1_(new).wav.partial");
    // O_EXCL creates the file fresh, and the non-blocking exclusive flock takes the lock a writing
    // conversion would hold; closing fd at the end drops it.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string name = NextOutputName(folder_, "DVD Title 1", ".wav");
    EXPECT_EQ(name, path("DVD Title 1_(new_1).wav"));
    ReleaseOutputFile(name);
    ::close(fd);
}

} // namespace
