// quintordvd-cli transcode [-NAME [VALUE] ...] -i INPUT [-NAME [VALUE] ...] OUTPUT: converts with the
// engine's options through the conversion component, showing progress on a terminal; options before "-i" go
// to that input, the others to the output. Ctrl+C (SIGINT, SIGTERM, SIGHUP) stops the job, finishes the
// output and exits with 130: see TTerminalRunner.
#pragma once

// args: the words after "transcode". Returns the exit status.
int RunTranscodeCommand(int argc, char** argv);
