// Keeping an unfinished job's output: the names tried, nothing replaced, only non-empty regular files
// kept.
#include "IncompleteOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each instance owns a fresh directory from mkdtemp and removes it with all its contents on
// destruction. The error_code overload keeps the destructor from throwing.
class TFolder {
  public:
    TFolder() {
        // mkdtemp rewrites the trailing XXXXXX in place, so it is given the writable buffer of a
        // local copy.
        std::string pattern = (fs::temp_directory_path() / "incompleteXXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // The temporary ofstream is flushed and closed at the end of the statement, so the file is
    // complete when its path is returned. Empty content gives an empty file.
    std::string File(const std::string& name, const std::string& content) const {
        const fs::path file = path_ / name;
        std::ofstream(file) << content;
        return file.string();
    }
    // Reads the whole file. A missing file gives an empty string.
    std::string Read(const std::string& name) const {
        std::ifstream in(path_ / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

// The cases show that the marker goes before the last extension only ("tar.gz" becomes
// "tar_(incomplete).gz"), that N 0 adds no number while N 2 adds "_2", and that a name without an
// extension gets the marker at its end. Existing parts like "_(new)" are left alone.
TEST(IncompleteOutputTest, Names) {
    const struct {
        const char* Output;
        int N;
        const char* Name;
    } cases[] = {
        {"/out/DVD Title 1_(new).mp4", 0, "/out/DVD Title 1_(new)_(incomplete).mp4"},
        {"/out/DVD Title 1_(new).mp4", 2, "/out/DVD Title 1_(new)_(incomplete_2).mp4"},
        {"/out/DVD Title 1_(new_3).tar.gz", 0, "/out/DVD Title 1_(new_3).tar_(incomplete).gz"},
        {"/out/clip", 0, "/out/clip_(incomplete)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IncompleteOutputName(c.Output, c.N), c.Name) << c.Output;
}

// The plain incomplete name already belongs to another file, so the partial output must move to
// the "_1" name. The original path must be gone afterwards and the existing file must keep its
// content.
TEST(IncompleteOutputTest, KeepsUnderTheFirstFreeNameAndReplacesNothing) {
    const TFolder folder;
    const std::string output = folder.File("DVD Title 1_(new).mp4", "partial");
    folder.File("DVD Title 1_(new)_(incomplete).mp4", "the user's");
    std::string error;
    const std::string kept = KeepIncompleteOutput(output, output, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(kept, (folder.Path() / "DVD Title 1_(new)_(incomplete_1).mp4").string());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(folder.Read("DVD Title 1_(new)_(incomplete_1).mp4"), "partial");
    EXPECT_EQ(folder.Read("DVD Title 1_(new)_(incomplete).mp4"), "the user's");
}

// A missing file, an empty file, a directory and a symlink are all left as they are, with an empty
// result. The error starts as "stale", so the checks also prove that the function clears it when
// it keeps nothing.
TEST(IncompleteOutputTest, NothingToKeep) {
    const TFolder folder;
    const std::string empty = folder.File("empty.mp4", "");
    fs::create_directory(folder.Path() / "folder.mp4");
    fs::create_symlink(folder.File("target.mp4", "data"), folder.Path() / "link.mp4");
    for (const std::string name : {"missing.mp4", "empty.mp4", "folder.mp4", "link.mp4"}) {
        std::string error = "stale";
        EXPECT_EQ(
            KeepIncompleteOutput((folder.Path() / name).string(), (folder.Path() / name).string(), error), "")
            << name;
        EXPECT_EQ(error, "") << name;
    }
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.mp4"));
    // The link is not followed: no incomplete copy is made from its target's data.
    EXPECT_FALSE(fs::exists(folder.Path() / "link_(incomplete).mp4"));
}

// Root bypasses directory permissions, so the rename would succeed and the test could not fail it.
TEST(IncompleteOutputTest, FailureSaysWhy) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write into a read-only folder";
    const TFolder folder;
    const std::string output = folder.File("title.mp4", "partial");
    // Without write permission on the folder the rename fails, while read and search permission
    // still allow existing entries to be looked up.
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_EQ(KeepIncompleteOutput(output, output, error), "");
    // Permissions are restored before the remaining checks, so TFolder's destructor can remove the
    // folder whatever the checks find.
    fs::permissions(folder.Path(), fs::perms::owner_all);
    EXPECT_NE(error.find("Cannot rename " + output), std::string::npos) << error;
    // The failed rename leaves the partial output at its original path.
    EXPECT_TRUE(fs::exists(output));
}

} // namespace
