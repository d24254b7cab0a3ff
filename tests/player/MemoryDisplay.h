// A display that keeps what the player shows in memory, for tests.
#pragma once

#include "PlayerDisplay.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// A copy of a shown planar YUV 4:2:0 picture.
struct TShownPicture {
    int Width = 0;
    int Height = 0;
    TDisplayRect Target;
    std::vector<uint8_t> Y, U, V;
    uint8_t LumaAt(int x, int y) const { return Y[static_cast<size_t>(y) * Width + x]; }
    uint8_t UAt(int x, int y) const { return U[static_cast<size_t>(y / 2) * (Width / 2) + x / 2]; }
    uint8_t VAt(int x, int y) const { return V[static_cast<size_t>(y / 2) * (Width / 2) + x / 2]; }
};

class TMemoryDisplay : public TPlayerDisplay {
  public:
    TMemoryDisplay(int width, int height) : clientWidth_(width), clientHeight_(height) {}

    // Called on the player's thread with every picture shown (set before opening).
    std::function<void(const TShownPicture&)> OnShow;

    void GetClientSize(int& Width, int& Height) override;
    bool SetVideoMode(int Width, int Height) override;
    void ShowPicture(const TDisplayPicture& Picture, const TDisplayRect& Target) override;
    void FillRect(const TDisplayRect& Rect, uint32_t Color) override;
    void UpdateRect(const TDisplayRect& Rect) override;

    int PicturesShown() const;
    int Updates() const;
    TShownPicture LastPicture() const;
    // The area's size of the last video mode.
    int AreaWidth() const;
    int AreaHeight() const;
    // Pixels of the filled canvas (0xRRGGBB) after the last update.
    std::vector<uint32_t> Canvas() const;
    // Waits (serving the engine's queued calls) until the condition holds; false after the time-out.
    bool WaitUntil(const std::function<bool(const TMemoryDisplay&)>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  private:
    mutable std::mutex lock_;
    int clientWidth_;
    int clientHeight_;
    int areaWidth_ = 0;
    int areaHeight_ = 0;
    int shown_ = 0;
    int updates_ = 0;
    TShownPicture last_;
    std::vector<uint32_t> drawing_;
    std::vector<uint32_t> canvas_;
};

// Serves the engine's queued calls until the condition holds; false after the time-out.
bool PumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
