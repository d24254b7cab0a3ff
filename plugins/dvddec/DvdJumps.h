// Where the disc's own programs send the player: the title the first-play program starts, the titles its
// menus start, and the titles that follow, read from the VM commands of the navigation tables.
#pragma once

#include "DvdDisc.h"

#include <vector>

enum TDvdJumpKind {
    jkFirstPlay, // the first-play program starts the title
    jkAfter,     // the program of an earlier title on the way from the first play starts it when it ends
    jkMenu,      // a menu of the video manager starts it
};

struct TDvdJump {
    int Title = 0; // from 1
    TDvdJumpKind Kind = jkFirstPlay;
    int From = 0; // jkAfter: the title it follows
};

// The title that a list of commands starts straight away: its first command that changes what plays,
// when that is a jump to a title under no condition; 0 otherwise. titleSet is the domain's title set
// (0 in the video manager), whose own title numbers the title table turns into the disc's.
int StraightTitleJump(const vm_cmd_t* commands, int count, int titleSet, const tt_srpt_t& titles);

// The jumps of the disc whose readable titles are given (index i: title i + 1; unreadable ones have
// TitleNumber 0). Jumps to titles the disc does not have are left out.
std::vector<TDvdJump> ReadDvdJumps(TDvdDisc& disc, const std::vector<TDvdTitle>& titles);
