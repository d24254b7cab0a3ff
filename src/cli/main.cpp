// quintordvd-cli: the engine from the command line. Each command is one entry of the table below and
// one function in its own file.
#include "ConvertCommand.h"
#include "ExitCode.h"
#include "FormatsCommand.h"
#include "ProbeCommand.h"
#include "TitlesCommand.h"
#include "TranscodeCommand.h"
#include "VerifyCommand.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const struct {
    const char* Name;
    const char* Usage;
    int (*Run)(int argc, char** argv); // the words after the command name; returns the exit status
    const char* Help;                  // the whole usage text, when it says more than Usage
} commands[] = {
    {"probe", "probe FILE", RunProbeCommand, nullptr},
    {"titles", "titles [--json] DVD", RunTitlesCommand, nullptr},
    {"formats", "formats", RunFormatsCommand, nullptr},
    {"convert", "convert DVD [--titles LIST] [--format CODE] [--out DIR] [--zoom full|lbox|pan] ...",
     RunConvertCommand, ConvertUsageText},
    {"transcode", "transcode [-NAME [VALUE] ...] -i INPUT [-NAME [VALUE] ...] OUTPUT", RunTranscodeCommand,
     nullptr},
    {"verify", "verify DVD FILE [--title N] [--start SEC] [--length SEC] [--chapters FROM-TO]",
     RunVerifyCommand, VerifyUsageText},
};

int usage(std::FILE* out, int status) {
    std::fprintf(out, "usage: quintordvd-cli COMMAND ...\ncommands:\n");
    for (const auto& command : commands)
        std::fprintf(out, "  %s\n", command.Usage);
    std::fprintf(out, "exit status: 0 done, 1 failed, 2 wrong usage, 130 stopped by a signal\n");
    return status;
}

bool asksForHelp(const char* word) {
    return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0 || std::strcmp(word, "help") == 0;
}

} // namespace

int main(int argc, char** argv) {
    // The character set of file names follows the user's locale; numbers stay in the C form that the
    // libraries parse (the texts shown to the user take the user's separator themselves).
    std::setlocale(LC_CTYPE, "");
    // The AV1 encoder writes its settings to standard error unless told to say only warnings; a value the
    // user set stays.
    setenv("SVT_LOG", "2", 0);
    if (argc < 2) return usage(stderr, ecUsage);
    if (asksForHelp(argv[1])) return usage(stdout, ecDone);
    for (const auto& command : commands) {
        if (std::strcmp(argv[1], command.Name) != 0) continue;
        if (argc == 3 && asksForHelp(argv[2])) {
            if (command.Help)
                std::fputs(command.Help, stdout);
            else
                std::printf("usage: quintordvd-cli %s\n", command.Usage);
            return ecDone;
        }
        return command.Run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "unknown command: %s\n", argv[1]);
    return usage(stderr, ecUsage);
}
