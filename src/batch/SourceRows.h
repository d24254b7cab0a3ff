// The rows of the source list without their view: one per imported title, in list order, each with its
// caption and column texts, its check mark and the record it owns, and the one selected row. Used on the
// interface thread only; the list widget shows the rows and hears of every change.
#pragma once

#include "LvFilesRecord.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TSourceRows {
  public:
    enum TColumn { lcSource, lcDuration, lcTrimLength, lcFrameSize, lcVideoFormat, lcProgress, lcCount };
    enum TChange { rcAdded, rcRemoved, rcCleared, rcText, rcChecked, rcSelected };
    // row is the row concerned (-1 for rcCleared, and for rcSelected when nothing is selected).
    using TListener = std::function<void(TChange change, int row)>;

    TSourceRows() = default;
    TSourceRows(const TSourceRows&) = delete;
    TSourceRows& operator=(const TSourceRows&) = delete;

    int Count() const { return static_cast<int>(rows_.size()); }
    // Appends a row, checked unless its record's title role leaves it out; texts are the column texts after
    // the caption (missing ones are empty).
    int Add(std::string caption, std::vector<std::string> texts, std::unique_ptr<TlvFilesRecord> record);
    // Frees the row's record; a selection below it moves up with its row.
    void Remove(int row);
    // Frees every record and removes every row.
    void Clear();

    // nullptr for a row that does not exist.
    TlvFilesRecord* Record(int row) const;
    bool Checked(int row) const;
    void SetChecked(int row, bool checked);
    int CheckedCount() const;
    // The caption for lcSource, else the column's text; empty for a row that does not exist.
    const std::string& Text(int row, TColumn column) const;
    void SetText(int row, TColumn column, std::string text);
    // The caption with the title's role, as the row shows it ("DVD Title 7 — play all (5, 6)"), and the
    // role with its reason ("play all (5, 6): plays titles 5 and 6 one after another"; empty without a
    // role).
    std::string ShownCaption(int row) const;
    std::string RoleText(int row) const;

    int Selected() const { return selected_; } // -1 when no row is selected
    // A row that does not exist selects none.
    void Select(int row);

    // The listener is called after every change, in the order the listeners were added, until it is
    // taken back with the key Listen returns.
    int Listen(TListener listener);
    void Unlisten(int key);

  private:
    struct TRow {
        std::array<std::string, lcCount> Texts;
        bool Checked = true;
        std::unique_ptr<TlvFilesRecord> Record;
    };
    bool exists(int row) const { return row >= 0 && row < Count(); }
    void notify(TChange change, int row) const;

    std::vector<TRow> rows_;
    int selected_ = -1;
    std::vector<std::pair<int, TListener>> listeners_;
    int nextKey_ = 0;
};
