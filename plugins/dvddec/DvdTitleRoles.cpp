#include "DvdTitleRoles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace {

constexpr double equalShare = 0.9; // titles this close to the longest are its equals
constexpr double shortShare = 0.1; // a short title is at most this share of the main title
constexpr double longShare = 0.5;  // a long title (decoy, checked extra) is at least this share

using TCellKey = std::tuple<int, uint32_t, uint32_t>; // title set, first and last sector
using TCellId = std::tuple<int, int, int>;            // title set, VOB id, cell id

struct TTitleWork {
    const TDvdTitle* Title = nullptr; // nullptr: unreadable
    std::vector<TCellKey> Keys;
    int BackJumps = 0;
    double DistinctSeconds = 0; // each cell counted once
    bool Repeats = false;       // plays a cell again
    bool Loop = false;          // plays one run of cells in order, more than once
    std::string Damage;
    int SameAs = 0;
    std::vector<int> Parts;    // a play-all title's parts
    std::vector<int> PlayedBy; // the play-all titles that play this one
    std::vector<const TDvdJump*> Jumps;

    bool Candidate() const { return Title && Damage.empty() && !SameAs && Parts.empty(); }
    double Seconds() const { return Title ? Title->Seconds : 0; }
};

std::string clockText(double seconds) {
    const long total = seconds > 0 ? long(seconds + 0.5) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

// "5", "5 and 6", "5, 6 and 7"
std::string numberList(const std::vector<int>& numbers) {
    std::string text;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
        text += std::to_string(numbers[i]);
    }
    return text;
}

std::string titlesText(const std::vector<int>& numbers) {
    return (numbers.size() == 1 ? "title " : "titles ") + numberList(numbers);
}

std::string timesText(int count) {
    return count == 1 ? "once" : std::to_string(count) + " times";
}

// A table entry that contradicts the tables: an invalid time, or cell ids that other sectors already
// stand for. ids collects the cells of the titles checked so far.
std::string damageOf(const TDvdTitle& title, std::map<TCellId, std::pair<int, TCellKey>>& ids) {
    if (!title.TimeValid) return "its playing time is not a valid time";
    for (size_t i = 0; i < title.Cells.size(); ++i) {
        const TDvdCell& cell = title.Cells[i];
        if (!cell.TimeValid)
            return "the playing time of its cell " + std::to_string(i + 1) + " is not a valid time";
        if (!cell.VobId || !cell.CellId) continue;
        const TCellKey key{title.TitleSet, cell.FirstSector, cell.LastSector};
        const auto [at, added] =
            ids.try_emplace(TCellId{title.TitleSet, cell.VobId, cell.CellId}, title.TitleNumber, key);
        if (!added && at->second.second != key)
            return "its cell " + std::to_string(i + 1) + " names VOB " + std::to_string(cell.VobId) +
                   " cell " + std::to_string(cell.CellId) + ", which title " +
                   std::to_string(at->second.first) + " plays from other sectors";
    }
    return {};
}

// The titles whose cells, one title after another, are the cells of title p: at least two, each once,
// as many as can be told apart. Empty when there are none.
std::vector<int> playAllParts(size_t p, const std::vector<TTitleWork>& work,
                              const std::map<TCellKey, std::vector<size_t>>& starts) {
    const std::vector<TCellKey>& keys = work[p].Keys;
    const size_t count = keys.size();
    std::vector<int> best(count + 1, -1);
    std::vector<std::pair<size_t, size_t>> from(count + 1); // (earlier position, title index)
    best[0] = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto found = starts.find(keys[i]);
        if (best[i] < 0 || found == starts.end()) continue;
        for (const size_t t : found->second) {
            const std::vector<TCellKey>& part = work[t].Keys;
            if (t == p || part.size() >= count || i + part.size() > count ||
                !std::equal(part.begin(), part.end(), keys.begin() + long(i)))
                continue;
            const size_t end = i + part.size();
            if (best[i] + 1 > best[end]) {
                best[end] = best[i] + 1;
                from[end] = {i, t};
            }
        }
    }
    if (best[count] < 2) return {};
    std::vector<int> parts;
    for (size_t end = count; end > 0; end = from[end].first)
        parts.insert(parts.begin(), int(from[end].second) + 1);
    const std::set<int> distinct(parts.begin(), parts.end());
    return distinct.size() == parts.size() ? parts : std::vector<int>{};
}

