// The player component on real media: generated files and the sample disc through "opendvd:".
#include "AVProbe.h"
#include "ComponentTestSupport.h"
#include "DVDPlugIn.h"
#include "FFmpegLoader.h"
#include "FFmpegUtils.h"
#include "MemoryDisplay.h"
#include "FFPlay.h"
#include "SourceRegistry.h"
#include "VUZivozo.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Builds the path of a test file from the media directory the build supplies. It does not check
// that the file exists, so a missing file shows up later, when it is opened or read.
std::string Media(const std::string& name) {
    return std::string(QUINTOR_PLAYER_MEDIA_DIR) + "/" + name;
}

// Reads the whole file into memory. A file that cannot be opened leaves the stream failed, which
// gives an empty vector, so callers check the size or rely on LumaDifference's size guard.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Mean absolute difference between a shown picture's luma and that of a planar YUV 4:2:0 picture.
double LumaDifference(const TShownPicture& shown, const std::vector<uint8_t>& yuv, int width, int height) {
    // A size mismatch, or a reference shorter than one luma plane, gives 255, the largest possible
    // mean, so it can never pass a "< 0.1" check. For example, the empty picture held before
    // anything is shown gives 255.
    if (shown.Width != width || shown.Height != height || yuv.size() < static_cast<size_t>(width) * height)
        return 255;
    // Only the first width * height bytes, the luma plane, are compared; the chroma planes that
    // follow are ignored. If every pixel differs by 1, the result is 1.0.
    double sum = 0;
    for (int i = 0; i < width * height; ++i)
        sum += std::abs(int(shown.Y[i]) - int(yuv[i]));
    return sum / (width * height);
}

// Averages luma over the half-open rectangle [left, right) x [top, bottom). An empty rectangle
// divides 0.0 by 0 and gives NaN.
double MeanLuma(const TShownPicture& shown, int left, int top, int right, int bottom) {
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            sum += shown.LumaAt(x, y);
    return sum / ((right - left) * (bottom - top));
}

// The share of pixels whose row stands out against both rows around it in the same direction: the teeth
// of two fields of a moving picture woven together.
double CombedShare(const uint8_t* luma, int width, int height) {
    // The product of the two differences is positive only when a pixel is brighter than both rows
    // around it or darker than both. The limit of 12 * 12 = 144 counts differences of 13 and 12
    // (156) but not 12 and 12 (144).
    int combed = 0;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int above = luma[(y - 1) * width + x], here = luma[y * width + x],
                      below = luma[(y + 1) * width + x];
            if ((here - above) * (here - below) > 12 * 12) ++combed;
        }
    // The first and last rows have no neighbour on one side and are skipped. For 320 x 240 the
    // share is taken over 320 * 238 = 76160 pixels.
    return static_cast<double>(combed) / (width * (height - 2));
}

// What a player told its host, in order.
class TReports {
  public:
    // Replaces the player's OnFileOpen, OnState and OnPosition handlers, so it must be built
    // before Open. Any handler a test sets afterwards, as at 445 and 724, replaces this one. The
    // lambdas capture this.
    explicit TReports(TCustomPlayer& player) {
        // The two int& screen-size outputs are left untouched, so the player falls back to the
        // display's client size, as the test at 307 expects.
        player.OnFileOpen = [this](TCustomPlayer*, int64_t duration, int frameWidth, int frameHeight, int&,
                                   int&) {
            // Handlers and the test's readers may be on different threads, hence the lock around
            // each update and copy.
            std::lock_guard guard(lock_);
            Duration = duration;
            FrameWidth = frameWidth;
            FrameHeight = frameHeight;
        };
        player.OnState = [this](TCustomPlayer*, TPlayState state) {
            std::lock_guard guard(lock_);
            states_.push_back(state);
        };
        player.OnPosition = [this](TCustomPlayer*, int64_t position) {
            std::lock_guard guard(lock_);
            positions_.push_back(position);
        };
    }
    std::vector<TPlayState> States() const {
        std::lock_guard guard(lock_);
        return states_;
    }
    std::vector<int64_t> Positions() const {
        std::lock_guard guard(lock_);
        return positions_;
    }
    // True if the state was reported at any point so far, not only last.
    bool Has(TPlayState state) const {
        std::lock_guard guard(lock_);
        return std::find(states_.begin(), states_.end(), state) != states_.end();
    }
    // Gives -1 while no position has been reported yet.
    int64_t LastPosition() const {
        std::lock_guard guard(lock_);
        return positions_.empty() ? -1 : positions_.back();
    }
    // Each state once, in the order first reported (the end of a file without video repeats).
    std::vector<TPlayState> DistinctStates() const {
        std::vector<TPlayState> distinct;
        for (TPlayState s : States())
            if (distinct.empty() || distinct.back() != s) distinct.push_back(s);
        return distinct;
    }

    // Starts at -2 so a test can tell that OnFileOpen was never raised, as the open-failure test
    // checks.
    int64_t Duration = -2;
    int FrameWidth = 0;
    int FrameHeight = 0;

  private:
    mutable std::mutex lock_;
    std::vector<TPlayState> states_;
    std::vector<int64_t> positions_;
};

