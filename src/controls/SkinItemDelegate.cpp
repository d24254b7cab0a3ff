/*
 * Paints the skinned combo boxes' items itself: a white line, a framed light fill for an item that
 * is selected or has the focus, a check box for items that carry a check state, and the text cut
 * to fit. sizeHint keeps each row at least 20 pixels high.
 */
#include "SkinItemDelegate.h"

#include "SkinColors.h"
#include "TrackChooser.h"

#include <QPainter>

void TSkinItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, Qt::white);
    // Either selection or focus gives the filled, framed look.
    bool focused = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    if (focused) {
        painter->fillRect(r.adjusted(2, 2, -2, -2), SkinColors::FocusFill);
        painter->setPen(SkinColors::FocusFrame);
        painter->drawRect(r.adjusted(1, 1, -2, -2));
    }
    painter->setPen(option.state & QStyle::State_Enabled ? QColor(Qt::black) : QColor(Qt::gray));
    QRect textRect = r.adjusted(3, 0, -3, 0);
    // An item that can be ticked: its box at the left, drawn as the source list draws its own.
    if (const QVariant check = index.data(Qt::CheckStateRole); check.isValid()) {
        // An 11 x 11 box, 4 pixels from the left and centred vertically; the tick is three points
        // in the box's own coordinates.
        const QRect box(r.left() + 4, r.center().y() - 5, 11, 11);
        painter->save();
        painter->setPen(QPen(painter->pen().color(), 2));
        painter->drawRect(box);
        if (check.value<Qt::CheckState>() == Qt::Checked) {
            const QPoint tick[] = {box.topLeft() + QPoint(2, 5), box.topLeft() + QPoint(4, 8),
                                   box.topLeft() + QPoint(9, 2)};
            painter->drawPolyline(tick, 3);
        }
        painter->restore();
        // The text starts past the box's column, at BoxWidth + 3.
        textRect.setLeft(r.left() + TTrackChooser::BoxWidth + 3);
    }
    painter->setFont(option.font);
    // Text too wide for its rectangle ends in an ellipsis at the right.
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
