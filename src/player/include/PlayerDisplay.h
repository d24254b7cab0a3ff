// Where a player shows its pictures: a window of the host, or a buffer in memory.
// The player calls the drawing operations on its play thread. An implementation copies what it needs and
// returns at once; it never makes the player wait for another thread (the interface thread included).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

struct TDisplayRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TDisplayRect&) const = default;
};

// A planar YUV 4:2:0 picture: Y, then U (Cb), then V (Cr); the chroma planes have half the width and height.
struct TDisplayPicture {
    const uint8_t* Planes[3] = {};
    int LineSizes[3] = {};
    int Width = 0;
    int Height = 0;
};

enum TDisplayNotice { dnResize, dnExpose };
using TDisplayListener = std::function<void(TDisplayNotice Notice, int Width, int Height)>;

class TPlayerDisplay {
  public:
    virtual ~TPlayerDisplay() = default;

    // Size of the drawing area in pixels (asked on the thread that opens a source).
    virtual void GetClientSize(int& Width, int& Height) = 0;
    // A number that names the window in messages; 0 when there is none.
    virtual unsigned Handle() const { return 0; }

    // The player's area becomes Width x Height; false when the display cannot take it.
    virtual bool SetVideoMode(int Width, int Height) = 0;
    // Shows the picture scaled into the target rectangle of the area; the rest of the area is background.
    virtual void ShowPicture(const TDisplayPicture& Picture, const TDisplayRect& Target) = 0;
    // Fills a rectangle of the area with an RGB colour (0xRRGGBB); seen after UpdateRect.
    virtual void FillRect(const TDisplayRect& Rect, uint32_t Color) = 0;
    // Shows what was filled inside the rectangle.
    virtual void UpdateRect(const TDisplayRect& Rect) = 0;

    // The player listens while a source is open; an empty listener detaches it.
    void SetListener(TDisplayListener Listener) {
        std::lock_guard guard(listenerLock_);
        listener_ = std::move(Listener);
    }

    // For the host: the area changed its size / needs painting again.
    void NotifyResize(int Width, int Height) { notify(dnResize, Width, Height); }
    void NotifyExpose() { notify(dnExpose, 0, 0); }

  private:
    void notify(TDisplayNotice notice, int width, int height) {
        std::lock_guard guard(listenerLock_);
        if (listener_) listener_(notice, width, height);
    }

    std::mutex listenerLock_;
    TDisplayListener listener_;
};
