/*
 * A borderless splash window that shows the skin's splash picture at its own size, centred on the
 * primary screen. Once shown, a one-second timer checks whether the main window set with
 * SetMainWindow is visible and closes the splash at the first tick that finds it.
 */
#include "CoverWindow.h"

#include "Skin.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TfrmCover::TfrmCover(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmCover"));
    // Closing only hides the window; its owner keeps the object.
    setAttribute(Qt::WA_DeleteOnClose, false);
    imgCover = new QLabel(this);
    imgCover->setObjectName(QStringLiteral("imgCover"));
    // The skin folder's file comes first, then the skin's picture of the same name, then a plain
    // 399 x 239 rectangle; fromFile_ records whether the first one was found.
    QPixmap picture = Skin().PictureFile(QStringLiteral("devurezorev.jpg"));
    fromFile_ = !picture.isNull();
    if (!fromFile_) picture = Skin().Picture(QStringLiteral("devurezorev.jpg"));
    if (picture.isNull()) {
        picture = QPixmap(BuiltInWidth, BuiltInHeight);
        picture.fill(QColor(24, 52, 91));
    }
    imgCover->setPixmap(picture);
    imgCover->resize(picture.size());

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(1000);
    connect(tmr1, &QTimer::timeout, this, &TfrmCover::tmr1Timer);
}

void TfrmCover::showEvent(QShowEvent* event) {
    // The window takes the picture's size when shown, centred on the available area, which
    // excludes task bars.
    const QSize size = imgCover->pixmap().size();
    setFixedSize(size);
    imgCover->setGeometry(0, 0, size.width(), size.height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    tmr1->start();
    QWidget::showEvent(event);
}

void TfrmCover::tmr1Timer() {
    // Until a main window is set and visible the splash keeps ticking and stays open.
    if (mainWindow_ && mainWindow_->isVisible()) {
        tmr1->stop();
        close();
    }
}
