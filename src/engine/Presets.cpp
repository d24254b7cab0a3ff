/*
 * Builds the built-in libx264 presets as lists of option names and values and serves them as text.
 * A balanced list is the base; changed() copies a list and replaces, removes or appends options,
 * and the speed presets, firstPass and lossless variants are all derived this way. The constrained
 * and device presets start from their own lists. BuiltInPresets turns the table into name and text
 * pairs once, on first call, and FindBuiltInPreset searches them ignoring letter case. The
 * namespace-scope lists are initialized in the order they appear, so each must stay below the list
 * it derives from.
 */
#include "Presets.h"

#include <algorithm>
#include <initializer_list>
#include <strings.h>
#include <utility>

// The libx264 presets use the option names of the current libx264 wrapper: "motion-est" for the
// motion-estimation method, "direct-pred" for direct prediction, "partitions" as a list, "weightp" and
// "weightb" for weighted prediction, "b-pyramid", "mixed-refs", "8x8dct", "fast-pskip", "mbtree",
// "rc-lookahead", "aq-mode", "deblock" for the loop filter and "x264-params" for what has no option.

namespace {

using TLine = std::pair<const char*, const char*>;
using TLines = std::vector<TLine>;

// The encoder's balanced settings; the speed presets change them.
const TLines balanced = {{"coder", "1"},
                         {"deblock", "0:0"},
                         {"cmp", "+chroma"},
                         {"partitions", "i4x4,i8x8,p8x8,b8x8"},
                         {"motion-est", "hex"},
                         {"subq", "7"},
                         {"me_range", "16"},
                         {"g", "250"},
                         {"keyint_min", "25"},
                         {"sc_threshold", "40"},
                         {"i_qfactor", "0.71"},
                         {"b_strategy", "1"},
                         {"qcomp", "0.6"},
                         {"qmin", "10"},
                         {"qmax", "51"},
                         {"qdiff", "4"},
                         {"bf", "3"},
                         {"refs", "3"},
                         {"direct-pred", "spatial"},
                         {"trellis", "1"},
                         {"b-pyramid", "normal"},
                         {"mixed-refs", "1"},
                         {"weightb", "1"},
                         {"8x8dct", "1"},
                         {"fast-pskip", "1"},
                         {"mbtree", "1"},
                         {"weightp", "smart"},
                         {"rc-lookahead", "40"}};

// Replaces the lines of the same name, appends the others; an empty value removes the line.
TLines changed(const TLines& base, std::initializer_list<TLine> changes) {
    // Works on a copy, so one list such as balanced can seed many presets unchanged.
    TLines lines = base;
    // Changes are applied in order, so a later change of the same name in one call overrides an
    // earlier one.
    for (const TLine& change : changes) {
        // Names are compared by content, not by pointer. Only the first line with a name is found,
        // so any later line of the same name is left as it is.
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const TLine& l) { return std::string(l.first) == change.first; });
        // Example for ultrafast: the empty "deblock" value removes "deblock=0:0", and
        // "x264-params", which balanced lacks, is appended at the end.
        if (*change.second == '\0') {
            if (it != lines.end()) lines.erase(it);
        } else if (it != lines.end()) {
            // Replaced in place, so the option keeps its position in the text; only the literal's
            // pointer is stored.
            it->second = change.second;
        } else {
            // New options go after every base line.
            lines.push_back(change);
        }
    }
    return lines;
}

// Reads balanced during initialization, which works only because balanced is defined above.
const TLines ultrafast = changed(balanced, {{"coder", "0"},
                                            {"deblock", ""},
                                            {"x264-params", "no-deblock=1"},
                                            {"partitions", "none"},
                                            {"motion-est", "dia"},
                                            {"subq", "0"},
                                            {"sc_threshold", "0"},
                                            {"b_strategy", "0"},
                                            {"bf", "0"},
                                            {"refs", "1"},
                                            {"trellis", "0"},
                                            {"b-pyramid", "none"},
                                            {"mixed-refs", "0"},
                                            {"weightb", "0"},
                                            {"8x8dct", "0"},
                                            {"mbtree", "0"},
                                            {"weightp", "none"},
                                            {"rc-lookahead", "0"},
                                            {"aq-mode", "0"}});
const TLines superfast = changed(balanced, {{"partitions", "i8x8,i4x4"},
                                            {"motion-est", "dia"},
                                            {"subq", "1"},
                                            {"refs", "1"},
                                            {"mixed-refs", "0"},
                                            {"trellis", "0"},
                                            {"mbtree", "0"},
                                            {"weightp", "simple"},
                                            {"rc-lookahead", "0"}});
