/*
 * Shows TSourceRows in a QTreeWidget and sends the user's actions back to them. The constructor
 * replays the rows already present and then listens, so that every change arrives in rowsChanged.
 * rowsChanged adds, removes or retexts items and switches between list style (empty, background
 * picture) and report style (header and six columns). drawRow paints each row from the items'
 * texts and the rows' check state, and shares textRect with the tool tip test so that both measure
 * the same space. Selection flows both ways, and selecting_ keeps the view's echo of a selection
 * from going back to the rows.
 */
#include "SourceList.h"

#include "Skin.h"
#include "SkinColors.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

struct TColumnSpec {
    const char* Caption;
    int Width;
};

// The source column is wide enough for a caption with its role ("DVD Title 5 — episode").
constexpr TColumnSpec columns[TSourceRows::lcCount] = {
    {"Source", 160},    {"Duration", 56},     {"Trim Length", 66},
    {"Frame Size", 70}, {"Video Format", 64}, {"Progress", 54},
};

// Check box of column 0, from the cell's left edge.
constexpr int checkLeft = 2;
// Right edge of the check box, which is also where a click stops counting as a click on it.
constexpr int checkRight = 14;
constexpr int textInset = 3;

// Every row gets the fixed height RowHeight and keeps the width the style computes.
class TRowHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TSourceList::RowHeight};
    }
};

// The box runs from checkLeft to checkRight and nearly the row's full height; when checked, a tick
// of two strokes sits in the cell's top left corner.
void drawCheckBox(QPainter* painter, const QRect& cell, bool checked) {
    painter->setPen(QPen(Qt::black, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(QPoint(cell.left() + checkLeft, cell.top() + 2),
                            QPoint(cell.left() + checkRight, cell.bottom() - 1)));
    if (checked) {
        const QPoint tick[] = {cell.topLeft() + QPoint(4, 6), cell.topLeft() + QPoint(6, 11),
                               cell.topLeft() + QPoint(11, 5)};
        painter->drawPolyline(tick, 3);
    }
}

} // namespace

TSourceList::TSourceList(TSourceRows& rows, QWidget* parent) : QTreeWidget(parent), rows_(rows) {
    setObjectName(QStringLiteral("lvFiles"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TRowHeightDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setListStyle();
    // Rows that existed before the view are added one by one as if just added, and then the
    // current selection is shown, so the view starts in step with the rows.
    for (int row = 0; row < rows_.Count(); ++row)
        rowsChanged(TSourceRows::rcAdded, row);
    rowsChanged(TSourceRows::rcSelected, rows_.Selected());
    listenKey_ = rows_.Listen([this](TSourceRows::TChange change, int row) { rowsChanged(change, row); });
    // A selection made by the user goes to the rows; a selection the rows made themselves arrives
    // while selecting_ is set and is not sent back.
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!selecting_) rows_.Select(currentRow());
    });
}

// The rows outlive their view.
TSourceList::~TSourceList() {
    // Set so that selection changes while the items are torn down never reach the rows.
    selecting_ = true;
    rows_.Unlisten(listenKey_);
}

bool TSourceList::IsReportStyle() const {
    return !isHeaderHidden();
}

void TSourceList::setListStyle() {
    setColumnCount(1);
    setHeaderLabels({QString()});
    setHeaderHidden(true);
}

void TSourceList::setReportStyle() {
    setColumnCount(TSourceRows::lcCount);
    QStringList captions;
    for (const TColumnSpec& c : columns)
        captions << QString::fromLatin1(c.Caption);
    setHeaderLabels(captions);
    for (int c = 0; c < TSourceRows::lcCount; ++c) {
        header()->resizeSection(c, columns[c].Width);
        headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }
    setHeaderHidden(false);
}

void TSourceList::rowsChanged(TSourceRows::TChange change, int row) {
    switch (change) {
    case TSourceRows::rcAdded:
        // The first row switches the empty list to report style before its item is inserted.
        if (topLevelItemCount() == 0) setReportStyle();
        insertTopLevelItem(row, new QTreeWidgetItem());
        showTexts(row);
        break;
    case TSourceRows::rcRemoved:
        delete takeTopLevelItem(row);
        // Removing the last row brings back list style and its background picture.
        if (topLevelItemCount() == 0) setListStyle();
        break;
    case TSourceRows::rcCleared:
        clear();
        setListStyle();
        break;
    case TSourceRows::rcText:
        showTexts(row);
        break;
    case TSourceRows::rcChecked:
        // The item needs no change: drawRow reads the check state from the rows, and the update
        // below repaints it.
        break;
    case TSourceRows::rcSelected: {
        selecting_ = true;
        // A row without an item, such as -1 for no selection, clears the view's selection.
        if (QTreeWidgetItem* item = topLevelItem(row)) {
            setCurrentItem(item);
            item->setSelected(true);
        } else {
            clearSelection();
        }
        selecting_ = false;
        break;
    }
    }
    viewport()->update();
}

// The caption shows the title's role, and every column its reason as tool tip.
void TSourceList::showTexts(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return;
    const QString tip = QString::fromStdString(rows_.RoleText(row));
    for (int column = 0; column < TSourceRows::lcCount; ++column) {
        const TSourceRows::TColumn which = TSourceRows::TColumn(column);
        item->setText(column,
                      QString::fromStdString(which == TSourceRows::lcSource ? rows_.ShownCaption(row)
                                                                            : rows_.Text(row, which)));
        item->setToolTip(column, tip);
    }
    // What an incomplete conversion lacks is longer than the column: shown whole when pointed at.
    if (!item->text(TSourceRows::lcProgress).isEmpty())
        item->setToolTip(TSourceRows::lcProgress, item->text(TSourceRows::lcProgress));
}

