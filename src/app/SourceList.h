// The source list "lvFiles": the view of the source rows, one row per DVD title with its role. Empty, it shows
// the skin's background picture; with rows, six columns drawn in the product's colours, a text too long for
// its column cut with an ellipsis and shown whole as the tool tip. Clicks on a check
// box, Space and the selection go to the rows; every change of the rows shows here.
#pragma once

#include "SourceRows.h"

#include <QTreeWidget>
#include <memory>

class TSourceList : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int RowHeight = 16;

    explicit TSourceList(TSourceRows& rows, QWidget* parent = nullptr);
    ~TSourceList() override;

    TSourceRows& Rows() const { return rows_; }
    // Report style (header and columns) while the list has rows, list style when it is empty.
    bool IsReportStyle() const;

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
    bool viewportEvent(QEvent* event) override;

  private:
    void rowsChanged(TSourceRows::TChange change, int row);
    void showTexts(int row);
    void setListStyle();
    void setReportStyle();
    bool inCheckBox(QPoint pos, int& row) const;
    // Where a column's text is drawn in a row.
    QRect textRect(int column, const QRect& rowRect) const;
    int currentRow() const;

    TSourceRows& rows_;
    int listenKey_ = 0;
    bool selecting_ = false; // the view follows the rows' selection
};
