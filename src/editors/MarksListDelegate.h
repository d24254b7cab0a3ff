// The drawing of the watermark editor's marks list: 24-pixel rows, the selected one light blue in a blue
// frame, an icon for a text or a picture mark, and the caption cut with an ellipsis.
#pragma once

#include <QStyledItemDelegate>

class TMarksListDelegate : public QStyledItemDelegate {
  public:
    static constexpr int RowHeight = 24;
    // The item data role holding the mark's kind (TWmKind).
    static constexpr int KindRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The list's icons: 0 for a text mark, 1 for a picture mark.
    static QPixmap Icon(int kind);
};
