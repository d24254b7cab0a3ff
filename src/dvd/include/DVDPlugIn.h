// Binding of the DVD plug-in library libdvddec.so: loading, the bound functions and their wrappers,
// the format names, and the "opendvd:" source that reads the title chosen by the last SetDvdParam.
#pragma once

#include "DvdRecords.h"

#include <memory>
#include <string>
#include <vector>

class TFFBaseComponent;
class TSource;

constexpr const char* DvdPlugInFileName = "libdvddec.so";
constexpr const char* DvdSourcePrefix = "opendvd:";
// The text given to "DVDInitialize" by this program.
constexpr const char* DvdInitText = "quintordvd";

// Loads and binds the plug-in from the folder (or by its bare name when the folder lacks it), then
// registers the "opendvd:" source. Does nothing and returns true when already bound. Main thread only.
bool LoadDvdPlugIn(const std::string& folder, const std::string& initText);
bool IsDvdPlugInLoaded();
// The text of the last load failure.
const std::string& DvdLastError();

// Each throws std::logic_error("DVD plug-in library is not loaded.") when the plug-in is not bound.
int32_t EnumDvdTitles(const std::string& root);
// Zero-fills the record, then asks the plug-in.
bool GetDvdTitle(int32_t index, TDvdTitleInfo& info);
int32_t SetDvdParam(const TDvdParam& param);
// The title's role among the disc's titles (index from 0, as for GetDvdTitle); zero-fills the record first.
bool GetDvdTitleRole(int32_t index, TDvdTitleRole& role);
// The streams the next source serves beside those of the last SetDvdParam (which forgets them). False
// when the plug-in refuses them, or serves only one audio and subtitle stream and streamIds is not empty.
bool SetDvdStreams(const std::vector<int32_t>& streamIds);
// The plug-in's text for the calling thread's last failure (enumeration, title, source); empty when
// the plug-in is not bound.
std::string DvdPlugInErrorText();
// Why the title (index from 0) could not be read: the plug-in's text without its "Title N: " lead.
std::string DvdTitleErrorText(int32_t index);

// The id the engine's program stream demuxer gives a stream of a title: MPEG audio (0xC0 on, a stream of
// its own in the program stream) as 0x1C0 on, the streams inside private stream 1 (AC-3, DTS, LPCM,
// subpictures) by their disc id.
int32_t DvdDemuxerStreamId(int32_t streamId);

// "MPEG-1", "MPEG-2", "MPA", "AC3", "DTS", "LPCM", "SUB", otherwise "Unknown".
std::string DvdFormatName(int32_t code);

// The sender of the log lines of the "opendvd:" source: the parts of a title it could not read ("Title 1:
// 0:00:00.5 to 0:00:18.0 lost, sectors ... are blank"), at llWarning.
TFFBaseComponent& DvdSourceLog();

// The title, audio and subtitle of the last SetDvdParam of the disc at root, as the "opendvd:" prefix
// serves it. nullptr and a text in error on failure.
std::unique_ptr<TSource> OpenDvdSource(const std::string& root, std::string& error);
