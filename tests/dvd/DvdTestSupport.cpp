/*
 * Provides the helpers the DVD tests share: paths of the sample and test discs, a per-process
 * scratch folder removed when the tests end, and wrappers that run lsdvd, ffprobe and ffmpeg and
 * parse their output into structures or numbers. KeptStreamIds instead reads a program stream
 * directly, pack by pack, with no external tool. The disc paths come from build-time macros.
 */
#include "DvdTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One root per process id, so concurrent test runs do not share folders.
fs::path testRoot() {
    return fs::temp_directory_path() / ("quintor-dvd-" + std::to_string(getpid()));
}

// Removes the test folders when the tests end.
class TTestFolders : public ::testing::Environment {
    // Errors are ignored, so cleanup cannot fail the run.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(testRoot(), ec);
    }
};
// gtest takes ownership of the environment and calls its TearDown after all tests.
[[maybe_unused]] ::testing::Environment* const testFolders =
    ::testing::AddGlobalTestEnvironment(new TTestFolders);

} // namespace

std::string SampleDisc() {
    return QUINTOR_SAMPLE_DVD_DIR;
}
std::string ArchiveDisc() {
    return QUINTOR_ARCHIVE_DVD_DIR;
}

std::string TestDisc(const std::string& name) {
    return std::string(QUINTOR_TEST_DVDS_DIR) + "/" + name;
}

// Parses lsdvd's XML line by line with a single regex rather than an XML parser, so each line must
// hold one opening tag, one closing tag, or a tag with its value and closing tag. Throws when
// lsdvd exits with an error.
std::vector<TLsdvdTitle> RunLsdvd(const std::string& disc) {
    const TProgramResult result = RunProgram("lsdvd -x -Ox " + Quoted(disc));
    if (result.ExitCode != 0) throw std::runtime_error("lsdvd failed on " + disc + ": " + result.Err);
    // The XML follows whatever libdvdread printed before it.
    std::istringstream lines(result.Out.substr(std::min(result.Out.find("<?xml"), result.Out.size())));
    // Captures an optional slash, the tag name, the text up to the next tag and an optional
    // closing tag on the same line. When no "<?xml" is found, the min with size leaves nothing to
    // parse, and no titles are returned.
    static const std::regex element(R"(^\s*<(/?)(\w+)>([^<]*)(</\w+>)?\s*$)");
    std::vector<TLsdvdTitle> titles;
    std::string block; // the element whose fields the next lines fill
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, m, element)) continue;
        const bool closing = m[1] == "/";
        const std::string name = m[2], value = m[3];
        // A tag with no slash and no inline close opens a block; a tag with an inline close is a
        // field of the current block.
        const bool opening = !closing && m[4].length() == 0;
        if (opening) {
            // Streams and chapters met before the first track are dropped, since each needs a
            // title to attach to.
            if (name == "track") titles.emplace_back();
            if (name == "audio" && !titles.empty()) titles.back().Audio.emplace_back();
            if (name == "subp" && !titles.empty()) titles.back().Subtitles.emplace_back();
            if (name == "chapter" && !titles.empty()) titles.back().ChapterSeconds.push_back(0);
            block = name;
            continue;
        }
        if (closing) {
            // Any closing tag inside a track returns to the track's own fields, so the parse
            // assumes blocks nest only one level below track.
            block = name == "track" ? "" : "track";
            continue;
        }
        if (titles.empty()) continue;
        TLsdvdTitle& title = titles.back();
        if (block == "track") {
            if (name == "length") title.Seconds = std::stod(value);
            if (name == "width") title.Width = std::stoi(value);
            if (name == "height") title.Height = std::stoi(value);
            if (name == "vts") title.TitleSet = std::stoi(value);
        } else if (block == "audio" || block == "subp") {
            TLsdvdStream& stream = block == "audio" ? title.Audio.back() : title.Subtitles.back();
            if (name == "langcode") stream.Language = value;
            // Stream ids are hex in the XML and may carry a 0x prefix, so "0x80" gives 128.
            if (name == "streamid") stream.StreamId = std::stoi(value, nullptr, 16);
            if (name == "content") stream.Content = value;
            if (name == "format") stream.Format = value;
            if (name == "channels") stream.Channels = std::stoi(value);
            if (name == "frequency") stream.Frequency = std::stoi(value);
        } else if (block == "palette" && name == "color") {
            title.Palette.push_back(uint32_t(std::stoul(value, nullptr, 16)));
        } else if (block == "chapter" && name == "length") {
            title.ChapterSeconds.back() = std::stod(value);
        }
    }
    return titles;
}

