/*
 * Builds JSON text by hand: strings are escaped character by character, finite numbers are printed
 * with three decimals and then trimmed, and integer lists are joined with commas.
 */
#include "JsonText.h"

#include <cmath>
#include <cstdio>

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                json += escaped;
            } else {
                json += c;
            }
        }
    }
    return json + "\"";
}

std::string JsonNumber(double value) {
    // NaN and the infinities have no JSON form.
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string number = text;
    // "%.3f" always prints a point, so this stops there and never eats integer zeros: 100.000
    // gives "100", and -0.0001 gives "-0.000", then "-0", then "0".
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.') number.pop_back();
    return number == "-0" ? "0" : number;
}

std::string JsonNumbers(const std::vector<int>& values) {
    std::string json = "[";
    for (size_t i = 0; i < values.size(); ++i)
        json += (i ? ", " : "") + std::to_string(values[i]);
    return json + "]";
}
