/*
 * Parses a marks file into watermark records, one per line, and fails the whole file at the first
 * bad line. ParseMarks splits the text into lines and skips blank and "#" lines. TMarksParser
 * reads each line's five leading words (times, position, kind), then takeOptions strips trailing
 * name=value words, and what remains is the text or the picture path. Text marks are measured with
 * one shared TTextRenderer, and picture marks by loading the picture.
 */
#include "MarksFile.h"

#include "PictureFile.h"
#include "TextRenderer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

// 1 << 20 bytes, the 1 MiB named in ReadMarksFile's refusal text.
constexpr uintmax_t largestMarksFile = 1 << 20;
constexpr int largestTextSize = 400;
constexpr TWmColor defaultTextColor{0, 0, 255};
constexpr char defaultFontName[] = "sans-serif";

// Thrown for a line's own errors; ParseMarks catches any std::exception, so font failures from the
// renderer also get the line number.
class TLineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// from_chars must consume the whole text, so "12s", " 12" and "+12" are refused, and so is a value
// beyond int64.
std::optional<int64_t> integerOf(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

int64_t integerIn(const std::string& text, int64_t least, int64_t most, const std::string& what) {
    const auto value = integerOf(text);
    if (!value || *value < least || *value > most) throw TLineError("bad " + what + " \"" + text + "\"");
    return *value;
}

// Only "#" followed by six hex digits of either case; "#1E90FF" gives 0x1E, 0x90 and 0xFF in
// TWmColor's field order.
TWmColor colorOf(const std::string& text, const std::string& what) {
    const bool hex = text.size() == 7 && text[0] == '#' &&
                     std::all_of(text.begin() + 1, text.end(),
                                 [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!hex) throw TLineError("bad " + what + " \"" + text + "\" (#RRGGBB)");
    const auto channel = [&](int at) {
        return static_cast<uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16));
    };
    return {channel(1), channel(3), channel(5)};
}

// The words of a line up to the fifth, and the rest of the line after the fifth.
struct TLineParts {
    std::vector<std::string> Head;
    std::string Rest;
};

// Splits on spaces and tabs only: for "0 10 5 5 text Hello  world" Head is the first five words
// and Rest is " Hello  world" with inner blanks kept; a line under five words leaves Rest empty.
TLineParts splitHead(const std::string& line) {
    TLineParts parts;
    size_t at = 0;
    while (parts.Head.size() < 5) {
        while (at < line.size() && blank(line[at]))
            ++at;
        if (at == line.size()) break;
        const size_t start = at;
        while (at < line.size() && !blank(line[at]))
            ++at;
        parts.Head.push_back(line.substr(start, at - start));
    }
    parts.Rest = line.substr(at);
    return parts;
}

std::string trimBlanks(const std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // first < last fails only when every character is blank, which gives an empty string.
    return first < last ? std::string(first, last) : std::string();
}

// Takes the options ("name=value" words) off the end of the rest and applies them to the mark.
std::string takeOptions(std::string rest, TWmRec& mark) {
    // Words are taken from the right until one lacks "=" or names another option, so options must
    // end the line and "text a=b" keeps "a=b" as text; a text whose last word is "size=3" loses
    // that word to the option.
    static const char* const names[] = {"opacity", "size", "color", "background"};
    std::set<std::string> seen;
    for (;;) {
        rest = trimBlanks(rest);
        const size_t space = rest.find_last_of(" \t");
        const std::string word = space == std::string::npos ? rest : rest.substr(space + 1);
        const size_t equals = word.find('=');
        if (equals == std::string::npos) break;
        const std::string name = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        if (std::find(std::begin(names), std::end(names), name) == std::end(names)) break;
        if (!seen.insert(name).second) throw TLineError(name + " given twice");
        if (name == "opacity") {
            const auto percent = integerIn(value, 0, 100, "opacity");
            // Percent to 0..255, rounding half up: 50 gives (12750 + 50) / 100 = 128. It sets both
            // opacities whatever the kind.
            mark.TextOpacity = mark.ImageOpacity = static_cast<int32_t>((percent * 255 + 50) / 100);
        } else if (mark.Kind == wkImage) {
            throw TLineError(name + " is for text marks");
        } else if (name == "size") {
            mark.MarkFont.Size = static_cast<int32_t>(integerIn(value, 1, largestTextSize, "size"));
        } else if (name == "color") {
            mark.MarkFont.Color = colorOf(value, "color");
        } else {
            mark.BackColor = colorOf(value, "background");
            mark.HasBackColor = true;
        }
        // Drops the word just consumed, so the next pass looks at the word before it.
        rest = space == std::string::npos ? std::string() : rest.substr(0, space);
    }
    return rest;
}

// One parser serves a whole file, so the renderer it makes on first use, and its font cache, are
// shared by every text line.
class TMarksParser {
  public:
    explicit TMarksParser(std::string folder) : folder_(std::move(folder)) {}

