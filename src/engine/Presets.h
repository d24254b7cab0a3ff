// The built-in encoding presets: a name and a text of name=value lines each.
#pragma once

#include <string>
#include <vector>

struct TBuiltInPreset {
    std::string Name;
    std::string Text; // lines separated by line feeds
};

// All 40 presets in table order.
const std::vector<TBuiltInPreset>& BuiltInPresets();

// The preset of that name, letter case ignored; nullptr when there is none.
const TBuiltInPreset* FindBuiltInPreset(const std::string& name);
