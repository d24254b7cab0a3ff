/*
 * Creates a uniquely named folder below the system temporary folder, lists its entries sorted, and
 * builds HOME and XDG_CONFIG_HOME entries that point inside it. The destructor first gives the
 * owner full rights on every directory in the tree, so that remove_all can delete a tree whose
 * permissions a test took away.
 */
#include "ScratchFolder.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

TScratchFolder::TScratchFolder(const std::string& prefix) {
    // mkdtemp replaces the six trailing X's in place, so the pattern must be a writable buffer,
    // not a temporary.
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
    path_ = pattern;
}

TScratchFolder::~TScratchFolder() {
    // Every step reports into ec instead of throwing, because a destructor must not throw; a
    // failure only leaves files behind.
    std::error_code ec;
    // A test may have taken its own permissions away.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The recursive iterator does not visit the top folder itself, so its own rights are restored
    // here.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::vector<std::string> TScratchFolder::Entries() const {
    std::vector<std::string> names;
    // Unlike the destructor, this throws if the folder cannot be read.
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TScratchFolder::HomeEnvironment() const {
    // Neither folder is created here; the program started with these entries makes them or goes
    // without.
    return {"HOME=" + (path_ / "home").string(), "XDG_CONFIG_HOME=" + (path_ / "home" / ".config").string()};
}