    std::shared_ptr<TWmRec> Parse(const std::string& line) {
        const TLineParts parts = splitHead(line);
        if (parts.Head.size() < 5)
            throw TLineError("expected FROM TO X Y text WORDS... or FROM TO X Y image PATH");
        auto mark = std::make_shared<TWmRec>();
        // Seconds range over 0..INT32_MAX and the end may equal the start; X and Y take any int32
        // except INT32_MIN.
        constexpr int64_t most = std::numeric_limits<int32_t>::max();
        mark->StartSec = static_cast<int32_t>(integerIn(parts.Head[0], 0, most, "start second"));
        mark->EndSec = static_cast<int32_t>(integerIn(parts.Head[1], 0, most, "end second"));
        if (mark->EndSec < mark->StartSec) throw TLineError("the end second comes before the start second");
        const auto x = static_cast<int32_t>(integerIn(parts.Head[2], -most, most, "X"));
        const auto y = static_cast<int32_t>(integerIn(parts.Head[3], -most, most, "Y"));
        const std::string& kind = parts.Head[4];
        if (kind == "text") {
            mark->Kind = wkText;
            mark->MarkFont.Name = defaultFontName;
            mark->MarkFont.Color = defaultTextColor;
        } else if (kind == "image") {
            mark->Kind = wkImage;
        } else {
            throw TLineError("unknown mark kind \"" + kind + "\" (text or image)");
        }
        // Options are removed before the content check, so a line that holds only options has no
        // text or path left and is refused.
        const std::string content = takeOptions(parts.Rest, *mark);
        if (mark->Kind == wkText) {
            if (content.empty()) throw TLineError("the text is missing");
            setText(*mark, content, x, y);
        } else {
            if (content.empty()) throw TLineError("the picture file is missing");
            setPicture(*mark, content, x, y);
        }
        return mark;
    }

  private:
    void setText(TWmRec& mark, const std::string& text, int32_t x, int32_t y) {
        if (!text_) text_ = std::make_unique<TTextRenderer>();
        // Rendered only to size the mark; just the mask's width and height are kept.
        const TTextMask mask = text_->Render(text, mark.MarkFont);
        mark.MarkText = text;
        mark.TextX = x;
        mark.TextY = y;
        mark.TextW = mask.Width;
        mark.TextH = mask.Height;
    }

    void setPicture(TWmRec& mark, const std::string& path, int32_t x, int32_t y) {
        // A relative path is joined to folder_, while an absolute one replaces it under operator/.
        const std::filesystem::path file =
            std::filesystem::absolute(std::filesystem::path(folder_) / path).lexically_normal();
        TPictureFile picture;
        std::string errorText;
        // The picture is loaded to learn its size and to refuse an unreadable file; only the
        // normalised absolute path is stored.
        if (!LoadPictureFile(file.string(), picture, errorText)) throw TLineError(errorText);
        mark.ImageFile = file.string();
        mark.ImageX = x;
        mark.ImageY = y;
        mark.ImageW = picture.Bitmap.Width();
        mark.ImageH = picture.Bitmap.Height();
    }

    std::string folder_;
    std::unique_ptr<TTextRenderer> text_;
};

} // namespace

// Builds a local list, so marks stays as it was on any failure.
bool ParseMarks(const std::string& text, const std::string& folder, TWmRecs& marks, std::string& errorText) {
    TMarksParser parser(folder);
    TWmRecs parsed;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Drops a trailing CR so that files with CRLF endings parse.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string content = trimBlanks(line);
        // Lines are trimmed before the check, so an indented "#" line is skipped too.
        if (content.empty() || content[0] == '#') continue;
        try {
            parsed.push_back(parser.Parse(content));
        } catch (const std::exception& error) {
            errorText = "line " + std::to_string(number) + ": " + error.what();
            return false;
        }
    }
    marks = std::move(parsed);
    return true;
}

bool ReadMarksFile(const std::string& fileName, TWmRecs& marks, std::string& errorText) {
    std::error_code code;
    const uintmax_t size = std::filesystem::file_size(fileName, code);
    if (code) {
        errorText = fileName + ": " + code.message();
        return false;
    }
    // The limit is checked before reading, so an oversized file is never loaded.
    if (size > largestMarksFile) {
        errorText = fileName + ": a marks file larger than 1 MiB is refused";
        return false;
    }
    std::ifstream file(fileName, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    if (!file || !file.read(text.data(), static_cast<std::streamsize>(size))) {
        errorText = fileName + ": " + std::strerror(errno);
        return false;
    }
    const std::string folder = std::filesystem::absolute(fileName).parent_path().string();
    if (!ParseMarks(text, folder, marks, errorText)) {
        errorText = fileName + " " + errorText;
        return false;
    }
    return true;
}