// The cells are one run in sector order played again and again.
bool isLoop(const std::vector<TCellKey>& keys) {
    size_t run = 1;
    while (run < keys.size() && std::get<1>(keys[run]) >= std::get<1>(keys[run - 1]))
        ++run;
    if (keys.size() % run != 0) return false;
    for (size_t i = run; i < keys.size(); ++i)
        if (keys[i] != keys[i - run]) return false;
    return true;
}

std::string jumpText(const TDvdJump& jump) {
    switch (jump.Kind) {
    case jkFirstPlay:
        return "the disc starts with it (first-play program)";
    case jkAfter:
        return "the disc plays it after title " + std::to_string(jump.From);
    case jkMenu:
        return "a menu of the disc starts it";
    }
    return {};
}

// How strongly the disc's own programs lead to a title: from the first play, from a menu, not at all.
int jumpWeight(const TTitleWork& title) {
    int weight = 0;
    for (const TDvdJump* jump : title.Jumps)
        weight = std::max(weight, jump->Kind == jkMenu ? 1 : 2);
    return weight;
}

void setReason(TDvdTitleRole& role, const std::string& text) {
    std::memset(role.Reason, 0, sizeof role.Reason);
    std::memcpy(role.Reason, text.data(), std::min(text.size(), sizeof role.Reason - 1));
}

} // namespace

