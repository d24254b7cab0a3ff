// The title roles worked out from made-up tables, and the VM commands read as jumps.
#include "DvdJumps.h"
#include "DvdTitleRoleNames.h"
#include "DvdTitleRoles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A title of title set 1 whose cells are the given slots (slot k: sectors 100 k to 100 k + 99), of equal
// length; title set and ids are set by the cases that need them.
struct TMadeTitle {
    // The whole title's length, shared evenly by its cells.
    double Seconds;
    // Slot k becomes sectors 100 k to 100 k + 99, so a repeated slot plays the same sectors again.
    std::vector<uint32_t> Slots;
    // A third value in a case's braces sets it, e.g. {6, {2, 3, 2, 3}, 2} is in title set 2.
    int TitleSet = 1;
};

// Titles are numbered from 1 in the order given. For example, {40, {1, 2}} gives two 20-second
// cells at sectors 100–199 and 200–299.
std::vector<TDvdTitle> madeTitles(const std::vector<TMadeTitle>& made) {
    std::vector<TDvdTitle> titles;
    for (const TMadeTitle& m : made) {
        TDvdTitle title;
        // This is read before push_back, so the first title gets number 1.
        title.TitleNumber = int(titles.size()) + 1;
        title.TitleSet = m.TitleSet;
        title.Seconds = m.Seconds;
        for (const uint32_t slot : m.Slots) {
            TDvdCell cell;
            cell.FirstSector = slot * 100;
            cell.LastSector = slot * 100 + 99;
            // With no slots this loop does not run, so the division by zero slots is never
            // reached.
            cell.Seconds = m.Seconds / double(m.Slots.size());
            title.Cells.push_back(cell);
        }
        // The test prints "-" for a title numbered 0 and does not ask it for a reason.
        if (m.Slots.empty()) title.TitleNumber = 0; // no cells: unreadable
        titles.push_back(title);
    }
    return titles;
}

struct TRoleCase {
    const char* Name;
    std::vector<TMadeTitle> Titles;
    std::vector<TDvdJump> Jumps;
    std::string Roles;   // the captions, one per title, separated by "; "
    std::string Checked; // 1 or 0 per title
    // Optional hook, run on the built titles before ClassifyTitles, that marks times invalid or
    // sets cell ids.
    void (*Damage)(std::vector<TDvdTitle>&) = nullptr;
    // Empty means the reason is not checked.
    std::string Reason = {}; // a text the reason of the last title holds
};

void PrintTo(const TRoleCase& c, std::ostream* os) {
    *os << c.Name;
}

class DvdRoleTest : public ::testing::TestWithParam<TRoleCase> {};

// ClassifyTitles returns one role per title. The captions are joined with "; " into one line and
// the Checked flags into a string of 1s and 0s, so a whole disc is compared in two checks.
TEST_P(DvdRoleTest, RolesAndChecks) {
    const TRoleCase& c = GetParam();
    std::vector<TDvdTitle> titles = madeTitles(c.Titles);
    if (c.Damage) c.Damage(titles);
    const std::vector<TDvdTitleRole> roles = ClassifyTitles(titles, c.Jumps);
    ASSERT_EQ(roles.size(), titles.size());
    std::string captions, checked;
    for (size_t i = 0; i < roles.size(); ++i) {
        captions += (i ? "; " : "") + (titles[i].TitleNumber ? DvdRoleCaption(roles[i]) : "-");
        checked += roles[i].Checked ? "1" : "0";
        // Every readable title must come with a non-empty reason.
        if (titles[i].TitleNumber) {
            EXPECT_NE(DvdRoleReason(roles[i]), "") << "title " << i + 1;
        }
    }
    EXPECT_EQ(captions, c.Roles);
    EXPECT_EQ(checked, c.Checked);
    // The text is looked for only as a substring of the last title's reason.
    if (!c.Reason.empty()) {
        EXPECT_NE(DvdRoleReason(roles.back()).find(c.Reason), std::string::npos)
            << DvdRoleReason(roles.back());
    }
}

// Both titles of InvalidCellTime play the same cells, which would make the second "duplicate of
// 1". With its first cell's time invalid, it is expected to be a checked extra instead.
void invalidCellTime(std::vector<TDvdTitle>& titles) {
    titles.back().Cells.front().TimeValid = false;
}

// Marks the last title's own playing time invalid, leaving its cells' times valid.
void invalidChainTime(std::vector<TDvdTitle>& titles) {
    titles.back().TimeValid = false;
}

