/*
 * Shows the format picker's lines in a QListWidget whose items carry a TItemInfo under infoRole. A
 * private delegate paints them: headings bold, with a fold glyph and a group icon, and entries
 * indented. Folding changes the rows themselves: ExpandGroup inserts the group's entry lines below
 * its heading, CollapseGroup deletes them, and ToggleGroup signals GroupToggled afterwards. The
 * mouse and key handlers replace the list's own selection handling: hovering moves the current
 * row, and a press or Return emits EntryPressed for an entry or folds a heading.
 */
#include "FormatListBox.h"

#include "Skin.h"
#include "SkinColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Each item's TItemInfo is kept under this role and read back as a QVariant through the
// Q_DECLARE_METATYPE in the header.
constexpr int infoRole = Qt::UserRole + 1;

class TFormatItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect cell = option.rect;
        const TItemInfo info = index.data(infoRole).value<TItemInfo>();
        // The current row is the selected one, so the focus colours follow the hover that
        // mouseMoveEvent turns into the current row.
        const bool focused = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(cell, SkinColors::EditBack);
        if (focused) {
            painter->fillRect(cell.adjusted(1, 1, -1, -1), SkinColors::FocusFill);
            painter->setPen(SkinColors::FocusFrame);
            painter->drawRect(cell.adjusted(0, 0, -1, -1));
        }
        QFont font = option.font;
        int textLeft = 25;
        painter->setPen(SkinColors::EntryText);
        // A heading draws its fold glyph at x 1 and the icon named by its group index at x 20, and
        // starts its text at 45 instead of 25.
        if (info.IsGroup) {
            font.setBold(true);
            painter->setPen(QColor(20, 40, 80));
            QPixmap glyph = Skin().Picture(info.Collapsed ? QStringLiteral("glyph_collapsed.png")
                                                          : QStringLiteral("glyph_expanded.png"));
            painter->drawPixmap(cell.left() + 1, cell.top() + (cell.height() - glyph.height()) / 2, glyph);
            QPixmap icon = Skin().Picture(QStringLiteral("group%1.png").arg(info.Code));
            painter->drawPixmap(cell.left() + 20, cell.top() + (cell.height() - icon.height()) / 2, icon);
            textLeft = 45;
        }
        painter->setFont(font);
        QRect textRect(cell.left() + textLeft, cell.top() + 2, cell.width() - textLeft - 3,
                       cell.height() - 2);
        // Text too long for the cell is cut at the right with an ellipsis.
        QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                     textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Every line is ItemHeight high, which the uniform item sizes and the picker's height sums
        // rely on.
        size.setHeight(TFormatListBox::ItemHeight);
        return size;
    }
};

} // namespace

TFormatListBox::TFormatListBox(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("lst1"));
    setItemDelegate(new TFormatItemDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, mouseMoveEvent would arrive only while a button is held, and hovering
    // would not move the current row.
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
}

void TFormatListBox::AppendLine(const TFormatLine& line) {
    insertLine(count(), line);
}

void TFormatListBox::insertLine(int row, const TFormatLine& line) {
    auto* item = new QListWidgetItem(QString::fromStdString(line.Caption));
    item->setData(infoRole, QVariant::fromValue(line.Info));
    insertItem(row, item);
}

TItemInfo TFormatListBox::Info(int row) const {
    const QListWidgetItem* it = item(row);
    // A row out of range, such as -1 when no row is current, yields a line that is neither heading
    // nor entry, so the callers' IsGroup and IsEntry tests simply fail.
    return it ? it->data(infoRole).value<TItemInfo>() : TItemInfo{};
}

void TFormatListBox::setInfo(int row, const TItemInfo& info) {
    if (QListWidgetItem* it = item(row)) it->setData(infoRole, QVariant::fromValue(info));
}

int TFormatListBox::FindCaption(const QString& caption) const {
    // Returns the first line whose text is exactly this caption; no trimming is done here.
    for (int row = 0; row < count(); ++row)
        if (item(row)->text() == caption) return row;
    return -1;
}

void TFormatListBox::ExpandGroup(int row) {
    TItemInfo info = Info(row);
    if (!info.IsGroup || !info.Collapsed) return;
    int at = row + 1;
    // The entries go right below the heading in the order GroupEntryLines gives, asked for with
    // ExpandPositions positions.
    for (const TFormatLine& line : GroupEntryLines(info.Code, ExpandPositions))
        insertLine(at++, line);
    info.Collapsed = false;
    setInfo(row, info);
}

void TFormatListBox::CollapseGroup(int row) {
    TItemInfo info = Info(row);
    if (!info.IsGroup || info.Collapsed) return;
    // Stops at the next heading or at the end, so only this group's entries go. takeItem gives up
    // the item, which is then deleted.
    while (row + 1 < count() && Info(row + 1).IsEntry)
        delete takeItem(row + 1);
    info.Collapsed = true;
    setInfo(row, info);
}

void TFormatListBox::ToggleGroup(int row) {
    TItemInfo info = Info(row);
    if (!info.IsGroup) return;
    if (info.Collapsed)
        ExpandGroup(row);
    else
        CollapseGroup(row);
    // Emitted after the rows have changed, so a receiver already sees the new row count.
    emit GroupToggled(row);
}

void TFormatListBox::mousePressEvent(QMouseEvent* event) {
    // The base handler is not called, so QListWidget's own selection and dragging never run; the
    // row is made current here instead.
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    const int row = index.row();
    setCurrentRow(row);
    // Only a press inside the glyph column folds a heading; a press elsewhere on it just makes it
    // current. After a fold the row is still the heading, so no EntryPressed follows.
    if (Info(row).IsGroup && event->position().x() < GlyphColumnWidth) ToggleGroup(row);
    if (Info(row).IsEntry) emit EntryPressed(row);
}

void TFormatListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    // A double click folds a heading wherever on the line it lands.
    if (Info(index.row()).IsGroup) ToggleGroup(index.row());
}

void TFormatListBox::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.row() != currentRow()) setCurrentRow(index.row());
}

void TFormatListBox::keyPressEvent(QKeyEvent* event) {
    // The keyboard does what the mouse does: Return chooses an entry or folds a group, Escape closes.
    const int row = currentRow();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Info(row).IsGroup) ToggleGroup(row);
        if (Info(row).IsEntry) emit EntryPressed(row);
        return;
    case Qt::Key_Escape:
        // Escape hides the list without choosing anything.
        hide();
        return;
    default:
        QListWidget::keyPressEvent(event);
    }
}