std::vector<TDvdTitleRole> ClassifyTitles(const std::vector<TDvdTitle>& titles,
                                          const std::vector<TDvdJump>& jumps) {
    std::vector<TTitleWork> work(titles.size());
    std::map<TCellId, std::pair<int, TCellKey>> ids;
    for (size_t i = 0; i < titles.size(); ++i) {
        if (titles[i].TitleNumber == 0) continue;
        TTitleWork& title = work[i];
        title.Title = &titles[i];
        std::set<TCellKey> played;
        for (size_t c = 0; c < titles[i].Cells.size(); ++c) {
            const TDvdCell& cell = titles[i].Cells[c];
            title.Keys.emplace_back(titles[i].TitleSet, cell.FirstSector, cell.LastSector);
            if (c > 0 && cell.FirstSector < titles[i].Cells[c - 1].FirstSector) ++title.BackJumps;
            if (played.insert(title.Keys.back()).second)
                title.DistinctSeconds += cell.Seconds;
            else
                title.Repeats = true;
        }
        title.Loop = title.Repeats && isLoop(title.Keys);
        if (title.Loop) title.BackJumps = 0;
        title.Damage = damageOf(titles[i], ids);
    }
    for (const TDvdJump& jump : jumps)
        if (jump.Title >= 1 && size_t(jump.Title) <= work.size())
            work[size_t(jump.Title) - 1].Jumps.push_back(&jump);

    // Duplicates: the same cells in the same order as an earlier title.
    std::map<std::vector<TCellKey>, int> firstWithCells;
    for (size_t i = 0; i < work.size(); ++i) {
        if (!work[i].Title || !work[i].Damage.empty() || work[i].Keys.empty()) continue;
        const auto [at, added] = firstWithCells.try_emplace(work[i].Keys, int(i) + 1);
        if (!added) work[i].SameAs = at->second;
    }

    // Play-all titles: the cells of other titles, one title after another.
    std::map<TCellKey, std::vector<size_t>> starts;
    for (size_t i = 0; i < work.size(); ++i)
        if (work[i].Candidate() && !work[i].Keys.empty()) starts[work[i].Keys.front()].push_back(i);
    for (size_t i = 0; i < work.size(); ++i)
        if (work[i].Candidate()) work[i].Parts = playAllParts(i, work, starts);
    // Its parts are episodes when at least two of them are more than short beside the longest (not a
    // feature with a logo before it).
    for (size_t i = 0; i < work.size(); ++i) {
        double longestPart = 0;
        for (const int part : work[i].Parts)
            longestPart = std::max(longestPart, work[size_t(part) - 1].Seconds());
        const auto substantial = [&](int part) {
            return work[size_t(part) - 1].Seconds() > shortShare * longestPart;
        };
        if (std::count_if(work[i].Parts.begin(), work[i].Parts.end(), substantial) < 2) continue;
        for (const int part : work[i].Parts)
            work[size_t(part) - 1].PlayedBy.push_back(int(i) + 1);
    }

    // The main title: of the titles that play their cells in order, the one with the most to show (each
    // cell counted once); the disc's own programs choose among titles of about that length. Where no such
    // title is long (the feature itself plays out of order), the long title that jumps back least. Never
    // one that is not longer than an episode.
    std::vector<size_t> candidates, forward;
    double longestCandidate = 0, longestEpisode = 0, longestForward = 0;
    for (size_t i = 0; i < work.size(); ++i) {
        if (!work[i].Candidate()) continue;
        const double seconds = work[i].DistinctSeconds;
        if (!work[i].PlayedBy.empty()) {
            longestEpisode = std::max(longestEpisode, seconds);
            continue;
        }
        candidates.push_back(i);
        longestCandidate = std::max(longestCandidate, seconds);
        if (work[i].BackJumps == 0) {
            forward.push_back(i);
            longestForward = std::max(longestForward, seconds);
        }
    }
    const double longestDistinct = std::max(longestCandidate, longestEpisode);
    const auto better = [&](size_t a, size_t b) {
        const auto rank = [&](size_t t) {
            return std::make_tuple(jumpWeight(work[t]), -work[t].BackJumps, work[t].DistinctSeconds, -int(t));
        };
        return rank(a) > rank(b);
    };
    std::optional<size_t> mainTitle;
    std::vector<size_t> equals; // the titles the main title was chosen from
    if (!forward.empty() && longestForward > shortShare * longestDistinct &&
        (longestEpisode == 0 || longestForward > longestEpisode)) {
        for (const size_t i : forward)
            if (work[i].DistinctSeconds >= equalShare * longestForward) equals.push_back(i);
    } else if (longestEpisode == 0) {
        for (const size_t i : candidates)
            if (work[i].DistinctSeconds >= longShare * longestDistinct) equals.push_back(i);
    }
    for (const size_t i : equals)
        if (!mainTitle || better(i, *mainTitle)) mainTitle = i;

    // Lengths are measured against the main title, or without one against the longest episode.
    const double reference = mainTitle ? work[*mainTitle].Seconds() : longestEpisode;
    const std::string referenceName = mainTitle ? "the main title" : "the longest episode";
    const auto isShort = [&](const TTitleWork& title) {
        return reference > 0 && title.Seconds() <= shortShare * reference;
    };
    const auto isLong = [&](const TTitleWork& title) {
        return reference <= 0 || title.Seconds() >= longShare * reference;
    };
    // Another title (the main title first) that plays every cell the title plays.
    const auto sourceOf = [&](size_t i) -> std::optional<size_t> {
        const std::set<TCellKey> cells(work[i].Keys.begin(), work[i].Keys.end());
        std::vector<size_t> others;
        if (mainTitle) others.push_back(*mainTitle);
        for (size_t other = 0; other < work.size(); ++other)
            others.push_back(other);
        for (const size_t other : others) {
            const std::set<TCellKey> otherCells(work[other].Keys.begin(), work[other].Keys.end());
            if (other != i && work[other].Candidate() && work[other].Keys != work[i].Keys &&
                std::includes(otherCells.begin(), otherCells.end(), cells.begin(), cells.end()))
                return other;
        }
        return std::nullopt;
    };

    std::vector<TDvdTitleRole> roles(work.size());
    std::vector<std::string> reasons(work.size());
    for (size_t i = 0; i < work.size(); ++i) {
        const TTitleWork& title = work[i];
        TDvdTitleRole& role = roles[i];
        std::memset(&role, 0, sizeof role);
        if (!title.Title) continue;
        std::string& reason = reasons[i];
        if (!title.Damage.empty()) {
            role.Role = drExtra;
            reason = "its tables are damaged (" + title.Damage + "); taken as an extra";
        } else if (title.SameAs) {
            role.Role = drDuplicate;
            role.SameAs = title.SameAs;
            reason = "plays the same cells in the same order as title " + std::to_string(title.SameAs);
        } else if (!title.Parts.empty()) {
            role.Role = drPlayAll;
            role.PartCount = int32_t(std::min<size_t>(title.Parts.size(), DvdMaxTitles));
            std::copy_n(title.Parts.begin(), role.PartCount, role.Parts);
            reason = "plays " + titlesText(title.Parts) + " one after another";
        } else if (mainTitle == i) {
            role.Role = drMain;
            if (title.BackJumps > 0)
                reason = "no long title plays its cells in order; of the long titles it jumps back least (" +
                         timesText(title.BackJumps) + ")";
            else if (title.DistinctSeconds >= longestForward)
                reason = "the longest title that plays its cells in order";
            else
                reason = "plays its cells in order, about as long as the longest";
            std::vector<int> others;
            for (const size_t other : equals)
                if (other != i) others.push_back(int(other) + 1);
            if (!others.empty() && jumpWeight(title) > 0)
                reason += "; chosen over " + titlesText(others) +
                          " of about the same length as the disc leads to it";
        } else if (!title.PlayedBy.empty() && !isShort(title)) {
            role.Role = drEpisode;
            reason = "played by the play-all " + titlesText(title.PlayedBy);
        } else if (isShort(title)) {
            role.Role = drShort;
            reason = clockText(title.Seconds()) + ", a tenth of " + referenceName + "'s length or less";
        } else if (const std::optional<size_t> source = sourceOf(i);
                   reference > 0 && isLong(title) && (title.BackJumps > 0 || (title.Repeats && source))) {
            role.Role = drDecoy;
            reason = "about as long as " + referenceName + " but " +
                     (title.BackJumps > 0
                          ? "plays its cells out of order (jumps back " + timesText(title.BackJumps) + ")"
                          : "plays some of its cells again");
            if (source) reason += "; built from the cells of title " + std::to_string(*source + 1);
        } else {
            role.Role = drExtra;
            reason = "a distinct title";
            if (title.BackJumps > 0) reason += " that plays its cells out of order";
            if (title.Loop) reason += " that plays its cells more than once";
        }
    }

    // A plain disc (no duplicate, play-all or decoy) keeps every title but the short ones checked.
    const bool plain = std::none_of(roles.begin(), roles.end(), [](const TDvdTitleRole& role) {
        return role.Role == drDuplicate || role.Role == drPlayAll || role.Role == drDecoy;
    });
    for (size_t i = 0; i < work.size(); ++i) {
        const TTitleWork& title = work[i];
        if (!title.Title) continue;
        TDvdTitleRole& role = roles[i];
        std::string& reason = reasons[i];
        if (role.Role == drMain || role.Role == drEpisode) {
            role.Checked = 1;
        } else if (role.Role == drExtra) {
            role.Checked = plain || isLong(title) ? 1 : 0;
            if (reference > 0)
                reason += isLong(title) ? ", at least half as long as " + referenceName
                          : plain       ? ", less than half as long as " + referenceName +
                                        " but on a disc without duplicates, play-all titles or decoys"
                                  : ", less than half as long as " + referenceName;
        }
        if (title.Title->Angles > 1)
            reason += "; of its " + std::to_string(title.Title->Angles) + " angles the first is compared";
        for (const TDvdJump* jump : title.Jumps)
            reason += "; " + jumpText(*jump);
        setReason(role, reason);
    }
    return roles;
}
