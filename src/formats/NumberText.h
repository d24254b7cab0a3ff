// Reading numbers from settings texts: whole decimal integers and decimal fractions, independent of the
// locale, and the conversion error raised where a text must be a number.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// A text that had to be a number and is not.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The whole text as a decimal int32 (an optional sign, then digits); nullopt otherwise.
std::optional<int32_t> IntegerOf(const std::string& text);
// The whole text as an integer or a decimal fraction ("29.97", "-1.5", "3e2"); nullopt otherwise.
std::optional<double> NumberOf(const std::string& text);

inline bool IsIntegerText(const std::string& text) {
    return IntegerOf(text).has_value();
}
inline bool IsNumberText(const std::string& text) {
    return NumberOf(text).has_value();
}

// IntegerOf, raising EConvertError "'text' is not a valid integer value" when it fails.
int32_t StrToInt(const std::string& text);

// Rounds to the nearest integer, halves to even.
int64_t RoundHalfEven(double value);

// The text without surrounding blanks, tabs and line breaks.
std::string TrimText(const std::string& text);
// ASCII lower case.
std::string LowerText(const std::string& text);
