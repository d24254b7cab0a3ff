// The cost of water marks: converts a 720x480 input to H.264 once plainly and once with two marks (a text
// with background and a picture) and all four picture adjustments drawn on every frame, and prints the
// time per frame of both and of the drawing alone, as ratios to the plain conversion.
//
//   watermark_bench INPUT PICTURE [RUNS]

#include "FFmpegComponent.h"
#include "FFmpegLoader.h"
#include "WaterMarkRender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Seconds is the wall time from StartTask to the end signal. DrawSeconds is the time spent in Draw
// alone, and Frames is the number of hook calls. Both stay 0 for a run without marks.
struct TRun {
    double Seconds = 0;
    double DrawSeconds = 0;
    int Frames = 0;
};

// Sets all four picture adjustments and adds two marks: a text with a background and a picture.
// Both marks end at 1000000 s, so they stay on for the whole of any shorter input.
TlvFilesRecord markedRow(const std::string& picture) {
    TlvFilesRecord row;
    row.Brightness = 300;
    row.Contrast = 20;
    row.Saturation = 200;
    row.Exposure = 30;
    auto text = std::make_shared<TWmRec>();
    text->Kind = wkText;
    text->MarkText = "Quintor DVD Converter";
    text->MarkFont.Name = "DejaVu Sans";
    text->MarkFont.Size = 26;
    text->MarkFont.Color = {0, 0, 255};
    text->HasBackColor = true;
    text->BackColor = {0, 128, 0};
    text->TextOpacity = 125;
    // The text is rendered once with the mark's own font, so the mark's box takes that mask's
    // width and height.
    TTextRenderer renderer;
    const TTextMask mask = renderer.Render(text->MarkText, text->MarkFont);
    text->TextX = 40;
    text->TextY = 40;
    text->TextW = mask.Width;
    text->TextH = mask.Height;
    text->EndSec = 1000000;
    auto image = std::make_shared<TWmRec>();
    image->Kind = wkImage;
    image->ImageFile = picture;
    // In a 720x480 picture this puts the picture mark near the lower right.
    image->ImageX = 500;
    image->ImageY = 380;
    image->ImageOpacity = 200;
    image->EndSec = 1000000;
    row.Marks = {text, image};
    return row;
}

// With row null the hook is not asked for. With a row, every frame's bitmap passes through Draw,
// which dereferences row.
TRun convert(TFFmpegComponent& component, const std::string& input, const std::string& output,
             const TlvFilesRecord* row) {
    TRun run;
    // A fresh render for each conversion.
    TWaterMarkRender render;
    std::atomic<bool> done{false};
    // TaskIndex < 0 is the signal that all tasks have ended. done is atomic because the wait loop
    // below only sleeps and pumps nothing, so this handler does not run on the waiting thread.
    component.OnTerminate = [&](TCustomFFmpegComponent*, const TTerminateInfo& info) {
        if (info.TaskIndex < 0) done = true;
    };
    component.OnCustomHook = [&](TCustomFFmpegComponent*, PHookInfo info) {
        // Only the Draw call is timed, so DrawSeconds leaves out the rest of the conversion.
        const auto start = TClock::now();
        render.Draw(*info->Bitmap, info->PTS, *row);
        run.DrawSeconds += std::chrono::duration<double>(TClock::now() - start).count();
        ++run.Frames;
    };
    TOutputOptions options;
    InitOutputOptions(options);
    options.VideoCodec = "libx264";
    options.VideoBitrate = 1500000;
    options.AudioCodec = "aac";
    options.AudioBitrate = 128000;
    options.CustomHook = row != nullptr;
    const int task = component.AddTask(input);
    if (task < 0 || !component.SetOutputFile(task, output, &options)) {
        std::fprintf(stderr, "%s\n", component.LastErrorText().c_str());
        std::exit(1);
    }
    const auto start = TClock::now();
    component.StartTask(1);
    // Polling every 5 ms, so Seconds can run up to about 5 ms past the real end.
    while (!done)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
    component.ClearTasks();
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: watermark_bench INPUT PICTURE [RUNS]\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::string picture = argv[2];
    const int runs = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 3;
    TFFmpegComponent component;
    // Keeps events off the main thread, whose wait loop in convert never serves calls.
    component.SetTriggerEventInMainThread(false);
    if (!component.LoadCodecLibs(DefaultLibraryPath())) {
        std::fprintf(stderr, "%s\n", component.LastErrorText().c_str());
        return 1;
    }
    // Built once, outside the timed runs, so rendering the text's mask is never counted.
    const TlvFilesRecord row = markedRow(picture);
    const std::string output = (std::filesystem::temp_directory_path() / "quintor_watermark_bench.mp4").string();

    std::vector<double> plain, marked, drawing;
    int frames = 0;
    for (int i = 0; i < runs; ++i) {
        const TRun without = convert(component, input, output, nullptr);
        const TRun with = convert(component, input, output, &row);
        // The plain run has no hook, so both conversions are divided by the marked run's frame
        // count. For example, 3000 frames and 60 s give 20 ms per frame.
        frames = with.Frames;
        // No hook call would make every per-frame division below divide by zero.
        if (frames == 0) {
            std::fprintf(stderr, "no frame passed the hook\n");
            return 1;
        }
        plain.push_back(without.Seconds / frames);
        marked.push_back(with.Seconds / frames);
        drawing.push_back(with.DrawSeconds / frames);
    }
    std::filesystem::remove(output);
    // Each median is taken on its own, so the three values may come from different runs.
    const double plainFrame = median(plain), markedFrame = median(marked), drawFrame = median(drawing);
    std::printf("%d frames of 720x480 to H.264, median of %d runs, milliseconds per frame:\n", frames, runs);
    std::printf("  %-34s %8.3f\n", "conversion without marks", plainFrame * 1000);
    std::printf("  %-34s %8.3f  (ratio %.3f)\n", "conversion with marks", markedFrame * 1000,
                markedFrame / plainFrame);
    std::printf("  %-34s %8.3f  (ratio %.3f of the plain conversion)\n", "drawing two marks and adjustments",
                drawFrame * 1000, drawFrame / plainFrame);
    return 0;
}
