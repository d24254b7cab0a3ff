/*
 * Holds a fixed table of disc targets and looks targets up in it. Each target gives codecs, a
 * muxer format, NTSC and PAL picture sizes, whether a GOP size is set, an assumed aspect ratio,
 * and further actions in the order they are applied. FindDiscTarget finds a target by its type
 * name. The three norm functions supply the values that differ between PAL, NTSC and film: frame
 * rate, GOP size and DV pixel format.
 */
#include "Targets.h"

namespace {

// "flags" "+scan_offset" of the SVCD target is the "scan_offset" option of the MPEG-2 encoder here.
const TDiscTarget targets[] = {
    {"vcd",
     "mpeg1video",
     "mp2",
     "vcd",
     "352x240",
     "352x288",
     true,
     "4:3",
     {{tsOption, "b", "1150000"},
      {tsOption, "maxrate", "1150000"},
      {tsOption, "minrate", "1150000"},
      {tsOption, "bufsize", "327680"},
      {tsOption, "ab", "224000"},
      {tsSampleRate, nullptr, "44100"},
      {tsChannels, nullptr, "2"},
      {tsOption, "packetsize", "2324"},
      {tsOption, "muxrate", "1411200"},
      {tsMuxPreload, nullptr, "0.44"}}},
    {"svcd",
     "mpeg2video",
     "mp2",
     "svcd",
     "480x480",
     "480x576",
     true,
     "4:3",
     {{tsOption, "b", "2040000"},
      {tsOption, "maxrate", "2516000"},
      {tsOption, "minrate", "0"},
      {tsOption, "bufsize", "1835008"},
      {tsOption, "ab", "224000"},
      {tsSampleRate, nullptr, "44100"},
      {tsOption, "packetsize", "2324"},
      {tsOption, "scan_offset", "1"},
      {tsMonoToStereo, nullptr, nullptr}}},
    {"dvd",
     "mpeg2video",
     "ac3",
     "dvd",
     "720x480",
     "720x576",
     true,
     "16:9",
     {{tsOption, "b", "6000000"},
      {tsOption, "maxrate", "9000000"},
      {tsOption, "minrate", "0"},
      {tsOption, "bufsize", "1835008"},
      {tsOption, "ab", "448000"},
      {tsSampleRate, nullptr, "48000"},
      {tsOption, "packetsize", "2048"},
      {tsOption, "muxrate", "10080000"},
      {tsMonoToStereo, nullptr, nullptr}}},
    {"dv",
     nullptr,
     nullptr,
     "dv",
     "720x480",
     "720x576",
     false,
     nullptr,
     {{tsSampleRate, nullptr, "48000"}, {tsChannels, nullptr, "2"}, {tsDvPixelFormat, nullptr, nullptr}}},
    {"dv50",
     nullptr,
     nullptr,
     "dv",
     "720x480",
     "720x576",
     false,
     nullptr,
     {{tsSampleRate, nullptr, "48000"}, {tsChannels, nullptr, "2"}, {tsDvPixelFormat, nullptr, "yuv422p"}}},
};

} // namespace

const TDiscTarget* FindDiscTarget(const std::string& type) {
    // The match is exact and case-sensitive, and the first entry with that type is returned. An
    // unknown or empty type falls through to nullptr.
    for (const TDiscTarget& target : targets)
        if (type == target.Type) return &target;
    return nullptr;
}

const char* TargetFrameRate(TTargetNorm norm) {
    static const char* const rates[] = {"25", "30000/1001", "24000/1001"};
    // The array is indexed by the enum's value (tnPal 0, tnNtsc 1, tnFilm 2), so norm must be one
    // of these three.
    return rates[norm];
}

const char* TargetGopSize(TTargetNorm norm) {
    // Every norm other than PAL, film included, gets 18.
    return norm == tnPal ? "15" : "18";
}

const char* TargetDvPixelFormat(TTargetNorm norm) {
    // This is used by a DV target whose pixel format action has no value, as "dv" in the table
    // has.
    return norm == tnPal ? "yuv420p" : "yuv411p";
}
