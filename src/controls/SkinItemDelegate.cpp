#include "SkinItemDelegate.h"

#include "SkinColors.h"

#include <QPainter>

void TSkinItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, Qt::white);
    bool focused = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    if (focused) {
        painter->fillRect(r.adjusted(2, 2, -2, -2), SkinColors::FocusFill);
        painter->setPen(SkinColors::FocusFrame);
        painter->drawRect(r.adjusted(1, 1, -2, -2));
    }
    painter->setPen(option.state & QStyle::State_Enabled ? QColor(Qt::black) : QColor(Qt::gray));
    painter->setFont(option.font);
    QRect textRect = r.adjusted(3, 0, -3, 0);
    QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                 textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QSize TSkinItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 20));
    return size;
}
