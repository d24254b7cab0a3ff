// JSON values written by hand for the commands that print JSON: strings escaped, numbers in the C locale.
#pragma once

#include <string>
#include <vector>

// The text as a JSON string, quotes included; UTF-8 passes as it is.
std::string JsonString(const std::string& text);
// A number with up to three decimals and no trailing zeros ("39.967", "8").
std::string JsonNumber(double value);
// "[1, 2]"
std::string JsonNumbers(const std::vector<int>& values);
