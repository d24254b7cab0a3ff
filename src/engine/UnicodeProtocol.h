// The "unicode:" source: file names the libraries cannot take as 8-bit text of the locale.
// Names are UTF-8 everywhere in the program; under a UTF-8 locale no name needs the protocol.
#pragma once

#include <string>

// ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:": names starting with one of these are addresses.
extern const char* const ProtocolAddressList;

// True when the name must reach the libraries as "unicode:utf8:" + name.
bool NeedsUnicodeProtocol(const std::string& name);
// The name to hand to the libraries' open calls.
std::string ToLibraryFileName(const std::string& name);
// The program's name of a text given to or returned by the libraries.
std::string FromLibraryFileName(const std::string& text);

// Registers the "unicode:" prefix with the source registry; registering twice registers it once.
void RegisterUnicodeProtocol();
