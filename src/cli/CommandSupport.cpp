/*
 * Two startup steps shared by the commands; each one prints its failure on standard error and
 * reports it through its return value.
 */
#include "CommandSupport.h"

#include "DVDPlugIn.h"

#include <cstdio>
#include <filesystem>

bool LoadCodecLibraries(const TLibraryKinds& kinds) {
    // The path is set before LoadLibs so that the load looks in that folder.
    FFLoader().LibraryPath = DefaultLibraryPath();
    if (FFLoader().LoadLibs(kinds)) return true;
    std::fprintf(stderr, "%s\n", FFLoader().LastErrorText().c_str());
    return false;
}

int32_t OpenDiscTitles(const std::string& disc) {
    if (!LoadDvdPlugIn(DefaultLibraryPath(), DvdInitText)) {
        std::fprintf(stderr, "%s\n", DvdLastError().c_str());
        return 0;
    }
    std::error_code ec;
    // Existence is checked before enumeration so that a mistyped path gets its own message; the
    // error_code overload does not throw.
    if (!std::filesystem::exists(disc, ec)) {
        std::fprintf(stderr, "Can't find a DVD Disk! No readable disc at \"%s\".\n", disc.c_str());
        return 0;
    }
    const int32_t count = EnumDvdTitles(disc);
    // A zero or negative count both count as no titles, so callers only test for a result below 1.
    if (count < 1) {
        std::fprintf(stderr, "No DVD title(s) found. Maybe not a valid DVD.\n%s\n",
                     DvdPlugInErrorText().c_str());
        return 0;
    }
    return count;
}
