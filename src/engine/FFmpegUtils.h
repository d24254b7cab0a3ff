// Small services shared by the transcoder, the probe and the player.
#pragma once

#include <string>

// Path helpers: split at the last "/"; the folder part keeps it.
std::string ExtractFolder(const std::string& path);
std::string ExtractName(const std::string& path);
std::string AddTrailingSlash(const std::string& path);
