// Placing the controls of a window laid out in fixed pixel positions.
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

// Names the control (its object name).
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Names the control and puts it at the geometry.
template <typename T> T* place(T* widget, const char* name, QRect geometry) {
    named(widget, name)->setGeometry(geometry);
    return widget;
}

// A caption label without a name of its own.
inline QLabel* label(const char* text, QWidget* parent, QRect geometry) {
    auto* result = new QLabel(QString::fromLatin1(text), parent);
    result->setGeometry(geometry);
    return result;
}
