// Plays a disc title with the player and with the ffplay tool at the same window size, and prints what the
// player achieves: the distance between the shown picture's time and the sound clock, dropped pictures,
// the time to the first picture, the time a seek takes to show its picture, and processor time against
// the tool's.
//
//   player_bench DISC VOB [WIDTH HEIGHT]
//
// DISC is the disc folder (title 1 is played), VOB the title's file for the tool. Needs an X display for
// both (the player's video panel is a Qt window too); the sound goes to SDL's driver of the environment
// (SDL_AUDIODRIVER).
#include "Application.h"
#include "DVDPlugIn.h"
#include "FFPlay.h"
#include "FFmpegLoader.h"
#include "VUZivozo.h"
#include "VideoPanel.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {

double secondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

double cpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// The program's video panel in a window of the size, recording when each picture was handed over and how
// far its time was from the sound clock.
class TBenchPanel : public TVideoPanel {
  public:
    explicit TBenchPanel(TCustomPlayer& player) : player_(player) {}

    void ShowPicture(const TDisplayPicture& Picture, const TDisplayRect& Target) override {
        TVideoPanel::ShowPicture(Picture, Target);
        std::shared_ptr<TFFPlay> pb = CurrentPlayback(player_);
        if (!pb) return;
        // The play thread shows pictures and alone moves the shown time while nobody pauses.
        const double shown = pb->ShownPts();
        const double pts = shown - pb->Facts().StartTime / 1e6;
        const double difference = pb->HasAudio() ? shown - pb->AudioClock() : 0;
        std::lock_guard guard(lock_);
        shows_.push_back({TClock::now(), pts, difference});
    }

    struct TShow {
        TClock::time_point When;
        double Pts;
        double AvDifference;
    };
    std::vector<TShow> Shows() const {
        std::lock_guard guard(lock_);
        return shows_;
    }
    void Clear() {
        std::lock_guard guard(lock_);
        shows_.clear();
    }

  private:
    TCustomPlayer& player_;
    mutable std::mutex lock_;
    std::vector<TShow> shows_;
};

