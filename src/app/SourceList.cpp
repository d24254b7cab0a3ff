#include "SourceList.h"

#include "Skin.h"
#include "SkinColors.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

struct TColumnSpec {
    const char* Caption;
    int Width;
};

constexpr TColumnSpec columns[TSourceList::lcCount] = {
    {"Source", 120},    {"Duration", 70},     {"Trim Length", 70},
    {"Frame Size", 70}, {"Video Format", 85}, {"Progress", 55},
};

// Check box of column 0, from the cell's left edge.
constexpr int checkLeft = 2;
constexpr int checkRight = 14;
constexpr int textInset = 3;

class TSourceListItem : public QTreeWidgetItem {
  public:
    TSourceListItem(const QStringList& texts, std::unique_ptr<TlvFilesRecord> record)
        : QTreeWidgetItem(texts), Record(std::move(record)) {}
    std::unique_ptr<TlvFilesRecord> Record;
    bool Checked = false;
};

class TRowHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TSourceList::RowHeight};
    }
};

TSourceListItem* rowItem(const QTreeWidget* list, int row) {
    return static_cast<TSourceListItem*>(list->topLevelItem(row));
}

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

TSourceList::TSourceList(QWidget* parent) : QTreeWidget(parent) {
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
    setColumnCount(lcCount);
    QStringList captions;
    for (const TColumnSpec& c : columns)
        captions << QString::fromLatin1(c.Caption);
    setHeaderLabels(captions);
    for (int c = 0; c < lcCount; ++c) {
        header()->resizeSection(c, columns[c].Width);
        headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }
    setHeaderHidden(false);
}

int TSourceList::AddRow(const QString& caption, const QStringList& subItems,
                        std::unique_ptr<TlvFilesRecord> record) {
    if (RowCount() == 0) setReportStyle();
    QStringList texts{caption};
    texts << subItems;
    while (texts.size() < lcCount)
        texts << QString();
    auto* item = new TSourceListItem(texts, std::move(record));
    item->Checked = true;
    addTopLevelItem(item);
    viewport()->update();
    return RowCount() - 1;
}

void TSourceList::ClearRows() {
    clear();
    setListStyle();
    viewport()->update();
}

TlvFilesRecord* TSourceList::Record(int row) const {
    TSourceListItem* item = rowItem(this, row);
    return item ? item->Record.get() : nullptr;
}

bool TSourceList::Checked(int row) const {
    TSourceListItem* item = rowItem(this, row);
    return item && item->Checked;
}

void TSourceList::SetChecked(int row, bool checked) {
    if (TSourceListItem* item = rowItem(this, row)) {
        item->Checked = checked;
        viewport()->update(visualItemRect(item));
    }
}

int TSourceList::CheckedCount() const {
    int n = 0;
    for (int row = 0; row < RowCount(); ++row)
        n += Checked(row) ? 1 : 0;
    return n;
}

QString TSourceList::Caption(int row) const {
    TSourceListItem* item = rowItem(this, row);
    return item ? item->text(lcSource) : QString();
}

QString TSourceList::SubItem(int row, TColumn column) const {
    TSourceListItem* item = rowItem(this, row);
    return item ? item->text(column) : QString();
}

void TSourceList::SetSubItem(int row, TColumn column, const QString& text) {
    if (TSourceListItem* item = rowItem(this, row)) item->setText(column, text);
}

int TSourceList::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

void TSourceList::SelectRow(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item);
    item->setSelected(true);
}

void TSourceList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const int row = index.row();
    const QRect rowRect(0, option.rect.top(), viewport()->width(), option.rect.height());
    const bool selected = selectionModel()->isSelected(index);
    const bool focused = hasFocus();
    painter->save();
    painter->fillRect(rowRect, row % 2 == 0 ? QColor(Qt::white) : SkinColors::RowOdd);
    if (selected) {
        painter->fillRect(rowRect, focused ? SkinColors::FocusFill : SkinColors::SelectFill);
        painter->setPen(focused ? SkinColors::FocusFrame : SkinColors::SelectFrame);
        painter->drawRect(rowRect.adjusted(0, 0, -1, -1));
    }
    TSourceListItem* item = rowItem(this, row);
    painter->setFont(option.font);
    for (int column = 0; column < columnCount(); ++column) {
        QRect cell(header()->sectionViewportPosition(column), rowRect.top(), header()->sectionSize(column),
                   rowRect.height());
        QRect textRect = cell.adjusted(textInset, 0, 0, 0);
        if (column == lcSource) {
            drawCheckBox(painter, cell, item && item->Checked);
            textRect.setLeft(cell.left() + checkRight + textInset + 2);
        }
        painter->setPen(Qt::black);
        const QString text = option.fontMetrics.elidedText(item ? item->text(column) : QString(),
                                                           Qt::ElideRight, std::max(0, textRect.width()));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter->restore();
}

void TSourceList::paintEvent(QPaintEvent* event) {
    if (RowCount() == 0) {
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
    row = index.row();
    const int left = header()->sectionViewportPosition(lcSource);
    return index.column() == lcSource && pos.x() >= left + checkLeft && pos.x() <= left + checkRight;
}

void TSourceList::mousePressEvent(QMouseEvent* event) {
    int row = -1;
    if (event->button() == Qt::LeftButton && inCheckBox(event->position().toPoint(), row))
        SetChecked(row, !Checked(row));
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton) emit ContextMenuRequested(event->globalPosition().toPoint());
}

void TSourceList::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit Clicked();
}

void TSourceList::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    const int row = SelectedRow();
    if (event->button() == Qt::LeftButton && row >= 0 && indexAt(event->position().toPoint()).isValid())
        emit RowDoubleClicked(row);
}

void TSourceList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && SelectedRow() >= 0) {
        SetChecked(SelectedRow(), !Checked(SelectedRow()));
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
