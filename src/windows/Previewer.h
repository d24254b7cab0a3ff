// The floating window that shows the frames a conversion job produces, with the frame's time as caption.
// Fed from the job's worker thread through the engine's previewer interface; all window work runs on the
// interface thread.
#pragma once

#include "CustomPreviewer.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>

class TPreviewWindow;

class TPreviewer : public TCustomPreviewer {
  public:
    TPreviewer() = default;
    ~TPreviewer() override; // the window is closed on the interface thread, without waiting for it

    // Hands a copy of the frame to the interface thread and returns at once; false once the user has
    // closed the window.
    bool ShowFrame(const TBitmap& graphic, int32_t frameNumber, int64_t time) override;

    // For the interface thread: the window, none before the first frame.
    TPreviewWindow* Window() const { return window_; }
    bool Closed() const { return *closed_; }

    // Makes every job's preview window a TPreviewer.
    static void Install();

  private:
    void DisplayFrame(const QImage& picture, int32_t frameNumber, int64_t time);
    void CloseWindow();

    QPointer<TPreviewWindow> window_;
    // Set by the window, which may outlive the previewer until the interface thread closes it.
    const std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
    // The frame shown last (interface thread).
    int32_t frameNumber_ = 0;
    int64_t time_ = 0;
};