// A file behind a gate: reads wait while the gate is closed.
struct TGate {
    // Shared by every gated read and the test. Open is read by waiting readers under Lock, and
    // Changed wakes them when it flips.
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = true;
    // Counts reads inside the wait. With the gate open, the count goes up and down under one lock
    // hold, so others only see it above 0 while a read is blocked at a closed gate.
    int Waiting = 0;
    // The flag changes under the lock, then every blocked reader is woken to recheck Open.
    void Set(bool open) {
        {
            std::lock_guard guard(Lock);
            Open = open;
        }
        Changed.notify_all();
    }
    int WaitingReads() {
        std::lock_guard guard(Lock);
        return Waiting;
    }
};

// A function-local static gives one gate for the whole process, open at first, shared by every
// TGatedFile and by the test that closes it.
TGate& gate() {
    static TGate g;
    return g;
}

// A source over a C FILE that it owns and closes when destroyed. Reads pass through the gate, but
// seeks do not.
class TGatedFile : public TSource {
  public:
    explicit TGatedFile(FILE* file) : file_(file) {}
    ~TGatedFile() override { std::fclose(file_); }
    // Blocks until the gate is open, then reads. Zero bytes read is returned as AVERROR_EOF, so a
    // read error also looks like end of file.
    int Read(uint8_t* buffer, int size) override {
        TGate& g = gate();
        {
            std::unique_lock guard(g.Lock);
            ++g.Waiting;
            g.Changed.wait(guard, [&] { return g.Open; });
            --g.Waiting;
        }
        const size_t n = std::fread(buffer, 1, size, file_);
        return n > 0 ? static_cast<int>(n) : AVERROR_EOF;
    }
    // AVSEEK_SIZE asks for the total size without moving: the current position is saved, the end
    // is measured, and the position is restored. Any other whence seeks and returns the new
    // position, or -1 when fseek fails.
    int64_t Seek(int64_t offset, int whence) override {
        if (whence == AVSEEK_SIZE) {
            const long here = std::ftell(file_);
            std::fseek(file_, 0, SEEK_END);
            const long size = std::ftell(file_);
            std::fseek(file_, here, SEEK_SET);
            return size;
        }
        if (std::fseek(file_, offset, whence) != 0) return -1;
        return std::ftell(file_);
    }

  private:
    FILE* file_;
};

// An environment variable for the life of the object.
class TScopedEnvironment {
  public:
    // Keeps the pointer to the name rather than a copy, so the name must outlive the object; the
    // tests pass string literals. The old value is saved only if one was set, and setenv
    // overwrites it.
    TScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
        setenv(name, value.c_str(), 1);
    }
    // Puts back the saved value, or removes the variable if there was none before.
    ~TScopedEnvironment() {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

// Reads byte pairs as little-endian signed 16-bit samples over all channels and ignores a trailing
// odd byte. The bytes 0x00, 0x80 give -32768, whose absolute value 32768 is the largest possible
// peak.
int PeakOf(const std::vector<uint8_t>& bytes) {
    int peak = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8))));
    return peak;
}

class PlayerTest : public ::testing::Test {
  protected:
    // Loads the codec libraries before every test. A failed ASSERT here ends the test before its
    // body runs.
    void SetUp() override {
        TVUZivozo loader;
        ASSERT_TRUE(loader.LoadCodecLibs(DefaultLibraryPath())) << loader.LastErrorText();
    }
};

} // namespace

// With nothing open, the player reports its defaults. Pause and Seek then leave it paused and do
// not fail.
TEST_F(PlayerTest, NothingOpenIsPausedAndHasNoPicture) {
    TVUZivozo player;
    EXPECT_TRUE(player.Paused());
    EXPECT_EQ(player.Version(), "2.3");
    EXPECT_EQ(player.AudioVolume(), 128);
    EXPECT_EQ(player.CurrentPosition(), -1);
    int64_t pts = 0;
    const TBitmap* frame = player.GetCurrentFrame(pts);
    EXPECT_EQ(frame->Width(), 0);
    EXPECT_EQ(frame->Height(), 0);
    EXPECT_EQ(pts, -1);
    player.Pause();
    player.Seek(0, true, 1000000);
    EXPECT_TRUE(player.Paused());
}

TEST_F(PlayerTest, OpenReportsTheFileAndPlaysToItsEnd) {
    TVUZivozo player;
    TMemoryDisplay display(370, 240);
    TReports reports(player);
    // The last argument false opens the file playing; the paused-open tests pass true.
    ASSERT_TRUE(player.Open(Media("clip.mp4"), &display, false)) << player.LastErrorText();
    EXPECT_NEAR(reports.Duration, 3000000, 100000);
    EXPECT_EQ(reports.FrameWidth, 320);
    EXPECT_EQ(reports.FrameHeight, 240);
    // The handler left the screen size at 0: the display's client size is taken.
    EXPECT_EQ(player.ScreenWidth(), 370);
    EXPECT_EQ(player.ScreenHeight(), 240);
    EXPECT_EQ(player.AVProbe().VideoStreamCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psEnd); }, 30s));
    // The video clock runs on from the last picture to the end.
    EXPECT_TRUE(PumpUntil([&] { return reports.LastPosition() == reports.Duration; }));
    EXPECT_EQ(display.AreaWidth(), 370);
    // A 320 x 240 frame in a 370 x 240 area keeps its height and is centred across: (370 - 320) /
    // 2 = 25.
    EXPECT_EQ(display.LastPicture().Target, (TDisplayRect{25, 0, 320, 240}));

    const std::vector<int64_t> positions = reports.Positions();
    ASSERT_GT(positions.size(), 10u);
    // At least 10 ms apart; the end is reported whatever the step to it.
    for (size_t i = 1; i + 1 < positions.size(); ++i)
        EXPECT_GT(std::llabs(positions[i] - positions[i - 1]), 10000) << "position " << i;
    EXPECT_EQ(positions.back(), reports.Duration);

    player.Stop(true);
    // A file with video reports its end once, so the exact list is compared without collapsing
    // repeats.
    EXPECT_EQ(reports.States(), (std::vector<TPlayState>{psPlay, psEnd, psStop}));
    EXPECT_TRUE(player.Paused());
}

