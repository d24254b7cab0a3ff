// quintordvd-cli convert DVD [options]: the batch of the program's Start without a window: every chosen
// title of the disc becomes one job with the options of the chosen format, converted one after another
// into the output folder, with a progress line; Ctrl+C stops cleanly.
#pragma once

// args: the words after "convert". Returns 0 only when every job finished.
int RunConvertCommand(int argc, char** argv);
