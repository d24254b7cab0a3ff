// The splash window: the picture "skin/devurezorev.jpg" (or the built-in one) without a border,
// centred on the screen, closing itself once the main window shows.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

class TfrmCover : public QWidget {
    Q_OBJECT
  public:
    static constexpr int BuiltInWidth = 399;
    static constexpr int BuiltInHeight = 239;

    explicit TfrmCover(QWidget* parent = nullptr);

    // The window whose showing ends the splash.
    void SetMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }
    // Whether the picture came from the skin folder.
    bool PictureFromFile() const { return fromFile_; }

    QLabel* imgCover;
    QTimer* tmr1;

    // One tick of the timer: closes the splash once the main window is showing.
    void tmr1Timer();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QPointer<QWidget> mainWindow_;
    bool fromFile_ = false;
};
