// quintordvd-cli formats: the output formats of the catalogue, with their codes.
#pragma once

// args: the words after "formats". Returns the exit status.
int RunFormatsCommand(int argc, char** argv);
