// quintordvd-cli titles DVD: the titles of a disc (a device, a disc folder or an ISO image).
#pragma once

// args: the words after "titles". Returns the exit status.
int RunTitlesCommand(int argc, char** argv);