TEST_F(PlayerTest, PauseAndResumeAreReportedInOrder) {
    TVUZivozo player;
    TMemoryDisplay display(320, 240);
    TReports reports(player);
    ASSERT_TRUE(player.Open(Media("clip.mp4"), &display, false)) << player.LastErrorText();
    ASSERT_TRUE(display.WaitUntil([](const TMemoryDisplay& d) { return d.PicturesShown() >= 5; }));
    player.Pause();
    EXPECT_TRUE(player.Paused());
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psPause); }));
    const int shown = display.PicturesShown();
    // Serves the queued calls for a fixed 400 ms; the condition never holds and the false result
    // is ignored.
    PumpUntil([] { return false; }, 400ms);
    // Up to three more pictures may still arrive from frames decoded before the pause took effect.
    EXPECT_LE(display.PicturesShown(), shown + 3); // what was decoded before the pause
    player.Resume();
    EXPECT_FALSE(player.Paused());
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psEnd); }, 30s));
    player.Stop(true);
    EXPECT_EQ(reports.States(), (std::vector<TPlayState>{psPlay, psPause, psResume, psEnd, psStop}));
}

// The reports wait for the interface thread, not the playback: a handler may stop the player it reports
// on, and the stop ends the playback at once and still reports it.
TEST_F(PlayerTest, AHandlerMayStopThePlayerItReportsOn) {
    TVUZivozo player;
    TMemoryDisplay display(320, 240);
    std::vector<TPlayState> states;
    // The vector has no lock: this handler is expected to be called while PumpUntil serves the
    // queued calls on the test's thread. Stopping from inside the handler is what the test checks.
    player.OnState = [&](TCustomPlayer* sender, TPlayState state) {
        states.push_back(state);
        if (state == psPause) sender->Stop(true);
    };
    // Opened paused, so psPause follows psPlay, and the handler's Stop then ends the playback.
    ASSERT_TRUE(player.Open(Media("clip.mp4"), &display, true)) << player.LastErrorText();
    ASSERT_TRUE(PumpUntil([&] { return !states.empty() && states.back() == psStop; }));
    EXPECT_EQ(states, (std::vector<TPlayState>{psPlay, psPause, psStop}));
    EXPECT_TRUE(player.Paused());
    // After the stop there is no position, so -1 is reported just as when nothing is open.
    EXPECT_EQ(player.CurrentPosition(), -1);
}

TEST_F(PlayerTest, OpenedPausedShowsTheFirstPicturesThenReportsPause) {
    TVUZivozo player;
    TMemoryDisplay display(320, 240);
    TReports reports(player);
    ASSERT_TRUE(player.Open(Media("clip.mp4"), &display, true)) << player.LastErrorText();
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psPause); }));
    EXPECT_TRUE(player.Paused());
    ASSERT_TRUE(display.WaitUntil([](const TMemoryDisplay& d) { return d.PicturesShown() >= 1; }));
    PumpUntil([] { return false; }, 400ms);
    // Opened paused, the player shows at most two pictures, and the position stays under 0.2 s.
    EXPECT_LE(display.PicturesShown(), 2);
    EXPECT_LT(player.CurrentPosition(), 200000);
    player.Resume();
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psEnd); }, 30s));
    player.Stop(true);
    // Repeats are collapsed before comparing, so only the order of the distinct states is checked.
    EXPECT_EQ(reports.DistinctStates(), (std::vector<TPlayState>{psPlay, psPause, psResume, psEnd, psStop}));
}

TEST_F(PlayerTest, InterlacedPicturesAreShownDeinterlaced) {
    // The raw first picture of the interlaced file, more than 10% combed, proves the source really
    // shows the teeth that the player must remove.
    const std::vector<uint8_t> decoded = ReadBytes(Media("interlaced_first.yuv"));
    ASSERT_GE(decoded.size(), 320u * 240u);
    ASSERT_GT(CombedShare(decoded.data(), 320, 240), 0.1);
    TVUZivozo player;
    TMemoryDisplay display(320, 240);
    TReports reports(player);
    ASSERT_TRUE(player.Open(Media("interlaced.mpg"), &display, true)) << player.LastErrorText();
    ASSERT_TRUE(display.WaitUntil([](const TMemoryDisplay& d) { return d.PicturesShown() >= 1; }));
    const TShownPicture shown = display.LastPicture();
    ASSERT_EQ(shown.Width, 320);
    ASSERT_EQ(shown.Height, 240);
    // Under 2% combed in the shown picture means the two fields were no longer woven together.
    EXPECT_LT(CombedShare(shown.Y.data(), 320, 240), 0.02);
    player.Stop(true);
}

