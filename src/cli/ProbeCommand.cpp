#include "ProbeCommand.h"

#include "AVProbe.h"
#include "CommandSupport.h"
#include "FFmpegException.h"

#include <cstdio>

int RunProbeCommand(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: quintordvd-cli probe FILE\n");
        return 2;
    }
    if (!LoadCodecLibraries({lkAVCodec, lkAVFormat, lkAVUtil, lkSwScale})) return 1;
    try {
        TAVProbe probe;
        if (!probe.LoadFile(argv[0])) {
            std::fprintf(stderr, "%s\n", probe.LastErrorText().c_str());
            return 1;
        }
        std::fputs(probe.GetFileInfoText().c_str(), stdout);
    } catch (const FFmpegException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
