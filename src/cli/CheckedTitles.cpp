/*
 * Walks titles 1 to count and keeps every title whose role is checked, as well as any title whose
 * info or role cannot be read. The titles that are left out are gathered into one line on output.
 */
#include "CheckedTitles.h"

#include "DVDPlugIn.h"
#include "DvdTitleRoleNames.h"
#include "TerminalOutput.h"

#include <string>

std::vector<int> CheckedTitles(int count, TTerminalOutput& output) {
    std::vector<int> titles;
    std::string leftOut;
    for (int number = 1; number <= count; ++number) {
        TDvdTitleInfo title;
        TDvdTitleRole role;
        // Unreadable titles stay, so that their conversion tells why; so do titles without a role.
        if (!GetDvdTitle(number - 1, title) || !GetDvdTitleRole(number - 1, role) || role.Checked) {
            titles.push_back(number);
            continue;
        }
        // The plug-in counts titles from 0, hence number - 1; the line reads like "3 (role), 5
        // (role)".
        leftOut += (leftOut.empty() ? "" : ", ") + std::to_string(number) + " (" + DvdRoleCaption(role) + ")";
    }
    if (!leftOut.empty())
        output.Line("Titles not checked, left out: " + leftOut + "; --titles all converts every title");
    return titles;
}