TEST_F(PlayerTest, SeekShowsThePictureOfThatTime) {
    const std::vector<uint8_t> at1 = ReadBytes(Media("frame_1.00.yuv"));
    const std::vector<uint8_t> before2 = ReadBytes(Media("frame_1.96.yuv"));
    const std::vector<uint8_t> at2 = ReadBytes(Media("frame_2.00.yuv"));
    TVUZivozo player;
    TMemoryDisplay display(320, 240);
    TReports reports(player);
    ASSERT_TRUE(player.Open(Media("clip.mp4"), &display, true)) << player.LastErrorText();
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psPause); }));

    struct TSeekCase {
        int64_t Position;
        const std::vector<uint8_t>* Expected;
        const std::vector<uint8_t>* Neighbour;
    };
    // The 2 s case runs first and 1 s second, so a backward seek is also checked. Each case names
    // a neighbouring picture that must differ by more than 0.5, so an adjacent frame cannot pass
    // in place of the exact one.
    for (const TSeekCase& c : {TSeekCase{2000000, &at2, &before2}, TSeekCase{1000000, &at1, &at2}}) {
        SCOPED_TRACE(c.Position);
        // The position is in microseconds, as the 1000 tolerance on pts at 424 shows.
        player.Seek(0, true, c.Position);
        EXPECT_TRUE(display.WaitUntil([&](const TMemoryDisplay& d) {
            return LumaDifference(d.LastPicture(), *c.Expected, 320, 240) < 0.1;
        })) << LumaDifference(display.LastPicture(), *c.Expected, 320, 240);
        EXPECT_GT(LumaDifference(display.LastPicture(), *c.Neighbour, 320, 240), 0.5);
        int64_t pts = 0;
        const TBitmap* frame = player.GetCurrentFrame(pts);
        EXPECT_EQ(frame->Width(), 320);
        EXPECT_EQ(frame->Height(), 240);
        EXPECT_NEAR(pts, c.Position, 1000);
        // A seek while paused shows the new picture but leaves the player paused.
        EXPECT_TRUE(player.Paused());
    }
    player.Stop(true);
}

TEST_F(PlayerTest, ASeekWhileAnotherIsPendingIsIgnored) {
    // Sources whose name starts with "gated:" open the rest of the name as a file behind the gate.
    // It is unregistered at the end of the test.
    RegisterSource(
        "gated:", [](const std::string& rest, bool, std::string& error) -> std::unique_ptr<TSource> {
            FILE* file = std::fopen(rest.c_str(), "rb");
            if (!file) {
                error = "cannot open";
                return nullptr;
            }
            return std::make_unique<TGatedFile>(file);
        });
    const std::vector<uint8_t> at1 = ReadBytes(Media("frame_1.00.yuv"));
    TVUZivozo player;
    TMemoryDisplay display(320, 240);
    TReports reports(player);
    // Reading stops at the gate as soon as the file's facts are known.
    player.OnFileOpen = [](TCustomPlayer*, int64_t, int, int, int&, int&) { gate().Set(false); };
    ASSERT_TRUE(player.Open("gated:" + Media("clip.mp4"), &display, true)) << player.LastErrorText();
    // Waits until a read is actually held at the gate, so both seeks below are issued while the
    // first is still pending.
    ASSERT_TRUE(PumpUntil([] { return gate().WaitingReads() > 0; }));
    player.Seek(0, false, 1000000);
    // Issued while the 1 s seek is pending, so it is ignored; the picture must end up as the one
    // at 1 s, not 2.5 s.
    player.Seek(0, false, 2500000);
    // Reopens the gate for reads and leaves it open, so tests that follow are not blocked.
    gate().Set(true);
    EXPECT_TRUE(display.WaitUntil(
        [&](const TMemoryDisplay& d) { return LumaDifference(d.LastPicture(), at1, 320, 240) < 0.1; }));
    player.Stop(true);
    UnregisterSource("gated:");
}

TEST_F(PlayerTest, AnAudioOnlyFileShowsItsWaveformAndEnds) {
    TVUZivozo player;
    TMemoryDisplay display(200, 100);
    TReports reports(player);
    ASSERT_TRUE(player.Open(Media("tone.mp3"), &display, false)) << player.LastErrorText();
    // Without video the frame size is reported as -1 x -1.
    EXPECT_EQ(reports.FrameWidth, -1);
    EXPECT_EQ(reports.FrameHeight, -1);
    EXPECT_NEAR(reports.Duration, 1500000, 100000);
    ASSERT_TRUE(display.WaitUntil([](const TMemoryDisplay& d) { return d.Updates() >= 10; }));
    const std::vector<uint32_t> canvas = display.Canvas();
    ASSERT_EQ(canvas.size(), 200u * 100u);
    // Two channel bands, the line between them at y 50, and the tone drawn around each band's centre.
    for (int x = 0; x < 200; ++x)
        ASSERT_EQ(canvas[50 * 200 + x], 0xffffffu) << x;
    const auto whiteIn = [&](int top, int bottom) {
        return std::count(canvas.begin() + top * 200, canvas.begin() + bottom * 200, 0xffffffu);
    };
    // The bands are centred at rows 25 and 75, so the tone's white lies in rows 20 to 29 and 70 to
    // 79, and the top rows 0 to 14 hold none.
    EXPECT_GT(whiteIn(20, 30), 20);
    EXPECT_GT(whiteIn(70, 80), 20);
    EXPECT_EQ(whiteIn(0, 15), 0);
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psEnd); }, 30s));
    // With no pictures the clock still runs on to the duration.
    EXPECT_EQ(reports.LastPosition(), reports.Duration);
    EXPECT_EQ(display.PicturesShown(), 0);
    player.Stop(true);
    EXPECT_EQ(reports.DistinctStates(), (std::vector<TPlayState>{psPlay, psEnd, psStop}));
}

