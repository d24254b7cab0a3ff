/*
 * Loads the codec libraries, then describes the one named file with TAVProbe on standard output. A
 * load failure or an FFmpegException text goes to standard error with ecFailed.
 */
#include "ProbeCommand.h"

#include "AVProbe.h"
#include "CommandSupport.h"
#include "ExitCode.h"
#include "FFmpegException.h"

#include <cstdio>

int RunProbeCommand(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: quintordvd-cli probe FILE\n");
        return ecUsage;
    }
    if (!LoadCodecLibraries({lkAVCodec, lkAVFormat, lkAVUtil, lkSwScale})) return ecFailed;
    try {
        TAVProbe probe;
        if (!probe.LoadFile(argv[0])) {
            std::fprintf(stderr, "%s\n", probe.LastErrorText().c_str());
            return ecFailed;
        }
        std::fputs(probe.GetFileInfoText().c_str(), stdout);
    } catch (const FFmpegException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return ecFailed;
    }
    // If the flush fails, the description may not all have been written.
    return std::fflush(stdout) == 0 ? ecDone : ecFailed;
}
