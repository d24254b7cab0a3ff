/*
 * Draws the combo box itself so that the chosen text is cut to the width of the style's edit
 * field. It also widens the list view to its widest item before the list opens. The tool tip
 * follows the current text, so the whole text can still be read.
 */
#include "ElidingComboBox.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace {

// Room beside an item's text in the open list: the item's margins, the frame and a scroll bar.
constexpr int listRoom = 40;

} // namespace

TElidingComboBox::TElidingComboBox(QWidget* parent) : QComboBox(parent) {
    // The tool tip always holds the current text in full.
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
}

QRect TElidingComboBox::textField() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

QString TElidingComboBox::ShownText() const {
    // The width is held at 0 or more for a box narrower than its frame.
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, std::max(textField().width(), 0));
}

int TElidingComboBox::ListWidth() const {
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, view()->fontMetrics().horizontalAdvance(itemText(i)));
    // The list is never narrower than the box; for example, a 120-pixel box whose widest item is
    // 200 pixels opens a 240-pixel list.
    return std::max(width(), widest + listRoom);
}

void TElidingComboBox::showPopup() {
    view()->setMinimumWidth(ListWidth());
    QComboBox::showPopup();
}

void TElidingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The frame is drawn with the full text, and only the label gets the shortened one.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