const TLines veryfast = changed(balanced, {{"subq", "2"},
                                           {"refs", "1"},
                                           {"mixed-refs", "0"},
                                           {"trellis", "0"},
                                           {"weightp", "simple"},
                                           {"rc-lookahead", "10"}});
const TLines faster = changed(
    balanced,
    {{"subq", "4"}, {"refs", "2"}, {"mixed-refs", "0"}, {"weightp", "simple"}, {"rc-lookahead", "20"}});
const TLines fast =
    changed(balanced, {{"subq", "6"}, {"refs", "2"}, {"weightp", "simple"}, {"rc-lookahead", "30"}});
// Unlike fast, this turns trellis off and keeps the balanced rc-lookahead of 40.
const TLines normal =
    changed(balanced, {{"subq", "6"}, {"refs", "2"}, {"trellis", "0"}, {"weightp", "simple"}});
// The default and medium presets are exactly the balanced list.
const TLines medium = balanced;
const TLines hq = changed(balanced, {{"motion-est", "umh"},
                                     {"subq", "8"},
                                     {"refs", "4"},
                                     {"b_strategy", "2"},
                                     {"direct-pred", "auto"},
                                     {"rc-lookahead", "50"}});
// Identical to hq except for refs, which is 5 here and 4 there.
const TLines slow = changed(balanced, {{"motion-est", "umh"},
                                       {"subq", "8"},
                                       {"refs", "5"},
                                       {"b_strategy", "2"},
                                       {"direct-pred", "auto"},
                                       {"rc-lookahead", "50"}});
const TLines slower = changed(balanced, {{"partitions", "all"},
                                         {"motion-est", "umh"},
                                         {"subq", "9"},
                                         {"refs", "8"},
                                         {"b_strategy", "2"},
                                         {"direct-pred", "auto"},
                                         {"trellis", "2"},
                                         {"rc-lookahead", "60"}});
const TLines veryslow = changed(balanced, {{"partitions", "all"},
                                           {"motion-est", "umh"},
                                           {"subq", "10"},
                                           {"me_range", "24"},
                                           {"bf", "8"},
                                           {"refs", "16"},
                                           {"b_strategy", "2"},
                                           {"direct-pred", "auto"},
                                           {"trellis", "2"},
                                           {"rc-lookahead", "60"}});
// Goes beyond veryslow with the tesa search, subq 11, 16 B-frames and fast-pskip off.
const TLines placebo = changed(balanced, {{"partitions", "all"},
                                          {"motion-est", "tesa"},
                                          {"subq", "11"},
                                          {"me_range", "24"},
                                          {"bf", "16"},
                                          {"refs", "16"},
                                          {"b_strategy", "2"},
                                          {"direct-pred", "auto"},
                                          {"trellis", "2"},
                                          {"fast-pskip", "0"},
                                          {"rc-lookahead", "60"}});
// Placebo with subq lowered to 10; it must come after placebo, which it reads.
const TLines maximum = changed(placebo, {{"subq", "10"}});

// A first pass only gathers statistics: one reference, no sub-partitions, the quickest search.
TLines firstPass(const TLines& base, const char* subq) {
    // Each caller passes its own subq: "0" for ultrafast, "1" for superfast and "2" for the rest.
    return changed(base, {{"partitions", "none"},
                          {"motion-est", "dia"},
                          {"subq", subq},
                          {"refs", "1"},
                          {"trellis", "0"},
                          {"8x8dct", "0"},
                          {"fast-pskip", "1"}});
}

// Lossless coding: constant quantiser 0 at the speed of the base.
TLines lossless(const TLines& base) {
    // "qp" is absent from every base list, so it is appended, while "qmin" replaces the existing
    // 10.
    return changed(base, {{"qp", "0"}, {"qmin", "0"}});
}

// Constrained profiles.
const TLines baseline = {{"coder", "0"}, {"bf", "0"}, {"weightb", "0"}, {"8x8dct", "0"}, {"weightp", "none"}};
// Built on the 5-line baseline list rather than balanced, so the result is exactly 9 lines: the
// five baseline options, then refs, level, maxrate and bufsize.
const TLines ipod320 =
    changed(baseline, {{"refs", "1"}, {"level", "13"}, {"maxrate", "768000"}, {"bufsize", "3000000"}});
const TLines ipod640 =
    changed(baseline, {{"refs", "1"}, {"level", "30"}, {"maxrate", "10000000"}, {"bufsize", "10000000"}});

