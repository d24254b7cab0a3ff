// The panel a player shows its pictures in (black, or the colour given). The player hands pictures over
// from its own threads; the panel copies them and draws the newest on the interface thread (converted to
// RGB there), so the player never waits for the interface thread. Resizing the panel tells the player.
#pragma once

#include "PictureScaler.h"
#include "PlayerDisplay.h"

#include <QFrame>
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TVideoPanel : public QFrame, public TPlayerDisplay {
  public:
    explicit TVideoPanel(QWidget* parent = nullptr);
    ~TVideoPanel() override;

    // TPlayerDisplay, called by the player (any thread)
    void GetClientSize(int& Width, int& Height) override;
    bool SetVideoMode(int Width, int Height) override;
    void ShowPicture(const TDisplayPicture& Picture, const TDisplayRect& Target) override;
    void FillRect(const TDisplayRect& Rect, uint32_t Color) override;
    void UpdateRect(const TDisplayRect& Rect) override;

    // The colour around and before the pictures (black by default).
    void SetBackground(const QColor& colour);
    // Empty again (after a stop).
    void Clear();
    // Each picture shown, at its own size, and where the panel shows it (so its shape on screen); on the
    // interface thread.
    std::function<void(const QImage& picture, const QRect& shown)> OnPicture;
    // What the panel shows now, the size of the panel.
    QImage Shown() const;
    // Where the last picture was drawn, in the panel.
    QRect PictureRect() const { return pictureRect_; }
    // Pictures drawn so far.
    int PicturesDrawn() const { return drawn_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct TPictureCopy;
    void present(const TPictureCopy& copy);
    void presentCanvas(const QImage& canvas);
    QRect toPanel(const TDisplayRect& rect) const;

    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<int> areaWidth_{0};
    std::atomic<int> areaHeight_{0};
    std::mutex canvasLock_; // the area the player fills (the waveform), on the player's thread
    QImage canvas_;
    // On the interface thread
    TPictureScaler scaler_;
    QImage picture_;
    QRect pictureRect_;
    QColor background_{Qt::black};
    int drawn_ = 0;
};
