// How the edit dialogs play a row's title: the DVD plug-in set to the title (first audio and subtitle
// streams), then the player on "opendvd:" and the disc's path.
#pragma once

#include <string>

class TCustomPlayer;
class TPlayerDisplay;
struct TlvFilesRecord;

// Loads the player's libraries and the DVD plug-in when needed and opens the row's title, playing. False with
// the reason in error when the libraries, the plug-in or the source fail.
bool OpenRowSource(TCustomPlayer& player, const TlvFilesRecord& record, const std::string& driveRoot,
                   TPlayerDisplay* display, std::string& error);

// The message shown when the source cannot be played.
std::string SourceFailureText(const std::string& error);
