// quintordvd-cli titles [--json] DVD: the titles of a disc (a device, a disc folder or an ISO image), each
// with its role and whether convert takes it by default; as one JSON object with --json.
#pragma once

// args: the words after "titles". Returns the exit status.
int RunTitlesCommand(int argc, char** argv);