int TSourceList::currentRow() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // Gives -1 when nothing is selected; otherwise the item's index, which is also the row's index
    // because items are inserted and removed at the rows' own positions.
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

void TSourceList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const int row = index.row();
    // The row's fill spans the whole viewport width, past the last column.
    const QRect rowRect(0, option.rect.top(), viewport()->width(), option.rect.height());
    const bool selected = selectionModel()->isSelected(index);
    const bool focused = hasFocus();
    painter->save();
    // Even rows are white and odd rows take RowOdd; a selected row is filled over that, in the
    // focus colours only while the list has focus.
    painter->fillRect(rowRect, row % 2 == 0 ? QColor(Qt::white) : SkinColors::RowOdd);
    if (selected) {
        painter->fillRect(rowRect, focused ? SkinColors::FocusFill : SkinColors::SelectFill);
        painter->setPen(focused ? SkinColors::FocusFrame : SkinColors::SelectFrame);
        painter->drawRect(rowRect.adjusted(0, 0, -1, -1));
    }
    const QTreeWidgetItem* item = topLevelItem(row);
    painter->setFont(option.font);
    for (int column = 0; column < columnCount(); ++column) {
        // Only the source column has a check box, and its state comes from the rows rather than
        // from an item flag.
        if (column == TSourceRows::lcSource)
            drawCheckBox(painter,
                         QRect(header()->sectionViewportPosition(column), rowRect.top(),
                               header()->sectionSize(column), rowRect.height()),
                         rows_.Checked(row));
        const QRect text = textRect(column, rowRect);
        painter->setPen(Qt::black);
        // Text too wide for its rectangle is cut with an ellipsis; a row with no item draws empty
        // text.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(item ? item->text(column) : QString(), Qt::ElideRight,
                                                        std::max(0, text.width())));
    }
    painter->restore();
}

QRect TSourceList::textRect(int column, const QRect& rowRect) const {
    const int left = header()->sectionViewportPosition(column);
    // Text starts textInset pixels into its column; in the source column it starts after the check
    // box at left + checkRight + textInset + 2, so a 160-pixel column at 0 has its text from x 19
    // to 159.
    QRect text(left + textInset, rowRect.top(), header()->sectionSize(column) - textInset, rowRect.height());
    if (column == TSourceRows::lcSource) text.setLeft(left + checkRight + textInset + 2);
    return text;
}

bool TSourceList::viewportEvent(QEvent* event) {
    // Only tool tip events are handled here; all other events, and tool tips over no item, keep
    // the tree's behaviour.
    if (event->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid()) return QTreeWidget::viewportEvent(event);
    // A cut text shows whole, above the row's own tool tip (its role's reason).
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString own = index.data(Qt::ToolTipRole).toString();
    const QRect rowRect = visualRect(index);
    const bool cut = fontMetrics().horizontalAdvance(text) > textRect(index.column(), rowRect).width();
    // A cut text and a different tip of the row's own are shown together, text first. A cut text
    // equal to its own tip, as in the progress column, shows once, and an uncut text shows only
    // the own tip.
    const QString tip = cut && own != text ? (own.isEmpty() ? text : text + QLatin1Char('\n') + own) : own;
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport(), rowRect);
    // The event is consumed in every case, so the tree never shows a tool tip of its own as well.
    return true;
}

void TSourceList::paintEvent(QPaintEvent* event) {
    // With no rows, a white background with the skin's picture at the top left is painted in place
    // of the tree.
    if (topLevelItemCount() == 0) {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), Qt::white);
        painter.drawPixmap(0, 0, Skin().Picture(QStringLiteral("lvBack.bmp")));
        return;
    }
    QTreeWidget::paintEvent(event);
}

bool TSourceList::inCheckBox(QPoint pos, int& row) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return false;
    // row is set for any valid index, even when the point lies outside the box; callers use it
    // only when the result is true.
    row = index.row();
    const int left = header()->sectionViewportPosition(TSourceRows::lcSource);
    return index.column() == TSourceRows::lcSource && pos.x() >= left + checkLeft &&
           pos.x() <= left + checkRight;
}

void TSourceList::mousePressEvent(QMouseEvent* event) {
    int row = -1;
    // The check is toggled before the tree's own handling, so the same click also reaches the tree
    // and can select the row.
    if (event->button() == Qt::LeftButton && inCheckBox(event->position().toPoint(), row))
        rows_.SetChecked(row, !rows_.Checked(row));
    QTreeWidget::mousePressEvent(event);
    // The context menu is requested only after the tree has handled the press.
    if (event->button() == Qt::RightButton) emit ContextMenuRequested(event->globalPosition().toPoint());
}

void TSourceList::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit Clicked();
}

void TSourceList::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    const int row = rows_.Selected();
    // The row sent is the rows' selected row, and only when the double click lands on an item.
    if (event->button() == Qt::LeftButton && row >= 0 && indexAt(event->position().toPoint()).isValid())
        emit RowDoubleClicked(row);
}

void TSourceList::keyPressEvent(QKeyEvent* event) {
    // Space toggles the selected row's check and is consumed, so the tree does not act on it.
    if (event->key() == Qt::Key_Space && rows_.Selected() >= 0) {
        rows_.SetChecked(rows_.Selected(), !rows_.Checked(rows_.Selected()));
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
