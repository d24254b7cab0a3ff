/*
 * Reads settings texts as numbers independently of the locale. IntegerOf and NumberOf first match
 * the whole text against a strict decimal pattern using digitRun, then let std::from_chars convert
 * it, so a text that fits the pattern but overflows still fails. StrToInt turns a failed IntegerOf
 * into an EConvertError; the remaining functions are small rounding and text helpers.
 */
#include "NumberText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of a run of digits starting at pos.
size_t digitRun(const std::string& text, size_t pos) {
    size_t end = pos;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - pos;
}

} // namespace

std::optional<int32_t> IntegerOf(const std::string& text) {
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    // The optional sign must be followed by at least one digit, with digits to the very end: "",
    // "+" and "-" all fail here, which also keeps the text[0] read below in range.
    if (digitRun(text, pos) != text.size() - pos || pos == text.size()) return std::nullopt;
    int32_t value = 0;
    // std::from_chars accepts a leading minus but not a plus, so a plus is stepped over. A value
    // beyond int32, such as "2147483648", passes the pattern but gives result_out_of_range and so
    // nullopt.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> NumberOf(const std::string& text) {
    // sign, digits, optional fraction, optional exponent; at least one digit in the mantissa
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    size_t digits = digitRun(text, pos);
    pos += digits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const size_t fraction = digitRun(text, pos);
        digits += fraction;
        pos += fraction;
    }
    // Digits may stand on either side of the point: ".5" and "5." pass, while "." alone does not.
    if (digits == 0) return std::nullopt;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        const size_t exponent = digitRun(text, pos);
        // An exponent marker needs digits after its optional sign: "3e" and "3e+" fail, while
        // "3e2" passes.
        if (exponent == 0) return std::nullopt;
        pos += exponent;
    }
    if (pos != text.size()) return std::nullopt;
    double value = 0;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int32_t StrToInt(const std::string& text) {
    if (const auto value = IntegerOf(text)) return *value;
    throw EConvertError("'" + text + "' is not a valid integer value");
}

int64_t RoundHalfEven(double value) {
    // nearbyint follows the default rounding mode, which rounds halves to even.
    return static_cast<int64_t>(std::nearbyint(value));
}

std::string TrimText(const std::string& text) {
    // Every byte up to the space counts as blank, control characters included.
    const auto blank = [](unsigned char c) { return c <= ' '; };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string LowerText(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}
