/*
 * Turns a plug-in title-role record into display text; captions add a duplicate's earlier title or
 * a play-all title's parts.
 */
#include "DvdTitleRoleNames.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Indexed by role code, so the order must follow drExtra 0 through drPlayAll 6.
const char* const roleNames[] = {"extra", "main", "episode", "short", "duplicate", "decoy", "play-all"};

} // namespace

std::string DvdRoleName(int32_t role) {
    return role >= 0 && role < int32_t(std::size(roleNames)) ? roleNames[role] : roleNames[drExtra];
}

std::vector<int> DvdRoleParts(const TDvdTitleRole& role) {
    return {role.Parts, role.Parts + std::clamp<int32_t>(role.PartCount, 0, DvdMaxTitles)};
}

std::string DvdRoleCaption(const TDvdTitleRole& role) {
    if (role.Role == drDuplicate && role.SameAs > 0) return "duplicate of " + std::to_string(role.SameAs);
    if (role.Role == drPlayAll) {
        std::string text = "play all (";
        for (const int part : DvdRoleParts(role))
            text += (text.back() == '(' ? "" : ", ") + std::to_string(part);
        return text + ")";
    }
    return DvdRoleName(role.Role);
}

std::string DvdRoleReason(const TDvdTitleRole& role) {
    // strnlen stops at the buffer end when the plug-in left no terminator.
    return {role.Reason, strnlen(role.Reason, sizeof role.Reason)};
}