// Runs the event loop (which serves the player's calls) until done.
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto end = TClock::now() + timeout;
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (TClock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct TPlayResult {
    double FirstPicture = -1; // seconds after Open
    double MaxAvDifference = 0;
    double MeanAvDifference = 0;
    int64_t Shown = 0;
    int64_t Lost = 0;
    double Cpu = 0;
    double Wall = 0;
};

TPlayResult playWhole(const std::string& source, int width, int height) {
    TPlayResult result;
    TVUZivozo player;
    TBenchPanel display(player);
    display.resize(width, height);
    display.show();
    std::atomic<bool> ended{false};
    player.OnState = [&](TCustomPlayer*, TPlayState state) {
        if (state == psEnd) ended = true;
    };
    const double cpuBefore = processCpuSeconds();
    const TClock::time_point start = TClock::now();
    if (!player.Open(source, &display, false)) {
        std::fprintf(stderr, "cannot open %s: %s\n", source.c_str(), player.LastErrorText().c_str());
        return result;
    }
    pumpUntil([&] { return ended.load(); }, 180s);
    result.Wall = secondsSince(start);
    if (std::shared_ptr<TFFPlay> pb = CurrentPlayback(player)) {
        result.Shown = pb->ShownPictures();
        result.Lost = pb->DroppedPictures() + pb->SkippedPictures();
        if (std::getenv("PLAYER_BENCH_TRACE"))
            std::fprintf(stderr, "dropped %lld, skipped %lld\n",
                         static_cast<long long>(pb->DroppedPictures()),
                         static_cast<long long>(pb->SkippedPictures()));
    }
    player.Stop(true);
    result.Cpu = processCpuSeconds() - cpuBefore;

    const std::vector<TBenchPanel::TShow> shows = display.Shows();
    if (!shows.empty())
        result.FirstPicture = std::chrono::duration<double>(shows.front().When - start).count();
    int counted = 0;
    if (const char* dump = std::getenv("PLAYER_BENCH_DUMP"))
        if (FILE* f = std::fopen(dump, "w")) {
            for (const TBenchPanel::TShow& s : shows)
                std::fprintf(f, "%.6f %.6f %.6f\n", std::chrono::duration<double>(s.When - start).count(),
                             s.Pts, s.AvDifference);
            std::fclose(f);
        }
    for (const TBenchPanel::TShow& s : shows) {
        if (std::chrono::duration<double>(s.When - start).count() < 1.0) continue;
        if (std::getenv("PLAYER_BENCH_TRACE") && std::fabs(s.AvDifference) > 0.04)
            std::fprintf(stderr, "at %.3f s: pts %.3f, difference %.1f ms\n",
                         std::chrono::duration<double>(s.When - start).count(), s.Pts, s.AvDifference * 1000);
        result.MaxAvDifference = std::max(result.MaxAvDifference, std::fabs(s.AvDifference));
        result.MeanAvDifference += std::fabs(s.AvDifference);
        ++counted;
    }
    if (counted) result.MeanAvDifference /= counted;
    return result;
}

// Seconds from each seek to the first picture within half a second of its target.
std::vector<double> seekLatencies(const std::string& source, int width, int height) {
    std::vector<double> latencies;
    TVUZivozo player;
    TBenchPanel display(player);
    display.resize(width, height);
    display.show();
    if (!player.Open(source, &display, false)) return latencies;
    pumpUntil([] { return false; }, 2s);
    for (double target : {40.0, 10.0, 50.0, 25.0, 5.0, 33.0}) {
        display.Clear();
        const TClock::time_point start = TClock::now();
        player.Seek(0, false, static_cast<int64_t>(target * 1e6));
        double latency = -1;
        pumpUntil(
            [&] {
                for (const TBenchPanel::TShow& s : display.Shows())
                    if (std::fabs(s.Pts - target) < 0.5) {
                        latency = std::chrono::duration<double>(s.When - start).count();
                        return true;
                    }
                return false;
            },
            10s);
        latencies.push_back(latency);
        pumpUntil([] { return false; }, 1s);
    }
    player.Stop(true);
    return latencies;
}

// Runs the tool on the file at the window size and returns its processor time (-1 when it failed).
double toolCpuSeconds(const std::string& file, int width, int height, double& wall) {
    const TClock::time_point start = TClock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_RENDER_DRIVER", "software", 1);
        const std::string w = std::to_string(width), h = std::to_string(height);
        execlp("ffplay", "ffplay", "-nostats", "-loglevel", "error", "-autoexit", "-x", w.c_str(), "-y",
               h.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    wall = secondsSince(start);
    return cpuSeconds(usage);
}

} // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DISC VOB [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const std::string disc = argv[1];
    const std::string vob = argv[2];
    const int width = argc > 4 ? std::atoi(argv[3]) : 640;
    const int height = argc > 4 ? std::atoi(argv[4]) : 480;

    TVUZivozo loader;
    if (!loader.LoadCodecLibs(DefaultLibraryPath()) || !LoadDvdPlugIn(QUINTOR_LIBAV_DIR, DvdInitText)) {
        std::fprintf(stderr, "cannot load the libraries: %s %s\n", loader.LastErrorText().c_str(),
                     DvdLastError().c_str());
        return 1;
    }
    if (EnumDvdTitles(disc) < 1) {
        std::fprintf(stderr, "no title on %s\n", disc.c_str());
        return 1;
    }
    SetDvdParam(TDvdParam{0, 0, 99, 0x80, 0, 2, 0});
    const std::string source = std::string(DvdSourcePrefix) + disc;

    const TPlayResult play = playWhole(source, width, height);
    const std::vector<double> seeks = seekLatencies(source, width, height);
    double toolWall = 0;
    const double toolCpu =
        std::getenv("PLAYER_BENCH_NO_TOOL") ? -1 : toolCpuSeconds(vob, width, height, toolWall);

    const double lostShare = play.Shown + play.Lost ? 100.0 * play.Lost / (play.Shown + play.Lost) : 0;
    std::printf("window                         %dx%d\n", width, height);
    std::printf("pictures shown / lost          %lld / %lld (%.2f %%, goal < 1 %%)\n",
                static_cast<long long>(play.Shown), static_cast<long long>(play.Lost), lostShare);
    std::printf("picture - sound clock, after 1 s: max %.1f ms, mean %.1f ms (goal < 40 ms)\n",
                play.MaxAvDifference * 1000, play.MeanAvDifference * 1000);
    std::printf("first picture after Play       %.0f ms (goal < 300 ms)\n", play.FirstPicture * 1000);
    std::printf("seek to picture                ");
    for (double s : seeks)
        std::printf("%.0f ", s * 1000);
    std::printf("ms (goal < 200 ms)\n");
    std::printf("processor time player / tool   %.2f s / %.2f s = %.2f (wall %.1f s / %.1f s)\n", play.Cpu,
                toolCpu, toolCpu > 0 ? play.Cpu / toolCpu : 0.0, play.Wall, toolWall);
    return 0;
}
