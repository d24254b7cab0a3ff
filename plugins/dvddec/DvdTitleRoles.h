// The role of each title of a disc (main, episode, extra, short, duplicate, decoy, play-all) and whether it
// is converted by default, worked out from the titles' cells and the disc's jumps alone, so that scanning
// a disc stays instant.
#pragma once

#include "DvdDisc.h"
#include "DvdJumps.h"

#include <vector>

// titles: index i is title i + 1; an unreadable title has TitleNumber 0 and gets an empty role.
// A title whose tables contradict themselves or the others' is an extra, with the reason.
std::vector<TDvdTitleRole> ClassifyTitles(const std::vector<TDvdTitle>& titles,
                                          const std::vector<TDvdJump>& jumps);
