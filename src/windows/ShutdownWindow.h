// The last chance before the computer is shut down after a batch: a countdown with "Shut down now" and
// "Cancel".
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TfrmShutdown : public QDialog {
    Q_OBJECT
  public:
    static constexpr int CountdownSeconds = 60;

    explicit TfrmShutdown(QWidget* parent = nullptr);

    // Shows the countdown modally; true when the computer is to be shut down (the time ran out or the
    // user said so), false after Cancel or closing the window.
    bool Execute();
    int SecondsLeft() const { return secondsLeft_; }

    QLabel* lblCountdown;
    QPushButton* btnShutDownNow;
    QPushButton* btnCancel;
    QTimer* Timer1;

    // One second of the countdown.
    void Timer1Timer();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void showSecondsLeft();
    int secondsLeft_ = CountdownSeconds;
};
