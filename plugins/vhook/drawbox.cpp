// Frame-hook module: fills a box with a grey level.
// Arguments: -x LEFT -y TOP -w WIDTH -h HEIGHT -c GREY (0..255) -l LABEL (kept, not drawn).
#include "FrameHookModule.h"
#include "PlanarPicture.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The box a context holds: 16 by 16 white at the top left until the flags change it. Label is
// stored from -l, but Process never draws it.
struct TBox {
    int Left = 0;
    int Top = 0;
    int Width = 16;
    int Height = 16;
    int Grey = 255;
    std::string Label;
};

// Configure writes lastArguments and DrawBoxLastArguments reads it, possibly on other threads, so
// both hold this lock.
std::mutex lastArgumentsLock;
std::string lastArguments;
// Incremented on each Release, so tests can compare releases with configured contexts.
std::atomic<int> releaseCount{0};

// Accepts only a whole decimal from 0 to 100000. Empty text, characters after the digits,
// negatives and larger values return false and leave value unchanged: "12px" and "-3" are refused,
// "0" is kept.
bool number(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 100000) return false;
    value = static_cast<int>(v);
    return true;
}

// Fills rows top to bottom-1 between byte offsets left*bytes and right*bytes; an empty range
// writes nothing.
void fillRect(uint8_t* plane, int stride, int left, int top, int right, int bottom, int bytes,
              uint8_t value) {
    for (int y = top; y < bottom; ++y)
        std::fill(plane + static_cast<ptrdiff_t>(y) * stride + left * bytes,
                  plane + static_cast<ptrdiff_t>(y) * stride + right * bytes, value);
}

} // namespace

// argv[0] is skipped and the remaining words must come as flag/value pairs. A lone last flag, an
// unknown flag or a bad number frees the box and returns -1 without touching *ctxp.
EXPORT int Configure(void** ctxp, int argc, char* argv[]) {
    std::string words;
    for (int i = 1; i < argc; ++i)
        words += std::string(argv[i]) + "\n";
    {
        std::lock_guard guard(lastArgumentsLock);
        lastArguments = words;
    }
    auto* box = new TBox;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) {
            delete box;
            return -1;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (flag == "-x")
            ok = number(value, box->Left);
        else if (flag == "-y")
            ok = number(value, box->Top);
        else if (flag == "-w")
            ok = number(value, box->Width);
        else if (flag == "-h")
            ok = number(value, box->Height);
        else if (flag == "-c")
            ok = number(value, box->Grey) && box->Grey <= 255;
        else if (flag == "-l")
            box->Label = value;
        else
            ok = false;
        if (!ok) {
            delete box;
            return -1;
        }
    }
    *ctxp = box;
    return 0;
}

EXPORT void Process(void* ctx, TFrameHookPicture* picture, int pixFmt, int width, int height, int64_t) {
    const auto* box = static_cast<const TBox*>(ctx);
    const TPlaneLayout layout = LayoutOf(pixFmt);
    if (!box || layout.Planes == 0) return;
    // Clamping keeps the fill inside the frame: with width 100, Left 90 and Width 16, the box
    // spans columns 90 to 100. A box starting past the edge becomes an empty range.
    const int left = std::min(box->Left, width), top = std::min(box->Top, height);
    const int right = std::min(box->Left + box->Width, width),
              bottom = std::min(box->Top + box->Height, height);
    fillRect(picture->data[0], picture->linesize[0], left, top, right, bottom, layout.BytesPerPixel,
             static_cast<uint8_t>(box->Grey));
    // Chroma planes get the neutral 128, so the box is grey, not tinted; coordinates shift by the
    // subsampling, so for 4:2:0 columns 10..30 become 5..15. Grey and packed RGB have one plane,
    // so this loop is skipped and RGB gets the grey in all three bytes.
    for (int plane = 1; plane < layout.Planes; ++plane)
        fillRect(picture->data[plane], picture->linesize[plane], left >> layout.ChromaShiftX,
                 top >> layout.ChromaShiftY, right >> layout.ChromaShiftX, bottom >> layout.ChromaShiftY, 1,
                 128);
}

EXPORT void Release(void* ctx) {
    delete static_cast<TBox*>(ctx);
    ++releaseCount;
}

// For tests: the argument words of the last Configure, each followed by a line feed.
EXPORT const char* DrawBoxLastArguments() {
    // The per-thread copy keeps the returned pointer valid after the lock is released, until this
    // thread calls again.
    static thread_local std::string copy;
    std::lock_guard guard(lastArgumentsLock);
    copy = lastArguments;
    return copy.c_str();
}

// For tests: how many contexts were released so far.
EXPORT int DrawBoxReleaseCount() {
    return releaseCount;
}
