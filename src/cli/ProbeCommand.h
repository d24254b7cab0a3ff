// quintordvd-cli probe FILE: the description of a media file.
#pragma once

// args: the words after "probe". Returns the exit status.
int RunProbeCommand(int argc, char** argv);