TEST_F(PlayerTest, AVideoWithoutDecoderPlaysItsSoundWithTheWaveform) {
    TLogCapture log;
    TVUZivozo player;
    TMemoryDisplay display(160, 120);
    TReports reports(player);
    ASSERT_TRUE(player.Open(Media("unknown_video.avi"), &display, false)) << player.LastErrorText();
    // The video stream's decoder fails to open, which is logged, and the file is played as sound
    // only: the frame size is -1 and the waveform is drawn.
    EXPECT_TRUE(log.Contains("avcodec_open() failed."));
    EXPECT_EQ(reports.FrameWidth, -1);
    ASSERT_TRUE(display.WaitUntil([](const TMemoryDisplay& d) { return d.Updates() >= 5; }));
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psEnd); }, 30s));
    EXPECT_EQ(display.PicturesShown(), 0);
    player.Stop(true);
}

TEST_F(PlayerTest, OpenFailuresKeepTheReason) {
    struct TCase {
        std::string Name;
        std::string Error;
    };
    const std::string missing = Media("missing.mp4");
    // The expected text comes from ErrorText with the same name and error code, so only the match
    // between them is checked, not any fixed wording.
    const TCase cases[] = {
        {missing, ErrorText(missing, AVERROR(ENOENT))},
        {Media("noise.bin"), ErrorText(Media("noise.bin"), AVERROR_INVALIDDATA)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh player and display for each case, so the first failure cannot affect the second.
        TVUZivozo player;
        TMemoryDisplay display(320, 240);
        TReports reports(player);
        EXPECT_FALSE(player.Open(c.Name, &display, false));
        EXPECT_EQ(player.LastErrorText(), c.Error);
        EXPECT_TRUE(player.Paused());
        EXPECT_EQ(player.CurrentFrame()->Width(), 0);
        EXPECT_EQ(reports.Duration, -2); // OnFileOpen not raised
    }
}

TEST_F(PlayerTest, HookDrawsIntoTheShownPicture) {
    TVUZivozo player;
    TMemoryDisplay display(320, 240);
    TReports reports(player);
    // Atomics, because the hook runs on the player's thread while the test reads them.
    std::atomic<int> calls{0};
    std::atomic<int64_t> firstPts{-1};
    player.SetHook(true);
    player.OnHook = [&](TCustomPlayer*, TBitmap* bitmap, int64_t pts) {
        // Only the first call records its pts, which must be 0 for the first picture.
        if (calls++ == 0) firstPts = pts;
        for (int y = 20; y < 60; ++y) {
            // Writes 3 bytes per pixel in the order blue, green, red, painting the 40 x 40 square
            // from 20 to 59 in both directions red.
            uint8_t* row = bitmap->ScanLine(y);
            for (int x = 20; x < 60; ++x) {
                row[3 * x] = 0; // blue
                row[3 * x + 1] = 0;
                row[3 * x + 2] = 255; // red
            }
        }
    };
    ASSERT_TRUE(player.Open(Media("clip.mp4"), &display, false)) << player.LastErrorText();
    ASSERT_TRUE(display.WaitUntil([](const TMemoryDisplay& d) { return d.PicturesShown() >= 3; }));
    const TShownPicture shown = display.LastPicture();
    // Pixel (40, 40) lies inside the square, so the shown YUV must be the converted red, within a
    // few steps.
    EXPECT_NEAR(shown.LumaAt(40, 40), 81, 6);
    EXPECT_NEAR(shown.VAt(40, 40), 240, 8);
    EXPECT_NEAR(shown.UAt(40, 40), 90, 8);
    EXPECT_GE(calls, 3);
    EXPECT_EQ(firstPts, 0);
    player.Stop(true);
}

TEST_F(PlayerTest, ARaisingHookLeavesThePictureAndPlaybackGoesOn) {
    TLogCapture log;
    TVUZivozo player;
    TMemoryDisplay display(320, 240);
    TReports reports(player);
    player.SetHook(true);
    player.OnHook = [](TCustomPlayer*, TBitmap* bitmap, int64_t) {
        // Whitens the first 10 rows before throwing, so the shown picture shows whether the
        // changes of a failed hook were kept.
        std::memset(bitmap->ScanLine(0), 255, bitmap->Stride() * 10);
        throw std::runtime_error("drawing failed");
    };
    ASSERT_TRUE(player.Open(Media("clip.mp4"), &display, false)) << player.LastErrorText();
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psEnd); }, 30s));
    EXPECT_TRUE(log.Contains("Error occurs OnHook: drawing failed"));
    // An average under 200 over those rows shows that the picture without the hook's writes was
    // shown.
    EXPECT_LT(MeanLuma(display.LastPicture(), 0, 0, 320, 10), 200); // the hook's white rows are not shown
    player.Stop(true);
}

