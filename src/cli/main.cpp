#include "FFmpegLoader.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quintordvd-cli COMMAND ...\n");
        return 2;
    }
    FFLoader().LibraryPath = DefaultLibraryPath();
    if (!FFLoader().LoadLibs(ConverterLibraries)) {
        std::fprintf(stderr, "%s\n", FFLoader().LastErrorText().c_str());
        return 1;
    }
    std::fprintf(stderr, "unknown command: %s\n", argv[1]);
    return 2;
}
