/*
 * Tests the per-frame hook stage: splitting a hook's value into words, loading shared-library
 * modules and calling their configure and release entries, running modules and a custom callback
 * on a copy of each picture, deinterlacing, and the preview step's choice between a bitmap
 * callback and a window. Pictures come from MakePicture's gradients, so LumaOf shows any change to
 * plane 0. The drawbox test module exports DrawBoxLastArguments and DrawBoxReleaseCount, which
 * moduleFunction reaches only after the chain has loaded that module. SetPreviewerFactory is
 * process-wide, and the tests that set it clear it again.
 */
#include "ComponentTestSupport.h"
#include "FrameHooks.h"

#include <dlfcn.h>

#include <stdexcept>

namespace {

const std::string vhookDir = QUINTOR_VHOOK_DIR;
const std::string invertModule = vhookDir + "/invert.so";
const std::string drawboxModule = vhookDir + "/drawbox.so";

// RTLD_NOLOAD returns a handle only for a library already loaded and never loads one, so this
// yields null until a chain has loaded the module.
template <typename T> T moduleFunction(const std::string& module, const char* name) {
    void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return library ? reinterpret_cast<T>(dlsym(library, name)) : nullptr;
}

// A fixed text instead of a null call, so a failed comparison shows that the module was not
// loaded.
std::string lastDrawBoxArguments() {
    auto f = moduleFunction<const char* (*)()>(drawboxModule, "DrawBoxLastArguments");
    return f ? f() : "<module not loaded>";
}

class FrameHooksTest : public ::testing::Test {
  protected:
    // An assertion failing in SetUp ends the test before its body runs.
    void SetUp() override { LoadConverterLibraries(); }
};

struct SplitCase {
    std::string Value;
    std::vector<std::string> Words;
};

TEST(FrameHookWords, SplitAtBarsWhenThereIsOneElseAtBlanks) {
    // Any '|' switches to splitting at bars and keeps blanks inside words; empty words from
    // doubled or trailing separators, and leading or trailing blanks, are dropped.
    const SplitCase cases[] = {
        {"drawbox.so|-l|my box", {"drawbox.so", "-l", "my box"}},
        {"drawbox.so -l my box", {"drawbox.so", "-l", "my", "box"}},
        {"a||b|", {"a", "b"}},
        {"  a   b ", {"a", "b"}},
        {"", {}},
        {"   ", {}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitFrameHookWords(c.Value), c.Words) << c.Value;

    // Builds 81 words, "m" then w0 to w79; only 64 are kept, so the last kept word is w62, the
    // 64th.
    std::string many = "m";
    for (int i = 0; i < 80; ++i)
        many += " w" + std::to_string(i);
    const auto words = SplitFrameHookWords(many);
    ASSERT_EQ(words.size(), 64u);
    EXPECT_EQ(words[63], "w62");
}

struct AddCase {
    std::string Value;
    bool Added;
    std::string Logged;
};

TEST_F(FrameHooksTest, AddingModulesChecksEntryPointsAndConfiguration) {
    // libm lacks a Process entry; invert has no Configure entry, so it is accepted alone but
    // refused once given arguments; drawbox's Configure refuses "-x ten".
    const AddCase cases[] = {
        {"", false, ""},
        {vhookDir + "/missing.so", false, "missing.so"},
        {"libm.so.6", false, "Failed to find Process entrypoint in libm.so.6"},
        {invertModule + " -x 1", false, "Failed to find Configure entrypoint in " + invertModule},
        {drawboxModule + " -x ten", false, "Failed to Configure " + drawboxModule},
        {invertModule, true, ""},
        {drawboxModule + "|-x|2|-l|a label", true, ""},
    };
    // Each case gets a fresh chain and log capture; a refused Add must leave the chain empty and
    // not in use.
    for (const AddCase& c : cases) {
        TLogCapture log;
        TFrameHookChain chain;
        EXPECT_EQ(chain.Add(c.Value), c.Added) << c.Value;
        EXPECT_EQ(chain.InUse(), c.Added) << c.Value;
        EXPECT_EQ(chain.Count(), c.Added ? 1u : 0u) << c.Value;
        if (!c.Logged.empty()) {
            EXPECT_TRUE(log.Contains(c.Logged)) << c.Value;
        }
    }
}

TEST_F(FrameHooksTest, ArgumentsAreTheWordsAfterTheModuleName) {
    const SplitCase cases[] = {
        {drawboxModule + "|-l|my box", {"-l", "my box"}},
        {drawboxModule + " -l my", {"-l", "my"}},
    };
    for (const SplitCase& c : cases) {
        TFrameHookChain chain;
        ASSERT_TRUE(chain.Add(c.Value));
        // DrawBoxLastArguments reports each argument followed by a newline, without the module's
        // own name.
        std::string expected;
        for (const auto& w : c.Words)
            expected += w + "\n";
        EXPECT_EQ(lastDrawBoxArguments(), expected);
    }
    // Without "|" a phrase splits at its blank, and the box module refuses the stray word.
    TFrameHookChain chain;
    // Add fails, yet the module already received the three split words, so Configure ran before
    // the refusal.
    EXPECT_FALSE(chain.Add(drawboxModule + " -l my box"));
    EXPECT_EQ(lastDrawBoxArguments(), "-l\nmy\nbox\n");
}

// The same module added twice is released once per entry, so the count rises by 2, and a second
// Release adds nothing.
TEST_F(FrameHooksTest, ReleasingTheChainReleasesEachModuleOnce) {
    TFrameHookChain chain;
    ASSERT_TRUE(chain.Add(drawboxModule));
    ASSERT_TRUE(chain.Add(drawboxModule + " -c 0"));
    auto released = moduleFunction<int (*)()>(drawboxModule, "DrawBoxReleaseCount");
    ASSERT_NE(released, nullptr);
    const int before = released();
    chain.Release();
    EXPECT_EQ(released() - before, 2);
    EXPECT_FALSE(chain.InUse());
    chain.Release();
    EXPECT_EQ(released() - before, 2);
}

// Drawbox paints the 8x8 corner with 10, then invert makes that 245; pixel 9 of row 0 lies outside
// the box.
TEST_F(FrameHooksTest, ModulesRunInChainOrderOnTheBufferNotTheDecodedFrame) {
    TFrameHooks hooks;
    ASSERT_TRUE(hooks.Modules.Add(drawboxModule + " -x 0 -y 0 -w 8 -h 8 -c 10"));
    ASSERT_TRUE(hooks.Modules.Add(invertModule));
    TFramePtr frame = MakePicture(AV_PIX_FMT_YUV420P, 32, 24);
    const auto original = LumaOf(frame.get());
    AVFrame* out = hooks.PreProcess(frame.get(), 40000, false);
    // The hooks work on a separate output frame, which is why the input's luma is unchanged.
    ASSERT_NE(out, frame.get());
    EXPECT_EQ(LumaOf(frame.get()), original);
    EXPECT_EQ(out->data[0][0], 255 - 10);          // box first, then inverted
    EXPECT_EQ(out->data[0][9], 255 - original[9]); // outside the box only inverted
    EXPECT_EQ(out->pts, frame->pts);
    EXPECT_EQ(hooks.FrameNumber, 1);
}

// With nothing to run, PreProcess returns the input pointer itself but still counts frames; Reset
// sets the count back to 0.
TEST_F(FrameHooksTest, WithoutAnyHookTheFrameIsOnlyCounted) {
    TFrameHooks hooks;
    TFramePtr frame = MakePicture(AV_PIX_FMT_YUV420P, 32, 24);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(hooks.PreProcess(frame.get(), 0, false), frame.get());
        EXPECT_EQ(hooks.FrameNumber, i);
    }
    hooks.Reset();
    EXPECT_EQ(hooks.FrameNumber, 0);
}

// What a custom hook does on each frame number.
struct HookScript {
    int StopAt = 0;     // sets StopHook
    int RaiseAt = 0;    // throws
    bool Update = true; // leaves Update as it is when true
    uint8_t Fill = 0;   // paints the whole bitmap when nonzero
};

struct HookRun {
    std::vector<int> Frames;
    std::vector<std::vector<uint8_t>> Outputs;
    std::vector<int64_t> Times;
};

// Installs a custom hook that follows the script, then processes frames fresh pictures with times
// 1000, 2000, ... and records the bytes of each output's plane 0.
HookRun runHook(const HookScript& script, AVPixelFormat format, int frames, TFrameHooks& hooks,
                const std::vector<uint8_t>& original) {
    HookRun run;
    hooks.SetCustomHook([&](TBitmap& bitmap, int32_t number, int64_t pts, bool& update, bool& stop) {
        run.Frames.push_back(number);
        run.Times.push_back(pts);
        EXPECT_TRUE(update);
        EXPECT_FALSE(stop);
        // Paints 77 everywhere before throwing, so an unchanged output shows the painting was
        // dropped.
        if (number == script.RaiseAt) {
            std::fill(bitmap.Bits(), bitmap.Bits() + bitmap.Stride() * bitmap.Height(), 77);
            throw std::runtime_error("painted badly");
        }
        if (script.Fill)
            for (int y = 0; y < bitmap.Height(); ++y)
                std::fill(bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width() * 3, script.Fill);
        update = script.Update;
        if (number == script.StopAt) stop = true;
    });
    // BGR24 keeps three bytes per pixel in plane 0, so LumaOf must read width * 3 bytes per row.
    const int bytes = format == AV_PIX_FMT_BGR24 ? 3 : 1;
    for (int i = 0; i < frames; ++i) {
        TFramePtr frame = MakePicture(format, 32, 24);
        EXPECT_EQ(LumaOf(frame.get(), bytes), original);
        run.Outputs.push_back(LumaOf(hooks.PreProcess(frame.get(), 1000 * (i + 1), false), bytes));
    }
    return run;
}

TEST_F(FrameHooksTest, CustomHookScripts) {
    struct Case {
        const char* Name;
        AVPixelFormat Format;
        HookScript Script;
        std::vector<int> CalledFrames;
        std::vector<bool> Changed; // per frame: output differs from the original
        const char* Logged;
    };
    // With update false the painting never reaches the output; with Fill 0 nothing is painted, yet
    // frames 1 to 10 are expected to differ, so the pass through the bitmap alone changes the
    // bytes; after a stop at 10 the hook is no longer called and frames 11 and 12 stay as they
    // were; the throw at 5 leaves that frame unchanged and later frames are still hooked.
    const Case cases[] = {
        {"update false", AV_PIX_FMT_YUV420P, {0, 0, false, 200}, {1, 2, 3}, {false, false, false}, nullptr},
        {"draws", AV_PIX_FMT_YUV420P, {0, 0, true, 200}, {1, 2, 3}, {true, true, true}, nullptr},
        {"draws on BGR", AV_PIX_FMT_BGR24, {0, 0, true, 200}, {1, 2}, {true, true}, nullptr},
        {"stops at 10",
         AV_PIX_FMT_YUV420P,
         {10, 0, true, 0},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {true, true, true, true, true, true, true, true, true, true, false, false},
         nullptr},
        {"raises at 5",
         AV_PIX_FMT_YUV420P,
         {0, 5, true, 200},
         {1, 2, 3, 4, 5, 6},
         {true, true, true, true, false, true},
         "Error occurs OnCustomHook: painted badly"},
    };
    for (const Case& c : cases) {
        TLogCapture log;
        TFrameHooks hooks;
        const auto original =
            LumaOf(MakePicture(c.Format, 32, 24).get(), c.Format == AV_PIX_FMT_BGR24 ? 3 : 1);
        const HookRun run = runHook(c.Script, c.Format, static_cast<int>(c.Changed.size()), hooks, original);
        EXPECT_EQ(run.Frames, c.CalledFrames) << c.Name;
        for (size_t i = 0; i < c.Changed.size(); ++i)
            EXPECT_EQ(run.Outputs[i] != original, c.Changed[i]) << c.Name << " frame " << i + 1;
        if (c.Logged) {
            EXPECT_TRUE(log.Contains(c.Logged)) << c.Name;
        }
        // runHook gives the first frame time 1000.
        EXPECT_EQ(run.Times.front(), 1000) << c.Name;
        // Only a hook that asked to stop is switched off.
        EXPECT_EQ(hooks.CustomHook(), c.Script.StopAt == 0) << c.Name;
    }
}

// With update false the output equals the input, so the invert module did not run after the custom
// hook.
TEST_F(FrameHooksTest, CustomHookTakesPrecedenceOverModules) {
    TFrameHooks hooks;
    ASSERT_TRUE(hooks.Modules.Add(invertModule));
    int calls = 0;
    hooks.SetCustomHook([&](TBitmap&, int32_t, int64_t, bool& update, bool&) {
        ++calls;
        update = false;
    });
    TFramePtr frame = MakePicture(AV_PIX_FMT_YUV420P, 32, 24);
    const auto original = LumaOf(frame.get());
    EXPECT_EQ(LumaOf(hooks.PreProcess(frame.get(), 0, false)), original);
    EXPECT_EQ(calls, 1);
}

// After the stop HookActive is false and PreProcess returns the input pointer, so the modules are
// skipped as well.
TEST_F(FrameHooksTest, StoppingTheHookAlsoStopsTheModules) {
    TFrameHooks hooks;
    ASSERT_TRUE(hooks.Modules.Add(invertModule));
    hooks.SetCustomHook([](TBitmap&, int32_t, int64_t, bool&, bool& stop) { stop = true; });
    TFramePtr frame = MakePicture(AV_PIX_FMT_YUV420P, 32, 24);
    hooks.PreProcess(frame.get(), 0, false);
    EXPECT_FALSE(hooks.HookActive());
    EXPECT_EQ(hooks.PreProcess(frame.get(), 0, false), frame.get());
}

TEST_F(FrameHooksTest, DeinterlacingBlendsOddRowsAndFallsBackForUnknownLayouts) {
    struct Case {
        AVPixelFormat Format;
        bool Blended;
    };
    for (const Case c :
         {Case{AV_PIX_FMT_YUV420P, true}, Case{AV_PIX_FMT_GRAY8, true}, Case{AV_PIX_FMT_NV12, false}}) {
        TLogCapture log;
        TFrameHooks hooks;
        TFramePtr frame = MakePicture(c.Format, 16, 8);
        // Plane 0 alternates 40 on even rows and 200 on odd rows.
        for (int y = 0; y < 8; ++y)
            std::fill_n(frame->data[0] + y * frame->linesize[0], 16, y % 2 ? 200 : 40);
        AVFrame* out = hooks.PreProcess(frame.get(), 0, true);
        ASSERT_NE(out, frame.get());
        EXPECT_EQ(out->data[0][0], 40);
        // Row 3 from rows 1..5: (-200 + 4*40 + 2*200 + 4*40 - 200 + 4) / 8 = 40.
        EXPECT_EQ(out->data[0][3 * out->linesize[0]], c.Blended ? 40 : 200)
            << ff::av_get_pix_fmt_name(c.Format);
        EXPECT_EQ(log.Contains("Deinterlacing failed."), !c.Blended);
    }
}

// Records each shown frame number and returns false once closeAfter frames are shown, which acts
// as the user closing the window.
class RecordingPreviewer : public TCustomPreviewer {
  public:
    explicit RecordingPreviewer(std::vector<int>& frames, int closeAfter)
        : frames_(frames), closeAfter_(closeAfter) {}
    bool ShowFrame(const TBitmap& graphic, int32_t frameNumber, int64_t) override {
        EXPECT_EQ(graphic.Width(), 32);
        frames_.push_back(frameNumber);
        return static_cast<int>(frames_.size()) < closeAfter_;
    }