// Every cell names VOB 1 cell k for its slot k, except the last title's, which names its cells the other
// way round.
void swappedCellIds(std::vector<TDvdTitle>& titles) {
    // CellId is derived from the slot: slot 2 starts at sector 200, and 200 / 100 gives id 2.
    for (TDvdTitle& title : titles)
        for (TDvdCell& cell : title.Cells) {
            cell.VobId = 1;
            cell.CellId = uint8_t(cell.FirstSector / 100);
        }
    std::vector<TDvdCell>& last = titles.back().Cells;
    // In CellIdsThatNameOtherSectors the last title plays slots {2, 1}. After the swap its first
    // cell, at sectors 200–299, names cell 1, which title 1 plays from 100–199. The title is
    // therefore expected to become an extra rather than a decoy.
    std::swap(last.front().CellId, last.back().CellId);
}

// The ids agree with the sectors everywhere, so the roles are expected to be those the sectors
// alone give: decoy and duplicate.
void sameCellIdsEverywhere(std::vector<TDvdTitle>& titles) {
    for (TDvdTitle& title : titles)
        for (TDvdCell& cell : title.Cells) {
            cell.VobId = 1;
            cell.CellId = uint8_t(cell.FirstSector / 100);
        }
}

// In the first case, title 1 (3 s) is short. Title 2 is main. Title 3 plays title 2's cells in
// reverse and is a decoy. Title 4 repeats title 2's sectors and is a duplicate. Titles 5 and 6 are
// 8-second episodes, and title 7 plays their slots 3 and 4, so it is play all (5, 6). Its checked
// string is 0100110. Jumps only settle the choice among titles of about the same length; they do
// not make a shorter title main.
INSTANTIATE_TEST_SUITE_P(
    Discs, DvdRoleTest,
    ::testing::Values(
        TRoleCase{"LogoFeatureDecoyDuplicateEpisodesPlayAll",
                  {{3, {0}}, {40, {1, 2}}, {40, {2, 1}}, {40, {1, 2}}, {8, {3}}, {8, {4}}, {16, {3, 4}}},
                  {},
                  "short; main; decoy; duplicate of 2; episode; episode; play all (5, 6)",
                  "0100110"},
        TRoleCase{"DecoyNamesTheTitleItsCellsComeFrom",
                  {{40, {1, 2, 3}}, {40, {3, 1, 2}}},
                  {},
                  "main; decoy",
                  "10",
                  nullptr,
                  "built from the cells of title 1"},
        // The sample discs: distinct titles, one of them playing its own two cells twice.
        TRoleCase{"PlainDiscKeepsEveryTitleChecked",
                  {{4, {1}}, {6, {2, 3, 2, 3}, 2}, {2, {4}, 2}, {3, {5}, 3}},
                  {},
                  "main; extra; extra; extra",
                  "1111"},
        TRoleCase{"LoopOfOneCell",
                  {{4, {1}}, {8, {2, 2, 2, 2}}},
                  {},
                  "main; extra",
                  "11",
                  nullptr,
                  "a distinct title that plays its cells more than once"},
        TRoleCase{"LoopOfTheFeaturesCells",
                  {{4, {1, 2}}, {8, {1, 2, 1, 2}}},
                  {},
                  "main; decoy",
                  "10",
                  nullptr,
                  "plays some of its cells again; built from the cells of title 1"},
        TRoleCase{"PlainDiscLeavesOutShortTitles",
                  {{100, {1}}, {20, {2}}, {2, {3}}},
                  {},
                  "main; extra; short",
                  "110"},
        TRoleCase{"ShortExtraOfAClutteredDiscIsNotChecked",
                  {{100, {1, 2}}, {100, {1, 2}}, {60, {3}}, {20, {4}}},
                  {},
                  "main; duplicate of 1; extra; extra",
                  "1010",
                  nullptr,
                  "less than half as long as the main title"},
        TRoleCase{
            "SameSectorsInAnotherTitleSetAreNoDuplicate", {{10, {1}}, {10, {1}, 2}}, {}, "main; extra", "11"},
        TRoleCase{"SeriesDiscWithoutFeature",
                  {{22, {1}}, {23, {2}}, {22, {3}}, {67, {1, 2, 3}}, {1, {4}}},
                  {},
                  "episode; episode; episode; play all (1, 2, 3); short",
                  "11100"},
        TRoleCase{"PlayAllOfTheLongestParts",
                  {{10, {1}}, {10, {2}}, {20, {1, 2}}, {10, {3}}, {30, {1, 2, 3}}},
                  {},
                  "episode; episode; play all (1, 2); episode; play all (1, 2, 4)",
                  "11010"},
        TRoleCase{"LogoBeforeTheFeatureMakesNoEpisodes",
                  {{3, {0}}, {40, {1, 2}}, {43, {0, 1, 2}}},
                  {},
                  "short; main; play all (1, 2)",
                  "010"},
        TRoleCase{"FirstPlayChoosesAmongEquals",
                  {{1, {0}}, {10, {1}}, {10, {2}}},
                  {{1, jkFirstPlay, 0}, {3, jkAfter, 1}},
                  "short; extra; main",
                  "011",
                  nullptr,
                  "chosen over title 2 of about the same length"},
        TRoleCase{"MenuChoosesAmongEquals",
                  {{10, {1}}, {9.5, {2}}},
                  {{2, jkMenu, 0}},
                  "extra; main",
                  "11",
                  nullptr,
                  "a menu of the disc starts it"},
        TRoleCase{"JumpDoesNotMakeAShorterTitleMain",
                  {{100, {1}}, {50, {2}}},
                  {{2, jkFirstPlay, 0}},
                  "main; extra",
                  "11",
                  nullptr,
                  "the disc starts with it"},
        TRoleCase{"NoLongTitlePlaysInOrder",
                  {{3, {0}}, {40, {2, 1, 3}}, {40, {3, 1, 2}}, {40, {3, 2, 1}}},
                  {},
                  "short; main; decoy; decoy",
                  "0100"},
        TRoleCase{"NoLongTitlePlaysInOrderTheJumpDecides",
                  {{3, {0}}, {40, {2, 1, 3}}, {40, {3, 1, 2}}},
                  {{3, jkMenu, 0}},
                  "short; decoy; main",
                  "001"},
        TRoleCase{"DecoysLongerThanTheFeature",
                  {{16, {1, 2, 3, 4}}, {20, {4, 1, 3, 2, 1}}, {20, {2, 2, 3, 3, 4}}},
                  {},
                  "main; decoy; decoy",
                  "100",
                  nullptr,
                  "plays some of its cells again; built from the cells of title 1"},
        TRoleCase{"InvalidCellTime",
                  {{40, {1, 2}}, {40, {1, 2}}},
                  {},
                  "main; extra",
                  "11",
                  invalidCellTime,
                  "its tables are damaged (the playing time of its cell 1 is not a valid time)"},
        TRoleCase{"InvalidChainTime",
                  {{40, {1, 2}}, {4, {3}}},
                  {},
                  "main; extra",
                  "11",
                  invalidChainTime,
                  "its playing time is not a valid time"},
        TRoleCase{"CellIdsThatNameOtherSectors",
                  {{40, {1, 2}}, {40, {2, 1}}},
                  {},
                  "main; extra",
                  "11",
                  swappedCellIds,
                  "its cell 1 names VOB 1 cell 1, which title 1 plays from other sectors"},
        TRoleCase{"SharedCellsWithTheirIds",
                  {{40, {1, 2}}, {40, {2, 1}}, {40, {1, 2}}},
                  {},
                  "main; decoy; duplicate of 1",
                  "100",
                  sameCellIdsEverywhere},
        TRoleCase{"UnreadableTitlesAreLeftOut",
                  {{0, {}}, {40, {1}}, {0, {}}, {40, {1}}},
                  {},
                  "-; main; -; duplicate of 2",
                  "0100"},
        TRoleCase{"NoReadableTitle", {{0, {}}, {0, {}}}, {}, "-; -", "00"},
        TRoleCase{"TitlesWithoutLength", {{0, {1}}, {0, {2}}}, {}, "main; extra", "11"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The title table of a disc whose title set 1 holds titles 1 and 3 and title set 2 title 2.
struct TTitleTable {
    // Entry i describes title i + 1: titles 1 and 3 are title set 1's titles 1 and 2, and title 2
    // is set 2's title 1.
    title_info_t Entries[3]{};
    tt_srpt_t Table{};
    TTitleTable() {
        Entries[0].title_set_nr = 1;
        Entries[0].vts_ttn = 1;
        Entries[1].title_set_nr = 2;
        Entries[1].vts_ttn = 1;
        Entries[2].title_set_nr = 1;
        Entries[2].vts_ttn = 2;
        Table.nr_of_srpts = 3;
        // Table points into this object's own Entries, so a copy of TTitleTable would still point
        // at the original's array.
        Table.title = Entries;
    }
};

// StraightTitleJump gets the commands, their count, the calling title set and the table. It
// returns a title number, or 0 when none is reached. Nops and a register set are passed over. A
// condition, a conditional set, goto, link, exit or no commands give 0. JumpVTS_TT 2 from title
// set 1 gives title 3; from title set 0, or with set 1's missing title 5, it gives 0.
TEST(DvdJumpTest, StraightJumpsToTitles) {
    struct TCase {
        const char* Name;
        std::vector<std::vector<uint8_t>> Commands;
        int TitleSet;
        int Title;
    };
    // Each VM command is eight bytes.
    const std::vector<uint8_t> nop{0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> setRegister{0x71, 0x00, 0x00, 0x0F, 0x00, 0x01, 0x00, 0x00};
    const std::vector<uint8_t> jumpTT2{0x30, 0x02, 0, 0, 0, 2, 0, 0};
    const TCase cases[] = {
        {"JumpTT", {jumpTT2}, 0, 2},
        {"AfterNopAndSet", {nop, setRegister, jumpTT2}, 0, 2},
        {"JumpVTS_TT", {{0x30, 0x03, 0, 0, 0, 2, 0, 0}}, 1, 3},
        {"JumpVTS_PTT", {{0x30, 0x05, 0, 0, 3, 1, 0, 0}}, 2, 2},
        {"JumpVTS_TTOutsideATitleSet", {{0x30, 0x03, 0, 0, 0, 2, 0, 0}}, 0, 0},
        {"JumpVTS_TTToNoTitle", {{0x30, 0x03, 0, 0, 0, 5, 0, 0}}, 1, 0},
        {"JumpTTToNoTitle", {{0x30, 0x02, 0, 0, 0, 42, 0, 0}}, 0, 0},
        {"Conditional", {{0x30, 0x32, 0, 0, 0, 2, 0x00, 0x01}}, 0, 0},
        {"ConditionalSetFirst", {{0x71, 0x30, 0x00, 0x0F, 0x00, 0x01, 0x00, 0x00}, jumpTT2}, 0, 0},
        {"GotoFirst", {{0x00, 0x01, 0, 0, 0, 0, 0, 3}, jumpTT2}, 0, 0},
        {"LinkFirst", {{0x20, 0x04, 0, 0, 0, 0, 0, 1}, jumpTT2}, 0, 0},
        {"Exit", {{0x30, 0x01, 0, 0, 0, 0, 0, 0}}, 0, 0},
        {"Nothing", {}, 0, 0},
    };
    const TTitleTable table;
    for (const TCase& c : cases) {
        // Each byte list is copied into one vm_cmd_t; the "Nothing" case passes zero commands.
        std::vector<vm_cmd_t> commands(c.Commands.size());
        for (size_t i = 0; i < c.Commands.size(); ++i)
            std::copy(c.Commands[i].begin(), c.Commands[i].end(), commands[i].bytes);
        EXPECT_EQ(StraightTitleJump(commands.data(), int(commands.size()), c.TitleSet, table.Table), c.Title)
            << c.Name;
    }
    // A null command pointer gives 0 even with a count of 3.
    EXPECT_EQ(StraightTitleJump(nullptr, 3, 0, table.Table), 0);
}

// Codes outside the role list, such as -1 and 7, are named "extra".
TEST(DvdRoleNamesTest, NamesAndCaptions) {
    TDvdTitleRole role{};
    const std::pair<int32_t, const char*> names[] = {
        {drExtra, "extra"},
        {drMain, "main"},
        {drEpisode, "episode"},
        {drShort, "short"},
        {drDuplicate, "duplicate"},
        {drDecoy, "decoy"},
        {drPlayAll, "play-all"},
        {-1, "extra"},
        {7, "extra"},
    };
    for (const auto& [code, name] : names)
        EXPECT_EQ(DvdRoleName(code), name) << code;
    role.Role = drDuplicate;
    role.SameAs = 2;
    EXPECT_EQ(DvdRoleCaption(role), "duplicate of 2");
    // Resets the role so that SameAs from the duplicate check does not carry over.
    role = TDvdTitleRole{};
    role.Role = drPlayAll;
    role.PartCount = 2;
    role.Parts[0] = 5;
    role.Parts[1] = 6;
    EXPECT_EQ(DvdRoleCaption(role), "play all (5, 6)");
    // The parts list is cut to DvdMaxTitles when PartCount claims more.
    role.PartCount = 1000; // more than the record holds
    EXPECT_EQ(DvdRoleParts(role).size(), size_t(DvdMaxTitles));
}

} // namespace
