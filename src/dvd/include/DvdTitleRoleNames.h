// A title's role in words: the name `titles --json` prints ("main", "play-all") and the caption a row
// shows ("play all (5, 6)", "duplicate of 2").
#pragma once

#include "DvdRecords.h"

#include <string>
#include <vector>

// "main", "episode", "extra", "short", "duplicate", "decoy" or "play-all"; "extra" for an unknown code.
std::string DvdRoleName(int32_t role);
// The parts of a play-all title, from the record.
std::vector<int> DvdRoleParts(const TDvdTitleRole& role);
// "main", "episode", "extra", "short", "duplicate of 2", "decoy", "play all (5, 6)".
std::string DvdRoleCaption(const TDvdTitleRole& role);
// The record's reason text.
std::string DvdRoleReason(const TDvdTitleRole& role);
