/*
 * A tool window that stays on top, paints one picture unscaled on black, and moves with a
 * left-button drag. The drag is handed to the window system when it accepts a move. Otherwise it
 * is followed here, using the cursor's offset from the window taken at the press.
 */
#include "PreviewWindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

TPreviewWindow::TPreviewWindow(std::function<void()> onClose)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      onClose_(std::move(onClose)) {
    setObjectName("frmPreviewer");
    // paintEvent fills every pixel, so Qt skips clearing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewWindow::SetPicture(const QImage& picture) {
    picture_ = picture;
    // Paints at once instead of queueing an update.
    repaint();
}

void TPreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QPoint(0, 0), picture_);
}

void TPreviewWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // A window manager that can move the window takes over; otherwise the drag is followed here.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void TPreviewWindow::mouseMoveEvent(QMouseEvent* event) {
    // Moves are followed only after a press this window tracks, and only while the left button is
    // down.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    move(event->globalPosition().toPoint() - dragOffset_);
    event->accept();
}

void TPreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void TPreviewWindow::closeEvent(QCloseEvent* event) {
    if (onClose_) onClose_();
    event->accept();
}
