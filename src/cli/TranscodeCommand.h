// quintordvd-cli transcode [-NAME [VALUE] ...] -i INPUT [-NAME [VALUE] ...] OUTPUT: converts on the calling
// thread with the engine's options; options before "-i" go to that input, the others to the output.
#pragma once

// args: the words after "transcode". Returns the exit status.
int RunTranscodeCommand(int argc, char** argv);