TEST_F(PlayerTest, MuteGivesSilenceWhileTheClocksRun) {
    const std::string output = std::string(QUINTOR_PLAYER_MEDIA_DIR) + "/sound.raw";
    // SDL's disk audio driver writes the played sound to SDL_DISKAUDIOFILE, so the output can be
    // measured. Both variables stay set for every case.
    TScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    TScopedEnvironment file("SDL_DISKAUDIOFILE", output);
    struct TCase {
        bool Mute;
        int Volume;
    };
    int loudPeak = 0;
    // The order matters: the full-volume case sets loudPeak first, and the quarter-volume case is
    // then checked against it.
    for (const TCase& c : {TCase{false, 128}, TCase{false, 32}, TCase{true, 128}}) {
        // The trace value is the volume plus 1000 when muted, so the muted case shows as 1128.
        SCOPED_TRACE(c.Volume + (c.Mute ? 1000 : 0));
        // Removes the previous case's output so its sound is never measured again.
        std::remove(output.c_str());
        TVUZivozo player;
        TReports reports(player);
        player.SetMute(c.Mute);
        player.SetAudioVolume(c.Volume);
        // With no display, playback runs on sound alone.
        ASSERT_TRUE(player.Open(Media("tone.mp3"), nullptr, false)) << player.LastErrorText();
        ASSERT_TRUE(PumpUntil([&] { return reports.Has(psEnd); }, 30s));
        EXPECT_EQ(reports.LastPosition(), reports.Duration);
        player.Stop(true);
        const std::vector<uint8_t> sound = ReadBytes(output);
        // 44100 * 4 = 176400 bytes is one second of 2 channels of 2 bytes each.
        EXPECT_GT(sound.size(), 44100u * 4); // a second of stereo 16-bit samples at least
        const int peak = PeakOf(sound);
        if (c.Mute)
            EXPECT_EQ(peak, 0);
        else if (c.Volume == 128)
            loudPeak = peak;
        else
            EXPECT_NEAR(peak, loudPeak / 4, loudPeak / 20 + 2);
        EXPECT_GT(loudPeak, 1000);
    }
    std::remove(output.c_str());
}

// The sound clock runs on between the device's pulls instead of jumping a block at each, and stands still
// while paused although the device goes on pulling (silence).
TEST_F(PlayerTest, TheSoundClockRunsSmoothlyAndStandsStillWhilePaused) {
    TVUZivozo player;
    TReports reports(player);
    ASSERT_TRUE(player.Open(Media("tone.mp3"), nullptr, false)) << player.LastErrorText();
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psPlay); }));
    // The playback object is reached directly, so its sound clock can be read from this thread at
    // any moment.
    std::shared_ptr<TFFPlay> pb = CurrentPlayback(player);
    ASSERT_TRUE(pb);
    // The clock between two readings of the wall clock, about every millisecond (a busy machine may skip
    // some).
    struct TSample {
        double Before, Clock, After;
    };
    const auto sample = [&](std::chrono::milliseconds span) {
        std::vector<TSample> samples;
        const auto start = std::chrono::steady_clock::now();
        const auto seconds = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        while (seconds() < std::chrono::duration<double>(span).count()) {
            // Wall time is read before and after the clock, so each sample bounds when the clock
            // value was taken.
            TSample s{seconds(), 0, 0};
            s.Clock = pb->AudioClock();
            s.After = seconds();
            samples.push_back(s);
            std::this_thread::sleep_for(1ms);
        }
        return samples;
    };
    std::this_thread::sleep_for(200ms);
    const std::vector<TSample> playing = sample(500ms);
    double largestJump = 0; // how far the clock ran ahead of the wall clock from one sample to the next
    for (size_t i = 1; i < playing.size(); ++i) {
        EXPECT_GE(playing[i].Clock, playing[i - 1].Clock - 1e-6) << "sample " << i;
        // The clock's advance minus the widest wall-time span between the two readings. A clock
        // that jumps a whole block at each pull would exceed 10 ms here.
        largestJump = std::max(largestJump, (playing[i].Clock - playing[i - 1].Clock) -
                                                (playing[i].After - playing[i - 1].Before));
    }
    EXPECT_LT(largestJump, 0.010); // a block of 1024 samples lasts 23 ms at 44.1 kHz
    // Over 500 ms of sampling, the clock must advance about 0.5 s.
    EXPECT_NEAR(playing.back().Clock - playing.front().Clock, 0.5, 0.15);

    player.Pause();
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psPause); }));
    // The device still plays what it already holds, so sampling starts only after that has run
    // out.
    std::this_thread::sleep_for(150ms); // the rest of the block being played
    const std::vector<TSample> paused = sample(200ms);
    for (const TSample& s : paused)
        EXPECT_DOUBLE_EQ(s.Clock, paused.front().Clock) << s.Before;
    player.Stop(true);
}

// Sound is SDL's, but the program's stop signals stay the program's: SDL must not take them over.
TEST_F(PlayerTest, SoundLeavesTheStopSignalsToTheProgram) {
    const int signals[] = {SIGINT, SIGTERM};
    // sigaction with a null new action only reads the current handler, recorded before sound
    // starts.
    struct sigaction before[2]{};
    for (int i = 0; i < 2; ++i)
        sigaction(signals[i], nullptr, &before[i]);
    TVUZivozo player;
    TReports reports(player);
    ASSERT_TRUE(player.Open(Media("tone.mp3"), nullptr, false)) << player.LastErrorText();
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psPlay); }));
    for (int i = 0; i < 2; ++i) {
        struct sigaction now {};
        sigaction(signals[i], nullptr, &now);
        // After playing begins, both handlers must be the ones recorded before.
        EXPECT_EQ(now.sa_handler, before[i].sa_handler) << strsignal(signals[i]);
    }
    player.Stop(true);
}

