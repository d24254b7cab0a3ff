#include "DvdJumps.h"

#include <algorithm>

namespace {

// The layout of a command: three bits of group, then per group its operation.
enum TCommandGroup {
    cgSpecial = 0, // nop, goto, break, parental level
    cgJump = 1,    // link within the domain, or jump and call across domains
    cgSetSystem = 2,
    cgSet = 3,
};
// Jump group operations (low four bits of the second byte, when the first byte is 0x30).
enum TJumpOperation {
    joJumpTT = 2,      // a title of the disc
    joJumpVTS_TT = 3,  // a title of the current title set
    joJumpVTS_PTT = 5, // a chapter of such a title
};

constexpr int followedTitles = 8; // how far a chain of titles from the first play is followed

int discTitle(int titleSet, int setTitle, const tt_srpt_t& titles) {
    if (titleSet < 1 || !titles.title) return 0;
    for (int i = 0; i < titles.nr_of_srpts; ++i)
        if (titles.title[i].title_set_nr == titleSet && titles.title[i].vts_ttn == setTitle) return i + 1;
    return 0;
}

int preOrPostJump(const pgc_t* pgc, int titleSet, const tt_srpt_t& titles, bool post) {
    if (!pgc || !pgc->command_tbl) return 0;
    const pgc_command_tbl_t& table = *pgc->command_tbl;
    return post ? StraightTitleJump(table.post_cmds, table.nr_of_post, titleSet, titles)
                : StraightTitleJump(table.pre_cmds, table.nr_of_pre, titleSet, titles);
}

} // namespace

int StraightTitleJump(const vm_cmd_t* commands, int count, int titleSet, const tt_srpt_t& titles) {
    if (!commands) return 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* bytes = commands[i].bytes;
        const int group = bytes[0] >> 5;
        const bool compares = (bytes[1] & 0x70) != 0;
        if (group == cgSpecial && bytes[1] == 0 && !compares) continue; // nop
        if (group == cgSetSystem || group == cgSet) {
            if (compares) return 0;
            continue; // registers only
        }
        if (group != cgJump || bytes[0] != 0x30 || compares) return 0;
        const int title = bytes[5] & 0x7F;
        switch (bytes[1] & 0x0F) {
        case joJumpTT:
            return title >= 1 && title <= titles.nr_of_srpts ? title : 0;
        case joJumpVTS_TT:
        case joJumpVTS_PTT:
            return discTitle(titleSet, title, titles);
        default:
            return 0;
        }
    }
    return 0;
}

std::vector<TDvdJump> ReadDvdJumps(TDvdDisc& disc, const std::vector<TDvdTitle>& titles) {
    std::vector<TDvdJump> jumps;
    const ifo_handle_t* manager = disc.VideoManager();
    if (!manager || !manager->tt_srpt) return jumps;
    const tt_srpt_t& table = *manager->tt_srpt;
    const auto known = [&](int title) {
        return title >= 1 && size_t(title) <= titles.size() && titles[size_t(title) - 1].TitleNumber != 0;
    };

    // The first play, and the titles each starts when it ends.
    int title = preOrPostJump(manager->first_play_pgc, 0, table, false);
    if (!title) title = preOrPostJump(manager->first_play_pgc, 0, table, true);
    for (int step = 0; known(title) && step < followedTitles; ++step) {
        const bool seen =
            std::any_of(jumps.begin(), jumps.end(), [&](const TDvdJump& j) { return j.Title == title; });
        if (seen) break;
        jumps.push_back({title, step == 0 ? jkFirstPlay : jkAfter, step == 0 ? 0 : jumps.back().Title});
        const TDvdTitle& played = titles[size_t(title) - 1];
        const ifo_handle_t* set = disc.TitleSetTables(played.TitleSet);
        title = 0;
        if (!set || !set->vts_pgcit || played.Chains.empty()) break;
        const int chain = played.Chains.back();
        if (chain >= 1 && chain <= set->vts_pgcit->nr_of_pgci_srp && set->vts_pgcit->pgci_srp)
            title = preOrPostJump(set->vts_pgcit->pgci_srp[chain - 1].pgc, played.TitleSet, table, true);
    }

    // The video manager's menus.
    if (const pgci_ut_t* menus = manager->pgci_ut; menus && menus->lu) {
        for (int u = 0; u < menus->nr_of_lus; ++u) {
            const pgcit_t* unit = menus->lu[u].pgcit;
            if (!unit || !unit->pgci_srp) continue;
            for (int k = 0; k < unit->nr_of_pgci_srp; ++k) {
                for (bool post : {false, true}) {
                    const int target = preOrPostJump(unit->pgci_srp[k].pgc, 0, table, post);
                    const bool seen = std::any_of(jumps.begin(), jumps.end(), [&](const TDvdJump& j) {
                        return j.Title == target && j.Kind == jkMenu;
                    });
                    if (known(target) && !seen) jumps.push_back({target, jkMenu, 0});
                    if (target) break;
                }
            }
        }
    }
    return jumps;
}
