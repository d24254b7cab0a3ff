/*
 * Builds a colour combo box from the named colours, then the application palette's colours for ten
 * roles, each with a swatch icon and its QColor as item data, and a last "Custom..." item.
 * SetColor selects the first item holding an equal colour or inserts one just above "Custom...".
 * activated opens a colour dialog for "Custom..." and returns to the previous choice when the
 * dialog is cancelled.
 */
#include "ColorBox.h"

#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

const struct {
    const char* Name;
    QRgb Rgb;
} namedColors[] = {
    {"Black", 0x000000},       {"Maroon", 0x800000},   {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},        {"Purple", 0x800080},   {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},      {"Red", 0xFF0000},      {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},        {"Fuchsia", 0xFF00FF},  {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xA6CAF0}, {"Cream", 0xFFFBF0}, {"Medium Gray", 0xA4A0A0},
};

const struct {
    const char* Name;
    QPalette::ColorRole Role;
} systemColors[] = {
    {"Window", QPalette::Window},
    {"Window Text", QPalette::WindowText},
    {"Base", QPalette::Base},
    {"Text", QPalette::Text},
    {"Button", QPalette::Button},
    {"Button Text", QPalette::ButtonText},
    {"Highlight", QPalette::Highlight},
    {"Highlight Text", QPalette::HighlightedText},
    {"Tool Tip", QPalette::ToolTipBase},
    {"Tool Tip Text", QPalette::ToolTipText},
};

QPixmap swatch(const QColor& color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 15, 11);
    return pixmap;
}

} // namespace

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
    for (const auto& color : namedColors)
        addColor(QString::fromLatin1(color.Name), QColor::fromRgb(color.Rgb));
    const QPalette palette = QApplication::palette();
    for (const auto& color : systemColors)
        addColor(QString::fromLatin1(color.Name), palette.color(color.Role));
    // customIndex_ marks "Custom...": every colour SetColor inserts goes at that index and moves
    // it down by one.
    customIndex_ = count();
    addItem(QStringLiteral("Custom..."));
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { activated(index); });
}

void TColorBox::addColor(const QString& name, const QColor& color) {
    addItem(QIcon(swatch(color)), name, color);
}

QColor TColorBox::Color() const {
    return currentData().value<QColor>();
}

void TColorBox::SetColor(const QColor& color) {
    // The first match wins, so a palette colour equal to a named one selects the named item.
    for (int i = 0; i < count(); ++i)
        if (itemData(i).value<QColor>() == color) {
            setCurrentIndex(i);
            lastIndex_ = i;
            return;
        }
    insertItem(customIndex_, QIcon(swatch(color)), color.name(QColor::HexRgb).toUpper(), color);
    setCurrentIndex(customIndex_);
    lastIndex_ = customIndex_++;
}

void TColorBox::activated(int index) {
    if (index == customIndex_) {
        // The dialog starts from the last chosen colour; a cancelled dialog gives an invalid
        // colour, which reselects that item and fires no OnChange.
        const QColor chosen = QColorDialog::getColor(itemData(lastIndex_).value<QColor>(), this);
        if (!chosen.isValid()) {
            setCurrentIndex(lastIndex_);
            return;
        }
        SetColor(chosen);
    } else {
        lastIndex_ = index;
    }
    // Fires only after the user's own choice, not when code calls SetColor.
    if (OnChange) OnChange(this);
}