  private:
    std::vector<int>& frames_;
    int closeAfter_;
};

TEST_F(FrameHooksTest, PreviewStepChoosesBitmapOverWindowAndKeepsItsCadence) {
    struct Case {
        const char* Name;
        int Flags;
        int64_t Interval; // -1: every frame
        int CloseAfter;
        int Frames;
        std::vector<int> Bitmaps;
        std::vector<int> Shown;
        int FlagsAfter;
    };
    // Both flags call only the bitmap callback and keep both flags; a closed window drops its flag
    // after frame 2; an interval far longer than five frames' 200000 span lets only frame 1
    // through.
    const Case cases[] = {
        {"both flags", PreviewWindowFlag | PreviewBitmapFlag, -1, 100, 3, {1, 2, 3}, {}, 3},
        {"window only", PreviewWindowFlag, -1, 100, 3, {}, {1, 2, 3}, 1},
        {"window closed by the user", PreviewWindowFlag, -1, 2, 4, {}, {1, 2}, 0},
        {"one per interval", PreviewBitmapFlag, 3600000000LL, 100, 5, {1}, {}, 2},
        {"off", 0, -1, 100, 2, {}, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<int> bitmaps, shown;
        SetPreviewerFactory([&] { return std::make_unique<RecordingPreviewer>(shown, c.CloseAfter); });
        TFrameHooks hooks;
        hooks.PreviewInterval = c.Interval;
        hooks.PreviewCallback = [&](TBitmap& bitmap, int32_t number, int64_t pts) {
            EXPECT_EQ(bitmap.Width(), 32);
            EXPECT_EQ(pts, number * 40000);
            bitmaps.push_back(number);
        };
        hooks.SetPreviewFlags(c.Flags);
        TFramePtr frame = MakePicture(AV_PIX_FMT_YUV420P, 32, 24);
        for (int i = 0; i < c.Frames; ++i) {
            hooks.PreProcess(frame.get(), 0, false);
            // Preview gets FrameNumber * 40000, which the bitmap callback checks against the
            // number it is given.
            hooks.Preview(frame.get(), hooks.FrameNumber * 40000);
        }
        EXPECT_EQ(bitmaps, c.Bitmaps) << c.Name;
        EXPECT_EQ(shown, c.Shown) << c.Name;
        EXPECT_EQ(hooks.PreviewFlags(), c.FlagsAfter) << c.Name;
    }
    // Cleared so that later tests start without a previewer.
    SetPreviewerFactory(nullptr);
}

// Without a previewer factory, the first Preview call clears the window flag.
TEST_F(FrameHooksTest, WindowPreviewWithoutAnInterfaceSwitchesItselfOff) {
    SetPreviewerFactory(nullptr);
    TFrameHooks hooks;
    hooks.SetPreviewFlags(PreviewWindowFlag);
    TFramePtr frame = MakePicture(AV_PIX_FMT_YUV420P, 32, 24);
    hooks.Preview(frame.get(), 0);
    EXPECT_EQ(hooks.PreviewFlags(), 0);
}

} // namespace