TEST_F(PlayerTest, APausedPlaybackRepaintsOnExposeAndResize) {
    TVUZivozo player;
    TMemoryDisplay display(320, 240);
    TReports reports(player);
    ASSERT_TRUE(player.Open(Media("clip.mp4"), &display, true)) << player.LastErrorText();
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psPause); }));
    // Lets the paused start settle before counting, so later pictures come only from the expose
    // and the resize.
    PumpUntil([] { return false; }, 300ms);
    const int shown = display.PicturesShown();
    const TShownPicture before = display.LastPicture();
    display.NotifyExpose();
    ASSERT_TRUE(display.WaitUntil([&](const TMemoryDisplay& d) { return d.PicturesShown() > shown; }));
    // The repaint after an expose shows the same paused picture again.
    EXPECT_EQ(display.LastPicture().Y, before.Y);
    display.NotifyResize(640, 240);
    ASSERT_TRUE(display.WaitUntil([](const TMemoryDisplay& d) { return d.AreaWidth() == 640; }));
    ASSERT_TRUE(display.WaitUntil([](const TMemoryDisplay& d) {
        // After resizing to 640 x 240, the 320 x 240 picture is centred at (640 - 320) / 2 = 160.
        return d.LastPicture().Target == TDisplayRect{160, 0, 320, 240};
    }));
    EXPECT_EQ(display.LastPicture().Y, before.Y);
    EXPECT_EQ(player.ScreenWidth(), 640);
    player.Stop(true);
}

// --- the sample disc ---

namespace {

class PlayerDiscTest : public PlayerTest {
  protected:
    // Loads the codec libraries through the base SetUp, then the DVD plug-in.
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_TRUE(LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) << DvdLastError();
    }
    // The "opendvd:" style prefix followed by the sample disc's directory.
    static std::string Source() { return std::string(DvdSourcePrefix) + QUINTOR_SAMPLE_DVD_DIR; }
    // Fills the title, audio and subtitle positions of the disc parameters and keeps the other
    // fields fixed.
    static void Choose(int title, int audio, int subtitle) {
        ASSERT_GE(EnumDvdTitles(QUINTOR_SAMPLE_DVD_DIR), 2);
        SetDvdParam(TDvdParam{title, 0, 99, audio, subtitle, 2, 0});
    }
};

} // namespace

TEST_F(PlayerDiscTest, TitlesOpenWithTheirFactsAndFitTheArea) {
    struct TCase {
        int Title;
        int Audio;
        int64_t Duration;
        int Width, Height;
        TDisplayRect Target; // in a 640 x 480 area
    };
    for (const TCase& c : {TCase{0, 0x80, 6000000, 720, 480, {0, 0, 640, 480}},
                           TCase{1, 0xC0, 4000000, 720, 576, {0, 60, 640, 360}}}) {
        SCOPED_TRACE(c.Title);
        Choose(c.Title, c.Audio, 0);
        TVUZivozo player;
        TMemoryDisplay display(370, 240);
        TReports reports(player);
        player.OnFileOpen = [&](TCustomPlayer*, int64_t duration, int width, int height, int& screenWidth,
                                int& screenHeight) {
            reports.Duration = duration;
            reports.FrameWidth = width;
            reports.FrameHeight = height;
            // The handler sets the screen to 640 x 480, which replaces the display's 370 x 240
            // client size as the area the target is placed in.
            screenWidth = 640;
            screenHeight = 480;
        };
        ASSERT_TRUE(player.Open(Source(), &display, false)) << player.LastErrorText();
        EXPECT_NEAR(reports.Duration, c.Duration, 300000);
        EXPECT_EQ(reports.FrameWidth, c.Width);
        EXPECT_EQ(reports.FrameHeight, c.Height);
        ASSERT_TRUE(display.WaitUntil([](const TMemoryDisplay& d) { return d.PicturesShown() >= 3; }));
        EXPECT_EQ(display.LastPicture().Target, c.Target);
        player.Stop(true);
    }
}

// The motion disc's title 7 is MPEG-1 whose sequence headers state 16:9 pixels, in a 4:3 title set: it is
// shown 4:3, as a DVD player shows it, not in the stream header's shape.
TEST_F(PlayerDiscTest, ATitleIsShownInTheShapeItsTitleSetStates) {
    ASSERT_GE(EnumDvdTitles(QUINTOR_MOTION_DVD_DIR), 7);
    // The title index is counted from 0, so 6 is the disc's title 7.
    SetDvdParam(TDvdParam{6, 0, 99, -1, 0, 2, 0});
    TVUZivozo player;
    TMemoryDisplay display(640, 480);
    TReports reports(player);
    ASSERT_TRUE(player.Open(std::string(DvdSourcePrefix) + QUINTOR_MOTION_DVD_DIR, &display, false))
        << player.LastErrorText();
    ASSERT_TRUE(display.WaitUntil([](const TMemoryDisplay& d) { return d.PicturesShown() >= 2; }));
    // Filling the whole 640 x 480 area is the 4:3 shape.
    EXPECT_EQ(display.LastPicture().Target, (TDisplayRect{0, 0, 640, 480}));
    player.Stop(true);
}

