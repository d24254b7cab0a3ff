/*
 * Paints each row of the marks list itself. Each row gets a plain or selected fill, with a frame
 * around the selected one, an icon drawn in code for the mark's kind, and the display text elided
 * to fit right of the icon. Rows are given a fixed height whatever the font.
 */
#include "MarksListDelegate.h"

#include "LvFilesRecord.h"

#include <QPainter>
#include <QPixmap>

namespace {

const QColor selectedFill(185, 204, 236);
const QColor selectedFrame(122, 160, 218);
const QColor rowFill(246, 247, 248);
constexpr int iconLeft = 1;
// The caption starts after the icon: 1 pixel in, 16 wide, then a 2-pixel gap.
constexpr int captionLeft = 19;
constexpr int iconSize = 16;

// A bold serif "T" centred in a transparent 16-pixel square.
QPixmap textIcon() {
    QPixmap icon(iconSize, iconSize);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(40, 70, 140));
    painter.drawText(QRect(0, 0, iconSize, iconSize), Qt::AlignCenter, QStringLiteral("T"));
    return icon;
}

// A small landscape: a framed blue sky, a green hill outline and a yellow sun.
QPixmap pictureIcon() {
    QPixmap icon(iconSize, iconSize);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(QColor(170, 210, 250));
    painter.drawRect(QRectF(1.5, 2.5, 13, 11));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 150, 60));
    painter.drawPolygon(
        QPolygonF({QPointF(2, 13), QPointF(7, 7), QPointF(10, 10), QPointF(12, 8), QPointF(14, 13)}));
    painter.setBrush(QColor(250, 200, 40));
    painter.drawEllipse(QPointF(11, 5.5), 1.6, 1.6);
    return icon;
}

} // namespace

QPixmap TMarksListDelegate::Icon(int kind) {
    // Built once, on the first call, and reused for every row; any kind other than wkImage gets
    // the text icon.
    static const QPixmap icons[] = {textIcon(), pictureIcon()};
    return icons[kind == wkImage ? 1 : 0];
}

void TMarksListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QRect row = option.rect;
    painter->save();
    if (option.state.testFlag(QStyle::State_Selected)) {
        painter->fillRect(row, selectedFill);
        painter->setPen(selectedFrame);
        // Shrinking by one pixel keeps the right and bottom frame lines inside the row, since a
        // drawn rectangle reaches one pixel past its width and height.
        painter->drawRect(row.adjusted(0, 0, -1, -1));
    } else {
        painter->fillRect(row, rowFill);
    }
    const QPixmap icon = Icon(index.data(KindRole).toInt());
    // The icon is centred down the row: in a 24-pixel row a 16-pixel icon sits 4 pixels below the
    // top.
    painter->drawPixmap(row.left() + iconLeft, row.top() + (row.height() - icon.height()) / 2, icon);
    // The text area runs from 19 pixels in to 2 pixels short of the right edge, and the elision is
    // measured against that width.
    const QRect textArea = row.adjusted(captionLeft, 0, -2, 0);
    const QString caption = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                          Qt::ElideRight, textArea.width());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    painter->restore();
}

QSize TMarksListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width comes from the base delegate; the height is always RowHeight.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), RowHeight);
}
