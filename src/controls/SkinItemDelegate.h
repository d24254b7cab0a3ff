// Draws the items of the skinned combo boxes: white lines, the focused one filled and framed.
#pragma once

#include <QStyledItemDelegate>

class TSkinItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
