// What one line of the format picker stands for.
#pragma once

#include <cstdint>

struct TItemInfo {
    bool IsEntry = false;   // a format entry (selectable)
    bool IsGroup = false;   // a group heading
    bool Collapsed = false; // heading: its entries are hidden
    int32_t Code = 0;       // heading: group index; entry: format code
};