namespace {

// Subtitle stream 0x20 + k of the test discs: a bar of 200 x 40 pixels 90 lines above the bottom of a
// 720 x 480 picture, each in its own colour and place, shown from 1 s to 4 s.
struct TBar {
    // Left is the bar's first column, and Y, U, V its expected colour.
    int Left;
    int Y, U, V;
};
constexpr TBar SubtitleBars[] = {{260, 235, 128, 128}, {60, 210, 16, 146}, {460, 170, 166, 16}};

// The share of the bar's inner pixels that have its colour.
double BarShare(const TShownPicture& shown, const TBar& bar) {
    // Any picture that is not 720 x 480 counts as having none of the bar.
    if (shown.Width != 720 || shown.Height != 480) return 0;
    int matching = 0;
    int total = 0;
    // The bar spans rows 390 to 429, 90 lines above the bottom of 480. Staying 4 pixels inside
    // every edge leaves 32 rows by 192 columns, 6144 pixels in all. Chroma is read at half
    // resolution, and a pixel counts within 24 steps of luma and 20 of each chroma.
    for (int y = 394; y < 426; ++y)
        for (int x = bar.Left + 4; x < bar.Left + 196; ++x, ++total)
            if (std::abs(shown.LumaAt(x, y) - bar.Y) <= 24 && std::abs(shown.UAt(x, y) - bar.U) <= 20 &&
                std::abs(shown.VAt(x, y) - bar.V) <= 20)
                ++matching;
    return static_cast<double>(matching) / total;
}

} // namespace

TEST_F(PlayerDiscTest, TheChosenSubtitleIsShownInTheDiscsColoursFromItsStartToItsEnd) {
    // The multi disc carries all three subtitle streams and plays about 4 s.
    const std::string multi = std::string(QUINTOR_TEST_DVDS_DIR) + "/multi";
    struct TCase {
        std::string Disc;
        int Subtitle;
        int Bar; // index into SubtitleBars, -1 for none
        bool PlaysPastTheBar;
    };
    const TCase cases[] = {
        {QUINTOR_SAMPLE_DVD_DIR, 0x20, 0, true}, // 6 s
        {multi, 0x21, 1, false},                 // 4 s
        {multi, 0x22, 2, false},
        {multi, 0, -1, false},
    };
    // Subtitle 0 chooses none: no bar may appear, and bar 0's share is still checked at the start.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Disc + " subtitle " + std::to_string(c.Subtitle));
        ASSERT_GE(EnumDvdTitles(c.Disc), 1);
        SetDvdParam(TDvdParam{0, 0, 99, 0x80, c.Subtitle, 2, 0});
        std::mutex lock;
        std::vector<std::array<double, 3>> seen; // each bar's share in each picture shown
        TVUZivozo player;
        TMemoryDisplay display(720, 480);
        // Runs on the player's thread for each shown picture, so only the three shares are kept,
        // under the lock.
        display.OnShow = [&](const TShownPicture& shown) {
            std::array<double, 3> shares{};
            for (int k = 0; k < 3; ++k)
                shares[k] = BarShare(shown, SubtitleBars[k]);
            std::lock_guard guard(lock);
            seen.push_back(shares);
        };
        TReports reports(player);
        ASSERT_TRUE(player.Open(DvdSourcePrefix + c.Disc, &display, false)) << player.LastErrorText();
        ASSERT_TRUE(PumpUntil([&] { return reports.Has(psEnd); }, 60s));
        player.Stop(true);

        std::lock_guard guard(lock);
        ASSERT_FALSE(seen.empty());
        int withBar = 0;
        int wrong = 0;
        for (const auto& shares : seen)
            for (int k = 0; k < 3; ++k) {
                // A picture counts as showing the chosen bar above 90%, and as showing a wrong bar
                // when any other bar passes 50%.
                if (k == c.Bar && shares[k] > 0.9) ++withBar;
                if (k != c.Bar && shares[k] > 0.5) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "another stream's bar, in " << wrong << " of " << seen.size() << " pictures";
        if (c.Bar >= 0) {
            EXPECT_GT(withBar, 10);
        }
        // Not yet at the start, gone again at the end.
        EXPECT_LT(seen.front()[std::max(c.Bar, 0)], 0.5);
        // Only the sample disc plays past the bar's end at 4 s; the multi disc ends while the bar
        // is still shown.
        if (c.PlaysPastTheBar) {
            EXPECT_LT(seen.back()[c.Bar], 0.5);
        }
    }
}

TEST_F(PlayerDiscTest, AtTheEndASeekToTheStartShowsTheStartAgain) {
    // Title 1 of the sample disc, the 720 x 576 one.
    Choose(1, 0xC0, 0);
    TVUZivozo player;
    TMemoryDisplay display(370, 240);
    TReports reports(player);
    ASSERT_TRUE(player.Open(Source(), &display, false)) << player.LastErrorText();
    ASSERT_TRUE(PumpUntil([&] { return reports.Has(psEnd); }, 30s));
    // A seek to the start after the end, then a pause: the position must come back within the
    // first 0.2 s and the player must stay paused.
    player.Seek(0, false, 0);
    player.Pause();
    EXPECT_TRUE(PumpUntil([&] { return player.CurrentPosition() >= 0 && player.CurrentPosition() < 200000; }))
        << player.CurrentPosition();
    EXPECT_TRUE(player.Paused());
    player.Stop(true);
}
