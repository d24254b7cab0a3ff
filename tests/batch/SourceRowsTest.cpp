// The rows of the source list without a view: adding, checking, texts, the selection through removals,
// clearing, and what the listeners hear.
#include "SourceRows.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <utility>
#include <vector>

namespace {

// Heard records each (change, row) pair the listener reports, in the order the rows report them.
struct TRowsFixture : testing::Test {
    TSourceRows Rows;
    std::vector<std::pair<TSourceRows::TChange, int>> Heard;
    void SetUp() override {
        // The listener is registered before any row is added, so every test hears its own
        // additions from the first.
        Rows.Listen([this](TSourceRows::TChange change, int row) { Heard.emplace_back(change, row); });
    }
    // Gives both duration columns the same text and hands the record's ownership to Rows; returns
    // the new row's index.
    int Add(const std::string& caption, int titleIndex) {
        auto record = std::make_unique<TlvFilesRecord>();
        record->TitleIndex = titleIndex;
        return Rows.Add(caption, {"   0:00:06", "   0:00:06"}, std::move(record));
    }
};

// New rows are appended in order and start checked, with an empty progress column; adding selects
// nothing.
TEST_F(TRowsFixture, AddedRowsAreCheckedWithTheirTexts) {
    EXPECT_EQ(Add("DVD Title 1", 0), 0);
    EXPECT_EQ(Add("DVD Title 2", 1), 1);
    EXPECT_EQ(Rows.Count(), 2);
    EXPECT_EQ(Rows.CheckedCount(), 2);
    EXPECT_EQ(Rows.Text(1, TSourceRows::lcSource), "DVD Title 2");
    EXPECT_EQ(Rows.Text(1, TSourceRows::lcTrimLength), "   0:00:06");
    EXPECT_EQ(Rows.Text(1, TSourceRows::lcProgress), "");
    EXPECT_EQ(Rows.Record(1)->TitleIndex, 1);
    EXPECT_EQ(Rows.Selected(), -1);
    const std::vector<std::pair<TSourceRows::TChange, int>> added = {{TSourceRows::rcAdded, 0},
                                                                     {TSourceRows::rcAdded, 1}};
    EXPECT_EQ(Heard, added);
}

// For -1, one past the end and far past it, reads return null, false or empty text, while writes,
// removals and Select change nothing and notify no one.
TEST_F(TRowsFixture, RowsThatDoNotExistAreNothing) {
    Add("DVD Title 1", 0);
    Heard.clear();
    for (const int row : {-1, 1, 99}) {
        EXPECT_EQ(Rows.Record(row), nullptr);
        EXPECT_FALSE(Rows.Checked(row));
        EXPECT_EQ(Rows.Text(row, TSourceRows::lcSource), "");
        Rows.SetChecked(row, false);
        Rows.SetText(row, TSourceRows::lcProgress, "50%");
        Rows.Remove(row);
    }
    Rows.Select(5);
    EXPECT_EQ(Rows.Selected(), -1);
    EXPECT_TRUE(Heard.empty());
    EXPECT_EQ(Rows.Count(), 1);
}

// Setting a check to the value it already has is not a change, so only one rcChecked reaches the
// listener.
TEST_F(TRowsFixture, ChecksAndTextsChangeOncePerChange) {
    Add("DVD Title 1", 0);
    Add("DVD Title 2", 1);
    Heard.clear();
    Rows.SetChecked(0, false);
    Rows.SetChecked(0, false); // no change, nothing heard
    EXPECT_EQ(Rows.CheckedCount(), 1);
    Rows.SetText(1, TSourceRows::lcProgress, "100%");
    EXPECT_EQ(Rows.Text(1, TSourceRows::lcProgress), "100%");
    const std::vector<std::pair<TSourceRows::TChange, int>> heard = {{TSourceRows::rcChecked, 0},
                                                                     {TSourceRows::rcText, 1}};
    EXPECT_EQ(Heard, heard);
}

// With titles 0 to 3 and row 2 selected, removing row 0 moves the selection to 1, still the record
// with TitleIndex 2. Removing row 2, the former last, leaves the selection alone. Removing the
// selected row reports the deselection before the removal.
TEST_F(TRowsFixture, TheSelectionFollowsItsRowThroughRemovals) {
    for (int i = 0; i < 4; ++i)
        Add("DVD Title " + std::to_string(i + 1), i);
    Rows.Select(2);
    Rows.Remove(0); // above: the selected row moves up with its row
    EXPECT_EQ(Rows.Selected(), 1);
    EXPECT_EQ(Rows.Record(1)->TitleIndex, 2);
    Rows.Remove(2); // below: unchanged
    EXPECT_EQ(Rows.Selected(), 1);
    Heard.clear();
    Rows.Remove(1); // the selected row itself: nothing is selected
    EXPECT_EQ(Rows.Selected(), -1);
    EXPECT_EQ(Rows.Count(), 1);
    EXPECT_EQ(Rows.Record(0)->TitleIndex, 1);
    const std::vector<std::pair<TSourceRows::TChange, int>> heard = {{TSourceRows::rcSelected, -1},
                                                                     {TSourceRows::rcRemoved, 1}};
    EXPECT_EQ(Heard, heard);
}

// A row with a title role is checked as the role says and shows it; one without stays checked, as it is.
TEST_F(TRowsFixture, TitleRolesCheckAndShow) {
    // Builds a record whose role sets the check state, two parts and a reason, with no column
    // texts; the caption is numbered from the current count.
    const auto add = [this](int32_t role, bool checked) {
        auto record = std::make_unique<TlvFilesRecord>();
        TDvdTitleRole& made = record->Role.emplace();
        made.Role = role;
        made.Checked = checked ? 1 : 0;
        made.PartCount = 2;
        made.Parts[0] = 1;
        made.Parts[1] = 2;
        std::snprintf(made.Reason, sizeof made.Reason, "why");
        return Rows.Add("DVD Title " + std::to_string(Rows.Count() + 1), {}, std::move(record));
    };
    add(drMain, true);
    add(drPlayAll, false);
    Add("DVD Title 3", 2);
    EXPECT_TRUE(Rows.Checked(0));
    EXPECT_FALSE(Rows.Checked(1));
    EXPECT_TRUE(Rows.Checked(2));
    // The role is shown only in the caption, and the play-all role also lists its parts; RoleText
    // adds the reason after a colon.
    EXPECT_EQ(Rows.ShownCaption(0), "DVD Title 1 — main");
    EXPECT_EQ(Rows.ShownCaption(1), "DVD Title 2 — play all (1, 2)");
    EXPECT_EQ(Rows.ShownCaption(2), "DVD Title 3");
    EXPECT_EQ(Rows.Text(1, TSourceRows::lcSource), "DVD Title 2");
    EXPECT_EQ(Rows.RoleText(1), "play all (1, 2): why");
    EXPECT_EQ(Rows.RoleText(2), "");
    EXPECT_EQ(Rows.ShownCaption(5), "");
    // The user's tick stands.
    Rows.SetChecked(1, true);
    EXPECT_TRUE(Rows.Checked(1));
}

// Clear drops every row and the selection and reports one rcCleared with row -1. Listen returns a
// key; after Unlisten with it, that listener gets nothing more, so its count stays at the one add
// it heard before.
TEST_F(TRowsFixture, ClearingEmptiesAndAListenerTakenBackHearsNothing) {
    Add("DVD Title 1", 0);
    Rows.Select(0);
    Rows.Clear();
    EXPECT_EQ(Rows.Count(), 0);
    EXPECT_EQ(Rows.Selected(), -1);
    EXPECT_EQ(Heard.back(), std::make_pair(TSourceRows::rcCleared, -1));

    int heardByOther = 0;
    const int key = Rows.Listen([&](TSourceRows::TChange, int) { ++heardByOther; });
    Add("DVD Title 1", 0);
    Rows.Unlisten(key);
    Add("DVD Title 2", 1);
    EXPECT_EQ(heardByOther, 1);
}

} // namespace
