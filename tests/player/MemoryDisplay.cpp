/*
 * Implements TMemoryDisplay, a display that keeps everything in memory so player tests can inspect
 * it. ShowPicture copies the three planes of a picture, hands the copy to OnShow and stores it as
 * the last picture; SetVideoMode, FillRect and UpdateRect draw colors into a drawing buffer and
 * publish it as the canvas. All state is read and written under lock_, so a test thread can query
 * it while the player draws. PumpUntil and WaitUntil let a test run queued main-thread calls while
 * it waits.
 */
#include "MemoryDisplay.h"

#include "MainThread.h"

#include <algorithm>
#include <cstring>
#include <thread>

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The deadline is checked only after the condition fails, so a true condition always wins,
    // even after the timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        PumpMainThreadCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A last pump runs calls queued just before the condition became true.
    PumpMainThreadCalls();
    return true;
}

void TMemoryDisplay::GetClientSize(int& Width, int& Height) {
    std::lock_guard guard(lock_);
    Width = clientWidth_;
    Height = clientHeight_;
}

bool TMemoryDisplay::SetVideoMode(int Width, int Height) {
    std::lock_guard guard(lock_);
    areaWidth_ = Width;
    areaHeight_ = Height;
    // Negative sizes give an empty buffer, and every pixel starts at 0.
    drawing_.assign(static_cast<size_t>(std::max(Width, 0)) * std::max(Height, 0), 0);
    return true;
}

void TMemoryDisplay::ShowPicture(const TDisplayPicture& Picture, const TDisplayRect& Target) {
    TShownPicture copy;
    copy.Width = Picture.Width;
    copy.Height = Picture.Height;
    copy.Target = Target;
    const auto plane = [&](int index, int width, int height, std::vector<uint8_t>& out) {
        out.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(out.data() + static_cast<size_t>(y) * width,
                        Picture.Planes[index] + static_cast<ptrdiff_t>(y) * Picture.LineSizes[index], width);
    };
    plane(0, Picture.Width, Picture.Height, copy.Y);
    // The two color planes are half size, rounded down: a 5 by 3 picture gives 2 by 1 planes.
    plane(1, Picture.Width / 2, Picture.Height / 2, copy.U);
    plane(2, Picture.Width / 2, Picture.Height / 2, copy.V);
    // OnShow gets the copy before the lock is taken.
    if (OnShow) OnShow(copy);
    std::lock_guard guard(lock_);
    last_ = std::move(copy);
    ++shown_;
}

void TMemoryDisplay::FillRect(const TDisplayRect& Rect, uint32_t Color) {
    std::lock_guard guard(lock_);
    // The rectangle is clipped to the area, so parts outside it are skipped.
    for (int y = std::max(Rect.Top, 0); y < std::min(Rect.Top + Rect.Height, areaHeight_); ++y)
        for (int x = std::max(Rect.Left, 0); x < std::min(Rect.Left + Rect.Width, areaWidth_); ++x)
            drawing_[static_cast<size_t>(y) * areaWidth_ + x] = Color;
}

void TMemoryDisplay::UpdateRect(const TDisplayRect&) {
    std::lock_guard guard(lock_);
    // The rectangle is ignored: the whole drawing becomes the canvas, so fills show in Canvas only
    // after an update.
    canvas_ = drawing_;
    ++updates_;
}

int TMemoryDisplay::PicturesShown() const {
    std::lock_guard guard(lock_);
    return shown_;
}

int TMemoryDisplay::Updates() const {
    std::lock_guard guard(lock_);
    return updates_;
}

TShownPicture TMemoryDisplay::LastPicture() const {
    std::lock_guard guard(lock_);
    return last_;
}

int TMemoryDisplay::AreaWidth() const {
    std::lock_guard guard(lock_);
    return areaWidth_;
}

int TMemoryDisplay::AreaHeight() const {
    std::lock_guard guard(lock_);
    return areaHeight_;
}

std::vector<uint32_t> TMemoryDisplay::Canvas() const {
    std::lock_guard guard(lock_);
    return canvas_;
}

bool TMemoryDisplay::WaitUntil(const std::function<bool(const TMemoryDisplay&)>& condition,
                               std::chrono::milliseconds timeout) const {
    return PumpUntil([&] { return condition(*this); }, timeout);
}
