/*
 * Lists each format group's caption followed by its entries, indented with a right-aligned code.
 * Any argument is a usage error, and a failed flush of standard output turns success into
 * ecFailed.
 */
#include "FormatsCommand.h"

#include "ExitCode.h"
#include "FormatCatalogue.h"

#include <cstdio>

int RunFormatsCommand(int argc, char** /*argv*/) {
    if (argc != 0) {
        std::fprintf(stderr, "usage: quintordvd-cli formats\n");
        return ecUsage;
    }
    for (int group = 0; group < FormatGroupCount; ++group) {
        std::printf("%s\n", FormatGroupCaption(group).c_str());
        for (const TFormatLine& line : GroupEntryLines(group, FormatTableSize))
            std::printf("  %3d  %s\n", line.Info.Code, line.Caption.c_str());
    }
    return std::fflush(stdout) == 0 ? ecDone : ecFailed;
}
