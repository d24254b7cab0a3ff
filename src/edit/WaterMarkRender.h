// Picture adjustments and water marks drawn onto frames: by the conversion hook of the program and of the
// command line, and (the adjustments) by the watermark editor's preview. No Qt.
#pragma once

#include "Bitmap.h"
#include "HookInfo.h"
#include "LvFilesRecord.h"
#include "PictureFile.h"
#include "TextRenderer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

constexpr int32_t NeutralBrightness = 255;
constexpr int32_t NeutralContrast = 0;
constexpr int32_t NeutralSaturation = 255;
constexpr int32_t NeutralExposure = 0;

// Brightness 0..512, contrast -100..100, saturation 0..512, table-driven, in place. Values out of range
// count as the nearest in range.
void AdjustPicture(TBitmap& bitmap, int32_t brightness, int32_t contrast, int32_t saturation);
// Exposure -255..512 (likewise limited), in place.
void AdjustExposure(TBitmap& bitmap, double exposure);
// AdjustPicture and AdjustExposure, each only when its values differ from the neutral ones.
void AdjustFrame(TBitmap& bitmap, int32_t brightness, int32_t contrast, int32_t saturation, int32_t exposure);

// Blends the picture onto the frame with its top-left at (x, y) and the opacity (0..255), clipped at every
// edge of the frame. With alpha (one byte per picture pixel), each pixel's opacity is scaled by it.
void BlendBitmap(TBitmap& frame, const TBitmap& picture, int x, int y, int opacity,
                 const uint8_t* alpha = nullptr);

// The mark is shown on a frame of this time (microseconds): StartSec <= whole seconds <= EndSec.
bool MarkDue(const TWmRec& mark, int64_t pts);

// Draws a row's adjustments and marks onto the frames of one job. Text and pictures are prepared once and
// kept; a picture is read again only when its file changes. Serves one thread at a time.
class TWaterMarkRender {
  public:
    // Adjusts the frame with the row's picture values, then draws the row's due marks in order.
    void Draw(TBitmap& frame, int64_t pts, const TlvFilesRecord& row);
    // Draws one mark whatever the time; a text mark without text and a picture mark without a file draw
    // nothing, nor does a picture or font that cannot be had (logged once).
    void DrawMark(TBitmap& frame, const TWmRec& mark);

  private:
    struct TPictureEntry {
        int64_t Size = -1;
        int64_t ModifiedNs = 0;
        bool Loaded = false;
        TPictureFile Picture;
    };
    void drawText(TBitmap& frame, const TWmRec& mark);
    void drawPicture(TBitmap& frame, const TWmRec& mark);
    const TTextMask* textMask(const TWmRec& mark);
    // A text drawn on its background: the same for every frame.
    const TBitmap& textBox(const TWmRec& mark, const TTextMask& mask);
    const TPictureFile* picture(const std::string& fileName);
    void reportOnce(const std::string& text);

    std::unique_ptr<TTextRenderer> text_; // made on the first text
    std::map<std::string, TTextMask> textMasks_;
    std::map<std::string, std::unique_ptr<TBitmap>> textBoxes_;
    std::map<std::string, std::unique_ptr<TPictureEntry>> pictures_;
    std::set<std::string> reported_;
};

// One renderer per job, for jobs that may run side by side.
class TWaterMarkRenders {
  public:
    TWaterMarkRender& ForTask(int32_t taskIndex);
    void Clear();

  private:
    std::mutex lock_;
    std::map<int32_t, std::unique_ptr<TWaterMarkRender>> renders_;
};

// The conversion hook's work on a frame of a job that converts the row: the row's adjustments and due
// marks. The frame's time counts from the job's start in the title; the marks' seconds count from the
// title's start.
void DrawJobFrame(TWaterMarkRenders& renders, const TlvFilesRecord& row, const THookInfo& info);