// Device presets.
const TLines psp = {{"coder", "1"},
                    {"deblock", "0:0"},
                    {"level", "30"},
                    {"cmp", "+chroma"},
                    {"partitions", "i4x4,i8x8,p8x8,b8x8"},
                    {"motion-est", "umh"},
                    {"subq", "7"},
                    {"me_range", "16"},
                    {"g", "250"},
                    {"keyint_min", "25"},
                    {"sc_threshold", "40"},
                    {"i_qfactor", "0.71"},
                    {"b_strategy", "1"},
                    {"qcomp", "0.6"},
                    {"qmin", "10"},
                    {"qmax", "51"},
                    {"qdiff", "4"},
                    {"bf", "3"},
                    {"refs", "1"},
                    {"direct-pred", "spatial"},
                    {"trellis", "2"},
                    {"b", "1250000"},
                    {"maxrate", "1500000"},
                    {"bufsize", "4000000"},
                    {"bt", "256000"},
                    {"sc_threshold", "40"}};
// Drops the "b" line and raises maxrate; every other psp line stays.
const TLines ps3 = changed(psp, {{"b", ""}, {"maxrate", "3500000"}});
// Removes "bf", switches coder to 0, narrows partitions and lowers b and maxrate.
const TLines ipod = changed(
    psp,
    {{"coder", "0"}, {"partitions", "i4x4,i8x8,p8x8"}, {"bf", ""}, {"b", "1000000"}, {"maxrate", "1250000"}});

// Joins lines as name=value with a line feed between them and none at the end:
// {{"coder","0"},{"bf","0"}} gives "coder=0\nbf=0", and an empty list gives an empty string.
std::string textOf(const TLines& lines) {
    std::string text;
    for (const auto& [name, value] : lines) {
        if (!text.empty()) text += '\n';
        text += std::string(name) + "=" + value;
    }
    return text;
}

} // namespace

const std::vector<TBuiltInPreset>& BuiltInPresets() {
    // The local static is built once on the first call, with initialization that the language
    // makes thread-safe; the reference stays valid for the rest of the program.
    static const std::vector<TBuiltInPreset> presets = [] {
        // Derived variants are computed here on the first call. Names sharing a list, such as
        // libx264-mp4 and libx264-psp, get identical text, and libx264-main is a single line.
        const std::pair<const char*, TLines> table[] = {
            {"libx264-baseline", baseline},
            {"libx264-default", medium},
            {"libx264-fast", fast},
            {"libx264-fast_firstpass", firstPass(fast, "2")},
            {"libx264-faster", faster},
            {"libx264-faster_firstpass", firstPass(faster, "2")},
            {"libx264-fastfirstpass", firstPass(medium, "2")},
            {"libx264-hq", hq},
            {"libx264-ipod320", ipod320},
            {"libx264-ipod640", ipod640},
            {"libx264-lossless_fast", lossless(fast)},
            {"libx264-lossless_max", lossless(maximum)},
            {"libx264-lossless_medium", lossless(medium)},
            {"libx264-lossless_slow", lossless(slow)},
            {"libx264-lossless_slower", lossless(slower)},
            {"libx264-lossless_ultrafast", lossless(ultrafast)},
            {"libx264-main", {{"8x8dct", "0"}}},
            {"libx264-max", maximum},
            {"libx264-medium", medium},
            {"libx264-medium_firstpass", firstPass(medium, "2")},
            {"libx264-normal", normal},
            {"libx264-placebo", placebo},
            {"libx264-placebo_firstpass", firstPass(placebo, "2")},
            {"libx264-slow", slow},
            {"libx264-slow_firstpass", firstPass(slow, "2")},
            {"libx264-slower", slower},
            {"libx264-slower_firstpass", firstPass(slower, "2")},
            // A first pass with the full analysis of the high-quality settings.
            {"libx264-slowfirstpass", changed(hq, {{"fastfirstpass", "0"}})},
            {"libx264-superfast", superfast},
            {"libx264-superfast_firstpass", firstPass(superfast, "1")},
            {"libx264-ultrafast", ultrafast},
            {"libx264-ultrafast_firstpass", firstPass(ultrafast, "0")},
            {"libx264-veryfast", veryfast},
            {"libx264-veryfast_firstpass", firstPass(veryfast, "2")},
            {"libx264-veryslow", veryslow},
            {"libx264-veryslow_firstpass", firstPass(veryslow, "2")},
            {"libx264-psp", psp},
            {"libx264-ps3", ps3},
            {"libx264-ipod", ipod},
            {"libx264-mp4", psp},
        };
        std::vector<TBuiltInPreset> result;
        // The vector keeps table order.
        for (const auto& [name, lines] : table)
            result.push_back({name, textOf(lines)});
        return result;
    }();
    return presets;
}

// Linear search with strcasecmp, which ignores letter case; the first match is returned as a
// pointer into the static vector.
const TBuiltInPreset* FindBuiltInPreset(const std::string& name) {
    for (const TBuiltInPreset& preset : BuiltInPresets())
        if (strcasecmp(preset.Name.c_str(), name.c_str()) == 0) return &preset;
    return nullptr;
}
