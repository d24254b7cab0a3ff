// quintordvd-cli verify DVD FILE [options]: the check every conversion makes of its output, made of a file
// already there (made earlier, or by another program) against a title of the disc: as long as the title
// (or the part chosen), sound and pictures present, starting and ending together.
#pragma once

// args: the words after "verify". Returns the exit status (ExitCode.h): ecDone when the file holds what the
// title asks for, ecFailed (with what is missing on standard error) when it does not.
int RunVerifyCommand(int argc, char** argv);

// The whole usage text of the command.
extern const char VerifyUsageText[];
