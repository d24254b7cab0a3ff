/*
 * Runs the countdown before the computer is shut down after a batch. Each non-spontaneous show
 * resets the count to CountdownSeconds and starts a one-second timer. Each tick lowers the count
 * and rewrites the label. The count reaching zero accepts the dialog, just as "Shut down now"
 * does, while Cancel or closing rejects it. Every way out passes through done, which stops the
 * timer so no tick comes after the dialog has closed.
 */
#include "ShutdownWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

TfrmShutdown::TfrmShutdown(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmShutdown"));
    setWindowTitle(QStringLiteral("Shut Down"));
    setModal(true);

    lblCountdown = new QLabel(this);
    lblCountdown->setObjectName(QStringLiteral("lblCountdown"));
    btnShutDownNow = new QPushButton(QStringLiteral("Shut down now"), this);
    btnShutDownNow->setObjectName(QStringLiteral("btnShutDownNow"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnShutDownNow);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCountdown);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmShutdown::Timer1Timer);
    connect(btnShutDownNow, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    showSecondsLeft();
    // Measured while the count still holds its start value of 60, the widest number. Later texts
    // such as "9 seconds" or "1 second" are narrower, so the label keeps its width and the buttons
    // do not move.
    lblCountdown->setMinimumWidth(lblCountdown->sizeHint().width()); // the longest text: no jumps
}

bool TfrmShutdown::Execute() {
    return exec() == QDialog::Accepted;
}

void TfrmShutdown::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show started by show() or exec() restarts the count.
    if (event->spontaneous()) return;
    secondsLeft_ = CountdownSeconds;
    showSecondsLeft();
    Timer1->start();
}

void TfrmShutdown::done(int result) {
    // Stopping here covers accept, reject, closing and the count running out alike.
    Timer1->stop();
    QDialog::done(result);
}

void TfrmShutdown::Timer1Timer() {
    // The count is lowered before it is compared. From 60, the 59th tick leaves 1 and shows "1
    // second"; the 60th reaches 0 and accepts without rewriting the label.
    if (--secondsLeft_ <= 0) {
        accept();
        return;
    }
    showSecondsLeft();
}

void TfrmShutdown::showSecondsLeft() {
    lblCountdown->setText(QStringLiteral("The conversion has finished. The computer will shut down in %1 %2.")
                              .arg(secondsLeft_)
                              .arg(secondsLeft_ == 1 ? QStringLiteral("second") : QStringLiteral("seconds")));
}
