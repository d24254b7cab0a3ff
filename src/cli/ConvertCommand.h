// quintordvd-cli convert DVD [options]: the batch of the program's Start without a window: every chosen
// title of the disc becomes one job with the options of the chosen format, converted one after another
// into the output folder, with a progress bar; each title is announced on standard output as it ends.
// Ctrl+C (SIGINT, SIGTERM, SIGHUP) stops cleanly: see TTerminalRunner.
#pragma once

// args: the words after "convert". Returns the exit status (ExitCode.h): ecDone only when every job
// finished.
int RunConvertCommand(int argc, char** argv);

// The whole usage text of the command.
extern const char ConvertUsageText[];
