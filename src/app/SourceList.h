// The source list "lvFiles": one checked row per DVD title, each owning its TlvFilesRecord. Empty, it
// shows the skin's background picture; with rows, six columns drawn in the product's colours.
#pragma once

#include "LvFilesRecord.h"

#include <QTreeWidget>
#include <memory>

class TSourceList : public QTreeWidget {
    Q_OBJECT
  public:
    enum TColumn { lcSource, lcDuration, lcTrimLength, lcFrameSize, lcVideoFormat, lcProgress, lcCount };
    static constexpr int RowHeight = 16;

    explicit TSourceList(QWidget* parent = nullptr);

    int RowCount() const { return topLevelItemCount(); }
    // Report style (header and columns) while the list has rows, list style when it is empty.
    bool IsReportStyle() const;

    // Appends a checked row; the first row creates the columns. subItems are the texts of columns 1 to 5.
    int AddRow(const QString& caption, const QStringList& subItems, std::unique_ptr<TlvFilesRecord> record);
    // Frees every record and deletes all rows and columns.
    void ClearRows();

    TlvFilesRecord* Record(int row) const;
    bool Checked(int row) const;
    void SetChecked(int row, bool checked);
    int CheckedCount() const;
    QString Caption(int row) const;
    QString SubItem(int row, TColumn column) const;
    void SetSubItem(int row, TColumn column, const QString& text);

    int SelectedRow() const; // -1 when no row is selected
    void SelectRow(int row);

  signals:
    void Clicked();                              // any left click on the list
    void RowDoubleClicked(int row);              // a double click on a selected row
    void ContextMenuRequested(QPoint globalPos); // right button down

  protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void setListStyle();
    void setReportStyle();
    bool inCheckBox(QPoint pos, int& row) const;
};
