/*
 * Keeps the source list's rows in a vector, each row owning its record, together with the index of
 * the selected row and a list of keyed listeners. Every method that changes something first checks
 * the row index and then calls notify only when the state really changed, so a listener hears of
 * each change once and after it is in place. Remove and Clear keep the selection pointing at the
 * same row as before, or at -1.
 */
#include "SourceRows.h"

#include "DvdTitleRoleNames.h"

#include <utility>

int TSourceRows::Add(std::string caption, std::vector<std::string> texts,
                     std::unique_ptr<TlvFilesRecord> record) {
    TRow row;
    row.Texts[lcSource] = std::move(caption);
    // Texts[lcSource] holds the caption and texts fill the columns after it in order; texts beyond
    // the last column are dropped. For example, three texts fill lcDuration, lcTrimLength and
    // lcFrameSize, and lcVideoFormat and lcProgress stay empty.
    for (size_t i = 0; i < texts.size() && i + 1 < row.Texts.size(); ++i)
        row.Texts[i + 1] = std::move(texts[i]);
    row.Record = std::move(record);
    // A row without a record or without a role keeps the default Checked = true.
    if (row.Record && row.Record->Role) row.Checked = row.Record->Role->Checked != 0;
    rows_.push_back(std::move(row));
    notify(rcAdded, Count() - 1);
    return Count() - 1;
}

void TSourceRows::Remove(int row) {
    if (!exists(row)) return;
    // Clearing the selection through Select sends rcSelected with -1 before the row goes. A
    // selection below the row is shifted without an rcSelected: with row 5 selected, removing row
    // 2 leaves row 4 selected, and listeners learn of it only through rcRemoved.
    if (selected_ == row) Select(-1);
    rows_.erase(rows_.begin() + row);
    if (selected_ > row) --selected_;
    notify(rcRemoved, row);
}

void TSourceRows::Clear() {
    rows_.clear();
    selected_ = -1;
    notify(rcCleared, -1);
}

TlvFilesRecord* TSourceRows::Record(int row) const {
    return exists(row) ? rows_[row].Record.get() : nullptr;
}

bool TSourceRows::Checked(int row) const {
    return exists(row) && rows_[row].Checked;
}

void TSourceRows::SetChecked(int row, bool checked) {
    if (!exists(row) || rows_[row].Checked == checked) return;
    rows_[row].Checked = checked;
    notify(rcChecked, row);
}

int TSourceRows::CheckedCount() const {
    int n = 0;
    for (const TRow& row : rows_)
        n += row.Checked ? 1 : 0;
    return n;
}

const std::string& TSourceRows::Text(int row, TColumn column) const {
    // A static empty string lets the function return a reference even for a row or column that
    // does not exist.
    static const std::string none;
    return exists(row) && column >= 0 && column < lcCount ? rows_[row].Texts[column] : none;
}

void TSourceRows::SetText(int row, TColumn column, std::string text) {
    if (!exists(row) || column < 0 || column >= lcCount) return;
    rows_[row].Texts[column] = std::move(text);
    notify(rcText, row);
}

std::string TSourceRows::ShownCaption(int row) const {
    const TlvFilesRecord* record = Record(row);
    if (!record || !record->Role) return Text(row, lcSource);
    return Text(row, lcSource) + " — " + DvdRoleCaption(*record->Role);
}

std::string TSourceRows::RoleText(int row) const {
    const TlvFilesRecord* record = Record(row);
    if (!record || !record->Role) return {};
    return DvdRoleCaption(*record->Role) + ": " + DvdRoleReason(*record->Role);
}

void TSourceRows::Select(int row) {
    // Any index out of range becomes -1, so Select(99) on three rows clears the selection, and it
    // notifies only when that changes it.
    const int selected = exists(row) ? row : -1;
    if (selected == selected_) return;
    selected_ = selected;
    notify(rcSelected, selected_);
}

int TSourceRows::Listen(TListener listener) {
    // Keys start at 1 and only grow, so a key is never handed out twice and Unlisten with an old
    // key cannot remove a newer listener.
    listeners_.emplace_back(++nextKey_, std::move(listener));
    return nextKey_;
}

void TSourceRows::Unlisten(int key) {
    std::erase_if(listeners_, [key](const auto& entry) { return entry.first == key; });
}

void TSourceRows::notify(TChange change, int row) const {
    for (const auto& [key, listener] : listeners_)
        listener(change, row);
}
