#include "CommandSupport.h"

#include <cstdio>

bool LoadCodecLibraries(const TLibraryKinds& kinds) {
    FFLoader().LibraryPath = DefaultLibraryPath();
    if (FFLoader().LoadLibs(kinds)) return true;
    std::fprintf(stderr, "%s\n", FFLoader().LastErrorText().c_str());
    return false;
}
