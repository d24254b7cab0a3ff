// The engine side of a conversion job's preview window. The interface half implements it and installs a
// factory; a job creates its previewer on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class TBitmap;

class TCustomPreviewer {
  public:
    virtual ~TCustomPreviewer() = default;
    // Called on the job's worker thread; the bitmap is the job's and is reused once this returns.
    // False once the user has closed the window.
    virtual bool ShowFrame(const TBitmap& graphic, int32_t frameNumber, int64_t time) = 0;
};
using TPreviewerFactory = std::function<std::unique_ptr<TCustomPreviewer>()>;

// Installed by the interface half; without one, a job cannot show a preview window.
void SetPreviewerFactory(TPreviewerFactory factory);
std::unique_ptr<TCustomPreviewer> CreatePreviewer();