// Walks the bytes in 2048-byte packs, skipping any pack that does not start with the pack start
// code 00 00 01 BA. Each packet's stream id goes into a set, so the ids come back sorted and
// without repeats.
std::vector<int> KeptStreamIds(const std::vector<uint8_t>& bytes) {
    std::set<int> ids;
    for (size_t pack = 0; pack + 2048 <= bytes.size(); pack += 2048) {
        const uint8_t* p = bytes.data() + pack;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA) continue;
        // Packets begin after the 14-byte pack header plus its stuffing, whose length is the low
        // three bits of byte 13.
        size_t pos = 14 + (p[13] & 7);
        // Stops at the pack's end or at bytes that are not a packet start code above 0xB9.
        while (pos + 6 <= 2048 && p[pos] == 0 && p[pos + 1] == 0 && p[pos + 2] == 1 && p[pos + 3] > 0xB9) {
            const int id = p[pos + 3];
            // The 16-bit length field counts the bytes after the six-byte packet prefix.
            const size_t end = pos + 6 + (p[pos + 4] << 8 | p[pos + 5]);
            // A private stream 1 packet counts by its substream id, the first byte after its
            // header data, whose length is byte 8. Padding and system-header packets are not
            // counted.
            if (id == 0xBD)
                ids.insert(p[pos + 9 + p[pos + 8]]);
            else if (id != 0xBE && id != 0xBB)
                ids.insert(id);
            pos = end;
        }
    }
    return {ids.begin(), ids.end()};
}

// Each line of ffprobe's CSV output is a codec name and an id; trailing commas are stripped and
// blank lines dropped.
std::vector<std::string> ProbeStreams(const std::string& file) {
    const TProgramResult result =
        RunProgram("ffprobe -v error -show_entries stream=codec_name,id -of csv=p=0 " + Quoted(file));
    std::vector<std::string> streams;
    std::istringstream lines(result.Out);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && line.back() == ',')
            line.pop_back(); // empty side data sections
        if (!line.empty()) streams.push_back(line);
    }
    return streams;
}

// Decodes the first audio track to mono 16-bit samples at 48 kHz on standard output and counts
// sign changes, skipping 4800 samples, a tenth of a second, at each end. Under three tenths of a
// second of audio it returns 0. Two crossings make one cycle, so a 500 Hz tone over one counted
// second gives 1000 crossings and a result of 500.
double ToneFrequency(const std::string& file) {
    const TProgramResult result =
        RunProgram("ffmpeg -nostdin -v error -i " + Quoted(file) + " -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
    constexpr size_t edge = 4800;
    const size_t all = result.Out.size() / 2;
    if (all < 3 * edge) return 0;
    const auto* samples = reinterpret_cast<const int16_t*>(result.Out.data()) + edge;
    const size_t count = all - 2 * edge;
    size_t crossings = 0;
    for (size_t i = 1; i < count; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / 2.0 / (count / 48000.0);
}

// Reads the codec type and duration of each stream; a line without a comma is skipped, and a
// missing or N/A duration becomes 0.
std::vector<TProbedStream> ProbeStreamDurations(const std::string& file) {
    const TProgramResult result =
        RunProgram("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 " + Quoted(file));
    std::vector<TProbedStream> streams;
    std::istringstream lines(result.Out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        TProbedStream stream{line.substr(0, comma)};
        // Takes the text between the first comma and the next one, or the end of the line.
        const std::string seconds = line.substr(comma + 1, line.find(',', comma + 1) - comma - 1);
        stream.Seconds = seconds.empty() || seconds == "N/A" ? 0 : std::stod(seconds);
        streams.push_back(stream);
    }
    return streams;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Empties any folder left by an earlier test of the same name before returning it.
std::string TestFolder(const std::string& name) {
    const fs::path folder = testRoot() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}
